// Built once per plug-in with that plug-in's generated picture table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "resources/bmp_format.h"
#include "resources/drawn_scales.h"
#include "resources/embedded_bitmaps.h"
#include "resources/plugin_faces.h"
#include "toolkit/bitmap_resources.h"
#include "toolkit/color.h"
#include "toolkit/picture_scaling.h"

namespace {

struct ExpectedPicture {
    int id;
    int width;
    int height;
    int bitsPerPixel;
};

TEST(PluginPictures, TableHoldsBackgroundTrackAndHandleOfTheEditorsSizes) {
    const resources::PluginFace* face = resources::findPluginFace(PLUGIN_NAME);
    ASSERT_NE(face, nullptr);
    const ExpectedPicture expected[] = {
        {128, face->backgroundWidth, resources::faces::kBackgroundHeight, 24},
        {129, 16, 160, 8},
        {130, 14, 12, 8},
    };
    std::set<int> ids;
    for (const auto& bitmap : resources::embeddedBitmaps()) ids.insert(bitmap.id);
    std::set<int> expectedIds;
    for (const int percent : resources::kDrawnScales)
        for (const int id : {128, 129, 130}) expectedIds.insert(percent == 100 ? id : resources::packedPictureId(id, percent));
    EXPECT_EQ(ids, expectedIds);

    for (const auto& picture : expected) {
        SCOPED_TRACE(picture.id);
        const auto table = resources::embeddedBitmaps();
        const auto entry = std::find_if(table.begin(), table.end(), [&](const auto& bitmap) {
            return bitmap.id == picture.id;
        });
        ASSERT_NE(entry, table.end());
        ASSERT_GT(entry->size, resources::bmp::kBitsField + 1);
        EXPECT_EQ(entry->data[resources::bmp::kBitsField], picture.bitsPerPixel);
        toolkit::SoftwareRaster image;
        ASSERT_TRUE(toolkit::loadBitmapResource(picture.id, image));
        EXPECT_EQ(image.width(), picture.width);
        EXPECT_EQ(image.height(), picture.height);
        EXPECT_EQ(toolkit::bitmapResourceSize(picture.id), (toolkit::Size{picture.width, picture.height}));
    }
}

// Each picture at every other drawn scale unpacks to its size there, and is
// drawn at that scale, not its 100 % picture enlarged. The handle is drawn
// transparently with pure white as the key: at no scale has it a white pixel,
// which would show the track through the handle.
TEST(PluginPictures, EveryDrawnScaleUnpacksToAPictureOfItsOwn) {
    for (const int id : {128, 129, 130}) {
        toolkit::SoftwareRaster base;
        ASSERT_TRUE(toolkit::loadBitmapResource(id, base));
        for (const int percent : resources::kDrawnScales) {
            SCOPED_TRACE(::testing::Message() << id << " at " << percent << " %");
            const toolkit::Scale scale(percent);
            toolkit::SoftwareRaster picture = base;
            if (percent != 100) {
                ASSERT_TRUE(toolkit::unpackPicture(toolkit::pictureData(resources::packedPictureId(id, percent)), base,
                                                   scale, picture));
                EXPECT_EQ(picture.width(), scale.toScreen(base.width()));
                EXPECT_EQ(picture.height(), scale.toScreen(base.height()));
                const toolkit::SoftwareRaster enlarged = toolkit::enlargePicture(base, scale);
                const bool same = std::equal(picture.pixels(), picture.pixels() + picture.width() * picture.height(),
                                             enlarged.pixels());
                // The track is plain rectangles: enlarged, it is what is drawn.
                EXPECT_EQ(same, id == 129);
            }
            if (id != 130) continue;
            const auto* pixels = picture.pixels();
            const auto count = static_cast<std::size_t>(picture.width() * picture.height());
            EXPECT_EQ(std::count(pixels, pixels + count, toolkit::colors::transparencyKey.pixel()), 0);
        }
    }
}

}  // namespace
