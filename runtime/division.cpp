/*
 * Divides by shift and subtract, one quotient bit at a time. The unsigned routine does the work:
 * the signed one feeds it magnitudes and restores the signs, and the plain divisions keep the low
 * half.
 */
#include "runtime/division.h"

namespace {

uint64_t in_register_pair(uint32_t quotient, uint32_t remainder) {
    return uint64_t{remainder} << 32 | quotient;
}

uint32_t negated_if(bool negate, uint32_t value) {
    return negate ? 0 - value : value;
}

uint32_t magnitude(int32_t value) {
    return negated_if(value < 0, static_cast<uint32_t>(value));
}

}  // namespace

uint64_t __aeabi_uidivmod(uint32_t dividend, uint32_t divisor) {
    if (divisor == 0) {
        __aeabi_idiv0();
    }
    uint32_t quotient = 0;
    for (int bit = 31; bit >= 0; --bit) {
        // Shifting the dividend down avoids the overflow of shifting the divisor up. 100 / 7
        // subtracts 56, 28 and 14: quotient 14, remainder 2.
        if (dividend >> bit >= divisor) {
            dividend -= divisor << bit;
            quotient |= 1U << bit;
        }
    }
    return in_register_pair(quotient, dividend);
}

uint64_t __aeabi_idivmod(int32_t dividend, int32_t divisor) {
    const uint64_t result = __aeabi_uidivmod(magnitude(dividend), magnitude(divisor));
    // The remainder takes the dividend's sign: -7 / 2 gives -3 and -1.
    return in_register_pair(
        negated_if((dividend < 0) != (divisor < 0), static_cast<uint32_t>(result)),
        negated_if(dividend < 0, static_cast<uint32_t>(result >> 32)));
}

uint32_t __aeabi_uidiv(uint32_t dividend, uint32_t divisor) {
    return static_cast<uint32_t>(__aeabi_uidivmod(dividend, divisor));
}

int32_t __aeabi_idiv(int32_t dividend, int32_t divisor) {
    return static_cast<int32_t>(__aeabi_idivmod(dividend, divisor));
}
