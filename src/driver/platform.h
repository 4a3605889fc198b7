// SPDX-License-Identifier: MIT
// qvkconv's operating system is the programs' one OS layer (src/os).
#pragma once

#include "os/os.h"
