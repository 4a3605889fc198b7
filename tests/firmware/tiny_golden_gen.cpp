// SPDX-License-Identifier: MIT
// Writes what a firmware image of the decoder's tests needs: cases.h (the
// golden files as arrays) and expected.txt, the lines that target/harness.c
// must print, made with the host library the way the harness makes them
// with qvk_tiny.h.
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

// What the harness's decode() adds, from the library.
void decode(Sums& s, const Bytes& file, std::size_t unpack_cap)
{
    // The capacity is the one written to cases.h for the harness's buffer, so an image too large
    // for the target ends in the same status here.
    Bytes out(unpack_cap);
    std::size_t written = 0;
    s.add(static_cast<std::uint8_t>(qvk_unpack(file.data(), file.size(), out.data(), unpack_cap, &written)));
    s.add_word(written);
    for (std::size_t i = 0; i < written; ++i) s.add(out[i]);

    Bytes band;
    // Streaming hands over one band at a time and does not depend on unpack_cap, so the image is
    // unpacked again into a vector that is not held to it.
    qvk::Status status = qvk::unpack(file, band);
    qvk::BandImageInfo info;
    if (status == qvk::Status::ok) status = qvk::read_band_image_info(band, info);
    int stream = static_cast<int>(status);
    // Tested only after the file and its header proved good, so an earlier error keeps its own
    // status.
    if (status == qvk::Status::ok && static_cast<std::size_t>(info.band_length) > SWEEP_BAND_CAP) {
        stream = QVK_E_OUTPUT_SIZE;
    }
    // A band length of 0 has to be kept out: the loop below would never advance.
    if (stream == QVK_OK && info.band_length > 0) {
        const auto length = static_cast<std::size_t>(info.band_length);
        // Bands start behind the two header bytes. With 18 bytes and bands of 8, b = 0 and 1 start
        // at 2 and 10, and b = 2 would start at 18, the end.
        for (std::size_t b = 0; b * length + 2 < band.size(); ++b) {
            s.add_word(b);
            for (std::size_t i = 0; i < length; ++i) s.add(band[2 + b * length + i]);
        }
    }
    // Added after the bands, because the harness's callback has already added them when the stream
    // returns its status.
    s.add(static_cast<std::uint8_t>(stream));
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
        // Without names every file is wanted; otherwise one matching name is enough.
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
        // PLATFORM_FLASH comes from platform.h, which must be included before cases.h.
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
        Sums whole, prefixes, flips;
        decode(whole, file, unpack_cap);
        for (std::size_t at = 0; at < file.size(); ++at) decode(prefixes, Bytes(file.begin(), file.begin() + at), unpack_cap);
        for (std::size_t at = 0; at < file.size(); ++at) {
            // In a file of more than 1000 bytes, byte 122 (2 * 61) is flipped and byte 123 is not.
            if (!SWEEP_FLIPPED(at, file.size())) continue;
            for (const unsigned mask : masks) {
                // A fresh copy for each mask, so exactly one byte differs from the golden file.
                Bytes flipped = file;
                flipped[at] = static_cast<std::uint8_t>(flipped[at] ^ mask);
                decode(flips, flipped, unpack_cap);
            }
        }
        expected << golden.name << " whole " << hex(whole) << " prefixes " << hex(prefixes) << " flips " << hex(flips)
                 << "\n";
    }
    expected << "done\n";
    // A stream that failed, for instance because OUT_DIR does not exist, turns the exit code to 1.
    return cases && expected ? 0 : 1;
}
