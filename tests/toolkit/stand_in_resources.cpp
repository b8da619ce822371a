/*
 * Stands in for the toolkit's bitmap resources in tests: registered pictures live in one map,
 * which loadBitmapResource and bitmapResourceSize search while counting loads. Lookup keeps only
 * the id's low 16 bits, so register ids within 0..0xFFFF to find them.
 */
#include "tests/toolkit/stand_in_resources.h"

#include <atomic>
#include <map>

#include "toolkit/bitmap_resources.h"

namespace toolkit_stand_ins {

namespace {

// A function-local static is built on first use, whatever the order of static initialisation.
std::map<std::int32_t, toolkit::SoftwareRaster>& pictures() {
    static std::map<std::int32_t, toolkit::SoftwareRaster> registered;
    return registered;
}

std::atomic<std::size_t> loads{0};

const toolkit::SoftwareRaster* find(std::int32_t id) {
    const auto found = pictures().find(id & 0xFFFF);
    return found != pictures().end() ? &found->second : nullptr;
}

}  // namespace

void registerPicture(std::int32_t id, const toolkit::SoftwareRaster& picture) {
    pictures()[id] = picture;
}

void clearPictures() { pictures().clear(); }

std::size_t pictureLoads() { return loads.load(std::memory_order_relaxed); }

}  // namespace toolkit_stand_ins

namespace toolkit {

// A miss still counts as a load, leaves an empty raster in image and returns false.
bool loadBitmapResource(std::int32_t id, SoftwareRaster& image) {
    toolkit_stand_ins::loads.fetch_add(1, std::memory_order_relaxed);
    const SoftwareRaster* picture = toolkit_stand_ins::find(id);
    image = picture != nullptr ? *picture : SoftwareRaster();
    return picture != nullptr;
}

// An unregistered id yields a default Size.
Size bitmapResourceSize(std::int32_t id) {
    const SoftwareRaster* picture = toolkit_stand_ins::find(id);
    return picture != nullptr ? Size{picture->width(), picture->height()} : Size{};
}

// The stand-ins have no packed pictures: other scales enlarge the 100 % ones.
std::span<const unsigned char> pictureData(std::int32_t) { return {}; }

}  // namespace toolkit
