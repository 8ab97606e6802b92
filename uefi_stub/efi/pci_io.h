/*
 * Declares as much of the PCI I/O protocol as is needed to read and write a device's configuration
 * space and to learn its location on the bus.
 */
#pragma once

#include "uefi_stub/efi/base.h"

constexpr EFI_GUID EFI_PCI_IO_PROTOCOL_GUID = {
    0x4cf5b200, 0x68b8, 0x4ca5, {0x9e, 0xec, 0xb2, 0x3e, 0x3f, 0x50, 0x02, 0x9a}};

using EFI_PCI_IO_PROTOCOL_WIDTH = uint32_t;
/* Count is in units of the width, so a Count of 2 moves 4 bytes. */
inline constexpr EFI_PCI_IO_PROTOCOL_WIDTH EfiPciIoWidthUint16 = 1;

/* Declared early because the function type below takes a pointer to it. */
struct EFI_PCI_IO_PROTOCOL;

using EFI_PCI_IO_PROTOCOL_CONFIG = EFI_STATUS (*)(EFI_PCI_IO_PROTOCOL* This,
                                                  EFI_PCI_IO_PROTOCOL_WIDTH Width, uint32_t Offset,
                                                  UINTN Count, void* Buffer);

struct EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS {
    EFI_PCI_IO_PROTOCOL_CONFIG Read;
    EFI_PCI_IO_PROTOCOL_CONFIG Write;
};

struct EFI_PCI_IO_PROTOCOL {
    /* Mem and Io each hold a read and a write slot. That makes 6 pointers, or 0x18 bytes, before
       Pci. */
    EFI_UNUSED_FUNCTION PollMem, PollIo, Mem[2], Io[2];
    EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS Pci;
    EFI_UNUSED_FUNCTION CopyMem, Map, Unmap, AllocateBuffer, FreeBuffer, Flush;
    EFI_STATUS (*GetLocation)(EFI_PCI_IO_PROTOCOL* This, UINTN* SegmentNumber, UINTN* BusNumber,
                              UINTN* DeviceNumber, UINTN* FunctionNumber);
};
EFI_ASSERT_OFFSET(EFI_PCI_IO_PROTOCOL, Pci, 0x18);
EFI_ASSERT_OFFSET(EFI_PCI_IO_PROTOCOL, GetLocation, 0x38);
