#pragma once

#include "startup/got.h"

extern "C" {

// Reads a text and writes it nowhere: the image owns no output device.
void emit_text(const char* text);

// Stops the processor for good.
[[noreturn]] IN_GOT void halt_with_message(const char* message);
}
