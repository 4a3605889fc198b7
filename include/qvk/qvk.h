/* SPDX-License-Identifier: MIT */
/* libqvk, C interface: the band image and the packed image (.QVK) in memory.
 *
 * Plain C types, no exception crosses it. Every function that can fail
 * returns QVK_OK (0) or one of the negative QVK_E... statuses below;
 * qvk_error_text() says what a status means. The byte layouts are described
 * at the top of <qvk/qvk.hpp>.
 *
 * On failure: *written (and *width, *height) is 0, whatever the status, and
 * the contents of out are unspecified (a part may have been written). A null
 * written (width, height), or a null buffer with a non-zero size, is
 * QVK_E_ARGUMENT and writes nothing. Each function that takes an input and
 * an output buffer says whether the two may overlap (share a byte); where
 * they may not, overlapping buffers are QVK_E_ARGUMENT and nothing is
 * written. The size functions give 0 for what they cannot measure. A C
 * program links the library with the C++ runtime: pkg-config --libs qvk and
 * the CMake target qvk::qvk name it.
 *
 * A picture of grey levels to the .QVK file that qvkconv writes for it:
 *
 *   uint8_t band[8002], qvk[8200];
 *   size_t band_size, qvk_size;
 *   if (qvk_encode_band_image(levels, 100, 160, band, sizeof band, &band_size) == QVK_OK &&
 *       qvk_pack(band, band_size, qvk, sizeof qvk, &qvk_size) == QVK_OK) { ... qvk_size bytes ... }
 */
#ifndef QVK_QVK_H
#define QVK_QVK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVK_OK 0
#define QVK_E_ARGUMENT (-1)         /* a null pointer, or a size or level out of range */
#define QVK_E_OUTPUT_SIZE (-2)      /* the output buffer is too small */
#define QVK_E_MAGIC (-3)            /* the file does not begin with "QVK" */
#define QVK_E_FORMAT (-4)           /* the format byte is not 1 */
#define QVK_E_TRUNCATED (-5)        /* the packed stream ends before its end marker */
#define QVK_E_TRAILING (-6)         /* bytes follow the end marker */
#define QVK_E_CODE_PAIR (-7)        /* plane bytes hold a code pair that no grey level has */
#define QVK_E_LENGTH (-8)           /* the band image's length does not match its header */
#define QVK_E_SHORT (-9)            /* fewer than the band image's 2 header bytes */
#define QVK_E_ODD_BAND_LENGTH (-10) /* a band length that cannot hold whole column pairs */
#define QVK_E_BAND_COUNT (-11)      /* the band count is neither the bands held nor one less */
/* The header check's refusals of a bitmap, in the order it tests them. */
#define QVK_E_NOT_BITMAP (-12)      /* the file does not begin with "BM" */
#define QVK_E_TOO_LARGE (-13)       /* wider than 100 or higher than 160 pixels */
#define QVK_E_NEGATIVE_WIDTH (-14)  /* a width below 0 */
#define QVK_E_BIT_COUNT (-15)       /* neither 4 nor 8 bits per pixel */
#define QVK_E_COMPRESSED (-16)      /* a compressed bitmap */
/* A file larger than any valid one of its kind (.QVK or .QVR). */
#define QVK_E_FILE_SIZE (-17)

/* The band image of a width x height picture of grey levels (row-major, top
 * row first, each 0 darkest to 4 lightest): exactly what qvkconv writes into
 * its work file for a picture of those levels. width 0 to 127, height 0 to
 * 1023: what the band length and band count bytes can say. levels and out
 * must not overlap. */
int qvk_encode_band_image(const uint8_t *levels, int width, int height, uint8_t *out, size_t out_size,
                          size_t *written);

/* Bytes of that band image; 0 for a size out of range. */
size_t qvk_band_image_size(int width, int height);

/* The whole .QVK file of a width x height picture of grey levels (as
 * qvk_encode_band_image takes them): its band image, packed; byte for byte
 * what qvkconv writes for a picture of those levels. levels and out may
 * overlap: the band image is made in a buffer of the library's own. */
int qvk_encode_levels(const uint8_t *levels, int width, int height, uint8_t *out, size_t out_size,
                      size_t *written);

/* The most bytes qvk_encode_levels can write for that size; 0 for a size
 * out of range. */
size_t qvk_encode_levels_bound(int width, int height);

/* The library's version, "MAJOR.MINOR.PATCH"; never null. */
const char *qvk_version(void);

/* The whole .QVK file of a band image (any bytes): magic, format byte,
 * blocks, end marker, byte for byte what qvkconv writes. band and out must
 * not overlap. */
int qvk_pack(const uint8_t *band, size_t size, uint8_t *out, size_t out_size, size_t *written);

/* The most bytes qvk_pack can write for band_size bytes. */
size_t qvk_packed_bound(size_t band_size);

/* The band image a .QVK file holds. out_size is the caller's limit: a file
 * that unpacks to more gives QVK_E_OUTPUT_SIZE. qvk and out must not
 * overlap. */
int qvk_unpack(const uint8_t *qvk, size_t size, uint8_t *out, size_t out_size, size_t *written);

/* The grey levels of a band image, row-major, top row first. height is the
 * rows the file holds: 4 a band, the last (partial) band included. band and
 * levels must not overlap. */
int qvk_decode_band_image(const uint8_t *band, size_t size, uint8_t *levels, size_t levels_size, int *width,
                          int *height);

/* The .QVK file qvkconv writes for a bitmap file held in memory (bmp, size
 * bytes): the header check, the palette's grey levels, the band image and
 * the packing, byte for byte as qvkconv does them, a bitmap cut short
 * included. A refused header gives its QVK_E_NOT_BITMAP ... QVK_E_COMPRESSED
 * status. status_text, unless null, receives qvk_error_text of the result.
 * qvk_packed_bound(QVK_MAX_BAND_IMAGE_SIZE) bytes of out are always enough.
 * bmp and out may overlap: the band image is made in a buffer of the
 * library's own. */
int qvk_convert_bitmap(const uint8_t *bmp, size_t size, uint8_t *out, size_t out_size, size_t *written,
                       const char **status_text);

/* The largest band image of a bitmap qvk_convert_bitmap accepts (100 x 160). */
#define QVK_MAX_BAND_IMAGE_SIZE 8002

/* The levels qvk_decode_band_image needs room for, from the band image's
 * header and length: width x height as it will give them. 0 when the band
 * image is invalid (qvk_decode_band_image then says why). */
size_t qvk_decode_size(const uint8_t *band, size_t size);

/* A short English text for a status; never null. Any int is taken: one that
 * is no status gives "unknown status". */
const char *qvk_error_text(int status);

#ifdef __cplusplus
}
#endif

#endif /* QVK_QVK_H */
