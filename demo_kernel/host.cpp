/*
 * Formats text in a stack buffer for host_write, and ends the run through host_exit with a reason
 * picked by a success flag.
 */
#include "demo_kernel/host.h"

#include "uefi_stub/format.h"

extern "C" {
void host_write(const char* text);
[[noreturn]] void host_exit(uint32_t reason);
}

// Arguments must match their conversions: a 64-bit number needs %llu.
void print(const char* format, ...) {
    char text[1200];  // holds the longest command line
    va_list arguments;
    va_start(arguments, format);
    vformat_to_buffer(text, sizeof text, format, arguments);
    va_end(arguments);
    host_write(text);
}

void power_off(bool success) {
    constexpr uint32_t application_exit = 0x20026;
    constexpr uint32_t run_time_error = 0x20023;
    host_exit(success ? application_exit : run_time_error);
}
