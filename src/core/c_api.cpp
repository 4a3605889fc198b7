// SPDX-License-Identifier: MIT
// The C interface over the C++ core: pointers and sizes to spans, statuses
// to their values. Nothing here throws.
#include "qvk/qvk.h"

#include <iterator>

#include "qvk/qvk.hpp"
#include "qvk/version.h"

namespace {

int status_of(qvk::Status status) { return static_cast<int>(status); }

// C callers size their buffers by the macro and the core by its own constant, so the build stops
// if the two differ.
static_assert(QVK_MAX_BAND_IMAGE_SIZE == qvk::max_band_image_size);

using Encoder = qvk::Status (*)(std::span<const std::uint8_t>, int, int, std::span<std::uint8_t>, std::size_t&);

// A picture of levels to bytes, its pointers and sizes checked first.
int encode(Encoder encoder, const uint8_t* levels, int width, int height, uint8_t* out, size_t out_size,
           size_t* written)
{
    // Cleared before the checks, so a call refused for its arguments still leaves a defined count
    // of 0 wherever written can be stored to.
    if (written != nullptr) *written = 0;
    // The ranges are checked before the sizes are multiplied: a negative int converted to size_t
    // would become a huge count. out must not be null even for a picture without pixels.
    if (written == nullptr || out == nullptr || width < 0 || width > qvk::max_band_width || height < 0 ||
        height > qvk::max_band_height) {
        return QVK_E_ARGUMENT;
    }
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A null pointer is accepted only with a count of 0, where it forms a valid empty span.
    if (levels == nullptr && count != 0) return QVK_E_ARGUMENT;
    return status_of(encoder({levels, count}, width, height, {out, out_size}, *written));
}

}  // namespace

extern "C" {

int qvk_encode_band_image(const uint8_t* levels, int width, int height, uint8_t* out, size_t out_size,
                          size_t* written)
{
    return encode(qvk::encode_band_image, levels, width, height, out, out_size, written);
}

size_t qvk_band_image_size(int width, int height)
{
    // 0 is the answer for a size out of range, as this function has no status to return. Without
    // the check a negative size would wrap in the casts below.
    if (width < 0 || width > qvk::max_band_width || height < 0 || height > qvk::max_band_height) return 0;
    return qvk::band_image_size(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
}

int qvk_encode_levels(const uint8_t* levels, int width, int height, uint8_t* out, size_t out_size, size_t* written)
{
    return encode(qvk::encode_levels, levels, width, height, out, out_size, written);
}

size_t qvk_encode_levels_bound(int width, int height) { return qvk::encoded_levels_bound(width, height); }

const char* qvk_version(void) { return QVK_VERSION; }

int qvk_pack(const uint8_t* band, size_t size, uint8_t* out, size_t out_size, size_t* written)
{
    if (written != nullptr) *written = 0;
    if (written == nullptr || out == nullptr || (band == nullptr && size != 0)) return QVK_E_ARGUMENT;
    return status_of(qvk::pack({band, size}, {out, out_size}, *written));
}

size_t qvk_packed_bound(size_t band_size) { return qvk::packed_bound(band_size); }

int qvk_unpack(const uint8_t* qvk, size_t size, uint8_t* out, size_t out_size, size_t* written)
{
    if (written != nullptr) *written = 0;
    // Unlike qvk_pack, this accepts a null out as long as out_size is 0; the core then gets an
    // empty output span.
    if (written == nullptr || (qvk == nullptr && size != 0) || (out == nullptr && out_size != 0)) {
        return QVK_E_ARGUMENT;
    }
    return status_of(qvk::unpack({qvk, size}, {out, out_size}, *written));
}

int qvk_decode_band_image(const uint8_t* band, size_t size, uint8_t* levels, size_t levels_size, int* width,
                          int* height)
{
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    if (width == nullptr || height == nullptr || (band == nullptr && size != 0) ||
        (levels == nullptr && levels_size != 0)) {
        return QVK_E_ARGUMENT;
    }
    qvk::BandImageInfo info;
    const qvk::Status status = qvk::decode_band_image({band, size}, {levels, levels_size}, info);
    // The size is copied out only on success, so after a failure both values remain the 0 set
    // above.
    if (status == qvk::Status::ok) {
        *width = info.width;
        *height = info.height;
    }
    return status_of(status);
}

int qvk_convert_bitmap(const uint8_t* bmp, size_t size, uint8_t* out, size_t out_size, size_t* written,
                       const char** status_text)
{
    // The lambda gathers the early return and the normal one into a single status, so the text
    // below is set on each path, success included.
    const int status = [&] {
        if (written != nullptr) *written = 0;
        if (written == nullptr || out == nullptr || (bmp == nullptr && size != 0)) return QVK_E_ARGUMENT;
        return status_of(qvk::convert_bitmap({bmp, size}, {out, out_size}, *written));
    }();
    // The text is optional: a null status_text skips it and changes nothing in the result.
    if (status_text != nullptr) *status_text = qvk_error_text(status);
    return status;
}

size_t qvk_decode_size(const uint8_t* band, size_t size)
{
    qvk::BandImageInfo info;
    // 0 stands both for a null pointer and for band image information that cannot be read; the
    // caller can't tell them apart here.
    if (band == nullptr || qvk::read_band_image_info({band, size}, info) != qvk::Status::ok) return 0;
    return static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height);
}

// A number that is no Status may be passed too: the lookup checks its range and answers "unknown
// status".
const char* qvk_error_text(int status) { return qvk::status_text(static_cast<qvk::Status>(status)); }

}  // extern "C"
