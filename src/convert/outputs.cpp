// SPDX-License-Identifier: MIT
#include "convert/outputs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

#include "tooling/png_writer.h"

namespace qvk::convert {

using namespace qvk::prep;

namespace {

// The views point at string literals, which live as long as the program, so extension_of may hand
// them out.
struct KindName {
    OutputKind kind;
    std::string_view format;     // the --format word, lower case
    std::string_view extension;  // as written by qvkprep
};

// Both lookups below read this table, so a new kind needs a row here as well as a case in
// output_bytes and in output_files.
constexpr std::array<KindName, 5> kind_names = {{
    {OutputKind::packed, "qvk", ".QVK"},
    {OutputKind::band, "qvr", ".QVR"},
    {OutputKind::bitmap, "bmp", ".BMP"},
    {OutputKind::c_header, "h", ".h"},
    {OutputKind::preview, "png", ".png"},
}};

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter too: tolower is undefined for a negative char other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<OutputKind> kind_for_format(std::string_view word)
{
    // The whole word has to match: "QVK" and "Qvk" find the packed kind, ".qvk" finds nothing.
    for (const KindName& name : kind_names) {
        if (same_ignoring_case(word, name.format)) return name.kind;
    }
    return std::nullopt;
}

std::string_view extension_of(OutputKind kind)
{
    for (const KindName& name : kind_names) {
        if (name.kind == kind) return name.extension;
    }
    return {};
}

qvk::Result<std::vector<std::uint8_t>> output_bytes(const Conversion& conversion, OutputKind kind,
                                                        const std::string& output_path, const Greys& greys, int scale)
{
    // The fields read here are those of the single picture, or of the first frame where there are
    // several; output_files deals with the rest.
    switch (kind) {
    case OutputKind::packed:
        return conversion.packed;
    case OutputKind::band:
        return conversion.band_image;
    case OutputKind::bitmap:
        return encode_bitmap(conversion.image);
    case OutputKind::c_header: {
        const std::string name = c_identifier(output_path);
        // The header text holds the packed bytes, with the width and height of the levels image,
        // not those of the input.
        const std::string text = encode_c_header(name, conversion.image.width, conversion.image.height, conversion.packed);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    case OutputKind::preview:
        return qvk::tooling::encode_preview_png(conversion.image, greys, scale);
    }
    return std::vector<std::uint8_t>{};
}

std::string numbered_path(const std::string& path, std::size_t number)
{
    // A dot counts only behind the last separator, of either style: "out/pic.QVK" with 12 becomes
    // "out/pic-012.QVK", while "a.b/pic" has no extension and becomes "a.b/pic-012".
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    const std::size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    // Three digits are a minimum, so 1000 gives "-1000". The dash, the 20 digits of the largest
    // 64-bit number and the null fit in 24 bytes.
    char digits[24];
    std::snprintf(digits, sizeof digits, "-%03zu", number);
    return path.substr(0, at) + digits + path.substr(at);
}

qvk::Result<std::vector<OutputFile>> output_files(const Conversion& conversion, OutputKind kind,
                                                      const std::string& output_path, const Greys& greys, int scale,
                                                      int background)
{
    // A plain picture has no frames and a sheet of one tile has one, which the fields above frames
    // repeat; either way the path stays without a number.
    if (conversion.frames.size() <= 1) {
        qvk::Result<std::vector<std::uint8_t>> bytes = output_bytes(conversion, kind, output_path, greys, scale);
        // The two Result types differ, so the message is carried over into a new failure.
        if (!bytes) return qvk::Failure{bytes.message()};
        return std::vector<OutputFile>{{output_path, std::move(*bytes)}};
    }
    std::vector<OutputFile> files;
    switch (kind) {
    case OutputKind::packed:
    case OutputKind::band:
    case OutputKind::bitmap:
        // Numbers count from 0 in frame order.
        for (std::size_t i = 0; i < conversion.frames.size(); ++i) {
            const Frame& frame = conversion.frames[i];
            files.push_back({numbered_path(output_path, i), kind == OutputKind::packed ? frame.packed
                                                            : kind == OutputKind::band ? frame.band_image
                                                                                       : encode_bitmap(frame.image)});
        }
        break;
    case OutputKind::c_header: {
        std::vector<std::vector<std::uint8_t>> packed;
        for (const Frame& frame : conversion.frames) packed.push_back(frame.packed);
        // One width and height, the first frame's, are given for all frames, along with the list
        // of delays.
        const std::string text = encode_frames_c_header(c_identifier(output_path), conversion.image.width,
                                                        conversion.image.height, packed, conversion.delays_ms);
        files.push_back({output_path, {text.begin(), text.end()}});
        break;
    }
    case OutputKind::preview: {
        std::vector<LevelImage> images;
        for (const Frame& frame : conversion.frames) images.push_back(frame.image);
        // The frames are joined into one picture before encoding, so a PNG failure leaves no
        // output at all. Only this case uses background.
        qvk::Result<std::vector<std::uint8_t>> sheet =
            qvk::tooling::encode_preview_png(frame_sheet(images, background), greys, scale);
        if (!sheet) return qvk::Failure{sheet.message()};
        files.push_back({output_path, std::move(*sheet)});
        break;
    }
    }
    return files;
}

}  // namespace qvk::convert
