// resource_generator: makes the editors' glyph tables and pictures at build time.
//
//   resource_generator FONTS fonts OUT.cpp SAMPLE.png
//       the glyph tables of the seven font ids, those the editor writes
//       with at every drawn scale, as C++ source, and a picture of every
//       glyph of the 100 % tables
//   resource_generator FONTS pictures NAME OUTDIR
//       plug-in NAME's pictures in OUTDIR: background.bmp (resource 128),
//       track.bmp (129), handle.bmp (130), a .png of each and preview.png
//       (the editor as a host shows it); at every other drawn scale P the
//       three packed (background@P.pack, resources P*100 + 128 .. 130) and
//       preview@P.png; embedded_bitmaps.cpp, which links them all into a
//       Linux library; pictures.rc, which compiles them into a Windows
//       module (the .bmp files as bitmaps, the packed ones as data)
//
// FONTS names the font files: --sans F --sans-bold F --serif F --narrow-bold F
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "resources/drawn_scales.h"
#include "resources/generator/font_tables.h"
#include "resources/generator/image_files.h"
#include "resources/generator/pictures.h"
#include "resources/plugin_faces.h"

namespace generator {
namespace {

struct PictureFile {
    int id;
    const char* stem;
};
constexpr PictureFile kPictureFiles[] = {
    {128, "background"},
    {129, "track"},
    {130, "handle"},
};

// One file the library carries: a picture at one drawn scale.
struct CarriedFile {
    int resourceId;
    std::string name;  // in the output directory
    Bytes bytes;
    bool bitmap;       // a .bmp file (100 %), else packed data
};

void writeText(const std::string& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

std::string embeddedSource(std::string_view name, const std::vector<CarriedFile>& files) {
    std::ostringstream out;
    out << "// Made by resource_generator for " << name << "; do not edit.\n"
        << "#include \"resources/embedded_bitmaps.h\"\n\nnamespace resources {\nnamespace {\n\n";
    for (const CarriedFile& file : files) {
        out << "constexpr unsigned char kPicture" << file.resourceId << "[] = {";
        std::size_t column = 0;
        for (const unsigned char byte : file.bytes) out << (column++ % 32 == 0 ? "\n" : "") << int(byte) << ',';
        out << "\n};\n\n";
    }
    out << "constexpr EmbeddedBitmap kBitmaps[] = {\n";
    for (const CarriedFile& file : files)
        out << "    {" << file.resourceId << ", kPicture" << file.resourceId << ", sizeof kPicture" << file.resourceId
            << "},\n";
    out << "};\n\n}  // namespace\n\n"
           "std::span<const EmbeddedBitmap> embeddedBitmaps() { return kBitmaps; }\n\n"
           "}  // namespace resources\n";
    return out.str();
}

std::string resourceScript(const std::string& directory, const std::vector<CarriedFile>& files) {
    std::ostringstream out;
    for (const CarriedFile& file : files)
        out << file.resourceId << (file.bitmap ? " BITMAP \"" : " RCDATA \"") << directory << '/' << file.name << "\"\n";
    return out.str();
}

void writePictures(const FontSet& fonts, std::string_view name, const std::string& directory) {
    const resources::PluginFace* face = resources::findPluginFace(name);
    if (!face) throw std::runtime_error("no plug-in is called " + std::string(name));
    std::vector<CarriedFile> carried;
    std::vector<Image> bases;
    for (const int percent : resources::kDrawnScales) {
        const Scale scale(percent);
        const std::vector<Image> images{drawBackground(*face, fonts, scale), drawTrack(scale), drawHandle(scale)};
        std::string suffix;  // none at 100 %, else "@150"
        if (percent != 100) suffix.append(1, '@').append(std::to_string(percent));
        for (std::size_t index = 0; index < images.size(); ++index) {
            const PictureFile& file = kPictureFiles[index];
            const std::string stem = std::string(file.stem) + suffix;
            if (percent == 100) {
                bases.push_back(images[index]);
                Bytes bytes = index == 0 ? encodeBmp24(images[index]) : encodeBmp8(images[index]);
                carried.push_back({file.id, stem + ".bmp", std::move(bytes), true});
                writePng(directory + '/' + stem + ".png", images[index]);
            } else {
                carried.push_back({resources::packedPictureId(file.id, percent), stem + ".pack",
                                   packPicture(images[index], bases[index]), false});
            }
            writeFile(directory + '/' + carried.back().name, carried.back().bytes);
        }
        writePng(directory + "/preview" + suffix + ".png", drawPreview(*face, images[0], images[1], images[2], fonts));
    }
    writeText(directory + "/pictures.rc", resourceScript(directory, carried));
    writeText(directory + "/embedded_bitmaps.cpp", embeddedSource(name, carried));
}

int run(const std::vector<std::string>& arguments) {
    std::map<std::string, std::string> fontPaths;
    std::vector<std::string> command;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument.starts_with("--") && index + 1 < arguments.size())
            fontPaths[argument.substr(2)] = arguments[++index];
        else
            command.push_back(argument);
    }
    for (const char* role : {"sans", "sans-bold", "serif", "narrow-bold"})
        if (!fontPaths.contains(role)) throw std::runtime_error(std::string("missing --") + role);
    Typeface sans(fontPaths["sans"]);
    Typeface sansBold(fontPaths["sans-bold"]);
    Typeface serif(fontPaths["serif"]);
    Typeface narrowBold(fontPaths["narrow-bold"]);
    const FontSet fonts{sans, sansBold, serif, narrowBold};

    if (command.size() == 3 && command[0] == "fonts") {
        writeFontTables(fonts, command[1], command[2]);
        return 0;
    }
    if (command.size() == 3 && command[0] == "pictures") {
        writePictures(fonts, command[1], command[2]);
        return 0;
    }
    throw std::runtime_error(
        "usage: resource_generator FONTS fonts OUT.cpp SAMPLE.png | "
        "resource_generator FONTS pictures NAME OUTDIR");
}

}  // namespace
}  // namespace generator

int main(int argc, char** argv) {
    try {
        return generator::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "resource_generator: %s\n", error.what());
        return 1;
    }
}
