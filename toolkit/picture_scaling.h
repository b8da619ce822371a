// The editor's pictures at a scale: unpacked from the runs the library
// carries for a drawn scale, enlarged pixel by pixel where a library carries
// none, or filtered down from a larger drawn scale. Each is made once when
// an editor opens, never while it paints.
#pragma once

#include <span>

#include "toolkit/scale.h"
#include "toolkit/software_raster.h"

namespace toolkit {

// The picture packed at `scale` (resources/drawn_scales.h) from `packed` and
// its 100 % picture `base`. False, with `picture` empty, for data that is not
// such a picture of `base` at `scale`; never reads outside `packed`.
bool unpackPicture(std::span<const unsigned char> packed, const SoftwareRaster& base, Scale scale,
                   SoftwareRaster& picture);

// `base` (at 100 %) enlarged to `scale`, each layout pixel repeated over its block.
SoftwareRaster enlargePicture(const SoftwareRaster& base, Scale scale);

// `source` (a picture of `layoutSize` drawn at `from`) filtered down to `to`
// (smaller than `from`): each screen pixel the average of the source area it
// covers. The transparency key stays a key: a pixel mostly over key pixels
// becomes one, the others average only what is not key.
SoftwareRaster reducePicture(const SoftwareRaster& source, Size layoutSize, Scale from, Scale to);

}  // namespace toolkit
