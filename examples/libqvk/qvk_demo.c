/* SPDX-License-Identifier: MIT */
/* A C program on libqvk: checks qvkconv's results for a picture.
 *
 *   qvk_demo WORK.QVR PACKED.QVK [OUT.QVK]
 *
 * WORK.QVR and PACKED.QVK are what `qvkconv PIC.BMP /s` leaves. The demo
 * decodes the band image to grey levels, encodes them again, packs the band
 * image and unpacks the packed one: each result must equal the file it came
 * from. With OUT.QVK it also writes its own packed image there. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qvk/qvk.h>

enum { max_file = 1 << 20 };

static size_t read_file(const char *name, unsigned char *bytes)
{
    FILE *file = fopen(name, "rb");
    size_t size;
    if (file == NULL) {
        fprintf(stderr, "qvk_demo: cannot open %s\n", name);
        exit(2);
    }
    size = fread(bytes, 1, max_file, file);
    fclose(file);
    return size;
}

static void expect(int status, const char *what)
{
    if (status == QVK_OK) return;
    fprintf(stderr, "qvk_demo: %s: %s\n", what, qvk_error_text(status));
    exit(1);
}

static void same(const unsigned char *a, size_t a_size, const unsigned char *b, size_t b_size, const char *what)
{
    if (a_size == b_size && memcmp(a, b, a_size) == 0) return;
    fprintf(stderr, "qvk_demo: %s differs (%zu bytes against %zu)\n", what, a_size, b_size);
    exit(1);
}

int main(int argc, char **argv)
{
    static unsigned char band[max_file], packed[max_file], levels[max_file], again[max_file], out[max_file];
    size_t band_size, packed_size, written;
    int width = 0, height = 0;

    if (argc != 3 && argc != 4) {
        fputs("usage: qvk_demo WORK.QVR PACKED.QVK [OUT.QVK]\n", stderr);
        return 2;
    }
    band_size = read_file(argv[1], band);
    packed_size = read_file(argv[2], packed);

    expect(qvk_decode_band_image(band, band_size, levels, sizeof levels, &width, &height), "decoding the band image");
    if (qvk_band_image_size(width, height) == band_size) {
        /* No partial last band: the levels give back the very bytes. */
        expect(qvk_encode_band_image(levels, width, height, again, sizeof again, &written), "encoding the levels");
        same(again, written, band, band_size, "the encoded band image");
    }
    if (qvk_packed_bound(band_size) > sizeof out) return 2;
    expect(qvk_pack(band, band_size, out, sizeof out, &written), "packing");
    same(out, written, packed, packed_size, "the packed image");
    expect(qvk_unpack(packed, packed_size, again, sizeof again, &written), "unpacking");
    same(again, written, band, band_size, "the unpacked band image");
    if (qvk_unpack(packed, packed_size, again, band_size - 1, &written) != QVK_E_OUTPUT_SIZE) {
        fputs("qvk_demo: a short buffer was not refused\n", stderr);
        return 1;
    }
    if (argc == 4) {
        FILE *file = fopen(argv[3], "wb");
        if (file == NULL || fwrite(out, 1, packed_size, file) != packed_size || fclose(file) != 0) return 2;
    }
    printf("%d x %d pixels: %zu band bytes packed into %zu, as qvkconv packs them\n", width, height, band_size,
           packed_size);
    return 0;
}
