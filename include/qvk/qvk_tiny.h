/* SPDX-License-Identifier: MIT */
/* qvk_tiny: the .QVK decoder for firmware, in one C99 header.
 *
 *   #define QVK_TINY_IMPLEMENTATION   (in exactly one source file)
 *   #include <qvk/qvk_tiny.h>
 *
 * Freestanding: no C library (not even memcpy), no allocation, no
 * recursion, a constant stack. Every input, however damaged, ends in one
 * of the statuses below: a pass over the file takes at most one step a
 * byte of it (every block takes at least one); unpacking and streaming
 * make two, one to check the file and one to hand its image over, and
 * streaming checks the image's size against its band length in one step a
 * bit of size_t, whatever the size.
 * The bytes written are bounded by the caller's buffer. The statuses have
 * the values of <qvk/qvk.h>.
 *
 *   qvk_tiny_unpack       a whole .QVK file -> its band image, into a buffer
 *                         (which may hold the file: QVK_TINY_IN_PLACE_MARGIN)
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
#define QVK_TINY_E_ARGUMENT (-1)         /* a null pointer, a pixel outside the picture, a file in dst too near its start */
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
 * byte) and is reused for the next band once the call returns. It returns
 * 0 to go on; any other value stops the stream, and qvk_tiny_stream
 * returns that value (a display's failed transfer, say). */
typedef int (*qvk_tiny_band_fn)(void *ctx, unsigned band_index, const uint8_t *bytes, size_t len);

/* The band image src holds (header bytes included), into dst. A file that
 * unpacks to more than dst_cap bytes gives QVK_TINY_E_OUTPUT_SIZE; *written
 * is the image's size on success, else 0, and dst is left as it was.
 *
 * In place: the file may lie in dst itself. Put at the end of a dst_cap of
 * the image's size plus QVK_TINY_IN_PLACE_MARGIN(src_len), it unpacks to
 * the right image: the bytes written stay behind the bytes still to read.
 * A file that ends past dst but less than the image's size plus the margin
 * past it (so that it overlaps the image with less room) gives
 * QVK_TINY_E_ARGUMENT, with nothing written; no place of the file makes a
 * write outside dst. The margin is at most the file's size (for every file
 * of 5 bytes or more: the shortest whole file), so a buffer of the image's
 * size plus the file's always works. Only where the file is read by plain
 * loads: with QVK_TINY_READ defined it is taken to lie in a memory of its
 * own, and is not looked for in dst. */
int qvk_tiny_unpack(const uint8_t *src, size_t src_len, uint8_t *dst, size_t dst_cap, size_t *written);

/* Half the file and 3 bytes. A one-byte literal gives a byte of the image
 * for two of the file, the fastest the reads can pull ahead of the writes;
 * with its header and end marker a file is at most (size + 5) / 2 bytes
 * longer than its image, which the margin covers: the buffer holds the
 * file, and the writes stay behind the reads. */
#define QVK_TINY_IN_PLACE_MARGIN(file_size) ((file_size) / 2u + 3u)

/* The bands of src, one at a time through band_buf (at least one band's
 * bytes: 2 x width). The whole file is checked first, as qvk_tiny_unpack
 * and the band image's header and length: on_band is called only for a
 * file that passes, so a damaged file shows nothing. Code pairs are not
 * checked (the band level functions say QVK_TINY_E_CODE_PAIR). A band
 * longer than band_cap gives QVK_TINY_E_OUTPUT_SIZE. Empty bands (width 0)
 * are not handed over. Returns 0 once every band is handed over, a status,
 * or the value other than 0 of the on_band call that stopped it. */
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
/* The file lies in the memory dst does, and may overlap it. */
#define QVK_TINY__SAME_MEMORY
#endif

/* The packed format's fixed values: the magic, the format byte, the first
 * run code and the bias that turns a run code into its copies (0x80 is 3). */
#define QVK_TINY__HEADER 4u
#define QVK_TINY__FORMAT 1u
#define QVK_TINY__FIRST_RUN 0x80u
#define QVK_TINY__RUN_BIAS 125u
#define QVK_TINY__BAND_ROWS 4u
/* A band image begins with its band count and band length bytes. */
#define QVK_TINY__IMAGE_HEADER 2u
/* The band count is one byte, so no valid image holds more bands than this. */
#define QVK_TINY__MAX_BANDS 256u
#define QVK_TINY__PAIRS 0xC211u
/* The bits of a size_t, the steps of a remainder of one. */
#define QVK_TINY__SIZE_BITS (8u * sizeof(size_t))
/* The most room the check counts down: the values above it are its
 * statuses (as size_t), so that one register brings back either. */
#define QVK_TINY__ROOM_MAX ((size_t)-1 - 16u)
/* Streaming keeps its place in one word across the band call: the block's
 * count (twice the bytes it still gives, plus 1 for a run) in the bits
 * below QVK_TINY__LENGTH_SHIFT, the band length (at most 254) above them,
 * and above QVK_TINY__INDEX_SHIFT the bands begun (the image's header
 * first, then at most 256 bands). The word holds 26 bits. */
#define QVK_TINY__COUNT_MASK 0x1FFu
#define QVK_TINY__LENGTH_SHIFT 9u
#define QVK_TINY__LENGTH_MASK 0xFFu
#define QVK_TINY__LENGTH(state) ((size_t)(((state) >> QVK_TINY__LENGTH_SHIFT) & QVK_TINY__LENGTH_MASK))
#define QVK_TINY__INDEX_SHIFT 17u

#ifdef __cplusplus
extern "C" {
#endif

/* The file checked before anything is written: its header, then block
 * after block up to the end marker, one step a block. Gives the room left
 * of room (at most QVK_TINY__ROOM_MAX), or a status as a size_t. */
static size_t qvk_tiny__check(const uint8_t *p, size_t rest, size_t room)
{
    const uint8_t *end;
    size_t code;
    if (!p && rest) return (size_t)QVK_TINY_E_ARGUMENT;
    if (rest < 3 || QVK_TINY_READ(p) != 'Q' || QVK_TINY_READ(p + 1) != 'V' || QVK_TINY_READ(p + 2) != 'K') {
        return (size_t)QVK_TINY_E_MAGIC;
    }
    if (rest < QVK_TINY__HEADER) return (size_t)QVK_TINY_E_TRUNCATED;
    if (QVK_TINY_READ(p + 3) != QVK_TINY__FORMAT) return (size_t)QVK_TINY_E_FORMAT;
    end = p + rest;
    p += QVK_TINY__HEADER;
    for (;;) {
        if (p == end) return (size_t)QVK_TINY_E_TRUNCATED;
        code = QVK_TINY_READ(p);
        ++p;
        if (code == 0) return p != end ? (size_t)QVK_TINY_E_TRAILING : room;
        if (code < QVK_TINY__FIRST_RUN) {
            /* A literal's bytes follow its code. */
            if ((size_t)(end - p) < code) return (size_t)QVK_TINY_E_TRUNCATED;
            p += code;
        } else {
            /* A run repeats one byte. */
            if (p == end) return (size_t)QVK_TINY_E_TRUNCATED;
            ++p;
            code -= QVK_TINY__RUN_BIAS;
        }
        if (room < code) return (size_t)QVK_TINY_E_OUTPUT_SIZE;
        room -= code;
    }
}

/* The status of a check's result above QVK_TINY__ROOM_MAX. */
#define QVK_TINY__STATUS(room) (-(int)~(room)-1)

int qvk_tiny_unpack(const uint8_t *src, size_t src_len, uint8_t *dst, size_t dst_cap, size_t *written)
{
    size_t room;
    if (!written) return QVK_TINY_E_ARGUMENT;
    *written = 0;
    if (!dst && dst_cap) return QVK_TINY_E_ARGUMENT;
    if (dst_cap > QVK_TINY__ROOM_MAX) dst_cap = QVK_TINY__ROOM_MAX;
    room = qvk_tiny__check(src, src_len, dst_cap);
    if (room > QVK_TINY__ROOM_MAX) return QVK_TINY__STATUS(room);
    room = dst_cap - room;
#ifdef QVK_TINY__SAME_MEMORY
    /* A file that overlaps the image's bytes must end at least the margin
     * past them. Its end counted from dst, less 1, wraps for an end at or
     * below dst: that file lies wholly below and passes. */
    if ((size_t)((uintptr_t)(src + src_len) - (uintptr_t)dst) - 1u < room + QVK_TINY_IN_PLACE_MARGIN(src_len) - 1u) {
        return QVK_TINY_E_ARGUMENT;
    }
#endif
    *written = room;
    /* The file is checked: block after block up to its end marker. */
    src += QVK_TINY__HEADER;
    for (;;) {
        size_t code = QVK_TINY_READ(src), step = 1;
        const uint8_t *from = ++src;
        if (code == 0) break;
        /* A literal's bytes follow its code, a run repeats one. */
        if (code < QVK_TINY__FIRST_RUN) {
            src += code;
        } else {
            code -= QVK_TINY__RUN_BIAS;
            step = 0;
            ++src;
        }
        do {
            *dst++ = QVK_TINY_READ(from);
            from += step;
        } while (--code);
    }
    return QVK_TINY_OK;
}

int qvk_tiny_stream(const uint8_t *src, size_t src_len, uint8_t *band_buf, size_t band_cap, qvk_tiny_band_fn on_band,
                    void *ctx)
{
    uint8_t *out = band_buf, *stop;
    size_t body, rest, extra;
    unsigned code, band_length, bit, left;
    uint32_t state;
    if ((!band_buf && band_cap) || !on_band) return QVK_TINY_E_ARGUMENT;
    body = qvk_tiny__check(src, src_len, QVK_TINY__ROOM_MAX);
    if (body > QVK_TINY__ROOM_MAX) return QVK_TINY__STATUS(body);
    body = QVK_TINY__ROOM_MAX - body;
    if (body < QVK_TINY__IMAGE_HEADER) return QVK_TINY_E_SHORT;
    body -= QVK_TINY__IMAGE_HEADER;
    src += QVK_TINY__HEADER;
    /* The image's first byte is the first block's first; its second is the
     * block's next one, or the next block's first behind a literal of 1. */
    code = QVK_TINY_READ(src);
    band_length = QVK_TINY_READ(src + (code >= QVK_TINY__FIRST_RUN ? 1 : code == 1 ? 3 : 2));
    if (band_length & 1u) return QVK_TINY_E_ODD_BAND_LENGTH;
    if (band_length == 0) return body ? QVK_TINY_E_LENGTH : QVK_TINY_OK;
    /* Said last, but known now: one value fewer to keep. */
    if (band_length > band_cap) out = 0;
    /* The size less the bands the count gives must be 0 or one band. */
    extra = body - (size_t)QVK_TINY_READ(src + 1) * band_length;
    /* The size's remainder by the band length, one step a bit: neither
     * target divides, and a band at a time would take more steps than the
     * file has bytes for an image of runs. */
    rest = 0;
    for (bit = 0; bit < QVK_TINY__SIZE_BITS; ++bit) {
        rest = rest << 1 | body >> (QVK_TINY__SIZE_BITS - 1u);
        body <<= 1;
        if (rest >= band_length) rest -= band_length;
    }
    if (rest) return QVK_TINY_E_LENGTH;
    if (extra != 0 && extra != band_length) return QVK_TINY_E_BAND_COUNT;
    if (!out) return QVK_TINY_E_OUTPUT_SIZE;
    /* The image's header goes to the band's last two bytes as a band of
     * its own that is not handed over, then band after band up to the end
     * marker. */
    stop = out + band_length;
    out = stop - QVK_TINY__IMAGE_HEADER;
    state = (uint32_t)band_length << QVK_TINY__LENGTH_SHIFT;
    for (;;) {
        code = QVK_TINY_READ(src);
        ++src;
        if (code == 0) return QVK_TINY_OK;
        left = code < QVK_TINY__FIRST_RUN ? 2u * code : 2u * (code - QVK_TINY__RUN_BIAS) + 1u;
        do {
            *out++ = QVK_TINY_READ(src);
            left -= 2u;
            /* A literal moves on every byte, a run after its last. */
            if (!(left & 1u)) ++src;
            if (out == stop) {
                /* Only src, stop and the state live across the call; the
                 * band's start is worked out again after it. */
                state |= left;
                if (state >> QVK_TINY__INDEX_SHIFT) {
                    const int stopped = on_band(ctx, (unsigned)(state >> QVK_TINY__INDEX_SHIFT) - 1u,
                                                stop - QVK_TINY__LENGTH(state), QVK_TINY__LENGTH(state));
                    if (stopped) return stopped;
                }
                left = (unsigned)state & QVK_TINY__COUNT_MASK;
                state += ((uint32_t)1 << QVK_TINY__INDEX_SHIFT) - left;
                out = stop - QVK_TINY__LENGTH(state);
            }
        } while (left > 1u);
        src += left;
    }
}

int qvk_tiny_band_level(const uint8_t *band, size_t len, unsigned x, unsigned row)
{
    unsigned shift, first, second;
    if (!band || row >= QVK_TINY__BAND_ROWS || x >= len / 2u) return QVK_TINY_E_ARGUMENT;
    band += 2u * x;
    shift = 6u - 2u * row;
    first = ((unsigned)band[0] >> shift) & 3u;
    second = ((unsigned)band[1] >> shift) & 3u;
    /* The pairs 00/00, 01/00, 10/01, 11/10 and 11/11 (levels 4 to 0) as
     * bits 0, 4, 9, 14 and 15 of one mask. */
    if (!((QVK_TINY__PAIRS >> (4u * first + second)) & 1u)) return QVK_TINY_E_CODE_PAIR;
    return (int)(4u - first - (first & second & 1u));
}

int qvk_tiny_level(const uint8_t *band_image, size_t len, unsigned x, unsigned y)
{
    size_t band_length, at;
    if (!band_image) return QVK_TINY_E_ARGUMENT;
    if (len < 2) return QVK_TINY_E_SHORT;
    band_length = band_image[1];
    /* The bound keeps the product below within 16 bits. */
    if (y / QVK_TINY__BAND_ROWS >= QVK_TINY__MAX_BANDS) return QVK_TINY_E_ARGUMENT;
    at = 2u + (size_t)(y / QVK_TINY__BAND_ROWS) * band_length;
    if (len < at + band_length) return QVK_TINY_E_ARGUMENT;
    return qvk_tiny_band_level(band_image + at, band_length, x, y % QVK_TINY__BAND_ROWS);
}

#ifdef __cplusplus
}
#endif

#endif /* QVK_TINY_IMPLEMENTED */
#endif /* QVK_TINY_IMPLEMENTATION */
