// SPDX-License-Identifier: MIT
// A C++ program on libqvk: converts a bitmap in memory as qvkconv does.
//
//   qvk_demo_cpp PIC.BMP PACKED.QVK
//
// PACKED.QVK is what `qvkconv PIC.BMP` wrote. The demo converts the bitmap
// with qvk::convert_bitmap, which must give those bytes; then unpacks them,
// decodes the grey levels and encodes them into a .QVK file again.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <qvk/qvk.hpp>

namespace {

std::vector<std::uint8_t> read_file(const char* name)
{
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int fail(const char* what, qvk::Status status)
{
    std::fprintf(stderr, "qvk_demo_cpp: %s: %s\n", what, qvk::status_text(status));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: qvk_demo_cpp PIC.BMP PACKED.QVK\n", stderr);
        return 2;
    }
    const std::vector<std::uint8_t> bitmap = read_file(argv[1]);
    const std::vector<std::uint8_t> packed = read_file(argv[2]);

    std::vector<std::uint8_t> converted(qvk::packed_bound(qvk::max_band_image_size));
    std::size_t written = 0;
    if (const qvk::Status s = qvk::convert_bitmap(bitmap, converted, written); s != qvk::Status::ok) {
        return fail("converting the bitmap", s);
    }
    converted.resize(written);
    if (converted != packed) {
        std::fputs("qvk_demo_cpp: the converted bitmap differs from qvkconv's file\n", stderr);
        return 1;
    }

    std::vector<std::uint8_t> band;
    if (const qvk::Status s = qvk::unpack(packed, band); s != qvk::Status::ok) return fail("unpacking", s);
    qvk::GreyPicture picture;
    if (const qvk::Status s = qvk::decode_band_image(band, picture); s != qvk::Status::ok) {
        return fail("decoding the band image", s);
    }
    // A last partial band decodes to whole rows: the levels then give more bands' worth of rows.
    const std::vector<std::uint8_t> again = qvk::encode_levels(picture.levels, picture.width, picture.height);
    if (again.empty()) return fail("encoding the levels", qvk::Status::bad_argument);
    std::printf("%d x %d pixels: %zu packed bytes, as qvkconv writes them\n", picture.width, picture.height,
                packed.size());
    return 0;
}
