#include "uefi_stub/pci_dma.h"

#include <span>

#include "uefi_stub/console.h"
#include "uefi_stub/efi/pci_io.h"
#include "uefi_stub/firmware.h"
#include "uefi_stub/scope_guard.h"

namespace {

constexpr uint32_t command_offset = 0x04;
constexpr uint16_t command_bus_master = 1 << 2;

constexpr uint32_t class_offset = 0x0A;
constexpr uint16_t class_vga_display = 0x0300;
constexpr uint16_t class_pci_bridge = 0x0604;

EFI_PCI_IO_PROTOCOL* device_of(EFI_HANDLE handle) {
    EFI_PCI_IO_PROTOCOL* pci = nullptr;
    return handle_protocol(handle, EFI_PCI_IO_PROTOCOL_GUID, &pci) == EFI_SUCCESS ? pci : nullptr;
}

bool read_config(EFI_PCI_IO_PROTOCOL* pci, uint32_t offset, uint16_t& word) {
    return pci->Pci.Read(pci, EfiPciIoWidthUint16, offset, 1, &word) == EFI_SUCCESS;
}

bool is_behind_a_bridge(EFI_PCI_IO_PROTOCOL* pci) {
    UINTN segment = 0;
    UINTN bus = 0;
    UINTN device = 0;
    UINTN function = 0;
    return pci->GetLocation(pci, &segment, &bus, &device, &function) == EFI_SUCCESS && bus != 0;
}

// A display keeps its driver, or the kernel's frame buffer would go with it.
void disconnect_drivers(EFI_HANDLE handle) {
    EFI_PCI_IO_PROTOCOL* pci = device_of(handle);
    uint16_t device_class = 0;
    if (pci != nullptr && is_behind_a_bridge(pci) && read_config(pci, class_offset, device_class) &&
        device_class != class_vga_display) {
        boot_services().DisconnectController(handle, nullptr, nullptr);
    }
}

void stop_if_bridge(EFI_HANDLE handle) {
    EFI_PCI_IO_PROTOCOL* pci = device_of(handle);
    uint16_t device_class = 0;
    uint16_t command = 0;
    if (pci == nullptr || !read_config(pci, class_offset, device_class) ||
        device_class != class_pci_bridge || !read_config(pci, command_offset, command) ||
        (command & command_bus_master) == 0) {
        return;
    }
    command ^= command_bus_master;
    if (pci->Pci.Write(pci, EfiPciIoWidthUint16, command_offset, 1, &command) != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to disable PCI busmastering\n");
    }
}

void report_lookup_failure() {
    log_message(LOG_ERROR "Failed to locate PCI I/O handles'\n");
}

}  // namespace

void stop_bridge_dma() {
    UINTN size = 0;
    const EFI_STATUS status = locate_handles(EFI_PCI_IO_PROTOCOL_GUID, &size, nullptr);
    if (status != EFI_BUFFER_TOO_SMALL) {
        if (status != EFI_SUCCESS && status != EFI_NOT_FOUND) {
            report_lookup_failure();
        }
        return;
    }

    EFI_HANDLE* pci_handle = nullptr;
    if (alloc_pool(EfiLoaderData, size, &pci_handle) != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to allocate memory for 'pci_handle'\n");
        return;
    }
    const scope_guard free_handles([=] { free_pool(pci_handle); });
    if (locate_handles(EFI_PCI_IO_PROTOCOL_GUID, &size, pci_handle) != EFI_SUCCESS) {
        report_lookup_failure();
        return;
    }

    // A driver may need its device's DMA to shut it down, so all drivers go before any bridge.
    const std::span handles(pci_handle, size / sizeof(EFI_HANDLE));
    for (EFI_HANDLE handle : handles) {
        disconnect_drivers(handle);
    }
    for (EFI_HANDLE handle : handles) {
        stop_if_bridge(handle);
    }
}
