// The three pictures of every editor: the background (128) with the
// product's lettering, the slider track (129) and the slider handle (130),
// plus a preview of the editor as a host shows it. Each is drawn at any
// scale by the same code: shapes in layout pixels, lettering rasterised at
// the scale's size, the handle's rounded corners traced per screen pixel.
#pragma once

#include "resources/generator/font_tables.h"
#include "resources/generator/image.h"
#include "resources/plugin_faces.h"

namespace generator {

Image drawBackground(const resources::PluginFace& face, const FontSet& fonts, Scale scale);
Image drawTrack(Scale scale);
Image drawHandle(Scale scale);

// The background with every slider, handle and read-out drawn over it as the
// editor places them, the handles at varied sample values; at the pictures' scale.
Image drawPreview(const resources::PluginFace& face, const Image& background, const Image& track,
                  const Image& handle, const FontSet& fonts);

}  // namespace generator
