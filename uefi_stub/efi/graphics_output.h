/*
 * Declares the protocol through which a display's modes are listed and set. QueryMode describes a
 * mode by its number, SetMode switches to it, and the Mode record tells which one is in force and
 * where its frame buffer lies.
 */
#pragma once

#include "uefi_stub/efi/base.h"

constexpr EFI_GUID EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID = {
    0x9042a9de, 0x23dc, 0x4a38, {0x96, 0xfb, 0x7a, 0xde, 0xd0, 0x80, 0x51, 0x6a}};
constexpr EFI_GUID EFI_CONSOLE_OUT_DEVICE_GUID = {
    0xd3b36f2c, 0xd551, 0x11d4, {0x9a, 0x46, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};

using EFI_GRAPHICS_PIXEL_FORMAT = int32_t;
inline constexpr EFI_GRAPHICS_PIXEL_FORMAT PixelRedGreenBlueReserved8BitPerColor = 0;
inline constexpr EFI_GRAPHICS_PIXEL_FORMAT PixelBlueGreenRedReserved8BitPerColor = 1;
/* is_usable in display.cpp compares against this value, so the order of the formats matters. */
inline constexpr EFI_GRAPHICS_PIXEL_FORMAT PixelBitMask = 2;
inline constexpr EFI_GRAPHICS_PIXEL_FORMAT PixelBltOnly = 3;

/* Holds meaning only for PixelBitMask; the other formats imply their layout. */
struct EFI_PIXEL_BITMASK {
    uint32_t RedMask;
    uint32_t GreenMask;
    uint32_t BlueMask;
    uint32_t ReservedMask;
};

struct EFI_GRAPHICS_OUTPUT_MODE_INFORMATION {
    uint32_t Version;
    uint32_t HorizontalResolution;
    uint32_t VerticalResolution;
    EFI_GRAPHICS_PIXEL_FORMAT PixelFormat;
    EFI_PIXEL_BITMASK PixelInformation;
    /* Can exceed HorizontalResolution where lines are padded, so the distance between lines must
       be computed from this. */
    uint32_t PixelsPerScanLine;
};
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION) == 36);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE {
    uint32_t MaxMode;
    uint32_t Mode;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* Info;
    UINTN SizeOfInfo;
    EFI_PHYSICAL_ADDRESS FrameBufferBase;
    UINTN FrameBufferSize;
};
EFI_ASSERT_OFFSET(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, FrameBufferBase, 0x10);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL {
    /* The firmware allocates Info, and the caller must free it. */
    EFI_STATUS (*QueryMode)(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, uint32_t ModeNumber,
                            UINTN* SizeOfInfo, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** Info);
    EFI_STATUS (*SetMode)(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, uint32_t ModeNumber);
    EFI_UNUSED_FUNCTION Blt;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* Mode;
};
EFI_ASSERT_OFFSET(EFI_GRAPHICS_OUTPUT_PROTOCOL, Mode, 0x0C);
