#include "uefi_stub/options.h"

#include <cstring>

#include "uefi_stub/command_line.h"
#include "uefi_stub/console.h"
#include "uefi_stub/firmware.h"
#include "uefi_stub/text.h"
#include "uefi_stub/video_option.h"

bool initrd_disabled;
bool pci_dma_disable_requested;
bool virtual_map_disabled;

namespace {

void apply_efi_list(const char* list) {
    virtual_map_disabled = option_list_has(list, "novamap");
    if (option_list_has(list, "disable_early_pci_dma")) {
        pci_dma_disable_requested = true;
    }
    if (option_list_has(list, "no_disable_early_pci_dma")) {
        pci_dma_disable_requested = false;
    }
    if (option_list_has(list, "debug")) {
        log_level = log_level_debug;
    }
}

void apply_option(const char* parameter, const char* value) {
    if (strcmp(parameter, "quiet") == 0) {
        log_level = log_level_quiet;
    } else if (strcmp(parameter, "noinitrd") == 0) {
        initrd_disabled = true;
    } else if (value != nullptr && strcmp(parameter, "efi") == 0) {
        apply_efi_list(value);
    } else if (value != nullptr && strcmp(parameter, "video") == 0 &&
               take_prefix(value, "efifb:")) {
        parse_video_option(value);
    }
}

}  // namespace

bool option_list_has(const char* list, const char* word) {
    for (; *list != '\0'; list = next_item(list)) {
        const char* rest = list;
        if (take_prefix(rest, word) && is_end_of_item(rest)) {
            return true;
        }
    }
    return false;
}

char* split_next_param(char* text, char** parameter, char** value) {
    bool drop_last_quote = *text == '"';
    char* const word = drop_last_quote ? text + 1 : text;

    char* equals = nullptr;
    char* end = word;
    for (bool in_quote = drop_last_quote;
         *end != '\0' && (in_quote || !is_in_class(*end, white_space)); ++end) {
        if (*end == '"') {
            in_quote = !in_quote;
        } else if (*end == '=' && equals == nullptr && end != word) {
            equals = end;
        }
    }

    *parameter = word;
    *value = nullptr;
    if (equals != nullptr) {
        *equals = '\0';
        *value = equals + 1;
        if (**value == '"') {
            ++*value;
            drop_last_quote = true;
        }
    }
    if (drop_last_quote && end[-1] == '"') {
        end[-1] = '\0';
    }
    if (*end != '\0') {
        *end++ = '\0';
    }
    return skip_blanks(end);
}

EFI_STATUS apply_command_line_options(const char* cmdline) {
    if (cmdline == nullptr) {
        return EFI_SUCCESS;
    }

    // The kernel gets the line as it is, so the words are cut in a copy.
    const auto length = static_cast<UINTN>(strnlen(cmdline, command_line_limit - 1));
    char* copy = nullptr;
    const EFI_STATUS status = alloc_pool(EfiLoaderData, length + 1, &copy);
    if (status != EFI_SUCCESS) {
        return status;
    }
    memcpy(copy, cmdline, length);
    copy[length] = '\0';

    for (char* rest = skip_blanks(copy); *rest != '\0';) {
        char* parameter = nullptr;
        char* value = nullptr;
        rest = split_next_param(rest, &parameter, &value);
        if (value == nullptr && strcmp(parameter, "--") == 0) {
            break;
        }
        apply_option(parameter, value);
    }

    free_pool(copy);
    return EFI_SUCCESS;
}
