// 32-bit division under the names of the ARM run-time ABI. The compiler's own routines return with
// an instruction that ARMv4 lacks.
#pragma once

#include <cstdint>

extern "C" {

uint32_t __aeabi_uidiv(uint32_t dividend, uint32_t divisor);
int32_t __aeabi_idiv(int32_t dividend, int32_t divisor);

// The ABI wants the quotient in r0 and the remainder in r1: the low and high halves of the result.
uint64_t __aeabi_uidivmod(uint32_t dividend, uint32_t divisor);
uint64_t __aeabi_idivmod(int32_t dividend, int32_t divisor);

// Where a zero divisor leads. The program that links these routines supplies it.
[[noreturn]] void __aeabi_idiv0();
}
