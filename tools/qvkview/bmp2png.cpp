// SPDX-License-Identifier: MIT
// bmp2png: renders a bitmap that qvkconv accepts as a colour PNG, so that the
// source of a conversion can be shown next to its qvkview preview.
//
//   bmp2png IN.BMP OUT.png [--scale N]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "exit_code.h"
#include "files.h"
#include "option_words.h"
#include "png_writer.h"
#include "qvk/qvk.hpp"

namespace {

using namespace qvk;
using tooling::ExitCode;

constexpr int rgb = 3;
constexpr char usage_text[] = "Usage: bmp2png IN.BMP OUT.png [--scale N]   (N from 1 to 16)\n";

int fail(const std::string& name, const std::string& reason, ExitCode exit_code)
{
    std::fprintf(stderr, "bmp2png: %s: %s\n", name.c_str(), reason.c_str());
    return static_cast<int>(exit_code);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> names;
    int scale = qvkview::min_scale;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--scale" && i + 1 < argc) {
            const std::optional<int> value = tooling::parse_int(argv[++i], qvkview::min_scale, qvkview::max_scale);
            if (!value) {
                std::fputs(usage_text, stderr);
                return static_cast<int>(ExitCode::failed);
            }
            scale = *value;
        } else {
            names.emplace_back(arg);
        }
    }
    if (names.size() != 2) {
        std::fputs(usage_text, stderr);
        return static_cast<int>(ExitCode::failed);
    }
    const std::string& in_name = names[0];
    const std::string& out_name = names[1];

    // Far more than any bitmap qvkconv accepts, however its pieces lie.
    constexpr std::size_t max_bitmap_file_size = std::size_t{64} << 20;
    const tooling::Result<std::vector<std::uint8_t>> read = tooling::read_file(in_name, max_bitmap_file_size);
    if (!read) return fail(in_name, read.message(), ExitCode::failed);
    const std::vector<std::uint8_t>& file = *read;
    if (file.size() > max_bitmap_file_size) return fail(in_name, "larger than any bitmap that qvkconv accepts", ExitCode::invalid);
    // The converter's own header check decides which bitmaps are accepted.
    const HeaderResult parsed = parse_bitmap_header(file);
    if (parsed.status != HeaderStatus::accepted) return fail(in_name, "not a bitmap that qvkconv accepts", ExitCode::invalid);
    const BitmapHeader& h = parsed.header;
    const int width = h.width;
    const int height = h.height;
    if (width == 0 || height == 0) return fail(in_name, "picture has no pixels", ExitCode::invalid);

    // Bytes the file does not hold count as 0, as in the converter.
    auto byte_at = [&](std::uint64_t at) -> std::uint8_t { return at < file.size() ? file[at] : 0; };
    const std::uint64_t palette_at = h.palette_offset;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * rgb);
    std::size_t out = 0;
    for (int row = 0; row < height; ++row) {
        const int stored_row = h.top_down ? row : height - 1 - row;
        const std::uint64_t row_at = h.pixel_offset + static_cast<std::uint64_t>(stored_row) * h.row_stride;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t packed = byte_at(row_at + static_cast<std::uint64_t>(h.bits_per_pixel == 4 ? x / 2 : x));
            const unsigned index = h.bits_per_pixel == 8 ? packed : (x % 2 == 0 ? packed >> 4 : packed & 0x0F);
            const std::uint64_t entry = palette_at + index * palette_entry_size;
            samples[out++] = byte_at(entry + 2);  // red
            samples[out++] = byte_at(entry + 1);  // green
            samples[out++] = byte_at(entry);      // blue
        }
    }

    const tooling::Result<std::vector<std::uint8_t>> png = tooling::encode_png(width, height, rgb, samples, scale);
    if (!png) return fail(out_name, "cannot make the PNG: " + png.message(), ExitCode::failed);
    const tooling::Result<> written = tooling::write_file_atomically(out_name, *png);
    if (!written) return fail(out_name, written.message(), ExitCode::failed);
    return static_cast<int>(ExitCode::ok);
}
