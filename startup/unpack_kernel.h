#pragma once

#include <cstdint>

#include "startup/got.h"

extern "C" {

// The kernel_payload: an XZ stream, then its decoded size as a little-endian word.
IN_GOT extern const uint8_t payload_start[];
IN_GOT extern const uint8_t payload_end[];

// Written for a debugger's sake; nothing in the image reads them.
IN_GOT extern uint8_t* kernel_output;
IN_GOT extern uint32_t machine_number;

// Decodes the payload to `output`, or halts.
void unpack_kernel(uint8_t* output, uintptr_t arena_first, uintptr_t arena_limit, uint32_t machine);
}
