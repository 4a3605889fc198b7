/* SPDX-License-Identifier: MIT */
/* ATmega328P under simavr: the console on USART0 (simavr prints what it
 * sends), the end as a sleep with interrupts off (simavr then stops), and
 * cycles counted by Timer1 at the CPU clock with its overflows. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "platform.h"

static volatile uint16_t overflows;

ISR(TIMER1_OVF_vect) { ++overflows; }

void platform_start(void)
{
    UBRR0 = 0;
    UCSR0B = (uint8_t)(1u << TXEN0);
    TCCR1A = 0;
    TCNT1 = 0;
    TIMSK1 = (uint8_t)(1u << TOIE1);
    TCCR1B = (uint8_t)(1u << CS10);
    sei();
}

void platform_put(char c)
{
    while (!(UCSR0A & (1u << UDRE0))) {
    }
    UDR0 = (uint8_t)c;
}

void platform_stop(void)
{
    cli();
    /* Power-down, enabled, in one write: avr-libc's set_sleep_mode and
     * sleep_enable convert an int to the register's byte. */
    SMCR = (uint8_t)(SLEEP_MODE_PWR_DOWN | (1u << SE));
    for (;;) sleep_cpu();
}

uint32_t platform_cycles(void)
{
    uint16_t high, low;
    uint8_t pending;
    cli();
    low = TCNT1;
    high = overflows;
    pending = (uint8_t)(TIFR1 & (1u << TOV1));
    if (pending && low < 0x8000u) ++high;
    sei();
    return (uint32_t)high << 16 | low;
}
