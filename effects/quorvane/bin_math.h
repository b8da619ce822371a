// The phase vocoder's per-bin work: between (real, imaginary) bins and
// (amplitude, frequency in Hz) or (amplitude, phase) pairs, on frames of
// interleaved pairs for bins 0 .. bins-1, and the window products around the
// transforms. Four bins at a time in single precision, with the functions of
// vector_math.h; phases are kept in turns (1 turn = 2 pi), where whole turns
// come off exactly.
#pragma once

namespace quorvane {

inline constexpr float kSilentAmplitude = 1e-10f;  // below it a bin has no phase

// Analysis, (amplitude, frequency): the phase step since the previous frame,
// brought into -1/2 .. 1/2 turn, times `hopRate` (frames a second), plus the
// bin's centre frequency. `previousTurns` holds each bin's last phase. A bin
// below kSilentAmplitude reports its centre frequency and keeps its phase.
void toAmplitudeFrequency(float* frame, float* previousTurns, int bins, float hopRate, float binSpacing);

// Analysis, (amplitude, phase in radians); phase 0 for a silent bin.
void toAmplitudePhase(float* frame, int bins);

// Resynthesis from (amplitude, frequency): each running phase advances by the
// bin's frequency less its centre frequency, over `hopRate`, and the bin
// becomes amplitude at that angle. The running phases lose their whole turns
// every frame, so they keep their precision however long they run; one that
// is not finite (only frames of absurd frequencies lead there) starts again
// from 0.
void fromAmplitudeFrequency(float* frame, float* runningTurns, int bins, float binSpacing, float hopRate);

// Resynthesis from (amplitude, phase in radians).
void fromAmplitudePhase(float* frame, int bins);

// sum[i] += a[i] * b[i] for i in 0 .. count-1: the vocoder's window folding
// and overlap-add.
void addProducts(float* sum, const float* a, const float* b, int count);

}  // namespace quorvane
