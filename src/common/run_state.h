// The one record that a run of the converter shares between its stages.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/byte_stream.h"

namespace qvk {

// The BMP file header (14 bytes) and the 40-byte information header.
constexpr std::size_t bitmap_header_size = 54;

struct RunState {
    std::string in_name;
    std::string out_name;
    std::string work_name;

    ByteStream in;    // the bitmap, open for reading
    ByteStream out;   // the packed image, created empty
    ByteStream work;  // the band image; opened, closed and reopened by the conversion

    // The bitmap's first 54 bytes exactly as stored (little-endian fields).
    std::array<std::uint8_t, bitmap_header_size> header{};
    std::uint16_t palette_size = 0;
    std::uint16_t row_stride = 0;

    // Opens the work file. Tests replace it to make a create or a reopen fail
    // where permissions cannot (the test suite runs as root).
    FileOpener open_work_file = std::fopen;

    // The console: messages and progress words go out, the one answer comes in.
    std::FILE* console_out = stdout;
    std::FILE* console_in = stdin;
};

}  // namespace qvk
