// A timer on a window's message loop, for editors whose host gives them no
// idle call: Windows hosts of plug-in formats that leave the editor's refresh
// to the plug-in. The Win32 binding implements it; Linux hosts run the editor
// from their own loop, so no other platform needs one.
#pragma once

#include <memory>

namespace toolkit {

class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;  // stops the timer
};

// Calls `tick(context)` about every `milliseconds` on the thread that runs
// `nativeWindow`'s messages, until the answered timer is destroyed; null when
// no timer can be set.
std::unique_ptr<PeriodicTimer> startPeriodicTimer(void* nativeWindow, unsigned milliseconds, void (*tick)(void*),
                                                  void* context);

}  // namespace toolkit
