/* SPDX-License-Identifier: MIT */
/* What the firmware images need of their target: console output, an end,
 * and where the golden files are kept. */
#ifndef QVK_TINY_PLATFORM_H
#define QVK_TINY_PLATFORM_H

#include <stdint.h>

#ifdef __AVR__
#include <avr/pgmspace.h>
/* 2 KiB of RAM: the files stay in program memory. */
#define PLATFORM_FLASH PROGMEM
#define platform_read(p) pgm_read_byte(p)
#else
#define PLATFORM_FLASH
#define platform_read(p) (*(p))
#endif

void platform_start(void);
void platform_put(char c);
void platform_stop(void);
/* Cycles since platform_start, where the target counts them (AVR). */
uint32_t platform_cycles(void);

#endif
