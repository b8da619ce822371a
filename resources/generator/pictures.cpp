#include "resources/generator/pictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "panel/panel_layout.h"

namespace generator {
namespace {

using resources::PluginFace;

// Where the editor places its widgets: a column per parameter; the slider's
// track at the top, its read-out under it.
namespace layout = panel::layout;
constexpr int kTrackWidth = layout::kSliderPictures.trackWidth;
constexpr int kTrackHeight = layout::kSliderPictures.trackHeight;
constexpr int kHandleWidth = layout::kSliderPictures.handleWidth;
constexpr int kHandleHeight = layout::kSliderPictures.handleHeight;
// The handle's grip line, the row a scale mark points at.
constexpr int kGripRow = kHandleHeight / 2 - 1;
constexpr int kHandleTopAtFull = layout::handleTopAtFull();  // value 1.0
constexpr int kHandleTopAtZero = layout::handleTopAtZero();  // value 0.0
// The read-outs' rows; their right edge is inclusive, as their outline is.
constexpr int kReadoutTop = layout::readoutArea(0).top;
constexpr int kReadoutBottom = layout::readoutArea(0).bottom;
constexpr int kReadoutFontId = layout::kReadoutFont;

// Panel colours shared by all seven; only the accent differs.
constexpr Rgb kPanelTop{0x30, 0x33, 0x3A};
constexpr Rgb kPanelBottom{0x1D, 0x1F, 0x24};
constexpr Rgb kBay{0x15, 0x16, 0x19};  // behind the sliders; the track's own sides match it
constexpr Rgb kBayShadow{0x0A, 0x0B, 0x0D};
constexpr Rgb kBayHighlight{0x3C, 0x3F, 0x46};
constexpr Rgb kCaption{0xE2, 0xE4, 0xE8};
constexpr Rgb kMinorTick{0x4A, 0x4E, 0x56};
constexpr Rgb kTagline{0x9A, 0x9E, 0xA7};

// Lettering sizes (pixels of character height).
constexpr int kCaptionPixels = 10;
constexpr int kHeadingPixels = 10;
constexpr int kNamePixels = 20;
constexpr int kTaglinePixels = 10;
constexpr int kMaxCaptionWidth = layout::columnStep();

// The accent stripe along the top edge (rows, bottom exclusive) and the bay.
constexpr int kStripeTop = 1;
constexpr int kStripeBottom = 4;
constexpr int kBayMargin = 4;
constexpr int kBayTop = 6;

// Rows of the band under the read-outs.
constexpr int kCaptionBaseline = 211;
constexpr int kGroupLine = 215;
constexpr int kHeadingBaseline = 225;
constexpr int kBrandLineGap = 6;

int sliderLeft(int column) { return layout::sliderArea(column).left; }
int readoutLeft(int column) { return layout::readoutArea(column).left; }
int readoutRight(int column) { return layout::readoutArea(column).right; }
double columnCentre(int column) { return (readoutLeft(column) + readoutRight(column) + 1) / 2.0; }

int handleTop(double value) {
    return static_cast<int>(
        std::floor(kHandleTopAtZero - value * (kHandleTopAtZero - kHandleTopAtFull)));
}

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& letter : result)
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    return result;
}

// A small deterministic noise source, so the pictures are the same on every build.
class Noise {
public:
    double next() {  // -1 .. 1
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state % 20001) / 10000.0 - 1.0;
    }

private:
    std::uint32_t state = 0x9E3779B9u;
};

// Brushed metal: a vertical gradient with horizontal streaks.
void drawPanel(Image& image) {
    Noise noise;
    for (int y = 0; y < image.height(); ++y) {
        const Rgb row = mix(kPanelTop, kPanelBottom, y / double(image.height() - 1));
        const double streak = noise.next() * 0.025;
        for (int x = 0; x < image.width(); ++x)
            image.set(x, y, scaled(row, 1.0 + streak + noise.next() * 0.02));
    }
    // Bevel: light along the top and left, dark along the bottom and right.
    image.horizontalLine(0, image.width(), 0, kBayHighlight, 0.8);
    image.verticalLine(0, 0, image.height(), kBayHighlight, 0.5);
    image.horizontalLine(0, image.width(), image.height() - 1, kBayShadow, 0.9);
    image.verticalLine(image.width() - 1, 0, image.height(), kBayShadow, 0.9);
}

// The recessed bay the sliders, read-outs and captions sit in; edges inclusive.
struct Bay {
    int left, top, right, bottom;
};

void drawBay(Image& image, const Bay& bay) {
    const auto [left, top, right, bottom] = bay;
    image.fill(left, top, right, bottom, kBay);
    image.horizontalLine(left, right, top, kBayShadow);
    image.verticalLine(left, top, bottom, kBayShadow);
    image.horizontalLine(left, right + 1, bottom, kBayHighlight, 0.7);
    image.verticalLine(right, top, bottom, kBayHighlight, 0.7);
}

// Scale marks beside a track: every tenth on the left, 0, 0.5 and 1 on both sides.
void drawScale(Image& image, int column, Rgb accent) {
    const int left = sliderLeft(column);
    for (int step = 0; step <= 10; ++step) {
        const int row = handleTop(step / 10.0) + kGripRow;
        const bool major = step % 5 == 0;
        if (major) {
            const Rgb color = mix(kBay, accent, 0.85);
            image.horizontalLine(left - 6, left - 1, row, color);
            image.horizontalLine(left + kTrackWidth + 1, left + kTrackWidth + 6, row, color);
        } else {
            image.horizontalLine(left - 4, left - 1, row, kMinorTick);
        }
    }
}

// A darker strip behind the row of read-outs, like the window of a display.
void drawDisplayStrip(Image& image, int columns) {
    const int left = readoutLeft(0) - 3;
    const int right = readoutRight(columns - 1) + 3;
    const int top = kReadoutTop - 3;
    const int bottom = kReadoutBottom + 3;
    image.fill(left, top, right + 1, bottom + 1, scaled(kBay, 0.55));
    image.horizontalLine(left, right + 1, top, kBayShadow);
    image.horizontalLine(left, right + 1, bottom, kBayHighlight, 0.5);
}

void checkFits(std::string_view text, int width, int limit) {
    if (width > limit)
        throw std::runtime_error("the text \"" + std::string(text) + "\" is " +
                                 std::to_string(width) + " pixels wide, more than " +
                                 std::to_string(limit));
}

void drawCaptions(Image& image, const PluginFace& face, const FontSet& fonts) {
    const TextStyle style{&fonts.narrowBold, kCaptionPixels};
    for (int column = 0; column < static_cast<int>(face.parameters.size()); ++column) {
        const std::string_view caption = face.parameters[static_cast<std::size_t>(column)].caption;
        checkFits(caption, textWidth(style, caption), kMaxCaptionWidth);
        drawCentredText(image, style, caption, columnCentre(column), kCaptionBaseline, kCaption);
    }
}

// A group's heading sits under a line that spans its columns; short ticks at
// the line's ends point up at the first and last caption of the group.
void drawGroups(Image& image, const PluginFace& face, const FontSet& fonts) {
    for (const auto& group : face.groups) {
        const int left = readoutLeft(group.first) + 1;
        const int right = readoutRight(group.first + group.count - 1) - 1;
        const std::string heading = upper(group.heading);
        // Spaced out where it fits at this scale (the letters' widths do not
        // grow exactly with the size).
        const Scale scale = image.scale();
        TextStyle style{&fonts.narrowBold, kHeadingPixels, 1};
        if (textWidth(style.at(scale), heading) > scale.toScreen(right + 1) - scale.toScreen(left)) style.tracking = 0;
        checkFits(heading, textWidth(TextStyle{style.face, style.pixels, 0}, heading), right - left + 1);
        const Rgb line = mix(kBay, face.accent, 0.75);
        image.horizontalLine(left, right + 1, kGroupLine, line);
        image.verticalLine(left, kGroupLine - 2, kGroupLine, line);
        image.verticalLine(right, kGroupLine - 2, kGroupLine, line);
        drawCentredText(image, style, heading, (left + right + 1) / 2.0, kHeadingBaseline,
                        mix(face.accent, kCaption, 0.3));
    }
}

int capitalHeight(const TextStyle& style) {
    style.face->setPixelSize(style.pixels);
    return style.face->render(U'H').top;
}

// Name and tagline, centred under the bay in the panel below it.
void drawBrand(Image& image, const PluginFace& face, const FontSet& fonts, const Bay& bay) {
    const TextStyle nameStyle{&fonts.sansBold, kNamePixels, 2};
    const TextStyle taglineStyle{&fonts.narrowBold, kTaglinePixels, 1};
    const int nameHeight = capitalHeight(nameStyle);
    const int blockHeight = nameHeight + kBrandLineGap + capitalHeight(taglineStyle);
    const int nameBaseline =
        bay.bottom + (image.height() - bay.bottom - blockHeight) / 2 + nameHeight;
    const int taglineBaseline = nameBaseline + kBrandLineGap + capitalHeight(taglineStyle);
    const double centre = (bay.left + bay.right + 1) / 2.0;
    const std::string name = upper(face.name);
    const std::string tagline = upper(face.tagline);
    checkFits(name, textWidth(nameStyle, name), bay.right - bay.left);
    checkFits(tagline, textWidth(taglineStyle, tagline), bay.right - bay.left);
    drawCentredText(image, nameStyle, name, centre, nameBaseline + 1, kBayShadow);
    drawCentredText(image, nameStyle, name, centre, nameBaseline, face.accent);
    drawCentredText(image, taglineStyle, tagline, centre, taglineBaseline, kTagline);
}

// How far (layout pixels) the point (u, v) lies inside the handle's outline,
// a rectangle whose corners are rounded with radius 2; negative outside. At
// 100 % this leaves out exactly the four corner pixels.
double depthInsideHandle(double u, double v) {
    constexpr double kRadius = 2.0;
    const double toLeft = u, toRight = kHandleWidth - u, toTop = v, toBottom = kHandleHeight - v;
    const double cornerX = std::min(toLeft, toRight);
    const double cornerY = std::min(toTop, toBottom);
    if (cornerX < kRadius && cornerY < kRadius)
        return kRadius - std::hypot(kRadius - cornerX, kRadius - cornerY);
    return std::min(cornerX, cornerY);
}

}  // namespace

Image drawBackground(const PluginFace& face, const FontSet& fonts, Scale scale) {
    Image image(face.backgroundWidth, resources::faces::kBackgroundHeight, scale);
    drawPanel(image);
    image.fill(0, kStripeTop, image.width(), kStripeBottom, face.accent);
    const int columns = static_cast<int>(face.parameters.size());
    if (columns == 0 || readoutRight(columns - 1) >= image.width())
        throw std::runtime_error(std::string(face.name) +
                                 "'s picture is too narrow for its sliders");
    // The bay hugs the columns with the panel's margin, and reaches down to
    // the group headings where there are any.
    const Bay bay{kBayMargin, kBayTop,
                  std::min(image.width() - 1 - kBayMargin, readoutRight(columns - 1) + 6),
                  face.groups.empty() ? kGroupLine - 2 : kHeadingBaseline + 5};
    drawBay(image, bay);
    for (int column = 0; column < columns; ++column) drawScale(image, column, face.accent);
    drawDisplayStrip(image, columns);
    drawCaptions(image, face, fonts);
    drawGroups(image, face, fonts);
    drawBrand(image, face, fonts, bay);
    return image;
}

Image drawTrack(Scale scale) {
    Image track(kTrackWidth, kTrackHeight, scale, kBay);
    constexpr int kSlotLeft = 6;
    constexpr int kSlotRight = 10;  // exclusive
    constexpr int kSlotTop = 3;
    const int slotBottom = kTrackHeight - 3;  // exclusive
    track.fill(kSlotLeft, kSlotTop, kSlotRight, slotBottom, {0x02, 0x02, 0x03});
    track.verticalLine(kSlotLeft - 1, kSlotTop - 1, slotBottom, kBayShadow);
    track.horizontalLine(kSlotLeft - 1, kSlotRight, kSlotTop - 1, kBayShadow);
    track.verticalLine(kSlotRight, kSlotTop - 1, slotBottom + 1, kBayHighlight);
    track.horizontalLine(kSlotLeft - 1, kSlotRight + 1, slotBottom, kBayHighlight);
    return track;
}

Image drawHandle(Scale scale) {
    Image handle(kHandleWidth, kHandleHeight, scale, kBay);
    constexpr Rgb kOutline{0x1C, 0x1E, 0x22};
    constexpr Rgb kTopFace{0xE6, 0xE8, 0xEC};
    constexpr Rgb kBottomFace{0x92, 0x96, 0x9E};
    constexpr Rgb kGrip{0x26, 0x28, 0x2D};
    constexpr Rgb kGripHighlight{0xEE, 0xF0,
                                 0xF2};  // never pure white: white is the transparency key
    // Traced per screen pixel: the outline one layout pixel wide, the face
    // shaded from top to bottom, lit along its left column and shaded along
    // its right one.
    const double factor = scale.factor();
    for (int y = 0; y < handle.screenHeight(); ++y) {
        for (int x = 0; x < handle.screenWidth(); ++x) {
            const double u = (x + 0.5) / factor;
            const double v = (y + 0.5) / factor;
            const double depth = depthInsideHandle(u, v);
            if (depth <= 0.0) continue;  // rounded corners show the track
            if (depth < 1.0) {
                handle.setScreen(x, y, kOutline);
                continue;
            }
            const double shade = std::clamp((v - 1.5) / (kHandleHeight - 3), 0.0, 1.0);
            Rgb color = mix(kTopFace, kBottomFace, shade);
            const int column = scale.toLayout(x);
            if (column == 1) color = scaled(color, 1.06);
            if (column == kHandleWidth - 2) color = scaled(color, 0.82);
            handle.setScreen(x, y, color);
        }
    }
    handle.horizontalLine(2, kHandleWidth - 2, kGripRow, kGrip);
    handle.horizontalLine(2, kHandleWidth - 2, kGripRow + 1, kGripHighlight);
    return handle;
}

Image drawPreview(const PluginFace& face, const Image& background, const Image& track,
                  const Image& handle, const FontSet& fonts) {
    constexpr double kSampleValues[] = {0.75, 0.3, 0.55, 1.0, 0.12, 0.62, 0.0, 0.88, 0.4};
    constexpr Rgb kReadoutBorder{0, 0, 255};
    constexpr Rgb kReadoutText{255, 255, 255};
    Image preview = background;
    const FontChoice readoutFont = fontChoice(fonts, kReadoutFontId);
    const TextStyle readoutStyle{readoutFont.face, readoutFont.pixels};
    for (int column = 0; column < static_cast<int>(face.parameters.size()); ++column) {
        const double value = kSampleValues[column % std::size(kSampleValues)];
        preview.paste(track, sliderLeft(column), layout::kSliderTop);
        preview.paste(handle, sliderLeft(column) + layout::kHandleOffset.h,
                      handleTop(value) + layout::kHandleOffset.v);
        const int left = readoutLeft(column);
        const int right = readoutRight(column);
        preview.fill(left, kReadoutTop, right + 1, kReadoutBottom + 1, kReadoutBorder);
        preview.fill(left + 1, kReadoutTop + 1, right, kReadoutBottom, {0, 0, 0});
        char text[16];
        std::snprintf(text, sizeof text, "%2.2f", value);
        const int baseline = (kReadoutTop + kReadoutBottom) / 2 + readoutFont.pixels * 4 / 11;
        drawCentredText(preview, readoutStyle, text, (left + right + 1) / 2.0, baseline,
                        kReadoutText);
    }
    return preview;
}

}  // namespace generator
