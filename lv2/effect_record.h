// Makes a plug-in's effect the way the VST 2 entry does, with a host callback
// of the LV2 build's own, and hands out its record: the LV2 instance and the
// Turtle writer drive the effect only through that record, as a VST 2 host does.
#pragma once

#include "vst2/aeffect.h"

namespace lv2 {

// The new effect's record, or null when no effect could be made.
AEffect* createEffectRecord();

// Closes the effect through its dispatcher, which also frees it.
void closeEffectRecord(AEffect* record);

}  // namespace lv2
