#pragma once

#include <cstdint>

// Under QEMU's `-icount shift=0` the virtual counter ticks once in 16 instructions.
inline uint64_t instructions_so_far() {
    uint64_t ticks;
    asm volatile(".arch armv7-a\n mrrc p15, 1, %Q0, %R0, c14\n .arch armv4" : "=r"(ticks));
    return ticks * 16;
}
