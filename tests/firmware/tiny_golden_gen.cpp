// SPDX-License-Identifier: MIT
// Writes what a firmware image of the decoder's tests needs: cases.h (the
// golden files as arrays) and expected.txt, the lines that target/harness.c
// must print, made with the host library (its unpacking, its reading of the
// band image's header and its grid of levels) the way the harness makes
// them with qvk_tiny.h.
//   tiny_golden_gen OUT_DIR UNPACK_CAP [NAME...]   (no names: every file)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "golden.h"
#include "qvk/qvk.h"
#include "qvk/qvk.hpp"
#include "target/sweep.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Prepares the harness's input and the output it must print. main picks golden files by name,
// writes them to cases.h as C arrays, then runs decode on the whole file, its prefixes and the
// flipped copies, and writes the three resulting sums as one line of expected.txt. The second sum
// adds up the first after every byte, so the order of the bytes counts: decode and main must feed
// them in the same order as the harness, or the lines differ.
struct Sums {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    // Both sums wrap at 16 bits. Bytes 1, 2 give 3 and 4, while 2, 1 give 3 and 5, so swapped
    // bytes show in the second sum.
    void add(std::uint8_t byte)
    {
        first = static_cast<std::uint16_t>(first + byte);
        second = static_cast<std::uint16_t>(second + first);
    }
    // Takes the low 16 bits only, low byte first, as the harness does; higher bits of a 64-bit
    // size are left out.
    void add_word(std::size_t value)
    {
        add(static_cast<std::uint8_t>(value));
        add(static_cast<std::uint8_t>(value >> 8));
    }
};

// The band image of a file as the library unpacks it, or a status.
struct Image {
    int status;
    Bytes bytes;
};

Image unpacked(const Bytes& file, std::size_t cap)
{
    Bytes out(cap);
    std::size_t written = 0;
    const int status = qvk_unpack(file.data(), file.size(), out.data(), cap, &written);
    out.resize(written);
    return {status, out};
}

// The grid of levels the library decodes of a band image, and its size.
struct Levels {
    int width = 0;
    int height = 0;
    Bytes grid;
    // What qvk_tiny_level says of a pixel: its level, or -1 outside.
    std::uint8_t at(std::size_t x, std::size_t y) const
    {
        const bool inside = x < static_cast<std::size_t>(width) && y < static_cast<std::size_t>(height);
        return inside ? grid[y * static_cast<std::size_t>(width) + x] : static_cast<std::uint8_t>(QVK_E_ARGUMENT);
    }
};

Levels levels_of(const Bytes& image)
{
    Levels levels;
    levels.grid.resize(qvk::max_band_image_size * 2);
    if (qvk_decode_band_image(image.data(), image.size(), levels.grid.data(), levels.grid.size(), &levels.width,
                              &levels.height) != QVK_OK) {
        std::fprintf(stderr, "tiny_golden_gen: a golden file whose levels the library does not decode\n");
        std::exit(1);
    }
    return levels;
}

// What the harness's streams add: every band handed over (with its pixels'
// levels, one past its right edge and bottom row, when levels is set),
// up to the band after which on_band stops it, then the stream's status.
void stream(Sums& s, const Bytes& file, bool levels, std::size_t stop_after)
{
    Bytes band;
    qvk::Status status = qvk::unpack(file, band);
    qvk::BandImageInfo info;
    if (status == qvk::Status::ok) status = qvk::read_band_image_info(band, info);
    int result = static_cast<int>(status);
    if (status == qvk::Status::ok && static_cast<std::size_t>(info.band_length) > SWEEP_BAND_CAP) {
        result = QVK_E_OUTPUT_SIZE;
    }
    if (result == QVK_OK && info.band_length > 0) {
        const auto length = static_cast<std::size_t>(info.band_length);
        const Levels grid = levels ? levels_of(band) : Levels{};
        for (std::size_t b = 0; b * length + 2 < band.size(); ++b) {
            s.add_word(b);
            for (std::size_t i = 0; i < length; ++i) s.add(band[2 + b * length + i]);
            for (std::size_t row = 0; levels && row <= SWEEP_BAND_ROWS; ++row) {
                for (std::size_t x = 0; x <= length / 2; ++x) {
                    s.add(row < SWEEP_BAND_ROWS ? grid.at(x, b * SWEEP_BAND_ROWS + row)
                                                : static_cast<std::uint8_t>(QVK_E_ARGUMENT));
                }
            }
            if (b == stop_after) {
                result = SWEEP_STOP;
                break;
            }
        }
    }
    s.add(static_cast<std::uint8_t>(result));
}

constexpr std::size_t never = static_cast<std::size_t>(-1);

// What the harness's decode() adds, from the library.
void decode(Sums& s, const Bytes& file, std::size_t unpack_cap)
{
    const Image image = unpacked(file, unpack_cap);
    s.add(static_cast<std::uint8_t>(image.status));
    s.add_word(image.bytes.size());
    for (const std::uint8_t byte : image.bytes) s.add(byte);
    stream(s, file, false, never);
}

// What its decode_levels() adds: the unpacked image's pixels, one column
// past its right edge and a band past its bottom, three pixels far outside,
// the image cut short, then the streams.
void decode_levels(Sums& s, const Bytes& file, std::size_t unpack_cap)
{
    const Image image = unpacked(file, unpack_cap);
    s.add(static_cast<std::uint8_t>(image.status));
    if (image.status == QVK_OK && image.bytes.size() >= 2) {
        const std::size_t length = image.bytes[1];
        const std::size_t rows = length ? (image.bytes.size() - 2) / length * SWEEP_BAND_ROWS : 0;
        const Levels grid = levels_of(image.bytes);
        for (std::size_t y = 0; y < rows + SWEEP_BAND_ROWS; ++y) {
            for (std::size_t x = 0; x <= length / 2; ++x) s.add(grid.at(x, y));
        }
        for (int far = 0; far < 3; ++far) s.add(static_cast<std::uint8_t>(QVK_E_ARGUMENT));
        if (rows) s.add(static_cast<std::uint8_t>(QVK_E_ARGUMENT));
        s.add(static_cast<std::uint8_t>(QVK_E_SHORT));
    }
    stream(s, file, true, never);
    stream(s, file, false, SWEEP_STOP_BAND);
}

std::string hex(const Sums& s)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x%04x", s.first, s.second);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tiny_golden_gen OUT_DIR UNPACK_CAP [NAME...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const auto unpack_cap = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
    std::vector<qvk::tiny_test::Golden> chosen;
    for (auto& golden : qvk::tiny_test::golden_files()) {
        bool wanted = argc == 3;
        for (int i = 3; i < argc; ++i) wanted = wanted || golden.name == argv[i];
        if (wanted) chosen.push_back(golden);
    }

    std::ofstream cases(dir + "/cases.h");
    std::ofstream expected(dir + "/expected.txt");
    cases << "/* Made by tiny_golden_gen: the golden .QVK files. */\n";
    cases << "#define CASES_UNPACK_CAP " << unpack_cap << "u\n";
    cases << "#define CASES_COUNT " << chosen.size() << "u\n";
    for (std::size_t g = 0; g < chosen.size(); ++g) {
        cases << "static const uint8_t case_" << g << "[" << chosen[g].qvk.size() << "] PLATFORM_FLASH = {";
        for (std::size_t i = 0; i < chosen[g].qvk.size(); ++i) {
            cases << (i % 24 == 0 ? "\n" : " ") << static_cast<int>(chosen[g].qvk[i]) << ",";
        }
        cases << "};\n";
    }
    cases << "static const struct { const char *name; const uint8_t *bytes; size_t size; } cases[] = {\n";
    for (std::size_t g = 0; g < chosen.size(); ++g) {
        cases << "    {\"" << chosen[g].name << "\", case_" << g << ", " << chosen[g].qvk.size() << "u},\n";
    }
    cases << "};\n";

    const unsigned masks[SWEEP_MASK_COUNT] = SWEEP_MASKS;
    for (const auto& golden : chosen) {
        const Bytes& file = golden.qvk;
        Sums whole, levels, prefixes, flips;
        decode(whole, file, unpack_cap);
        decode_levels(levels, file, unpack_cap);
        for (std::size_t at = 0; at < file.size(); ++at) decode(prefixes, Bytes(file.begin(), file.begin() + at), unpack_cap);
        for (std::size_t at = 0; at < file.size(); ++at) {
            if (!SWEEP_FLIPPED(at, file.size())) continue;
            for (const unsigned mask : masks) {
                Bytes flipped = file;
                flipped[at] = static_cast<std::uint8_t>(flipped[at] ^ mask);
                decode(flips, flipped, unpack_cap);
            }
        }
        expected << golden.name << " whole " << hex(whole) << " levels " << hex(levels) << " prefixes " << hex(prefixes) << " flips " << hex(flips)
                 << "\n";
    }
    expected << "done\n";
    return cases && expected ? 0 : 1;
}
