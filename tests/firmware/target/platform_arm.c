/* SPDX-License-Identifier: MIT */
/* Cortex-M under QEMU (micro:bit for the M0, MPS2 AN385 for the M3): the
 * vector table, a start that clears .bss, and semihosting for the console
 * and the end. Both boards have flash at 0 and at least 16 KiB of RAM at
 * 0x20000000 (target/cortex_m.ld). */
#include <stdint.h>

#include "platform.h"

extern int main(void);
extern uint32_t __bss_start__, __bss_end__, __stack_top__;

/* Semihosting: operation in r0, its argument in r1, BKPT 0xAB. */
#define SYS_WRITEC 0x03u
#define SYS_EXIT 0x18u
#define ADP_STOPPED_APPLICATION_EXIT 0x20026u

static void semihost(uint32_t operation, const void *argument)
{
    register uint32_t r0 __asm__("r0") = operation;
    register const void *r1 __asm__("r1") = argument;
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
}

void platform_start(void) {}

void platform_put(char c) { semihost(SYS_WRITEC, &c); }

void platform_stop(void)
{
    for (;;) semihost(SYS_EXIT, (const void *)ADP_STOPPED_APPLICATION_EXIT);
}

uint32_t platform_cycles(void) { return 0; }

void reset_handler(void)
{
    uint32_t *p;
    for (p = &__bss_start__; p < &__bss_end__; ++p) *p = 0;
    main();
    platform_stop();
}

static void fault_handler(void)
{
    const char *text = "fault\n";
    while (*text) platform_put(*text++);
    platform_stop();
}

/* The first entry is the stack's top, the others handlers: a union, as
 * ISO C has no conversion between the two kinds of pointer. */
union vector {
    uint32_t *stack;
    void (*handler)(void);
};

__attribute__((section(".vectors"), used)) static const union vector vectors[] = {
    {.stack = &__stack_top__},
    {.handler = reset_handler},
    {.handler = fault_handler},
    {.handler = fault_handler},
};
