// The words of the command line that are meant for the stub. All others are the kernel's.
#pragma once

#include "uefi_stub/efi/base.h"

extern bool initrd_disabled;
extern bool pci_dma_disable_requested;

// SetVirtualAddressMap is not called. stub_entry also sets this, for firmware without that service.
extern bool virtual_map_disabled;

// Sets these flags, log_level and display_request. `cmdline` may be null.
[[nodiscard]] EFI_STATUS apply_command_line_options(const char* cmdline);

// Cuts the word at `text` in place into a parameter and, after '=', a value (otherwise null),
// without the double quotes around either. Returns the next word, or the end of the text.
char* split_next_param(char* text, char** parameter, char** value);

bool option_list_has(const char* list, const char* word);
