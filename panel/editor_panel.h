// The one editor of every plug-in in the suite: over the background picture,
// one vertical slider and one read-out per parameter, side by side in
// parameter order, kept in step with the parameters both ways.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/editor_base.h"
#include "toolkit/value_widgets.h"

namespace toolkit {
class ResourceBitmap;
}

namespace panel {

// Bitmap resources every plug-in library carries.
inline constexpr std::int32_t kBackgroundPicture = 128;
inline constexpr std::int32_t kSliderTrackPicture = 129;
inline constexpr std::int32_t kSliderHandlePicture = 130;

class EditorPanel : public toolkit::WindowedEditor, public toolkit::ValueListener {
public:
    explicit EditorPanel(shell::EffectBase& effect);
    ~EditorPanel() override;  // closes the window if the host left it open

    // Builds the window and its widgets from the current parameter values;
    // answers 1, or 0 when there is no memory for them.
    std::int32_t open(void* hostWindow) override;
    void close() override;
    // From any thread: the widgets take the stored value at the next idle.
    void setParameter(std::int32_t index, float value) override;
    // At idle, on the interface thread: the widgets take the effect's values.
    void update() override;

    // The widgets of a parameter while open, else none.
    toolkit::SliderWidget* getSlider(std::int32_t index) const;
    toolkit::ReadoutWidget* getReadout(std::int32_t index) const;

    // A slider moved: the effect stores and reports the value, the slider redraws.
    void onValueChanged(toolkit::PaintContext& context, toolkit::ValueWidget& widget) override;
    // A drag or click begins and ends: the effect tells the host.
    void onGestureBegin(toolkit::ValueWidget& widget) override;
    void onGestureEnd(toolkit::ValueWidget& widget) override;

private:
    void addWidgets();

    std::vector<toolkit::SliderWidget*> sliders;
    std::vector<toolkit::ReadoutWidget*> readouts;
    // The library's shared pictures, held while the editor is open.
    toolkit::ResourceBitmap* backgroundBitmap = nullptr;
    toolkit::ResourceBitmap* bodyBitmap = nullptr;
    toolkit::ResourceBitmap* handleBitmap = nullptr;
};

}  // namespace panel
