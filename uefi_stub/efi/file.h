// The simple file system, file and load-file 2 protocols.
#pragma once

#include "uefi_stub/efi/device_path.h"

inline constexpr uint64_t EFI_FILE_MODE_READ = 1;

struct EFI_FILE_PROTOCOL {
    uint64_t Revision;
    // A handle obtained here must be given back through its own Close.
    EFI_STATUS (*Open)(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                       const char16_t* FileName, uint64_t OpenMode, uint64_t Attributes);
    EFI_STATUS (*Close)(EFI_FILE_PROTOCOL* This);
    EFI_UNUSED_FUNCTION Delete;
    // BufferSize holds the room on entry and the bytes read on return. At the end of a file the
    // call succeeds with 0 bytes.
    EFI_STATUS (*Read)(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, void* Buffer);
    EFI_UNUSED_FUNCTION Write, GetPosition, SetPosition;
    // If the room is too small, this returns EFI_BUFFER_TOO_SMALL and puts the size needed in
    // BufferSize, so a caller can allocate and ask again.
    EFI_STATUS (*GetInfo)(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                          UINTN* BufferSize, void* Buffer);
};
// After the 8-byte Revision come Open, Close and Delete at 4 bytes each, which makes 20, or 0x14.
EFI_ASSERT_OFFSET(EFI_FILE_PROTOCOL, Read, 0x14);
EFI_ASSERT_OFFSET(EFI_FILE_PROTOCOL, GetInfo, 0x24);

constexpr EFI_GUID EFI_FILE_INFO_ID = {
    0x09576e92, 0x6d3f, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

// The file's name follows.
struct EFI_FILE_INFO {
    // The size of this record with its name, while FileSize is the length of the contents.
    uint64_t Size;
    uint64_t FileSize;
    uint64_t PhysicalSize;
    uint8_t CreateTime[16];
    uint8_t LastAccessTime[16];
    uint8_t ModificationTime[16];
    uint64_t Attribute;
};
static_assert(sizeof(EFI_FILE_INFO) == 80 && offsetof(EFI_FILE_INFO, FileSize) == 8);

constexpr EFI_GUID EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID = {
    0x964e5b22, 0x6459, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
    uint64_t Revision;
    // The root it returns is itself an open file and needs a Close.
    EFI_STATUS (*OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root);
};
EFI_ASSERT_OFFSET(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, OpenVolume, 8);

constexpr EFI_GUID EFI_LOAD_FILE2_PROTOCOL_GUID = {
    0x4006c0c1, 0xfcb3, 0x403e, {0x99, 0x6d, 0x4a, 0x6c, 0x87, 0x24, 0xe0, 0x6d}};

struct EFI_LOAD_FILE2_PROTOCOL {
    // A null Buffer serves to ask for the size, which comes back in BufferSize with
    // EFI_BUFFER_TOO_SMALL. BootPolicy must be false for this protocol.
    EFI_STATUS (*LoadFile)(EFI_LOAD_FILE2_PROTOCOL* This, const EFI_DEVICE_PATH_PROTOCOL* FilePath,
                           bool BootPolicy, UINTN* BufferSize, void* Buffer);
};
EFI_ASSERT_SIZE(EFI_LOAD_FILE2_PROTOCOL, 4);
