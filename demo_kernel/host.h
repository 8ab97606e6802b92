// The emulator or debugger on the other side of semihosting, which every ARM core can reach.
#pragma once

void print(const char* format, ...);

[[noreturn]] void power_off(bool success);
