/* SPDX-License-Identifier: MIT */
/* The firmware image's tests: qvk_tiny.h on every golden file, every
 * prefix of it and flipped bytes (target/sweep.h), one line of sums a
 * file; the host's library makes the lines that must come out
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

static void on_band(void *ctx, unsigned index, const uint8_t *bytes, size_t len)
{
    struct sums *s = (struct sums *)ctx;
    size_t i;
    add_word(s, index);
    for (i = 0; i < len; ++i) add(s, bytes[i]);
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
        struct sums whole = {0, 0}, prefixes = {0, 0}, flips = {0, 0};
        size_t at;
        unsigned m;
        decode(&whole, file, size);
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
        put_sums(" prefixes ", &prefixes);
        put_sums(" flips ", &flips);
        put_text("\n");
    }
    put_text("done\n");
    platform_stop();
    return 0;
}
