// Bitmap resources of a Linux plug-in library: the .bmp files and packed
// pictures that the library's generated table links in, decoded on request.
#include "resources/embedded_bitmaps.h"
#include "toolkit/bitmap_resources.h"
#include "toolkit/platform/bmp_decoder.h"

namespace toolkit {
namespace {

// The linked-in file of picture `id`, or null. Resource ids are 16 bits
// wide; the higher bits of the argument do not count.
const resources::EmbeddedBitmap* findBitmap(std::int32_t id) {
    const std::int32_t resourceId = id & 0xFFFF;
    for (const auto& bitmap : resources::embeddedBitmaps()) {
        if (bitmap.id == resourceId) return &bitmap;
    }
    return nullptr;
}

}  // namespace

bool loadBitmapResource(std::int32_t id, SoftwareRaster& image) {
    if (const auto* bitmap = findBitmap(id)) return decodeBmp({bitmap->data, bitmap->size}, image);
    image = SoftwareRaster{};
    return false;
}

Size bitmapResourceSize(std::int32_t id) {
    const auto* bitmap = findBitmap(id);
    return bitmap != nullptr ? bmpSize({bitmap->data, bitmap->size}) : Size{};
}

std::span<const unsigned char> pictureData(std::int32_t id) {
    const auto* bitmap = findBitmap(id);
    return bitmap != nullptr ? std::span<const unsigned char>(bitmap->data, bitmap->size)
                             : std::span<const unsigned char>();
}

}  // namespace toolkit
