/* SPDX-License-Identifier: MIT */
/* ATmega328P under simavr: the cycles qvk_tiny_stream takes for the
 * largest pictures (100 x 160, read from program memory, one band of RAM),
 * and those of a plain loop that hands over as many bytes copied from
 * program memory to the same callback, band by band. bench/firmware.sh
 * builds it with the pictures in pictures.h. */
#include <stddef.h>
#include <stdint.h>

#include "platform.h"
#include "pictures.h"

#define QVK_TINY_READ(p) pgm_read_byte(p)
#define QVK_TINY_IMPLEMENTATION
#include "qvk/qvk_tiny.h"

#define BAND_BYTES 200u

static uint8_t band[BAND_BYTES];
static volatile uint8_t seen;

static int on_band(void *ctx, unsigned index, const uint8_t *bytes, size_t len)
{
    (void)index;
    seen = bytes[len - 1];
    *(uint16_t *)ctx = (uint16_t)(*(uint16_t *)ctx + len);
    return 0;
}

static void put_text(const char *text)
{
    while (*text) platform_put(*text++);
}

static void put_number(uint32_t value)
{
    char digits[11];
    int n = 0;
    do {
        digits[n++] = (char)('0' + value % 10u);
        value /= 10u;
    } while (value);
    while (n) platform_put(digits[--n]);
}

static void report(const char *name, int status, uint16_t bytes, uint32_t cycles)
{
    put_text(name);
    platform_put(' ');
    put_number((uint32_t)(status < 0 ? -status : status));
    platform_put(' ');
    put_number(bytes);
    platform_put(' ');
    put_number(cycles);
    platform_put('\n');
}

static void measure(const char *name, const uint8_t *file, size_t size)
{
    uint16_t bytes = 0;
    const uint32_t start = platform_cycles();
    const int status = qvk_tiny_stream(file, size, band, sizeof band, on_band, &bytes);
    report(name, status, bytes, platform_cycles() - start);
}

/* The same bytes' worth copied from program memory, band by band (from
 * the noise picture's file, which is longer). */
#define PLAIN_BYTES 8000u
typedef char plain_bytes_fit[sizeof noise_qvk >= PLAIN_BYTES ? 1 : -1];

static void plain(const uint8_t *from, uint16_t count)
{
    uint16_t bytes = 0, put = 0, i;
    const uint32_t start = platform_cycles();
    for (i = 0; i < count; ++i) {
        band[put++] = pgm_read_byte(from + i);
        if (put == BAND_BYTES) {
            on_band(&bytes, 0, band, put);
            put = 0;
        }
    }
    report("plain", 0, bytes, platform_cycles() - start);
}

int main(void)
{
    platform_start();
    measure("scene", scene_qvk, sizeof scene_qvk);
    measure("noise", noise_qvk, sizeof noise_qvk);
    plain(noise_qvk, PLAIN_BYTES);
    put_text("done\n");
    platform_stop();
    return 0;
}
