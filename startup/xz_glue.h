#pragma once

#include <cstddef>
#include <cstdint>

using error_routine = void (*)(const char* message);

// Decodes a payload in one call, with working memory from the arena. The last four bytes of the
// input are its size word: no more than that is written, and any other length is an error.
// Returns 0, or -1 after calling `error`.
[[nodiscard]] int decompress_xz_buffer(const uint8_t* input, size_t input_length, uint8_t* output,
                                       error_routine error);
