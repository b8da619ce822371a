// Bitmap resources on Windows: the pictures are resources of the plug-in
// library (compiled in by windres), loaded by id from its module and read
// back as 32-bit pixels into the software raster. Their sizes are read from
// the resource data in place, which the module maps and nothing copies; the
// packed pictures of the other scales are data resources read in place too.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "shell/module_handle.h"
#include "toolkit/bitmap_resources.h"

namespace toolkit {
namespace {

HINSTANCE pluginModule() { return static_cast<HINSTANCE>(shell::moduleHandle()); }

// Resource ids are 16 bits wide; the higher bits of the argument do not count.
WORD resourceNumber(std::int32_t id) { return static_cast<WORD>(static_cast<std::uint32_t>(id) & 0xFFFFu); }

// A loaded bitmap, deleted however the load ends.
class BitmapHandle {
public:
    explicit BitmapHandle(HBITMAP loaded) : bitmap(loaded) {}
    ~BitmapHandle() {
        if (bitmap != nullptr) DeleteObject(bitmap);
    }
    BitmapHandle(const BitmapHandle&) = delete;
    BitmapHandle& operator=(const BitmapHandle&) = delete;
    HBITMAP get() const { return bitmap; }

private:
    HBITMAP bitmap;
};

// Statically initialised; a slim reader/writer lock needs no clean-up.
SRWLOCK sharedPicturesLock = SRWLOCK_INIT;

}  // namespace

bool loadBitmapResource(std::int32_t id, SoftwareRaster& image) {
    image = SoftwareRaster();
    const BitmapHandle bitmap(LoadBitmapA(pluginModule(), MAKEINTRESOURCEA(resourceNumber(id))));
    if (bitmap.get() == nullptr) return false;
    BITMAP size{};
    if (GetObjectA(bitmap.get(), sizeof size, &size) == 0 || size.bmWidth <= 0 || size.bmHeight <= 0) return false;
    SoftwareRaster pixels(size.bmWidth, size.bmHeight);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = size.bmWidth;
    format.bmiHeader.biHeight = -size.bmHeight;  // rows top to bottom
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;  // little-endian 0x00RRGGBB words
    format.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return false;
    const bool loaded = GetDIBits(screen, bitmap.get(), 0, static_cast<UINT>(size.bmHeight), pixels.pixels(),
                                  &format, DIB_RGB_COLORS) == size.bmHeight;
    ReleaseDC(nullptr, screen);
    if (!loaded) return false;
    // The fourth byte is not part of the colour.
    std::uint32_t* word = pixels.pixels();
    for (std::size_t i = 0, n = static_cast<std::size_t>(size.bmWidth) * static_cast<std::size_t>(size.bmHeight);
         i < n; ++i) {
        word[i] &= 0x00FFFFFFu;
    }
    image = std::move(pixels);
    return true;
}

Size bitmapResourceSize(std::int32_t id) {
    HRSRC found = FindResourceA(pluginModule(), MAKEINTRESOURCEA(resourceNumber(id)), MAKEINTRESOURCEA(2));  // RT_BITMAP
    if (found == nullptr) return {};
    HGLOBAL data = LoadResource(pluginModule(), found);
    const void* bytes = data != nullptr ? LockResource(data) : nullptr;
    const DWORD length = SizeofResource(pluginModule(), found);
    if (bytes == nullptr) return {};
    // A bitmap resource is the file without its 14-byte header: an info
    // header (40 bytes or longer) or the old 12-byte core header.
    DWORD headerSize = 0;
    if (length >= sizeof headerSize) std::memcpy(&headerSize, bytes, sizeof headerSize);
    Size size;
    if (headerSize >= sizeof(BITMAPINFOHEADER) && length >= sizeof(BITMAPINFOHEADER)) {
        BITMAPINFOHEADER header;
        std::memcpy(&header, bytes, sizeof header);
        // A negative height stores the rows top to bottom.
        const std::int64_t height = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
        if (height <= INT32_MAX) size = {header.biWidth, static_cast<std::int32_t>(height)};
    } else if (headerSize == sizeof(BITMAPCOREHEADER) && length >= sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER header;
        std::memcpy(&header, bytes, sizeof header);
        size = {header.bcWidth, header.bcHeight};
    }
    return size.width > 0 && size.height > 0 ? size : Size{};
}

std::span<const unsigned char> pictureData(std::int32_t id) {
    HRSRC found = FindResourceA(pluginModule(), MAKEINTRESOURCEA(resourceNumber(id)), MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (found == nullptr) return {};
    HGLOBAL data = LoadResource(pluginModule(), found);
    const void* bytes = data != nullptr ? LockResource(data) : nullptr;
    if (bytes == nullptr) return {};
    return {static_cast<const unsigned char*>(bytes), static_cast<std::size_t>(SizeofResource(pluginModule(), found))};
}

SharedPicturesLock::SharedPicturesLock() { AcquireSRWLockExclusive(&sharedPicturesLock); }

SharedPicturesLock::~SharedPicturesLock() { ReleaseSRWLockExclusive(&sharedPicturesLock); }

}  // namespace toolkit
