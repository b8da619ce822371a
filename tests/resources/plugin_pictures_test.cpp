// Built once per plug-in with that plug-in's generated picture table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "resources/bmp_format.h"
#include "resources/embedded_bitmaps.h"
#include "resources/plugin_faces.h"
#include "toolkit/bitmap_resources.h"
#include "toolkit/color.h"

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
    EXPECT_EQ(ids, (std::set<int>{128, 129, 130}));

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

// The handle is drawn transparently with pure white as the key: a white
// pixel would show the track through the handle.
TEST(PluginPictures, HandleHasNoPureWhitePixel) {
    toolkit::SoftwareRaster handle;
    ASSERT_TRUE(toolkit::loadBitmapResource(130, handle));
    const auto* pixels = handle.pixels();
    const auto count = static_cast<std::size_t>(handle.width() * handle.height());
    EXPECT_EQ(std::count(pixels, pixels + count, toolkit::colors::transparencyKey.pixel()), 0);
}

}  // namespace
