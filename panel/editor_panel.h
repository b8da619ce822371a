// The one editor of every plug-in in the suite: over the background picture,
// one vertical slider and one read-out per parameter, side by side in
// parameter order, kept in step with the parameters both ways. It draws at
// one scale: the host's where it gave one, else the window system's, else
// 100 %; a scale that changes while it is open resizes it.
#pragma once

#include <cstdint>
#include <optional>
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

    // The editor's size at its scale; the first answer looks the system's
    // scale up (unless the host gave one).
    std::int32_t getRect(ERect** rect) override;
    // Builds the window and its widgets from the current parameter values,
    // at the host's scale or the one the system gives for `hostWindow`;
    // answers 1, or 0 when there is no memory for them. A size other than
    // the last one answered goes to the host as a resize request.
    std::int32_t open(void* hostWindow) override;
    void close() override;
    // Applies a scale that came while a press was being handled, then idles.
    void idle() override;
    // The host's scale, from now on (kept across close and open): while open
    // the editor takes it at once (after a press in progress) and asks the
    // host for its new size.
    std::int32_t setScaleFactor(float factor) override;
    // The system's scale changed under the open window: taken unless the
    // host gave one.
    void systemScaleChanged(double factor) override;
    toolkit::Scale scale() const { return shownScale; }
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
    struct Pictures;
    // Takes the pictures' references, shows the background and makes the widgets.
    void populate(Pictures& pictures);
    void addWidgets();
    void releasePictures();
    // The host's scale where it gave one, else the system's for `hostWindow`.
    toolkit::Scale chosenScale(void* hostWindow);
    // Makes `scale` the open editor's: window, pictures and widgets, then the
    // host is asked for the new size. Kept as it was without memory.
    void applyScale(toolkit::Scale scale);
    // The scale the editor should show: the host's, else the system's, else 100 %.
    toolkit::Scale wantedScale() const { return hostScale.value_or(systemScale.value_or(toolkit::Scale())); }
    // Shows wantedScale() now, or once the press being handled ends (it uses the widgets).
    void requestScale();
    // The rectangle effEditGetRect answers, at `shownScale`.
    void updateRect();

    std::vector<toolkit::SliderWidget*> sliders;
    std::vector<toolkit::ReadoutWidget*> readouts;
    // The library's shared pictures, held while the editor is open.
    toolkit::ResourceBitmap* backgroundBitmap = nullptr;
    toolkit::ResourceBitmap* bodyBitmap = nullptr;
    toolkit::ResourceBitmap* handleBitmap = nullptr;

    toolkit::Size layoutSize;                 // the background's size at 100 %
    std::optional<toolkit::Scale> hostScale;  // as the host last gave it
    std::optional<toolkit::Scale> systemScale;
    toolkit::Scale shownScale;
    bool scalePending = false;  // a new scale waits for a press to end
};

}  // namespace panel
