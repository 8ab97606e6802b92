// The firmware's console. Nothing here allocates, so a failed allocation can always be reported.
// None of it may be used after the exit from boot services.
#pragma once

#include "uefi_stub/efi/console.h"

// A message begins with one of these, or with none to be shown at every level and without a prefix.
// The byte 1 is spelt apart from the digit, which a hexadecimal escape would swallow.
#define LOG_LEVEL(digit) "\1" #digit
#define LOG_ERROR LOG_LEVEL(3) "ERROR: "
#define LOG_WARNING LOG_LEVEL(4) "WARNING: "
#define LOG_INFO LOG_LEVEL(6)
#define LOG_DEBUG LOG_LEVEL(7) "DEBUG: "

inline constexpr int log_level_quiet = 4;
inline constexpr int log_level_normal = 7;
inline constexpr int log_level_debug = 10;

// A message is shown when its level is below this.
extern int log_level;

// Takes the formats of format.h. Returns the text's length, 0 if it was not shown, or -1 if it had
// to be cut at 255 bytes.
int log_message(const char* format, ...);

// Writes UTF-8. A byte that begins no valid character is shown as ISO 8859-1.
void console_write(const char* text);

EFI_STATUS console_write_utf16(const char16_t* text);

// EFI_SUCCESS with a key, EFI_TIMEOUT without one, or the reason why there could be no wait.
[[nodiscard]] EFI_STATUS wait_key_or_timeout(uint32_t microseconds, EFI_INPUT_KEY* key);
