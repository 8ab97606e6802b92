// Little-endian numbers at any address, for C and C++.
#pragma once

#include <stdint.h>

static inline uint32_t load_le16(const uint8_t* bytes) {
    return bytes[0] | (uint32_t)bytes[1] << 8;
}

static inline uint32_t load_le32(const uint8_t* bytes) {
    return load_le16(bytes) | load_le16(bytes + 2) << 16;
}
