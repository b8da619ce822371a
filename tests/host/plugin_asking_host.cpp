// A plug-in with an editor that asks the host what an editor asks: on its
// first idle it wants a larger window, idles the host and asks the host's
// capabilities, names and level. Parameter 0's display text reports the answers.
#include <cstdio>
#include <cstring>

#include "vst2/aeffect.h"

// The asm label exports this function under the symbol name main, and default visibility keeps it
// exported when the library hides its other symbols.
extern "C" __attribute__((visibility("default"))) AEffect* makeAskingPlugin(audioMasterCallback) __asm__("main");

namespace {

using namespace vst2;

audioMasterCallback host = nullptr;
AEffect record{};
ERect size{0, 0, 80, 120};  // top, left, bottom, right
// Set on the first editor idle, so the host is asked only once; later idles only answer 1.
bool asked = false;
// Each answer starts at -1, so a -1 in the display text marks a question the host was never asked.
IntPtr sizeAnswer = -1, idleAnswer = -1, sizeWindowCanDo = -1, unknownCanDo = -1, level = -1;
char vendor[64] = "";

// The size request comes first so the host's idle hook runs with the larger window already
// requested; the end-to-end test expects exactly one host idle.
void askHost() {
    sizeAnswer = host(&record, audioMasterSizeWindow, 160, 90, nullptr, 0.0f);
    idleAnswer = host(&record, audioMasterIdle, 0, 0, nullptr, 0.0f);
    sizeWindowCanDo = host(&record, audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow"), 0.0f);
    unknownCanDo = host(&record, audioMasterCanDo, 0, 0, const_cast<char*>("teleport"), 0.0f);
    level = host(&record, audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f);
    host(&record, audioMasterGetVendorString, 0, 0, vendor, 0.0f);
}

IntPtr dispatch(AEffect*, std::int32_t opcode, std::int32_t index, IntPtr, void* ptr, float) {
    switch (opcode) {
        case effEditGetRect:
            // The host passes the address of an ERect pointer and gets back the address of the
            // static rectangle, which outlives the call.
            if (ptr != nullptr) *static_cast<ERect**>(ptr) = &size;
            return 1;
        case effEditOpen: return 1;
        case effEditIdle:
            if (!asked) {
                asked = true;
                askHost();
            }
            return 1;
        case effGetParamDisplay:
            if (index != 0 || ptr == nullptr) return 0;
            // The answers appear in the order askHost collects them; writes are capped at 64
            // bytes.
            std::snprintf(static_cast<char*>(ptr), 64, "%ld %ld %ld %ld %ld %s", static_cast<long>(sizeAnswer),
                          static_cast<long>(idleAnswer), static_cast<long>(sizeWindowCanDo),
                          static_cast<long>(unknownCanDo), static_cast<long>(level), vendor);
            return 1;
        default: return 0;
    }
}

void process(AEffect*, float**, float**, std::int32_t) {}
void setParameter(AEffect*, std::int32_t, float) {}
float getParameter(AEffect*, std::int32_t) { return 0.0f; }

}  // namespace

// The callback is stored before the record is returned, since askHost calls through it on the
// first idle.
extern "C" AEffect* makeAskingPlugin(audioMasterCallback callback) {
    host = callback;
    record.magic = kEffectMagic;
    record.dispatcher = dispatch;
    record.process = process;
    record.processReplacing = process;
    record.setParameter = setParameter;
    record.getParameter = getParameter;
    record.numParams = 1;
    record.numInputs = 1;
    record.numOutputs = 2;
    record.flags = effFlagsHasEditor | effFlagsCanReplacing;
    return &record;
}
