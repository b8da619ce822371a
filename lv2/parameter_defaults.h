// Each parameter's value as the plug-in is loaded, for its LV2 editor, which
// never reaches the effect: written by the plug-in's Turtle writer from the
// effect itself (lv2_turtle --defaults), as its Turtle's lv2:default values are.
#pragma once

#include <span>

namespace lv2 {

std::span<const float> parameterDefaults();

}  // namespace lv2
