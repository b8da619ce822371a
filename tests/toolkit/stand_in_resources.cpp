#include "tests/toolkit/stand_in_resources.h"

#include <map>

#include "toolkit/bitmap_resources.h"

namespace toolkit_stand_ins {

namespace {

std::map<std::int32_t, toolkit::SoftwareRaster>& pictures() {
    static std::map<std::int32_t, toolkit::SoftwareRaster> registered;
    return registered;
}

}  // namespace

void registerPicture(std::int32_t id, const toolkit::SoftwareRaster& picture) {
    pictures()[id] = picture;
}

void clearPictures() { pictures().clear(); }

}  // namespace toolkit_stand_ins

namespace toolkit {

bool loadBitmapResource(std::int32_t id, SoftwareRaster& image) {
    const auto found = toolkit_stand_ins::pictures().find(id & 0xFFFF);
    if (found == toolkit_stand_ins::pictures().end()) {
        image = SoftwareRaster();
        return false;
    }
    image = found->second;
    return true;
}

}  // namespace toolkit
