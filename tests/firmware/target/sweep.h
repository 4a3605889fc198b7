/* SPDX-License-Identifier: MIT */
/* What the firmware images run on each golden file, and what the host's
 * expectation runs the same way: the whole file, every prefix, and files
 * with one byte flipped by each mask. A file longer than SWEEP_FLIP_ALL
 * bytes has its first SWEEP_FLIP_HEAD bytes flipped and then every
 * SWEEP_FLIP_STRIDE-th (an emulated AVR would take minutes for all; the
 * host tests flip every byte). Results are summed into two 16-bit sums,
 * the second of the first, which an AVR adds in a few cycles a byte. */
#ifndef QVK_TINY_SWEEP_H
#define QVK_TINY_SWEEP_H

#define SWEEP_FLIP_ALL 1000u
#define SWEEP_FLIP_HEAD 64u
#define SWEEP_FLIP_STRIDE 61u
#define SWEEP_BAND_CAP 200u
#define SWEEP_MASKS {0x01u, 0x80u, 0xFFu}
#define SWEEP_MASK_COUNT 3u
/* on_band stops the stream after the band SWEEP_STOP_BAND with the value
 * SWEEP_STOP, which the stream must return. */
#define SWEEP_STOP_BAND 2u
#define SWEEP_STOP 0x5A
#define SWEEP_BAND_ROWS 4u

#define SWEEP_FLIPPED(at, size) ((size) <= SWEEP_FLIP_ALL || (at) < SWEEP_FLIP_HEAD || (at) % SWEEP_FLIP_STRIDE == 0u)

#endif
