// Libraries built with the editor: every effect gets the editor panel, which
// announces the editor in the effect's record.
#include "panel/editor_panel.h"
#include "shell/effect_base.h"

namespace shell {

EffectEditor* createEditor(EffectBase& effect) { return new panel::EditorPanel(effect); }

}  // namespace shell
