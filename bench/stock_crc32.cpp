// The textbook CRC-32, as the baseline.
#include <xz.h>

namespace {

// Zero until xz_crc32_init has run, so a sum taken earlier would be wrong.
uint32_t table[256];

}  // namespace

void xz_crc32_init() {
    for (uint32_t byte = 0; byte < 256; ++byte) {
        table[byte] = byte;
        for (int bit = 0; bit < 8; ++bit) {
            table[byte] = table[byte] >> 1 ^ (table[byte] & 1) * 0xEDB88320;
        }
    }
}

uint32_t xz_crc32(const uint8_t* buf, size_t size, uint32_t crc) {
    // The inversions here and on return cancel between calls, so passing the last result as crc
    // continues a sum.
    for (crc = ~crc; size != 0; --size) {
        crc = table[(crc ^ *buf++) & 0xFF] ^ crc >> 8;
    }
    return ~crc;
}
