// The stub's one formatter, bounded like snprintf.
//
//   flags        space # + - 0
//   width        digits or *, and .precision likewise
//   modifiers    hh h l ll; all but ll take one 32-bit word
//   conversions  c d i o p s u x X, and %%
//
// %ls and %lc take UTF-16 and give UTF-8. Their precision counts bytes of the result, and they
// never store part of a character. Any other conversion ends the output.
#pragma once

#include <cstdarg>
#include <cstdint>

// Both return the length of the whole text, so a result of `size` or more means that it was cut.
// Unless `size` is 0, what is stored ends with a NUL.
int vformat_to_buffer(char* buffer, uint32_t size, const char* format, va_list arguments);
int format_to_buffer(char* buffer, uint32_t size, const char* format, ...);
