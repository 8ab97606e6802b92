#include "uefi_stub/files.h"

#include <cstring>
#include <iterator>
#include <span>

#include "uefi_stub/console.h"
#include "uefi_stub/efi/file.h"
#include "uefi_stub/firmware.h"
#include "uefi_stub/scope_guard.h"

namespace {

using utf16_text = std::span<const char16_t>;

// `name` holds the name to open, and afterwards the one that GetInfo reports.
struct file_record {
    EFI_FILE_INFO info;
    char16_t name[256];
};
static_assert(sizeof(file_record) == 0x250);

// The files read so far. It owns exactly the pages that `size` spans.
struct file_buffer {
    uint32_t address;
    uint32_t size;
    uint32_t soft_limit;
    uint32_t hard_limit;
};

char16_t take_unit(utf16_text& text) {
    const char16_t unit = text.front();
    text = text.subspan(1);
    return unit;
}

// Finds the prefix at any unit, even inside a word, if something follows it.
bool skip_past(utf16_text& options, const char16_t* prefix, uint32_t prefix_size) {
    const size_t units = prefix_size / sizeof(char16_t);
    for (; options.size() > units; take_unit(options)) {
        if (memcmp(options.data(), prefix, prefix_size) == 0) {
            options = options.subspan(units);
            return true;
        }
    }
    return false;
}

// The name comes out relative to the volume's root, with the firmware's separators.
void take_name(utf16_text& options, file_record& record) {
    while (!options.empty() && (options.front() == '\\' || options.front() == '/')) {
        take_unit(options);
    }
    size_t length = 0;
    while (length < std::size(record.name) - 1 && !options.empty()) {
        const char16_t unit = take_unit(options);
        if (unit == 0 || unit == '\n' || unit == ' ') {
            break;
        }
        record.name[length++] = unit == '/' ? u'\\' : unit;
    }
    record.name[length] = 0;
}

EFI_STATUS open_volume(const EFI_LOADED_IMAGE_PROTOCOL& image, EFI_FILE_PROTOCOL** volume) {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* fs_proto = nullptr;
    EFI_STATUS status =
        handle_protocol(image.DeviceHandle, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &fs_proto);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to handle fs_proto\n");
        return status;
    }
    status = fs_proto->OpenVolume(fs_proto, volume);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to open volume\n");
    }
    return status;
}

EFI_STATUS grow(file_buffer& buffer, uint64_t extra) {
    constexpr uint32_t largest_size = highest_address - EFI_PAGE_SIZE + 1;
    if (extra > largest_size - buffer.size) {
        return EFI_OUT_OF_RESOURCES;
    }
    const uint32_t new_size = buffer.size + static_cast<uint32_t>(extra);

    if (pages_for(new_size) > pages_for(buffer.size)) {
        uint32_t new_address = 0;
        EFI_STATUS status = EFI_OUT_OF_RESOURCES;
        if (buffer.soft_limit < buffer.hard_limit) {
            status = alloc_pages_below(new_size, &new_address, buffer.soft_limit);
        }
        if (status == EFI_OUT_OF_RESOURCES) {
            status = alloc_pages_below(new_size, &new_address, buffer.hard_limit);
        }
        if (status != EFI_SUCCESS) {
            return status;
        }
        if (buffer.size != 0) {
            memcpy(pointer_to<void>(new_address), pointer_to<void>(buffer.address), buffer.size);
            free_pages_of(buffer.size, buffer.address);
        }
        buffer.address = new_address;
    }
    buffer.size = new_size;
    return EFI_SUCCESS;
}

EFI_STATUS read_whole(EFI_FILE_PROTOCOL* file, uint32_t position, uint32_t remaining) {
    while (remaining != 0) {
        UINTN count = remaining;
        const EFI_STATUS status = file->Read(file, &count, pointer_to<void>(position));
        if (status != EFI_SUCCESS) {
            return status;
        }
        if (count == 0 || count > remaining) {
            return EFI_LOAD_ERROR;
        }
        position += count;
        remaining -= count;
    }
    return EFI_SUCCESS;
}

EFI_STATUS append_file(EFI_FILE_PROTOCOL* volume, file_record& record, file_buffer& buffer) {
    EFI_FILE_PROTOCOL* file = nullptr;
    EFI_STATUS status = volume->Open(volume, &file, record.name, EFI_FILE_MODE_READ, 0);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to open file: %ls\n", record.name);
        return status;
    }
    const scope_guard close_file([=] { file->Close(file); });

    UINTN record_size = sizeof record;
    status = file->GetInfo(file, &EFI_FILE_INFO_ID, &record_size, &record);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to get file info\n");
        return status;
    }

    const uint32_t offset = buffer.size;
    status = grow(buffer, record.info.FileSize);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to allocate memory for files\n");
        return status;
    }
    status = read_whole(file, buffer.address + offset, buffer.size - offset);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to read file\n");
    }
    return status;
}

}  // namespace

EFI_STATUS load_files_from_option(const EFI_LOADED_IMAGE_PROTOCOL& image, const char16_t* prefix,
                                  uint32_t prefix_size, uint32_t soft_limit, uint32_t hard_limit,
                                  uint32_t* address, uint32_t* size) {
    if (address == nullptr || size == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const void* raw_options = image.LoadOptions;
    uint32_t raw_size = image.LoadOptionsSize;
    adjust_load_options(&raw_options, &raw_size);
    utf16_text options(static_cast<const char16_t*>(raw_options),
                       raw_options == nullptr ? 0 : raw_size / sizeof(char16_t));

    file_buffer buffer = {0, 0, soft_limit, hard_limit};
    if (skip_past(options, prefix, prefix_size)) {
        EFI_FILE_PROTOCOL* volume = nullptr;
        EFI_STATUS status = open_volume(image, &volume);
        if (status != EFI_SUCCESS) {
            return status;
        }
        do {
            file_record record;
            take_name(options, record);
            status = append_file(volume, record, buffer);
        } while (status == EFI_SUCCESS && skip_past(options, prefix, prefix_size));

        volume->Close(volume);
        if (status != EFI_SUCCESS) {
            free_pages_of(buffer.size, buffer.address);
            return status;
        }
    }
    *address = buffer.address;
    *size = buffer.size;
    return EFI_SUCCESS;
}
