// SPDX-License-Identifier: MIT
// Decodes each file given with qvkprep's decoders and prints what came out,
// one line a decode: the file's name, the scale, the size and a digest of
// the RGBA bytes. A JPEG is decoded at every DCT scale, n/8 for n = 1..8,
// by asking for a target n/8 of its size. Built against the system's
// libraries and against Debian's sources (natively, for WebAssembly, for
// Windows), its outputs must be the same text.
//
//   decoder_probe FILE...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/decode.h"

namespace {

// FNV-1a, 64 bits: a digest that any build computes the same.
std::uint64_t digest(const std::vector<std::uint8_t>& bytes)
{
    constexpr std::uint64_t offset_basis = 14695981039346656037ULL;
    constexpr std::uint64_t prime = 1099511628211ULL;
    std::uint64_t hash = offset_basis;
    for (const std::uint8_t b : bytes) hash = (hash ^ b) * prime;
    return hash;
}

void print(const std::string& name, const std::string& scale, const qvk::Result<qvk::decode::Decoded>& result)
{
    if (!result) {
        std::printf("%s %s failed: %s\n", name.c_str(), scale.c_str(), result.message().c_str());
        return;
    }
    const qvk::decode::Decoded& decoded = *result;
    std::printf("%s %s %s %d x %d %016llx\n", name.c_str(), scale.c_str(), decoded.format.c_str(), decoded.image.width,
                decoded.image.height, static_cast<unsigned long long>(digest(decoded.image.pixels)));
}

}  // namespace

int main(int argc, char** argv)
{
    constexpr int dct_scales = 8;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string name = argv[i];
        name = name.substr(name.find_last_of("/\\") + 1);
        const qvk::Result<qvk::decode::Decoded> whole = qvk::decode::decode_image(file, {});
        if (!whole || whole->format != "JPEG") {
            print(name, "-", whole);
            continue;
        }
        for (int n = 1; n <= dct_scales; ++n) {
            const qvk::decode::DecodeHint hint{(whole->stored_width * n + dct_scales - 1) / dct_scales,
                                               (whole->stored_height * n + dct_scales - 1) / dct_scales};
            print(name, std::to_string(n) + "/8", qvk::decode::decode_image(file, hint));
        }
    }
    return 0;
}
