// The CRC-32 that the XZ decoder leaves to its user. Every byte of the kernel passes through it.
#include <xz.h>

#include <bit>

#include "runtime/alignment.h"
#include "startup/got.h"

IN_GOT uint32_t crc32_table[256];

namespace {

constexpr uint32_t reflected_polynomial = 0xEDB88320;  // IEEE 802.3
constexpr size_t words_per_pass = 4;

uint32_t shift_byte_out(uint32_t crc) {
    return crc32_table[crc & 0xFF] ^ crc >> 8;
}

}  // namespace

void xz_crc32_init() {
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc >> 1 ^ ((crc & 1) != 0 ? reflected_polynomial : 0);
        }
        crc32_table[byte] = crc;
    }
}

uint32_t xz_crc32(const uint8_t* buf, size_t size, uint32_t crc) {
    static_assert(std::endian::native == std::endian::little);
    const uint8_t* const end = buf + size;
    crc = ~crc;

    // A word at a time saves three loads in four. The kernel is aligned; only headers may not be.
    if (is_word_aligned(buf)) {
        constexpr size_t pass_size = words_per_pass * sizeof(aliasing_word);
        for (const uint8_t* last = end - size % pass_size; buf != last; buf += pass_size) {
#pragma GCC unroll words_per_pass
            for (size_t i = 0; i < words_per_pass; ++i) {
                crc ^= reinterpret_cast<const aliasing_word*>(buf)[i];
                crc = shift_byte_out(shift_byte_out(shift_byte_out(shift_byte_out(crc))));
            }
        }
    }
    for (; buf != end; ++buf) {
        crc = shift_byte_out(crc ^ *buf);
    }
    return ~crc;
}
