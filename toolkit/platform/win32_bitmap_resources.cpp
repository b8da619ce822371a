// Bitmap resources on Windows: the pictures are resources of the plug-in
// library (compiled in by windres), loaded by id from its module and read
// back as 32-bit pixels into the software raster.
#include <windows.h>

#include <cstdint>
#include <utility>

#include "shell/module_handle.h"
#include "toolkit/bitmap_resources.h"

namespace toolkit {

bool loadBitmapResource(std::int32_t id, SoftwareRaster& image) {
    image = SoftwareRaster();
    auto* module = static_cast<HINSTANCE>(shell::moduleHandle());
    const auto resourceId = static_cast<WORD>(static_cast<std::uint32_t>(id) & 0xFFFFu);
    HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(resourceId));
    if (bitmap == nullptr) return false;
    BITMAP size{};
    bool loaded = false;
    if (GetObjectA(bitmap, sizeof size, &size) != 0 && size.bmWidth > 0 && size.bmHeight > 0) {
        SoftwareRaster pixels(size.bmWidth, size.bmHeight);
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = size.bmWidth;
        format.bmiHeader.biHeight = -size.bmHeight;  // rows top to bottom
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;  // little-endian 0x00RRGGBB words
        format.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        if (screen != nullptr) {
            loaded = GetDIBits(screen, bitmap, 0, static_cast<UINT>(size.bmHeight), pixels.pixels(), &format,
                               DIB_RGB_COLORS) == size.bmHeight;
            ReleaseDC(nullptr, screen);
        }
        if (loaded) {
            // The fourth byte is not part of the colour.
            std::uint32_t* word = pixels.pixels();
            for (std::size_t i = 0, n = static_cast<std::size_t>(size.bmWidth) * static_cast<std::size_t>(size.bmHeight);
                 i < n; ++i) {
                word[i] &= 0x00FFFFFFu;
            }
            image = std::move(pixels);
        }
    }
    DeleteObject(bitmap);
    return loaded;
}

}  // namespace toolkit
