// What the shell needs of an effect's editor. The editor panel implements it;
// the shell only forwards requests and parameter changes.
#pragma once

#include <cstdint>

#include "vst2/aeffect.h"

namespace shell {

class EffectEditor {
public:
    virtual ~EffectEditor() = default;
    // Stores the address of the editor's own window rectangle; answers 1.
    virtual std::int32_t getRect(ERect** rect) = 0;
    // Opens the editor window inside the host's parent window; answers 1 when open.
    virtual std::int32_t open(void* parentWindow) = 0;
    virtual void close() = 0;
    virtual void idle() = 0;
    virtual void setParameter(std::int32_t index, float value) = 0;
    // The host's content scale for the editor (2.0 for 200 %), which
    // overrides what the system says; answers 1 when the editor takes it.
    // Any float may arrive: the editor keeps to the scales it can draw.
    virtual std::int32_t setScaleFactor(float) { return 0; }
    // The window system's handle of the editor's own window while open (an
    // X11 window id or a Win32 window handle), else null: formats whose host
    // embeds the editor's window itself are handed this.
    virtual void* nativeWindow() const { return nullptr; }
    // While open, a file descriptor that becomes readable when the editor's
    // window has events to handle (handled by the next idle), for hosts that
    // drive the editor from their own event loop; -1 when there is none.
    virtual int eventDescriptor() const { return -1; }
};

class EffectBase;

// Makes the editor of an effect, or answers null when the library has none or
// it cannot be made. Each plug-in library links exactly one definition.
EffectEditor* createEditor(EffectBase& effect);

}  // namespace shell
