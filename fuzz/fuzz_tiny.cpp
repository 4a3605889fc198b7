// SPDX-License-Identifier: MIT
// Arbitrary bytes as a .QVK file given to the firmware decoder
// (qvk_tiny.h): it must say what the library says, write what the library
// writes (in place too), stay inside its buffers, and stream only files
// that pass.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "qvk/qvk.h"
#include "qvk/qvk.hpp"
#define QVK_TINY_IMPLEMENTATION
#include "qvk/qvk_tiny.h"

namespace {

using qvk::fuzz::check;

struct Streamed {
    std::vector<std::uint8_t> bytes;
    unsigned bands = 0;
    std::size_t band_cap = 0;
};

int collect(void* ctx, unsigned band_index, const std::uint8_t* bytes, std::size_t len)
{
    auto& streamed = *static_cast<Streamed*>(ctx);
    check(band_index == streamed.bands++, "bands come in order, counted from 0");
    check(len > 0 && len <= streamed.band_cap, "a band is never empty and fits the buffer");
    streamed.bytes.insert(streamed.bytes.end(), bytes, bytes + len);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The output buffer's size comes from the input too, so that short
    // buffers are tried: the last byte, when there is one, picks it.
    const std::size_t cap = size == 0 ? 0 : std::size_t{data[size - 1]} * 40;
    std::vector<std::uint8_t> expected(cap + 1);
    std::vector<std::uint8_t> got(cap + 1, 0xA5);
    std::size_t expected_written = 7;
    std::size_t got_written = 7;
    const int status = qvk_unpack(data, size, expected.data(), cap, &expected_written);
    check(qvk_tiny_unpack(data, size, got.data(), cap, &got_written) == status, "the library's status");
    check(got_written == expected_written, "the library's size");
    check(std::memcmp(got.data(), expected.data(), got_written) == 0, "the library's bytes");
    check(got[cap] == 0xA5, "nothing written past the buffer");
    if (status == QVK_OK) {
        // In place: the file at the end of a buffer of the image and the margin.
        const std::size_t in_place = expected_written + QVK_TINY_IN_PLACE_MARGIN(size);
        check(in_place >= size, "a buffer of the image and the margin holds the file");
        std::vector<std::uint8_t> buffer(in_place + 1, 0xA5);
        std::memcpy(buffer.data() + in_place - size, data, size);
        std::size_t in_place_written = 7;
        check(qvk_tiny_unpack(buffer.data() + in_place - size, size, buffer.data(), in_place, &in_place_written) ==
                      QVK_OK &&
                  in_place_written == expected_written &&
                  std::memcmp(buffer.data(), expected.data(), expected_written) == 0,
              "in place, the library's bytes");
        check(buffer[in_place] == 0xA5, "nothing written past the buffer in place");
    }

    std::vector<std::uint8_t> band;
    qvk::Status whole = qvk::unpack({data, size}, band);
    qvk::BandImageInfo info;
    if (whole == qvk::Status::ok) whole = qvk::read_band_image_info(band, info);
    Streamed streamed;
    streamed.band_cap = cap < 2 ? 2 : cap;
    std::vector<std::uint8_t> band_buf(streamed.band_cap);
    const int stream_status =
        qvk_tiny_stream(data, size, band_buf.data(), streamed.band_cap, collect, &streamed);
    int expected_stream = static_cast<int>(whole);
    if (whole == qvk::Status::ok && static_cast<std::size_t>(info.band_length) > streamed.band_cap) {
        expected_stream = QVK_E_OUTPUT_SIZE;
    }
    check(stream_status == expected_stream, "streaming says what unpacking and reading the header say");
    if (stream_status != QVK_OK) {
        check(streamed.bands == 0, "a file that fails hands over no band");
    } else {
        check(streamed.bytes.size() + 2 == band.size() &&
                  std::equal(streamed.bytes.begin(), streamed.bytes.end(), band.begin() + 2),
              "the bands are the band image's");
    }
    return 0;
}
