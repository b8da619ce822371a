#include "panel/editor_panel.h"

#include <algorithm>
#include <memory>
#include <new>

#include "panel/panel_layout.h"
#include "shell/effect_base.h"
#include "toolkit/resource_bitmap.h"

namespace panel {
namespace {

using toolkit::Point;
using toolkit::Rect;

constexpr std::int32_t kReadoutStyle = 1;  // a plain box with a border

void release(toolkit::ResourceBitmap*& bitmap) {
    if (bitmap != nullptr) bitmap->release();
    bitmap = nullptr;
}

std::int32_t width(const toolkit::ResourceBitmap* bitmap) { return bitmap != nullptr ? bitmap->width() : 0; }
std::int32_t height(const toolkit::ResourceBitmap* bitmap) { return bitmap != nullptr ? bitmap->height() : 0; }

}  // namespace

EditorPanel::EditorPanel(shell::EffectBase& owner)
    : WindowedEditor(owner),
      sliders(static_cast<std::size_t>(owner.getNumParams()), nullptr),
      readouts(static_cast<std::size_t>(owner.getNumParams()), nullptr) {
    // The size comes from the background's header: the pictures themselves
    // are loaded only while the editor is open. A missing picture gives an
    // editor of 0 × 0 that still opens.
    const toolkit::Size size = toolkit::ResourceBitmap::sizeOf(kBackgroundPicture);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<std::int16_t>(size.height);
    rect.right = static_cast<std::int16_t>(size.width);
}

EditorPanel::~EditorPanel() { close(); }

std::int32_t EditorPanel::open(void* hostWindow) {
    if (isWindowBusy()) return 0;  // asked from inside a drag: the old window is still in use
    WindowedEditor::open(hostWindow);
    close();  // a second open without close starts afresh
    try {
        // Shared with every open editor of this library: loaded by the first.
        backgroundBitmap = toolkit::ResourceBitmap::shared(kBackgroundPicture);
        bodyBitmap = toolkit::ResourceBitmap::shared(kSliderTrackPicture);
        handleBitmap = toolkit::ResourceBitmap::shared(kSliderHandlePicture);
        window = std::make_unique<toolkit::EditorWindow>(Rect(0, 0, rect.right, rect.bottom), hostWindow, this);
        window->setBackground(backgroundBitmap);
        addWidgets();
    } catch (const std::bad_alloc&) {
        close();
        return 0;
    }
    return 1;
}

void EditorPanel::addWidgets() {
    // The columns follow from the loaded pictures' sizes.
    const layout::SliderPictureSizes sizes{width(bodyBitmap), height(bodyBitmap), width(handleBitmap),
                                           height(handleBitmap)};
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        auto slider = std::make_unique<toolkit::SliderWidget>(
            layout::sliderArea(index, sizes), this, index, layout::handleTopAtFull(),
            layout::handleTopAtZero(sizes), handleBitmap, bodyBitmap, Point{}, toolkit::widget_style::trackFlip);
        slider->setHandleOffset(layout::kHandleOffset);
        slider->setValue(effect.getParameter(index));
        if (window->addWidget(slider.get())) sliders[i] = slider.release();
    }
    for (std::size_t i = 0; i < readouts.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        auto readout =
            std::make_unique<toolkit::ReadoutWidget>(layout::readoutArea(index, sizes), nullptr, kReadoutStyle);
        readout->setFontId(layout::kReadoutFont);
        readout->setForeColor(toolkit::colors::white);
        readout->setBackColor(toolkit::colors::black);
        readout->setBorderColor(toolkit::colors::blue);
        readout->setValue(effect.getParameter(index));
        if (window->addWidget(readout.get())) readouts[i] = readout.release();
    }
}

void EditorPanel::close() {
    if (isWindowBusy()) {
        closeDeferred = true;  // the press being handled still uses the window and its widgets
        return;
    }
    closeDeferred = false;
    window.reset();  // destroys the widgets and the child window
    std::fill(sliders.begin(), sliders.end(), nullptr);
    std::fill(readouts.begin(), readouts.end(), nullptr);
    release(backgroundBitmap);
    release(bodyBitmap);
    release(handleBitmap);
}

void EditorPanel::setParameter(std::int32_t, float) {
    // The host may call this from its audio thread while the interface
    // thread closes the editor, so the widgets are touched only in idle.
    requestUpdate();
}

void EditorPanel::update() {
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        const float value = effect.getParameter(static_cast<std::int32_t>(i));
        if (sliders[i] != nullptr) sliders[i]->setValue(value);
        if (readouts[i] != nullptr) readouts[i]->setValue(value);
    }
}

toolkit::SliderWidget* EditorPanel::getSlider(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < sliders.size() ? sliders[static_cast<std::size_t>(index)] : nullptr;
}

toolkit::ReadoutWidget* EditorPanel::getReadout(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < readouts.size() ? readouts[static_cast<std::size_t>(index)] : nullptr;
}

void EditorPanel::onValueChanged(toolkit::PaintContext& context, toolkit::ValueWidget& widget) {
    effect.automateParameter(widget.getTag(), widget.getValue());
    update();  // both widgets of the index take the value the effect stored
    widget.refresh(context);
}

void EditorPanel::onGestureBegin(toolkit::ValueWidget& widget) { effect.beginEdit(widget.getTag()); }

void EditorPanel::onGestureEnd(toolkit::ValueWidget& widget) { effect.endEdit(widget.getTag()); }

}  // namespace panel
