/*
 * Tests ResourceBitmap, the reference-counted bitmap that ResourceBitmap::shared hands out for a
 * picture registered with toolkit_stand_ins::registerPicture. While any reference is held, shared
 * returns one object per picture. Every retain and every shared is matched by a release, and the
 * last release frees the bitmap, so a later shared loads the picture again. drawTransparent lets
 * the window show through white pixels, using a mask built on the first transparent draw and kept
 * with the picture. Allocation counts from testing_support check both the freeing and that later
 * draws allocate nothing.
 */
#include "toolkit/resource_bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/allocation_counter.h"
#include "tests/toolkit/raster_art.h"
#include "tests/toolkit/stand_in_resources.h"
#include "toolkit/paint_context.h"

namespace toolkit {
namespace {

using toolkit_testing::art;
using Art = std::vector<std::string>;

// A picture from rows of art: '.' black, '#' white, 'r', 'g', 'b'.
SoftwareRaster pictureOf(const Art& rows) {
    // Width comes from the first row and height from the row count. Any character other than '#',
    // 'r', 'g' or 'b' becomes black.
    SoftwareRaster picture(static_cast<std::int32_t>(rows.front().size()),
                           static_cast<std::int32_t>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const char shade = rows[y][x];
            const Color color = shade == '#'   ? colors::white
                                : shade == 'r' ? colors::red
                                : shade == 'g' ? colors::green
                                : shade == 'b' ? colors::blue
                                               : colors::black;
            picture.setPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                             color.pixel());
        }
    return picture;
}

// kHandle is the picture id that most tests register. TearDown drops every registered picture so
// that one test's pictures cannot answer another test's shared call.
class ResourceBitmapTest : public ::testing::Test {
protected:
    static constexpr std::int32_t kHandle = 130;
    void TearDown() override { toolkit_stand_ins::clearPictures(); }
};

TEST_F(ResourceBitmapTest, LoadsItsPictureAndAMissingOneDrawsNothing) {
    toolkit_stand_ins::registerPicture(kHandle, pictureOf({"rgb", "b#r"}));
    // shared hands back a reference that the test must release. Width, height and id come from the
    // registered 3 × 2 picture.
    auto* handle = ResourceBitmap::shared(kHandle);
    EXPECT_EQ(handle->width(), 3);
    EXPECT_EQ(handle->height(), 2);
    EXPECT_EQ(handle->resourceId(), kHandle);

    // Id 129 has no registered picture here, so it yields a 0 × 0 bitmap. The constructed bitmap
    // has a size but no image, and neither one draws anything.
    auto* missing = ResourceBitmap::shared(129);
    auto* imageless = new ResourceBitmap(7, 5);
    EXPECT_EQ(missing->width(), 0);
    EXPECT_EQ(missing->height(), 0);
    EXPECT_EQ(imageless->width(), 7);
    EXPECT_EQ(imageless->height(), 5);

    SoftwareRaster window(4, 3);
    PaintContext context(window, nullptr, nullptr);
    for (ResourceBitmap* nothing : {missing, imageless}) {
        nothing->draw(context, {0, 0, 4, 3}, {0, 0});
        nothing->drawTransparent(context, {0, 0, 4, 3}, {0, 0});
    }
    EXPECT_EQ(art(window), (Art{"....", "....", "...."}));

    // Destination {1,1,3,3} covers window columns 1–2 and rows 1–2, read from picture column 1
    // onward: g and b from row 0, then '#' and r from row 1.
    handle->draw(context, {1, 1, 3, 3}, {1, 0});  // block 2 × 2 from column 1
    EXPECT_EQ(art(window), (Art{"....", ".gb.", ".#r."}));
    // Every bitmap, including the one made with new, is let go through release rather than delete.
    for (ResourceBitmap* bitmap : {handle, missing, imageless}) bitmap->release();
}

// shared gives one reference and retain a second. After one release the bitmap is still allocated,
// and the second release brings live allocations back to where they started.
TEST_F(ResourceBitmapTest, LastReleaseDestroysIt) {
    toolkit_stand_ins::registerPicture(kHandle, pictureOf({"rgb", "b#r"}));
    const std::size_t before = testing_support::liveAllocations();
    auto* bitmap = ResourceBitmap::shared(kHandle);
    bitmap->retain();
    bitmap->release();
    EXPECT_GT(testing_support::liveAllocations(), before) << "one reference left";
    bitmap->release();
    EXPECT_EQ(testing_support::liveAllocations(), before);
}

TEST_F(ResourceBitmapTest, OneBitmapPerPictureWhileAnyoneHoldsIt) {
    toolkit_stand_ins::registerPicture(kHandle, pictureOf({"#r#", "g##"}));
    toolkit_stand_ins::registerPicture(129, pictureOf({"rg"}));
    const std::size_t loads = toolkit_stand_ins::pictureLoads();
    // Two distinct ids mean two picture loads; the repeat of kHandle with a high bit set reuses
    // the first object and loads nothing.
    ResourceBitmap* first = ResourceBitmap::shared(kHandle);
    ResourceBitmap* again = ResourceBitmap::shared(kHandle | 0x10000);  // only the low 16 bits count
    ResourceBitmap* track = ResourceBitmap::shared(129);
    EXPECT_EQ(again, first);
    EXPECT_NE(track, first);
    EXPECT_EQ(toolkit_stand_ins::pictureLoads(), loads + 2);
    // sizeOf answers without a load, so the load count stays at two.
    EXPECT_EQ(ResourceBitmap::sizeOf(kHandle), (Size{3, 2})) << "read without loading";
    EXPECT_EQ(toolkit_stand_ins::pictureLoads(), loads + 2);

    // The mask belongs to the picture: made once for every holder.
    SoftwareRaster window(3, 2, colors::blue);
    PaintContext context(window, nullptr, nullptr);
    first->drawTransparent(context, {0, 0, 3, 2}, {0, 0});
    EXPECT_TRUE(again->hasTransparencyMask());

    // After the first release one holder is left, so again can still draw. Once all three are
    // released, the next shared reloads the picture and the fresh bitmap has no mask yet.
    first->release();
    again->drawTransparent(context, {0, 0, 3, 2}, {0, 0});  // still held once
    again->release();
    track->release();
    ResourceBitmap* fresh = ResourceBitmap::shared(kHandle);
    EXPECT_EQ(toolkit_stand_ins::pictureLoads(), loads + 3) << "all let go: loaded again";
    EXPECT_FALSE(fresh->hasTransparencyMask());
    fresh->release();
}

// Some hosts open the editors of two instances on different interface threads.
TEST_F(ResourceBitmapTest, ThreadsShareDrawAndLetGoOfOnePicture) {
    toolkit_stand_ins::registerPicture(kHandle, pictureOf({"#r#", "g##"}));
    const std::size_t live = testing_support::liveAllocations();
    // Each thread takes and drops references to kHandle's bitmap 2000 times, so the two threads
    // race on creating, counting and freeing it. Each thread's window ends up with the white
    // pixels showing blue.
    const auto editorThread = [] {
        SoftwareRaster window(3, 2, colors::blue);
        PaintContext context(window, nullptr, nullptr);
        for (int round = 0; round < 2000; ++round) {
            ResourceBitmap* bitmap = ResourceBitmap::shared(kHandle);
            bitmap->retain();  // as a widget does
            bitmap->drawTransparent(context, {0, 0, 3, 2}, {0, 0});
            bitmap->release();
            bitmap->release();
        }
        EXPECT_EQ(art(window), (Art{"brb", "gbb"}));
    };
    std::thread one(editorThread);
    std::thread other(editorThread);
    one.join();
    other.join();
    // Once both threads have finished, live allocations are back to where they started.
    EXPECT_EQ(testing_support::liveAllocations(), live);
}

// Destination {1,1,4,3} covers columns 1–3 and rows 1–2 of the blue window. Only white picture
// pixels let blue through; black ones are copied like any other colour.
TEST_F(ResourceBitmapTest, TransparentDrawKeepsTheWindowUnderWhitePixels) {
    const struct {
        const char* name;
        Art picture;
        Art expected;
    } cases[] = {
        {"white is see-through", {"#r#", "g##"}, {"bbbbb", "bbrbb", "bgbbb", "bbbbb"}},
        {"without white like a plain draw", {"rgr", ".b."}, {"bbbbb", "brgrb", "b.b.b", "bbbbb"}},
        {"all white leaves all", {"###", "###"}, {"bbbbb", "bbbbb", "bbbbb", "bbbbb"}},
    };
    for (const auto& transparentCase : cases) {
        toolkit_stand_ins::registerPicture(kHandle, pictureOf(transparentCase.picture));
        // Each case registers its picture under kHandle and releases its bitmap at the end, so the
        // next case's shared loads the new picture.
        auto* bitmap = ResourceBitmap::shared(kHandle);
        SoftwareRaster transparent(5, 4, colors::blue);
        PaintContext context(transparent, nullptr, nullptr);
        bitmap->drawTransparent(context, {1, 1, 4, 3}, {0, 0});
        EXPECT_EQ(art(transparent), transparentCase.expected) << transparentCase.name;
        bitmap->release();
    }
}

TEST_F(ResourceBitmapTest, MaskIsMadeOnceOnTheFirstTransparentDraw) {
    toolkit_stand_ins::registerPicture(kHandle, pictureOf({"#r#", "g##"}));
    auto* bitmap = ResourceBitmap::shared(kHandle);
    SoftwareRaster window(3, 2, colors::blue);
    PaintContext context(window, nullptr, nullptr);

    // A plain draw makes no mask. The first transparent draw allocates one, and three more
    // transparent draws allocate nothing.
    bitmap->draw(context, {0, 0, 3, 2}, {0, 0});
    EXPECT_FALSE(bitmap->hasTransparencyMask()) << "a plain draw needs no mask";
    {
        testing_support::AllocationScope first;
        bitmap->drawTransparent(context, {0, 0, 3, 2}, {0, 0});
        EXPECT_TRUE(bitmap->hasTransparencyMask());
        EXPECT_GT(first.allocations(), 0u);
    }
    testing_support::AllocationScope later;
    for (int draw = 0; draw < 3; ++draw) bitmap->drawTransparent(context, {0, 0, 3, 2}, {0, 0});
    EXPECT_EQ(later.allocations(), 0u) << "the mask is kept, and no scratch picture is made";
    bitmap->release();
}

TEST_F(ResourceBitmapTest, WithoutMemoryForTheMaskTheDrawSkipsAndTheNextOneWorks) {
    toolkit_stand_ins::registerPicture(kHandle, pictureOf({"#r"}));
    auto* bitmap = ResourceBitmap::shared(kHandle);
    SoftwareRaster window(2, 1, colors::blue);
    PaintContext context(window, nullptr, nullptr);
    // With failAllocationAfter(1) in force the mask cannot be built, so the draw leaves the window
    // blue and keeps no mask. Once allocation works, the next draw builds the mask, lets blue show
    // through '#' and copies the red pixel.
    testing_support::failAllocationAfter(1);
    bitmap->drawTransparent(context, {0, 0, 2, 1}, {0, 0});
    testing_support::failAllocationAfter(0);
    EXPECT_EQ(art(window), Art{"bb"});
    EXPECT_FALSE(bitmap->hasTransparencyMask());
    bitmap->drawTransparent(context, {0, 0, 2, 1}, {0, 0});
    EXPECT_EQ(art(window), Art{"br"});
    bitmap->release();
}

}  // namespace
}  // namespace toolkit
