// resource_generator: makes the editors' glyph tables and pictures at build time.
//
//   resource_generator FONTS fonts OUT.cpp SAMPLE.png
//       the glyph tables of the seven font ids, as C++ source, and a picture
//       of every glyph drawn from them
//   resource_generator FONTS pictures NAME OUTDIR
//       plug-in NAME's pictures in OUTDIR: background.bmp (resource 128),
//       track.bmp (129), handle.bmp (130), a .png of each and preview.png
//       (the editor as a host shows it); embedded_bitmaps.cpp, which links
//       the three .bmp files into a Linux library; pictures.rc, which
//       compiles them into a Windows module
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

#include "resources/generator/font_tables.h"
#include "resources/generator/image_files.h"
#include "resources/generator/pictures.h"
#include "resources/plugin_faces.h"

namespace generator {
namespace {

struct PictureFile {
    int id;
    const char* stem;
    const char* symbol;
};
constexpr PictureFile kPictureFiles[] = {
    {128, "background", "kBackground"},
    {129, "track", "kTrack"},
    {130, "handle", "kHandle"},
};

void writeText(const std::string& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

std::string embeddedSource(std::string_view name, const std::vector<Bytes>& files) {
    std::ostringstream out;
    out << "// Made by resource_generator for " << name << "; do not edit.\n"
        << "#include \"resources/embedded_bitmaps.h\"\n\nnamespace resources {\nnamespace {\n\n";
    for (std::size_t index = 0; index < files.size(); ++index) {
        out << "constexpr unsigned char " << kPictureFiles[index].symbol << "[] = {";
        std::size_t column = 0;
        for (const unsigned char byte : files[index])
            out << (column++ % 32 == 0 ? "\n" : "") << int(byte) << ',';
        out << "\n};\n\n";
    }
    out << "constexpr EmbeddedBitmap kBitmaps[] = {\n";
    for (const auto& file : kPictureFiles)
        out << "    {" << file.id << ", " << file.symbol << ", sizeof " << file.symbol << "},\n";
    out << "};\n\n}  // namespace\n\n"
           "std::span<const EmbeddedBitmap> embeddedBitmaps() { return kBitmaps; }\n\n"
           "}  // namespace resources\n";
    return out.str();
}

std::string resourceScript(const std::string& directory) {
    std::ostringstream out;
    for (const auto& file : kPictureFiles)
        out << file.id << " BITMAP \"" << directory << '/' << file.stem << ".bmp\"\n";
    return out.str();
}

void writePictures(const FontSet& fonts, std::string_view name, const std::string& directory) {
    const resources::PluginFace* face = resources::findPluginFace(name);
    if (!face) throw std::runtime_error("no plug-in is called " + std::string(name));
    const Image background = drawBackground(*face, fonts);
    const Image track = drawTrack();
    const Image handle = drawHandle();
    const std::vector<Bytes> files{encodeBmp24(background), encodeBmp8(track), encodeBmp8(handle)};
    const Image* images[] = {&background, &track, &handle};
    for (std::size_t index = 0; index < files.size(); ++index) {
        const std::string stem = directory + '/' + kPictureFiles[index].stem;
        writeFile(stem + ".bmp", files[index]);
        writePng(stem + ".png", *images[index]);
    }
    writePng(directory + "/preview.png", drawPreview(*face, background, track, handle, fonts));
    writeText(directory + "/pictures.rc", resourceScript(directory));
    writeText(directory + "/embedded_bitmaps.cpp", embeddedSource(name, files));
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
