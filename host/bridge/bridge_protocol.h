// The messages between vsthost (Linux) and its Wine bridge (a Windows program
// that loads a plug-in DLL). vsthost writes a request to the bridge's standard
// input and reads one answer from its standard output, in turn. Every message
// is a fixed header followed by a byte block; both ends are little-endian x86,
// and the headers have no padding, so their bytes are the same in the 32-bit
// bridge, the 64-bit bridge and the Linux host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bridge {

inline constexpr std::uint32_t kRequestMagic = 0x51425356;  // "VSBQ"
inline constexpr std::uint32_t kAnswerMagic = 0x41425356;   // "VSBA"

// Bounds every reader checks before it trusts a header.
inline constexpr std::uint32_t kMaxBlockBytes = 64u << 20;
inline constexpr std::uint32_t kMaxAutomationEvents = 1u << 16;
inline constexpr std::int32_t kMaxChannels = 256;
inline constexpr std::size_t kTextBytes = 512;

enum class RequestKind : std::uint32_t {
    load = 1,          // block: the DLL's Windows path (UTF-8); opens the library and calls `main`
    dispatch = 2,      // opcode, index, value, opt; no pointer argument
    text = 3,          // opcode, index: a dispatcher call that writes a text; answer block: the text
    getParameter = 4,  // index; answer: floatResult
    setParameter = 5,  // index, opt
    process = 6,       // index: frames, value: 1 for the accumulating entry;
                       // block: numInputs × frames floats; answer block: numOutputs × frames floats
    close = 7,         // effClose, library freed, the bridge ends
    screenshot = 8,    // opens the editor in a window of the bridge's own, waits until it has
                       // painted, grabs it and closes it; answer block: `PictureHeader`, then
                       // width × height pixels 0x00RRGGBB, rows top to bottom
    editOpen = 9,      // opens the editor in a window with a title bar on the display Wine uses
    editIdle = 10,     // value: milliseconds of the host's loop (messages, effEditIdle);
                       // answer result: 1 while the window is open, 0 once the user closed it
    editClose = 11,    // closes the editor and its window
    getChunk = 12,     // effGetChunk; index: 1 for the program, 0 for the bank; answer block: the chunk
                       // (none when the plug-in offers none or one larger than kMaxBlockBytes)
    setChunk = 13,     // effSetChunk; index as for getChunk; block: the chunk
};

struct PictureHeader {
    std::int32_t width;
    std::int32_t height;
};
inline constexpr std::int32_t kMaxPictureSide = 4096;

struct RequestHeader {
    std::uint32_t magic;
    std::uint32_t kind;
    std::int64_t value;
    std::int32_t opcode;
    std::int32_t index;
    float opt;
    std::uint32_t blockBytes;
};
static_assert(sizeof(RequestHeader) == 32);

// The record's data fields as the plug-in holds them after the call.
struct RecordFields {
    std::int32_t magic;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    std::int32_t initialDelay;
    std::int32_t uniqueID;
    std::int32_t version;
    float ioRatio;
    std::uint32_t entries;  // bits of `EntryBits`: which processing entries are set
    std::uint32_t reserved;
};
static_assert(sizeof(RecordFields) == 48);

enum EntryBits : std::uint32_t {
    hasProcess = 1,
    hasProcessReplacing = 2,
};

enum class Status : std::uint32_t {
    ok = 0,
    failed = 1,  // block: a one-line reason
};

// What the plug-in's editor reported during the call follows the header,
// then the block: parameter changes (audioMasterAutomate) and the gestures
// around them, in order.
struct AutomationRecord {
    std::int32_t index;
    float value;
    std::uint32_t kind;  // 0 a change, 1 a gesture's begin, 2 its end (host::EditKind)
    std::uint32_t reserved;
};
static_assert(sizeof(AutomationRecord) == 16);

struct AnswerHeader {
    std::uint32_t magic;
    std::uint32_t status;
    std::int64_t result;
    RecordFields record;
    float floatResult;
    std::uint32_t automationCount;
    std::uint32_t blockBytes;
    std::uint32_t reserved;
};
static_assert(sizeof(AnswerHeader) == 80);

}  // namespace bridge
