// SPDX-License-Identifier: MIT
// The run-length packer on whole band images: exact packed streams, and
// round trips through the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "packing_rules.h"
#include "qvk/qvk.hpp"
#include "test_support.h"

namespace {

using qvk::fixture::joined;
using qvk::fixture::repeated;
using qvk::test::Bytes;

constexpr std::uint8_t A = 0x41;
constexpr std::uint8_t B = 0x42;
constexpr std::uint8_t D = 0x44;
constexpr int max_literal = 127;
constexpr int max_run = 130;
constexpr int run_bias = 125;  // a run code byte less this is its copies

// The packed stream of input: the whole .QVK file behind its 4 header bytes.
Bytes pack(const Bytes& input)
{
    const Bytes file = qvk::pack(input);
    EXPECT_GE(file.size(), 5u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'Q', 'V', 'K', 0x01}));
    return Bytes(file.begin() + 4, file.end());
}

// count bytes of which no two neighbours are equal, all different up to 255
// of them; 0xFF never occurs.
Bytes distinct(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i % 255);
    return bytes;
}

Bytes slice(const Bytes& b, std::size_t from, std::size_t to)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

std::string hex(const Bytes& bytes)
{
    std::string text;
    char digits[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", b);
        text += digits;
    }
    return text;
}

Bytes unpacked(const Bytes& packed_stream, qvk::Status& status)
{
    const Bytes file = joined({{'Q', 'V', 'K', 0x01}, packed_stream});
    Bytes image;
    status = qvk::unpack(file, image);
    return image;
}

TEST(Packer, PackedStreamOfEachEdgeCase)
{
    const Bytes d127 = distinct(127);
    const Bytes d255 = distinct(255);
    struct Case {
        std::string name;
        Bytes work;
        Bytes packed;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {0x00}},
        {"A", {A}, {0x01, A, 0x00}},
        {"A A", {A, A}, {0x02, A, A, 0x00}},
        {"A B", {A, B}, {0x02, A, B, 0x00}},
        {"A A A", {A, A, A}, {0x80, A, 0x00}},
        {"A A A A", {A, A, A, A}, {0x81, A, 0x00}},
        {"129 x A", repeated(129, A), {0xFE, A, 0x00}},
        {"130 x A", repeated(130, A), {0xFF, A, 0x00}},
        {"131 x A", repeated(131, A), {0xFF, A, 0x01, A, 0x00}},
        {"132 x A", repeated(132, A), {0xFF, A, 0x02, A, A, 0x00}},
        {"133 x A", repeated(133, A), {0xFF, A, 0x80, A, 0x00}},
        {"260 x A", repeated(260, A), {0xFF, A, 0xFF, A, 0x00}},
        {"261 x A", repeated(261, A), {0xFF, A, 0xFF, A, 0x01, A, 0x00}},
        {"390 x A", repeated(390, A), {0xFF, A, 0xFF, A, 0xFF, A, 0x00}},
        {"B, 130 x A", joined({{B}, repeated(130, A)}), {0x01, B, 0xFF, A, 0x00}},
        {"130 x A, B", joined({repeated(130, A), {B}}), {0xFF, A, 0x01, B, 0x00}},
        {"130 x A, B B", joined({repeated(130, A), {B, B}}), {0xFF, A, 0x02, B, B, 0x00}},
        {"126 distinct", distinct(126), joined({{0x7E}, distinct(126), {0x00}})},
        {"127 distinct", d127, joined({{0x7F}, d127, {0x00}})},
        {"128 distinct", distinct(128), joined({{0x7F}, d127, {0x01, 0x7F, 0x00}})},
        {"129 distinct", distinct(129), joined({{0x7F}, d127, {0x02, 0x7F, 0x80, 0x00}})},
        {"254 distinct", distinct(254), joined({{0x7F}, d127, {0x7F}, slice(d255, 127, 254), {0x00}})},
        {"255 distinct", d255, joined({{0x7F}, d127, {0x7F}, slice(d255, 127, 254), {0x01, 0xFE, 0x00}})},
        {"382 distinct", distinct(382),
         joined({{0x7F}, slice(distinct(382), 0, 127), {0x7F}, slice(distinct(382), 127, 254), {0x7F},
                 slice(distinct(382), 254, 381), {0x01, 0x7E, 0x00}})},
        {"127 distinct, A A A", joined({d127, {A, A, A}}), joined({{0x7F}, d127, {0x80, A, 0x00}})},
        {"A A B", {A, A, B}, {0x03, A, A, B, 0x00}},
        {"A A B D", {A, A, B, D}, {0x04, A, A, B, D, 0x00}},
        {"A A A B", {A, A, A, B}, {0x80, A, 0x01, B, 0x00}},
        {"B A A A", {B, A, A, A}, {0x01, B, 0x80, A, 0x00}},
        {"A A A B B B", {A, A, A, B, B, B}, {0x80, A, 0x80, B, 0x00}},
        {"A B A B", {A, B, A, B}, {0x04, A, B, A, B, 0x00}},
        {"A A B B A A B B", {A, A, B, B, A, A, B, B}, {0x08, A, A, B, B, A, A, B, B, 0x00}},
        {"FF FF FF", {0xFF, 0xFF, 0xFF}, {0x80, 0xFF, 0x00}},
        {"5 x 00", repeated(5, 0x00), {0x82, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(pack(c.work)), hex(c.packed));
    }
}

TEST(Packer, ExamplesOfTheFormat)
{
    const Bytes work = {0x28, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C, 0x3C, 0x41, 0x41, 0x41};
    EXPECT_EQ(hex(pack(work)), "02 28 C8 83 00 02 3C 3C 80 41 00 ");
    EXPECT_EQ(hex(pack(repeated(131, 0x00))), "FF 00 01 00 00 ");
}

// Run blocks of 130 from the front; the rest becomes a literal block of 1
// or 2 bytes or a shorter run block.
TEST(Packer, RunOfEveryLength)
{
    for (std::size_t length = 0; length <= 400; ++length) {
        SCOPED_TRACE("run of " + std::to_string(length));
        Bytes expected;
        const auto block = [&expected](std::size_t code, std::size_t data_count) {
            expected.push_back(static_cast<std::uint8_t>(code));
            expected.insert(expected.end(), data_count, D);
        };
        std::size_t rest = length;
        for (; rest >= max_run; rest -= max_run) block(0xFF, 1);
        if (rest >= 3) block(rest + run_bias, 1);
        if (rest == 1 || rest == 2) block(rest, rest);
        expected.push_back(0x00);
        EXPECT_EQ(hex(pack(repeated(length, D))), hex(expected));
    }
}

// Literal blocks of 127 from the front; the last holds the rest, at the end
// of the input as well as before a run block.
TEST(Packer, LiteralStretchOfEveryLength)
{
    for (std::size_t length = 0; length <= 400; ++length) {
        SCOPED_TRACE("stretch of " + std::to_string(length));
        const Bytes stretch = distinct(length);
        Bytes blocks;
        for (std::size_t from = 0; from < length; from += max_literal) {
            const std::size_t block = std::min<std::size_t>(max_literal, length - from);
            blocks.push_back(static_cast<std::uint8_t>(block));
            const Bytes part = slice(stretch, from, from + block);
            blocks.insert(blocks.end(), part.begin(), part.end());
        }
        EXPECT_EQ(hex(pack(stretch)), hex(joined({blocks, {0x00}})));
        EXPECT_EQ(hex(pack(joined({stretch, repeated(3, 0xFF)}))), hex(joined({blocks, {0x80, 0xFF, 0x00}})));
    }
}

// Inputs of few and many distinct values, with runs around the block limits.
Bytes random_work_file(std::mt19937& rng)
{
    constexpr std::size_t run_lengths[] = {1, 2, 3, 126, 127, 128, 129, 130, 131, 132, 259, 260, 261};
    constexpr int alphabets[] = {1, 2, 3, 256};
    enum Mode { single_bytes, short_runs, runs_near_the_limits };
    std::uniform_int_distribution<std::size_t> pick_run(0, std::size(run_lengths) - 1);
    std::uniform_int_distribution<std::size_t> short_run(1, 6);

    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 3000)(rng);
    const int alphabet = alphabets[std::uniform_int_distribution<std::size_t>(0, std::size(alphabets) - 1)(rng)];
    const auto mode = static_cast<Mode>(std::uniform_int_distribution<int>(single_bytes, runs_near_the_limits)(rng));
    std::uniform_int_distribution<int> value(0, alphabet - 1);
    const auto base = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));

    Bytes work;
    while (work.size() < length) {
        std::size_t run = 1;
        if (mode == short_runs) run = short_run(rng);
        if (mode == runs_near_the_limits) run = run_lengths[pick_run(rng)];
        run = std::min(run, length - work.size());
        work.insert(work.end(), run, static_cast<std::uint8_t>(base + value(rng)));
    }
    return work;
}

// Walks the packed stream's blocks: a literal block shorter than 127 bytes
// ends its stretch, and a run block shorter than 130 copies is followed by
// a different byte.
void expect_canonical_blocks(const Bytes& packed)
{
    std::size_t at = 0;
    while (at < packed.size() && packed[at] != 0x00) {
        const std::uint8_t code = packed[at];
        const std::size_t next = code < 0x80 ? at + 1 + code : at + 2;
        ASSERT_LE(next, packed.size());
        if (next < packed.size() && packed[next] != 0x00) {
            if (code < max_literal) {
                EXPECT_GE(packed[next], 0x80) << "short literal block at " << at << " followed by a literal";
            }
            if (code >= 0x80 && code < 0xFF) {
                ASSERT_LT(next + 1, packed.size());
                EXPECT_NE(packed[next + 1], packed[at + 1]) << "run block at " << at << " continued by its own byte";
            }
        }
        at = next;
    }
    EXPECT_EQ(at + 1, packed.size()) << "the end marker is the last byte";
}

TEST(Packer, RandomInputsRoundTrip)
{
    std::mt19937 rng(20240229);
    for (int i = 0; i < 600; ++i) {
        const Bytes work = random_work_file(rng);
        SCOPED_TRACE("input " + std::to_string(i) + ", " + std::to_string(work.size()) + " bytes");
        const Bytes packed = pack(work);
        qvk::Status status{};
        const Bytes image = unpacked(packed, status);
        ASSERT_EQ(status, qvk::Status::ok);
        ASSERT_EQ(image, work);
        expect_canonical_blocks(packed);
        if (HasFailure()) return;
    }
}

// Long inputs, with stretches and runs of every kind and at every offset
// (the literal scan steps over pairs of bytes), give exactly the blocks of
// the plain rules.
TEST(Packer, LongInputsFollowThePlainRules)
{
    std::mt19937 rng(20261220);
    std::uniform_int_distribution<std::size_t> stretch(1, 300);
    for (const std::size_t length : {16383u, 16384u, 16385u, 16386u, 32770u, 70000u}) {
        for (int alphabet : {1, 2, 3, 256}) {
            SCOPED_TRACE(std::to_string(length) + " bytes of " + std::to_string(alphabet) + " values");
            std::uniform_int_distribution<int> value(0, alphabet - 1);
            Bytes work;
            while (work.size() < length) {
                // Alternate runs and stretches of single bytes of every length.
                const std::size_t n = std::min(stretch(rng), length - work.size());
                if (work.size() % 2 == 0) {
                    work.insert(work.end(), n, static_cast<std::uint8_t>(value(rng)));
                } else {
                    for (std::size_t i = 0; i < n; ++i) work.push_back(static_cast<std::uint8_t>(value(rng)));
                }
            }
            EXPECT_EQ(hex(pack(work)), hex(qvk::test::packed_by_the_rules(work)));
        }
    }
}

// The packer writes into the caller's buffer and says when it is too small,
// however near the end the lack falls; packed_bound is always room enough.
TEST(Packer, OutputBufferLimits)
{
    const std::vector<Bytes> inputs = {{}, {A}, repeated(5, A), distinct(300), joined({distinct(127), {A, A, A}}),
                                       joined({distinct(300), repeated(5, 7), distinct(10), {A, A}})};
    for (const Bytes& input : inputs) {
        SCOPED_TRACE(std::to_string(input.size()) + " bytes");
        const Bytes whole = qvk::pack(input);
        ASSERT_LE(whole.size(), qvk::packed_bound(input.size()));
        for (std::size_t size = 0; size <= whole.size(); ++size) {
            Bytes out(size, 0xEE);
            std::size_t written = 99;
            const qvk::Status status = qvk::pack(input, out, written);
            if (size < whole.size()) {
                EXPECT_EQ(status, qvk::Status::output_too_small) << size;
                EXPECT_EQ(written, 0u);
            } else {
                EXPECT_EQ(status, qvk::Status::ok);
                EXPECT_EQ(out, whole);
                EXPECT_EQ(written, whole.size());
            }
        }
    }
    // The bound of the worst input: all literal, a count byte every 127.
    for (const std::size_t n : {0u, 1u, 126u, 127u, 128u, 254u, 8002u}) {
        EXPECT_GE(qvk::packed_bound(n), qvk::pack(distinct(n)).size()) << n;
    }
}

}  // namespace
