#include "panel/editor_panel.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "panel/panel_layout.h"
#include "shell/effect_base.h"
#include "toolkit/platform_window.h"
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

// The three pictures at one scale, released unless taken.
struct EditorPanel::Pictures {
    toolkit::ResourceBitmap* background = nullptr;
    toolkit::ResourceBitmap* body = nullptr;
    toolkit::ResourceBitmap* handle = nullptr;

    // Shared with every open editor of this library at that scale: loaded by the first.
    explicit Pictures(toolkit::Scale scale) {
        try {
            background = toolkit::ResourceBitmap::shared(kBackgroundPicture, scale);
            body = toolkit::ResourceBitmap::shared(kSliderTrackPicture, scale);
            handle = toolkit::ResourceBitmap::shared(kSliderHandlePicture, scale);
        } catch (...) {
            releaseAll();
            throw;
        }
    }
    ~Pictures() { releaseAll(); }
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    void releaseAll() {
        release(background);
        release(body);
        release(handle);
    }
};

EditorPanel::EditorPanel(shell::EffectBase& owner)
    : WindowedEditor(owner),
      sliders(static_cast<std::size_t>(owner.getNumParams()), nullptr),
      readouts(static_cast<std::size_t>(owner.getNumParams()), nullptr) {
    // The size comes from the background's header: the pictures themselves
    // are loaded only while the editor is open. A missing picture gives an
    // editor of 0 × 0 that still opens.
    layoutSize = toolkit::ResourceBitmap::sizeOf(kBackgroundPicture);
    updateRect();
}

EditorPanel::~EditorPanel() { close(); }

void EditorPanel::updateRect() {
    const toolkit::Size size = shownScale.toScreen(layoutSize);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<std::int16_t>(size.height);
    rect.right = static_cast<std::int16_t>(size.width);
}

toolkit::Scale EditorPanel::chosenScale(void* hostWindow) {
    if (hostScale) return *hostScale;
    systemScale = toolkit::Scale::fromFactor(toolkit::systemScaleFactor(hostWindow));
    return *systemScale;
}

std::int32_t EditorPanel::getRect(ERect** target) {
    // Looked up when first needed, not when the effect is made: hosts make
    // instances that never show an editor.
    if (window == nullptr && !hostScale && !systemScale) {
        shownScale = chosenScale(nullptr);
        updateRect();
    }
    return WindowedEditor::getRect(target);
}

std::int32_t EditorPanel::open(void* hostWindow) {
    if (isWindowBusy()) return 0;  // asked from inside a drag: the old window is still in use
    WindowedEditor::open(hostWindow);
    close();  // a second open without close starts afresh
    const ERect answered = rect;
    shownScale = chosenScale(hostWindow);
    updateRect();
    try {
        Pictures pictures(shownScale);
        window = std::make_unique<toolkit::EditorWindow>(Rect(0, 0, layoutSize.width, layoutSize.height), hostWindow,
                                                         this, shownScale);
        populate(pictures);
    } catch (const std::bad_alloc&) {
        close();
        return 0;
    }
    // The host made its window for the size it was told before.
    if (rect.right != answered.right || rect.bottom != answered.bottom) effect.sizeWindow(rect.right, rect.bottom);
    return 1;
}

void EditorPanel::applyScale(toolkit::Scale scale) {
    if (window == nullptr || scale == window->scale()) return;
    try {
        // The new pictures first: without memory the editor stays as it was.
        Pictures pictures(scale);
        if (!window->setScale(scale)) return;
        window->removeAllWidgets();
        std::fill(sliders.begin(), sliders.end(), nullptr);
        std::fill(readouts.begin(), readouts.end(), nullptr);
        window->setBackground(nullptr);
        releasePictures();
        populate(pictures);
    } catch (const std::bad_alloc&) {
        // Whatever widgets were made go on working.
    }
    shownScale = window->scale();
    updateRect();
    effect.sizeWindow(rect.right, rect.bottom);
    redrawAll();
}

std::int32_t EditorPanel::setScaleFactor(float factor) {
    hostScale = toolkit::Scale::fromFactor(static_cast<double>(factor));
    if (window == nullptr) {
        shownScale = *hostScale;
        updateRect();
    } else {
        requestScale();
    }
    return 1;
}

void EditorPanel::systemScaleChanged(double factor) {
    if (hostScale) return;
    systemScale = toolkit::Scale::fromFactor(factor);
    requestScale();
}

void EditorPanel::requestScale() {
    if (isWindowBusy()) {
        scalePending = true;
    } else {
        applyScale(wantedScale());
    }
}

void EditorPanel::idle() {
    if (scalePending && !isWindowBusy()) {
        scalePending = false;
        applyScale(wantedScale());
    }
    WindowedEditor::idle();
}

void EditorPanel::populate(Pictures& pictures) {
    backgroundBitmap = std::exchange(pictures.background, nullptr);
    bodyBitmap = std::exchange(pictures.body, nullptr);
    handleBitmap = std::exchange(pictures.handle, nullptr);
    window->setBackground(backgroundBitmap);
    addWidgets();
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
        slider->setLoadedValue(effect.getParameterDefault(index));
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
    scalePending = false;
    window.reset();  // destroys the widgets and the child window
    std::fill(sliders.begin(), sliders.end(), nullptr);
    std::fill(readouts.begin(), readouts.end(), nullptr);
    releasePictures();
}

void EditorPanel::releasePictures() {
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
