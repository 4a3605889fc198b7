/* SPDX-License-Identifier: MIT */
/* qvk_tiny: the .QVK decoder for firmware, in one C99 header.
 *
 *   #define QVK_TINY_IMPLEMENTATION   (in exactly one source file)
 *   #include <qvk/qvk_tiny.h>
 *
 * Freestanding: no C library (not even memcpy), no allocation, no
 * recursion, a constant stack. Every input, however damaged, ends in one
 * of the statuses below: a pass over the file takes at most one step a
 * byte of it (every block takes at least one), and streaming makes two.
 * The bytes written are bounded by the caller's buffer. The statuses have
 * the values of <qvk/qvk.h>.
 *
 *   qvk_tiny_unpack       a whole .QVK file -> its band image, into a buffer
 *   qvk_tiny_stream       a whole .QVK file -> on_band once per band, with
 *                         RAM of one band (200 bytes for 100 pixels across)
 *   qvk_tiny_level        the grey level of one pixel of a band image
 *   qvk_tiny_band_level   the grey level of one pixel of one band
 *
 * The file may lie where plain loads cannot read it (an AVR's program
 * memory): define QVK_TINY_READ(p) before the include to read a byte of
 * it, e.g. pgm_read_byte(p). The layouts are described at the top of
 * <qvk/qvk.hpp> and in docs/firmware.md.
 */
#ifndef QVK_QVK_TINY_H
#define QVK_QVK_TINY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVK_TINY_OK 0
#define QVK_TINY_E_ARGUMENT (-1)         /* a null pointer, or a pixel outside the picture */
#define QVK_TINY_E_OUTPUT_SIZE (-2)      /* the image (or one band of it) does not fit the buffer */
#define QVK_TINY_E_MAGIC (-3)            /* the file does not begin with "QVK" */
#define QVK_TINY_E_FORMAT (-4)           /* the format byte is not 1 */
#define QVK_TINY_E_TRUNCATED (-5)        /* the packed stream ends before its end marker */
#define QVK_TINY_E_TRAILING (-6)         /* bytes follow the end marker */
#define QVK_TINY_E_CODE_PAIR (-7)        /* a pixel's code pair belongs to no grey level */
#define QVK_TINY_E_LENGTH (-8)           /* the band image's length does not match its header */
#define QVK_TINY_E_SHORT (-9)            /* fewer than the band image's 2 header bytes */
#define QVK_TINY_E_ODD_BAND_LENGTH (-10) /* a band length that cannot hold whole column pairs */
#define QVK_TINY_E_BAND_COUNT (-11)      /* the band count is neither the bands held nor one less */

/* Called once per band, top band first: band_index counts from 0, bytes
 * holds the band's len bytes (2 a column: first plane byte, second plane
 * byte) and is reused for the next band once the call returns. */
typedef void (*qvk_tiny_band_fn)(void *ctx, unsigned band_index, const uint8_t *bytes, size_t len);

/* The band image src holds (header bytes included), into dst. A file that
 * unpacks to more than dst_cap bytes gives QVK_TINY_E_OUTPUT_SIZE; *written
 * is the image's size on success, else 0. */
int qvk_tiny_unpack(const uint8_t *src, size_t src_len, uint8_t *dst, size_t dst_cap, size_t *written);

/* The bands of src, one at a time through band_buf (at least one band's
 * bytes: 2 x width). The whole file is checked first, as qvk_tiny_unpack
 * and the band image's header and length: on_band is called only for a
 * file that passes, so a damaged file shows nothing. Code pairs are not
 * checked (the band level functions say QVK_TINY_E_CODE_PAIR). A band
 * longer than band_cap gives QVK_TINY_E_OUTPUT_SIZE. Empty bands (width 0)
 * are not handed over. */
int qvk_tiny_stream(const uint8_t *src, size_t src_len, uint8_t *band_buf, size_t band_cap, qvk_tiny_band_fn on_band,
                    void *ctx);

/* The grey level 0 (darkest) to 4 (lightest) of the pixel in column x of
 * row y (0 at the top) of a whole band image of len bytes; a negative
 * status for a pixel the image does not hold or a code pair of no level. */
int qvk_tiny_level(const uint8_t *band_image, size_t len, unsigned x, unsigned y);

/* The same for column x of row 0 to 3 of one band of len bytes, as
 * on_band receives it. */
int qvk_tiny_band_level(const uint8_t *band, size_t len, unsigned x, unsigned row);

#ifdef __cplusplus
}
#endif

#endif /* QVK_QVK_TINY_H */

#ifdef QVK_TINY_IMPLEMENTATION
#ifndef QVK_TINY_IMPLEMENTED
#define QVK_TINY_IMPLEMENTED

#ifndef QVK_TINY_READ
#define QVK_TINY_READ(p) (*(p))
#endif

/* The packed format's fixed values: the magic, the format byte, the first
 * run code and the bias that turns a run code into its copies (0x80 is 3). */
#define QVK_TINY__HEADER 4u
#define QVK_TINY__FORMAT 1u
#define QVK_TINY__FIRST_RUN 0x80u
#define QVK_TINY__RUN_BIAS 125u
#define QVK_TINY__BAND_ROWS 4u
/* The band count is one byte, so no valid image holds more bands than this. */
#define QVK_TINY__MAX_BANDS 256u
#define QVK_TINY__PAIRS 0xC211u

#ifdef __cplusplus
extern "C" {
#endif

/* The one walk over the blocks: unpacks into dst, or with dst null only
 * counts (up to dst_cap bytes). */
static int qvk_tiny__walk(const uint8_t *src, size_t src_len, uint8_t *dst, size_t dst_cap, size_t *written)
{
    const uint8_t *end = src + src_len;
    size_t put = 0;
    *written = 0;
    if (src_len < 3 || QVK_TINY_READ(src) != 'Q' || QVK_TINY_READ(src + 1) != 'V' || QVK_TINY_READ(src + 2) != 'K') {
        return QVK_TINY_E_MAGIC;
    }
    if (src_len < QVK_TINY__HEADER) return QVK_TINY_E_TRUNCATED;
    if (QVK_TINY_READ(src + 3) != QVK_TINY__FORMAT) return QVK_TINY_E_FORMAT;
    src += QVK_TINY__HEADER;
    for (;;) {
        unsigned code;
        size_t count;
        if (src == end) return QVK_TINY_E_TRUNCATED;
        code = QVK_TINY_READ(src);
        ++src;
        if (code == 0) break;
        if (code < QVK_TINY__FIRST_RUN) {
            count = code;
            if ((size_t)(end - src) < count) return QVK_TINY_E_TRUNCATED;
        } else {
            if (src == end) return QVK_TINY_E_TRUNCATED;
            count = code - QVK_TINY__RUN_BIAS;
        }
        if (dst_cap - put < count) return QVK_TINY_E_OUTPUT_SIZE;
        if (code < QVK_TINY__FIRST_RUN) {
            if (dst) {
                uint8_t *out = dst + put;
                const uint8_t *stop = src + count;
                do *out++ = QVK_TINY_READ(src); while (++src != stop);
            } else {
                src += count;
            }
        } else {
            if (dst) {
                uint8_t *out = dst + put;
                uint8_t *stop = out + count;
                const uint8_t byte = QVK_TINY_READ(src);
                do *out++ = byte; while (out != stop);
            }
            ++src;
        }
        put += count;
    }
    if (src != end) return QVK_TINY_E_TRAILING;
    *written = put;
    return QVK_TINY_OK;
}

int qvk_tiny_unpack(const uint8_t *src, size_t src_len, uint8_t *dst, size_t dst_cap, size_t *written)
{
    if (!written) return QVK_TINY_E_ARGUMENT;
    *written = 0;
    if ((!src && src_len) || (!dst && dst_cap)) return QVK_TINY_E_ARGUMENT;
    return qvk_tiny__walk(src, src_len, dst, dst_cap, written);
}

/* The band image's header against its length, in the order the library
 * checks them; body is the bytes behind the two header bytes. */
static int qvk_tiny__check_header(unsigned band_count, size_t band_length, size_t body, size_t band_cap)
{
    size_t held = 0;
    if (band_length & 1u) return QVK_TINY_E_ODD_BAND_LENGTH;
    if (band_length == 0) return body ? QVK_TINY_E_LENGTH : QVK_TINY_OK;
    /* No division: a Cortex-M0 and an AVR have none, and the subtractions
     * are fewer than the bytes the stream then hands over. */
    while (body >= band_length) {
        body -= band_length;
        ++held;
    }
    if (body) return QVK_TINY_E_LENGTH;
    if (held != band_count && held != band_count + 1u) return QVK_TINY_E_BAND_COUNT;
    return band_length > band_cap ? QVK_TINY_E_OUTPUT_SIZE : QVK_TINY_OK;
}

int qvk_tiny_stream(const uint8_t *src, size_t src_len, uint8_t *band_buf, size_t band_cap, qvk_tiny_band_fn on_band,
                    void *ctx)
{
    size_t total, put = 0, band_length = 0;
    unsigned header = 0, band_count = 0, band_index = 0;
    int status;
    if ((!src && src_len) || (!band_buf && band_cap) || !on_band) return QVK_TINY_E_ARGUMENT;
    status = qvk_tiny__walk(src, src_len, (uint8_t *)0, (size_t)-1, &total);
    if (status != QVK_TINY_OK) return status;
    if (total < 2u) return QVK_TINY_E_SHORT;
    /* The walk above proved every block whole, so this one reads blindly;
     * the header is checked before the first band is handed over. */
    src += QVK_TINY__HEADER;
    for (;;) {
        unsigned code = QVK_TINY_READ(src), step = 1;
        size_t count = code;
        ++src;
        if (code == 0) return QVK_TINY_OK;
        if (code >= QVK_TINY__FIRST_RUN) {
            count = code - QVK_TINY__RUN_BIAS;
            step = 0;
        }
        do {
            const uint8_t byte = QVK_TINY_READ(src);
            src += step;
            if (header < 2u) {
                if (header++ == 0u) {
                    band_count = byte;
                    continue;
                }
                band_length = byte;
                status = qvk_tiny__check_header(band_count, band_length, total - 2u, band_cap);
                if (status != QVK_TINY_OK) return status;
                continue;
            }
            band_buf[put++] = byte;
            if (put == band_length) {
                on_band(ctx, band_index++, band_buf, put);
                put = 0;
            }
        } while (--count);
        src += 1u - step;
    }
}

int qvk_tiny_band_level(const uint8_t *band, size_t len, unsigned x, unsigned row)
{
    unsigned shift, first, second;
    if (!band || row >= QVK_TINY__BAND_ROWS || x >= len / 2u) return QVK_TINY_E_ARGUMENT;
    shift = 6u - 2u * row;
    first = (band[2u * x] >> shift) & 3u;
    second = (band[2u * x + 1u] >> shift) & 3u;
    /* The pairs 00/00, 01/00, 10/01, 11/10 and 11/11 (levels 4 to 0) as
     * bits 0, 4, 9, 14 and 15 of one mask. */
    if (!((QVK_TINY__PAIRS >> (4u * first + second)) & 1u)) return QVK_TINY_E_CODE_PAIR;
    return (int)(4u - first - (second == 3u));
}

int qvk_tiny_level(const uint8_t *band_image, size_t len, unsigned x, unsigned y)
{
    size_t band_length, at;
    if (!band_image) return QVK_TINY_E_ARGUMENT;
    if (len < 2) return QVK_TINY_E_SHORT;
    band_length = band_image[1];
    /* The bound keeps the product below within 16 bits. */
    if (y / QVK_TINY__BAND_ROWS >= QVK_TINY__MAX_BANDS || x >= band_length / 2u) return QVK_TINY_E_ARGUMENT;
    at = 2u + (size_t)(y / QVK_TINY__BAND_ROWS) * band_length;
    if (len < at + band_length) return QVK_TINY_E_ARGUMENT;
    return qvk_tiny_band_level(band_image + at, band_length, x, y % QVK_TINY__BAND_ROWS);
}

#ifdef __cplusplus
}
#endif

#endif /* QVK_TINY_IMPLEMENTED */
#endif /* QVK_TINY_IMPLEMENTATION */
