/* SPDX-License-Identifier: MIT */
/* The firmware image's tests: qvk_tiny.h on every golden file (its bytes
 * and every pixel's level), every prefix of it and flipped bytes
 * (target/sweep.h), one line of sums a file; the host's library makes the lines that must come out
 * (tiny_golden_gen). The file is read from where the target keeps it
 * (an AVR's program memory) through QVK_TINY_READ, which also flips the
 * chosen byte, so that no copy of a file is needed in RAM. */
#include <stddef.h>
#include <stdint.h>

#include "platform.h"
#include "sweep.h"
#include "cases.h"

static const uint8_t *flip_at;
static uint8_t flip_mask;

static uint8_t harness_read(const uint8_t *p) { return (uint8_t)(platform_read(p) ^ (p == flip_at ? flip_mask : 0u)); }

#define QVK_TINY_READ(p) harness_read(p)
#define QVK_TINY_IMPLEMENTATION
#include "qvk/qvk_tiny.h"

struct sums {
    uint16_t first;
    uint16_t second;
};

static void add(struct sums *s, uint8_t byte)
{
    s->first = (uint16_t)(s->first + byte);
    s->second = (uint16_t)(s->second + s->first);
}

static void add_word(struct sums *s, size_t value)
{
    add(s, (uint8_t)value);
    add(s, (uint8_t)(value >> 8));
}

static uint8_t out[CASES_UNPACK_CAP];
static uint8_t band[SWEEP_BAND_CAP];
/* Whether each band handed over is also read pixel by pixel, and the
 * number of bands after which on_band stops the stream (0: none). Zero at
 * the start, as the Cortex-M start clears .bss but loads no .data. */
static int band_levels;
static unsigned stop_after;

/* Every pixel of a band and one past its right edge and its bottom row. */
static void add_band_levels(struct sums *s, const uint8_t *bytes, size_t len)
{
    unsigned x, row;
    for (row = 0; row <= SWEEP_BAND_ROWS; ++row) {
        for (x = 0; x <= len / 2u; ++x) add(s, (uint8_t)qvk_tiny_band_level(bytes, len, x, row));
    }
}

static int on_band(void *ctx, unsigned index, const uint8_t *bytes, size_t len)
{
    struct sums *s = (struct sums *)ctx;
    size_t i;
    add_word(s, index);
    for (i = 0; i < len; ++i) add(s, bytes[i]);
    if (band_levels) add_band_levels(s, bytes, len);
    return index + 1u == stop_after ? SWEEP_STOP : 0;
}

/* A row far below any image whose band's offset, a whole number of bands,
 * is just past a multiple of 2 to the bits of size_t: a bound that let the
 * offset wrap would find one of the first bands there. Where that row is
 * beyond unsigned, the last row. */
static unsigned wrapping_row(size_t band_length)
{
    const size_t band_number = band_length ? (size_t)-1 / band_length + 1u : 0u;
    if (band_length == 0 || band_number > (unsigned)-1 / SWEEP_BAND_ROWS) return (unsigned)-1;
    return (unsigned)band_number * SWEEP_BAND_ROWS;
}

/* One decode of each kind into the sums: statuses, sizes and bytes. */
static void decode(struct sums *s, const uint8_t *file, size_t size)
{
    size_t written = 0, i;
    int status = qvk_tiny_unpack(file, size, out, sizeof out, &written);
    add(s, (uint8_t)status);
    add_word(s, written);
    for (i = 0; i < written; ++i) add(s, out[i]);
    status = qvk_tiny_stream(file, size, band, sizeof band, on_band, s);
    add(s, (uint8_t)status);
}

/* Every pixel of the unpacked image through qvk_tiny_level, one column past
 * its right edge and a band past its bottom, and pixels far outside; then
 * every band's pixels through qvk_tiny_band_level as they are streamed;
 * then a stream that on_band stops. */
static void decode_levels(struct sums *s, const uint8_t *file, size_t size)
{
    size_t written = 0;
    int status = qvk_tiny_unpack(file, size, out, sizeof out, &written);
    add(s, (uint8_t)status);
    if (status == QVK_TINY_OK && written >= 2u) {
        const size_t band_length = out[1];
        const unsigned rows = band_length ? (unsigned)((written - 2u) / band_length) * SWEEP_BAND_ROWS : 0u;
        unsigned x, y;
        for (y = 0; y < rows + SWEEP_BAND_ROWS; ++y) {
            for (x = 0; x <= band_length / 2u; ++x) add(s, (uint8_t)qvk_tiny_level(out, written, x, y));
        }
        add(s, (uint8_t)qvk_tiny_level(out, written, (unsigned)-1, 0));
        add(s, (uint8_t)qvk_tiny_level(out, written, 0, wrapping_row(band_length)));
        add(s, (uint8_t)qvk_tiny_level(out, written, 0, (unsigned)-1));
        /* Images cut short: the last band a byte short, no band length. */
        if (rows) add(s, (uint8_t)qvk_tiny_level(out, written - 1u, 0, rows - 1u));
        add(s, (uint8_t)qvk_tiny_level(out, 1, 0, 0));
    }
    band_levels = 1;
    status = qvk_tiny_stream(file, size, band, sizeof band, on_band, s);
    band_levels = 0;
    add(s, (uint8_t)status);
    stop_after = SWEEP_STOP_BAND + 1u;
    status = qvk_tiny_stream(file, size, band, sizeof band, on_band, s);
    stop_after = 0;
    add(s, (uint8_t)status);
}

static void put_text(const char *text)
{
    while (*text) platform_put(*text++);
}

static void put_hex(uint16_t value)
{
    int shift;
    for (shift = 12; shift >= 0; shift -= 4) platform_put("0123456789abcdef"[(value >> shift) & 15u]);
}

static void put_sums(const char *label, const struct sums *s)
{
    put_text(label);
    put_hex(s->first);
    put_hex(s->second);
}

int main(void)
{
    static const uint8_t masks[SWEEP_MASK_COUNT] = SWEEP_MASKS;
    unsigned g;
    platform_start();
    for (g = 0; g < CASES_COUNT; ++g) {
        const uint8_t *file = cases[g].bytes;
        const size_t size = cases[g].size;
        struct sums whole = {0, 0}, levels = {0, 0}, prefixes = {0, 0}, flips = {0, 0};
        size_t at;
        unsigned m;
        decode(&whole, file, size);
        decode_levels(&levels, file, size);
        for (at = 0; at < size; ++at) decode(&prefixes, file, at);
        for (at = 0; at < size; ++at) {
            if (!SWEEP_FLIPPED(at, size)) continue;
            for (m = 0; m < SWEEP_MASK_COUNT; ++m) {
                flip_at = file + at;
                flip_mask = masks[m];
                decode(&flips, file, size);
            }
        }
        flip_at = 0;
        put_text(cases[g].name);
        put_sums(" whole ", &whole);
        put_sums(" levels ", &levels);
        put_sums(" prefixes ", &prefixes);
        put_sums(" flips ", &flips);
        put_text("\n");
    }
    put_text("done\n");
    platform_stop();
    return 0;
}
