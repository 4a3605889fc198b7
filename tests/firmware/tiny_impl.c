/* SPDX-License-Identifier: MIT */
/* The firmware decoder compiled as the C99 it is, for the host's tests. */
#define QVK_TINY_IMPLEMENTATION
#include "qvk/qvk_tiny.h"
