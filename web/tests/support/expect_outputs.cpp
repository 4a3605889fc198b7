// SPDX-License-Identifier: MIT
// What the page must give, from the native build of the same conversion
// (src/convert): reads raw RGBA, or a picture file where the decoders are
// built, and qvkprep's options that shape the picture; writes the files
// named by -o as qvkprep writes them (the extension picks the kind; frames
// NAME-000.QVK, ...).
//
//   qvkstudio_expect (--rgba W H FILE | --file FILE) [--size WxH] [--fit F] [--rotate N]
//                    [--kernel K] [--dither D] [--greys A,B,C,D,E] [--background L]
//                    [--map LIST] [--strict] [--classic] [--tile WxH] [--scale N] -o FILE...
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/outputs.h"
#include "qvk/prep.hpp"
#if QVKSTUDIO_EXPECT_FILES
#include "convert/picture_file.h"
#endif

namespace {

using namespace qvk::prep;
using namespace qvk::convert;

// Does not return, so code after a failed check can rely on what was checked, and the value lambda
// in main needs no return on that path. The exit code is 2 whatever the reason.
[[noreturn]] void fail(const std::string& why)
{
    std::cerr << "qvkstudio_expect: " << why << "\n";
    std::exit(2);
}

// Splits at separator, so "64x60" with 'x' gives 64 and 60. Base 0 lets a prefix choose the base:
// between commas, 0xff is 255 and 010 is 8. A separator at the end adds no item, so "64x" gives
// one number and fails the callers' count.
std::vector<int> numbers(const std::string& text, char separator)
{
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, separator)) out.push_back(std::stoi(item, nullptr, 0));
    return out;
}

bool write(const std::string& name, const void* data, std::size_t size)
{
    std::ofstream out(name, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A stream that could not be opened ignores the write and stays failed, so this test reports
    // that too.
    return static_cast<bool>(out);
}

// The text after the last dot in lower case, so OUT.QVK and out.qvk pick the same kind; a name
// without a dot gives an empty word.
std::string extension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

int main(int argc, char** argv)
{
    RgbaImage input;
    std::string file_name;
    TileSize tile;
    Options options;
    int scale = 1;
    std::vector<std::string> outputs;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value it returns, so the loop's own step then reaches the next option.
        // The reference stays valid because args does not change.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) fail(a + " needs a value");
            return args[++i];
        };
        if (a == "--rgba") {
            input.width = std::stoi(value());
            input.height = std::stoi(value());
            std::ifstream file(value(), std::ios::binary);
            input.pixels.assign(std::istreambuf_iterator<char>(file), {});
            // Four bytes a pixel: 64 x 60 needs exactly 15360. The cast makes the product a
            // std::size_t, not an int. A file that cannot be opened gives no bytes and is refused
            // here for any size above zero.
            if (input.pixels.size() != std::size_t(input.width) * input.height * 4) fail("RGBA size mismatch");
        } else if (a == "--file") {
            file_name = value();
        } else if (a == "--tile") {
            const std::vector<int> size = numbers(value(), 'x');
            if (size.size() != 2) fail("--tile WxH");
            tile = {size[0], size[1]};
        } else if (a == "--size") {
            const std::vector<int> size = numbers(value(), 'x');
            if (size.size() != 2) fail("--size WxH");
            options.width = size[0];
            options.height = size[1];
        } else if (a == "--fit") {
            const std::string& f = value();
            // A word that is neither cover nor stretch falls through to contain; the kernel and
            // dither choices below end in a default the same way.
            options.fit = f == "cover" ? Fit::cover : f == "stretch" ? Fit::stretch : Fit::contain;
        } else if (a == "--rotate") {
            options.rotate = std::stoi(value());
        } else if (a == "--kernel") {
            const std::string& k = value();
            options.kernel = k == "nearest" ? Kernel::nearest : k == "box" ? Kernel::box
                           : k == "linear" ? Kernel::linear : Kernel::lanczos3;
        } else if (a == "--dither") {
            const std::string& d = value();
            options.dither = d == "none" ? Dither::none : d == "ordered" ? Dither::ordered
                           : d == "floyd-steinberg" ? Dither::floyd_steinberg
                           : d == "atkinson" ? Dither::atkinson : Dither::automatic;
        } else if (a == "--greys") {
            const std::vector<int> greys = numbers(value(), ',');
            // The exact count keeps the indexing in the next loop within greys.
            if (greys.size() != level_count) fail("--greys needs five values");
            for (int l = 0; l < level_count; ++l) options.greys[l] = static_cast<std::uint8_t>(greys[l]);
        } else if (a == "--background") {
            options.background = std::stoi(value());
        } else if (a == "--map") {
            std::stringstream in(value());
            std::string entry;
            while (std::getline(in, entry, ',')) {
                // "#ff8000=3" has 9 characters: '#' at 0, six hex digits, '=' at 7 and a single
                // level digit at 8. It is read as colour 0xff8000 and level 3, and repeated --map
                // options add up.
                if (entry.size() != 9 || entry[0] != '#' || entry[7] != '=') fail("--map #rrggbb=LEVEL");
                options.map.push_back({static_cast<std::uint32_t>(std::stoul(entry.substr(1, 6), nullptr, 16)),
                                       static_cast<std::uint8_t>(std::stoi(entry.substr(8)))});
            }
        } else if (a == "--strict") {
            options.strict = true;
        } else if (a == "--classic") {
            options.classic = true;
        } else if (a == "--scale") {
            scale = std::stoi(value());
        } else if (a == "-o") {
            // Each -o takes one name; more outputs need more -o.
            outputs.push_back(value());
        } else {
            fail("unknown argument " + a);
        }
    }

    Conversion conversion;
    // A --file wins over --rgba when both are given, and the raw pixels are then not used.
    if (!file_name.empty()) {
#if QVKSTUDIO_EXPECT_FILES
        std::ifstream file(file_name, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        conversion = convert_file(bytes, options, tile);
#else
        fail("--file: built without the decoders");
#endif
    } else {
        conversion = convert_picture(input, options, tile);
    }
    if (!conversion.ok) fail(conversion.reason);
    // One conversion serves all the outputs, which differ only in the kind their extension picks.
    // Files already written stay when a later name fails.
    for (const std::string& name : outputs) {
        const std::optional<OutputKind> kind = kind_for_format(extension(name));
        if (!kind) fail("no output kind for " + name);
        const auto files = output_files(conversion, *kind, name, options.greys, scale, options.background);
        if (!files) fail("cannot make the PNG: " + files.message());
        for (const OutputFile& written : *files) {
            if (!write(written.path, written.bytes.data(), written.bytes.size())) fail("cannot write " + written.path);
        }
    }
    return 0;
}
