// Quorvel Packed Graphics (.QVK): a band image under a byte-oriented
// run-length code.
//
//   offset  size  field
//   0       3     magic "QVK" (no length byte, no terminating zero)
//   3       1     format byte, always 1
//   4       ...   packed stream: blocks, the last one the end marker;
//                 nothing follows it
//
// Each block begins with a code byte:
//   0x00         00000000  end marker
//   0x01..0x7F   0nnnnnnn  literal block: n data bytes follow, copied as they are
//   0x80..0xFF   1nnnnnnn  run block: one data byte follows, repeated code - 125
//                          times (3 to 130)
// Data bytes are never interpreted; a 0x00 inside a block ends nothing.
#pragma once

#include <cstdint>

#include "common/run_state.h"

namespace qvk {

constexpr char packed_magic[3] = {'Q', 'V', 'K'};
constexpr std::uint8_t packed_format_version = 1;
constexpr std::size_t packed_header_size = 4;

constexpr std::uint8_t end_marker = 0x00;     // 00000000
constexpr int max_literal_length = 127;       // 0x7F, the largest count byte
constexpr std::uint8_t first_run_code = 0x80; // 10000000: 3 copies
constexpr int run_code_bias = 125;            // code byte - 125 = copies
constexpr int min_run_length = 3;             // shorter runs go into literal blocks
constexpr int max_run_length = 130;           // 0xFF - 125

// Writes the magic and the format byte at the start of the empty out-file.
void write_packed_header(RunState& state);

}  // namespace qvk
