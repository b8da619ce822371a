#include "lv2/effect_record.h"

#include "shell/plugin_factory.h"

namespace lv2 {
namespace {

constexpr vst2::IntPtr kHostVersion = 2400;

// The effect asks for the interface version before it is made; an LV2 host
// has no VST 2 calls to answer, so every other request answers 0.
vst2::IntPtr VST2_CALLBACK answerHost(AEffect*, std::int32_t opcode, std::int32_t, vst2::IntPtr, void*,
                                      float) {
    return opcode == vst2::audioMasterVersion ? kHostVersion : 0;
}

}  // namespace

AEffect* createEffectRecord() {
    try {
        AEffect* record = shell::createEffect(&answerHost)->getRecord();
        record->dispatcher(record, vst2::effOpen, 0, 0, nullptr, 0.0f);
        return record;
    } catch (...) {
        return nullptr;  // out of memory: the half-made effect is already gone
    }
}

void closeEffectRecord(AEffect* record) {
    if (record != nullptr) record->dispatcher(record, vst2::effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace lv2
