// The generator's output files: BMP (what the libraries carry) and PNG
// (previews a person can open anywhere).
#pragma once

#include <string>
#include <vector>

#include "resources/generator/image.h"

namespace generator {

using Bytes = std::vector<unsigned char>;

// An uncompressed bottom-up BMP of 24 bits per pixel.
Bytes encodeBmp24(const Image& image);
// An uncompressed bottom-up BMP of 8 bits per pixel with a palette of the
// picture's own colours; throws when the picture has more than 256.
Bytes encodeBmp8(const Image& image);

// `picture` (drawn at a scale above 100 %) as the runs that differ from
// `base` (the same picture at 100 %) enlarged pixel by pixel; the packed form
// of resources/drawn_scales.h.
Bytes packPicture(const Image& picture, const Image& base);

// Both throw std::runtime_error when the file cannot be written.
void writeFile(const std::string& path, const Bytes& bytes);
void writePng(const std::string& path, const Image& image);

}  // namespace generator
