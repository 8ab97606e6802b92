#include "uefi_stub/initrd.h"

#include "uefi_stub/console.h"
#include "uefi_stub/efi/file.h"
#include "uefi_stub/firmware.h"

namespace {

constexpr EFI_GUID PELMOR_EFI_INITRD_MEDIA_GUID = {
    0x5568e427, 0x68fc, 0x4f3d, {0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68}};

constexpr struct {
    VENDOR_DEVICE_PATH vendor;
    EFI_DEVICE_PATH_PROTOCOL end;
} initrd_media_path = {
    {{MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}},
     PELMOR_EFI_INITRD_MEDIA_GUID},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}},
};
static_assert(sizeof initrd_media_path == 24);

// Advances `path` to the part that the provider is to be asked for.
EFI_STATUS find_provider(const EFI_DEVICE_PATH_PROTOCOL** path,
                         EFI_LOAD_FILE2_PROTOCOL** provider) {
    EFI_HANDLE handle = nullptr;
    const EFI_STATUS status =
        boot_services().LocateDevicePath(&EFI_LOAD_FILE2_PROTOCOL_GUID, path, &handle);
    return status != EFI_SUCCESS ? status
                                 : handle_protocol(handle, EFI_LOAD_FILE2_PROTOCOL_GUID, provider);
}

}  // namespace

EFI_STATUS load_initrd(const EFI_LOADED_IMAGE_PROTOCOL& /*image*/, uint32_t* address,
                       uint32_t* size, uint32_t /*soft_limit*/, uint32_t hard_limit) {
    if (address == nullptr || size == nullptr) {
        return EFI_INVALID_PARAMETER;
    }

    const EFI_DEVICE_PATH_PROTOCOL* path = &initrd_media_path.vendor.Header;
    EFI_LOAD_FILE2_PROTOCOL* provider = nullptr;
    EFI_STATUS status = find_provider(&path, &provider);
    if (status == EFI_NOT_FOUND) {
        *address = 0;
        *size = 0;
        return EFI_SUCCESS;
    }
    if (status != EFI_SUCCESS) {
        return status;
    }

    UINTN room = 0;
    if (provider->LoadFile(provider, path, false, &room, nullptr) != EFI_BUFFER_TOO_SMALL) {
        return EFI_LOAD_ERROR;
    }
    uint32_t pages = 0;
    status = alloc_pages_below(room, &pages, hard_limit);
    if (status != EFI_SUCCESS) {
        return status;
    }

    // The provider may write any size back, so only `room` tells which pages are ours.
    UINTN loaded = room;
    status = provider->LoadFile(provider, path, false, &loaded, pointer_to<void>(pages));
    if (status != EFI_SUCCESS || loaded > room) {
        free_pages_of(room, pages);
        return EFI_LOAD_ERROR;
    }

    *address = pages;
    *size = loaded;
    log_message(LOG_INFO "Loaded initrd from PELMOR_EFI_INITRD_MEDIA_GUID device path\n");
    return EFI_SUCCESS;
}
