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
#include "tooling/exit_code.h"
#include "os/os.h"
#include "tooling/option_words.h"
#include "tooling/png_writer.h"
#include "qvk/qvk.hpp"

namespace {

using namespace qvk;
using qvk::tooling::ExitCode;

constexpr char usage_text[] = "Usage: bmp2png IN.BMP OUT.png [--scale N]   (N from 1 to 16)\n";

// Hands the exit code back as an int so that main can report and leave in one statement; name is
// the file concerned, input or output.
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
            const std::optional<int> value = qvk::tooling::parse_int(argv[++i], qvkview::min_scale, qvkview::max_scale);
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
    const qvk::Result<std::vector<std::uint8_t>> read = qvk::os::read_file(in_name, max_bitmap_file_size);
    if (!read) return fail(in_name, read.message(), ExitCode::failed);
    const std::vector<std::uint8_t>& file = *read;
    if (file.size() > max_bitmap_file_size) return fail(in_name, "larger than any bitmap that qvkconv accepts", ExitCode::invalid);
    // The converter's own header check decides which bitmaps are accepted.
    const HeaderResult parsed = parse_bitmap_header(file);
    if (parsed.status != Status::ok) return fail(in_name, status_text(parsed.status), ExitCode::invalid);
    const BitmapHeader& h = parsed.header;
    const int width = h.width;
    const int height = h.height;
    if (width == 0 || height == 0) return fail(in_name, "picture has no pixels", ExitCode::invalid);

    // Pixels are read as the converter reads them; a palette byte the file
    // does not hold counts as 0.
    auto byte_at = [&](std::uint64_t at) -> std::uint8_t { return at < file.size() ? file[at] : 0; };
    const std::span<const std::uint8_t> pixels =
        h.pixel_offset < file.size() ? std::span(file).subspan(static_cast<std::size_t>(h.pixel_offset))
                                     : std::span<const std::uint8_t>{};
    const PixelRows rows{.width = static_cast<std::size_t>(width),
                         .height = static_cast<std::size_t>(height),
                         .bits_per_pixel = h.bits_per_pixel,
                         .top_down = h.top_down,
                         .stride = h.row_stride};
    std::vector<std::uint8_t> indices(rows.width);
    // Each pixel a scale x scale square: the samples are the enlarged picture's.
    const auto times = static_cast<std::size_t>(scale);
    std::vector<std::uint8_t> samples(rows.width * times * rows.height * times * qvk::tooling::rgb_channels);
    std::size_t out = 0;
    for (std::size_t y = 0; y < rows.height * times; ++y) {
        if (y % times == 0) read_pixel_row(rows, pixels, y / times, index_identity, indices.data());
        for (std::size_t x = 0; x < rows.width * times; ++x) {
            const std::uint64_t entry = h.palette_offset + std::uint64_t{indices[x / times]} * palette_entry_size;
            samples[out++] = byte_at(entry + 2);  // red
            samples[out++] = byte_at(entry + 1);  // green
            samples[out++] = byte_at(entry);      // blue
        }
    }

    const qvk::Result<std::vector<std::uint8_t>> png =
        qvk::tooling::encode_png(width * scale, height * scale, qvk::tooling::rgb_channels, samples);
    if (!png) return fail(out_name, "cannot make the PNG: " + png.message(), ExitCode::failed);
    const qvk::Result<> written = qvk::os::write_file_atomically(out_name, *png);
    if (!written) return fail(out_name, written.message(), ExitCode::failed);
    return static_cast<int>(ExitCode::ok);
}
