// SPDX-License-Identifier: MIT
// The check of a whole .QVK or .QVR file, its limits and its reasons, for
// every program that reads such files.
#include <string>

#include "qvk/qvk.hpp"

namespace qvk {
static_assert(max_band_file_size == 65282);

ImageFile read_image_file(std::span<const std::uint8_t> bytes, ImageFileKinds kinds)
{
    ImageFile file;
    file.packed = has_packed_magic(bytes);
    // The size first, so that nothing larger than a valid file is unpacked.
    if (bytes.size() > (file.packed ? max_packed_file_size : max_band_file_size)) {
        file.status = Status::file_too_large;
        return file;
    }
    if (file.packed) {
        file.status = unpack(bytes, file.band_image, UnpackLimit{max_band_file_size});
        if (file.status != Status::ok) return file;
    } else if (kinds == ImageFileKinds::packed_only) {
        file.status = Status::bad_magic;
        return file;
    } else {
        file.band_image.assign(bytes.begin(), bytes.end());
    }
    file.status = decode_band_image(file.band_image, file.picture);
    file.band_image_refused = file.status != Status::ok;
    return file;
}

std::string image_file_reason(const ImageFile& file)
{
    const char* const kind = file.packed ? "packed" : "band";
    if (file.status == Status::ok) return {};
    if (file.status == Status::file_too_large) {
        return std::string("larger than any valid ") + kind + " image (more than " +
               std::to_string(file.packed ? max_packed_file_size : max_band_file_size) + " bytes)";
    }
    if (file.band_image_refused) {
        // Say which reading failed: a file without the magic may have been
        // meant as a packed image (or be no image at all).
        return std::string(file.packed ? "holds an invalid band image: " : "no \"QVK\" magic, and not a band image: ") +
               status_text(file.status);
    }
    if (file.status == Status::output_too_small) {
        return "unpacks to more than any band image holds (" + std::to_string(max_band_file_size) + " bytes)";
    }
    return status_text(file.status);
}

std::string empty_picture_reason(const GreyPicture& picture, std::string_view made)
{
    const char* const side = picture.width == 0 ? "width" : picture.height == 0 ? "height" : nullptr;
    if (side == nullptr) return {};
    return std::string("picture has ") + side + " 0, no " + std::string(made) + " can be made";
}

}  // namespace qvk
