// The system table, its two service tables and the configuration tables that firmware publishes.
#pragma once

#include "uefi_stub/efi/console.h"
#include "uefi_stub/efi/device_path.h"
#include "uefi_stub/efi/memory.h"

// Stands at the start of the system table and of both service tables, so their first own member is
// at offset 24.
struct EFI_TABLE_HEADER {
    uint64_t Signature;
    uint32_t Revision;
    uint32_t HeaderSize;
    uint32_t CRC32;
    uint32_t Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

inline constexpr uint32_t EVT_TIMER = 0x80000000;

using EFI_TIMER_DELAY = uint32_t;
// Makes the trigger time of SetTimer count from the moment of the call.
inline constexpr EFI_TIMER_DELAY TimerRelative = 2;

using EFI_LOCATE_SEARCH_TYPE = uint32_t;
inline constexpr EFI_LOCATE_SEARCH_TYPE ByProtocol = 2;

// The firmware fills this table, so the order of the members is the interface. A service that is
// not called still needs its slot of one pointer; dropping or moving one would make every later
// call land in the wrong service.
struct EFI_BOOT_SERVICES {
    EFI_TABLE_HEADER Hdr;
    EFI_UNUSED_FUNCTION RaiseTPL, RestoreTPL;
    // Memory is read as well as written. With AllocateMaxAddress it carries the highest address
    // allowed and returns the one chosen; with AllocateAddress it names the exact place. Pages are
    // EFI_PAGE_SIZE bytes, so 0x2001 bytes need 3.
    EFI_STATUS (*AllocatePages)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                EFI_PHYSICAL_ADDRESS* Memory);
    EFI_STATUS (*FreePages)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
    // MapKey identifies the state of the map at this call, and ExitBootServices wants it back.
    // Walk the map in steps of DescriptorSize, which may be larger than the structure declared
    // here.
    EFI_STATUS (*GetMemoryMap)(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap,
                               UINTN* MapKey, UINTN* DescriptorSize, uint32_t* DescriptorVersion);
    EFI_STATUS (*AllocatePool)(EFI_MEMORY_TYPE PoolType, UINTN Size, void** Buffer);
    EFI_STATUS (*FreePool)(void* Buffer);
    EFI_STATUS (*CreateEvent)(uint32_t Type, UINTN NotifyTpl, void* NotifyFunction,
                              void* NotifyContext, EFI_EVENT* Event);
    // TriggerTime counts units of 100 nanoseconds, unlike Stall: ten seconds are 100,000,000 here
    // and 10,000,000 there.
    EFI_STATUS (*SetTimer)(EFI_EVENT Event, EFI_TIMER_DELAY Type, uint64_t TriggerTime);
    // Blocks until one of the events is signalled, and gives its position in the array through
    // Index.
    EFI_STATUS (*WaitForEvent)(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index);
    EFI_UNUSED_FUNCTION SignalEvent;
    EFI_STATUS (*CloseEvent)(EFI_EVENT Event);
    EFI_UNUSED_FUNCTION CheckEvent;
    EFI_UNUSED_FUNCTION InstallProtocolInterface, ReinstallProtocolInterface;
    EFI_UNUSED_FUNCTION UninstallProtocolInterface;
    EFI_STATUS (*HandleProtocol)(EFI_HANDLE Handle, const EFI_GUID* Protocol, void** Interface);
    EFI_UNUSED_FUNCTION Reserved, RegisterProtocolNotify;
    // BufferSize is in bytes, not handles. If the room is too small, it receives the size needed.
    EFI_STATUS (*LocateHandle)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                               void* SearchKey, UINTN* BufferSize, EFI_HANDLE* Buffer);
    // Finds the handle that matches the longest part of the path, and moves DevicePath on to the
    // part that is left over.
    EFI_STATUS (*LocateDevicePath)(const EFI_GUID* Protocol,
                                   const EFI_DEVICE_PATH_PROTOCOL** DevicePath, EFI_HANDLE* Device);
    // The firmware keeps the pointer and does not copy the table, so the memory must outlive the
    // call. A null Table removes the entry.
    EFI_STATUS (*InstallConfigurationTable)(const EFI_GUID* Guid, void* Table);
    EFI_UNUSED_FUNCTION LoadImage, StartImage, Exit, UnloadImage;
    // Fails if MapKey is out of date. An allocation or a release after GetMemoryMap can change the
    // map, so the two calls belong close together. After success no boot service may be called.
    EFI_STATUS (*ExitBootServices)(EFI_HANDLE ImageHandle, UINTN MapKey);
    EFI_UNUSED_FUNCTION GetNextMonotonicCount;
    EFI_STATUS (*Stall)(UINTN Microseconds);
    EFI_UNUSED_FUNCTION SetWatchdogTimer, ConnectController;
    EFI_STATUS (*DisconnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE DriverImageHandle,
                                       EFI_HANDLE ChildHandle);
    EFI_UNUSED_FUNCTION OpenProtocol, CloseProtocol, OpenProtocolInformation;
    EFI_UNUSED_FUNCTION ProtocolsPerHandle, LocateHandleBuffer;
    // Returns the first instance found, which suits protocols that exist once; where there may be
    // several, LocateHandle lists them.
    EFI_STATUS (*LocateProtocol)(const EFI_GUID* Protocol, void* Registration, void** Interface);
};
// The 24-byte header and two slots of 4 bytes make 32, or 0x20. These checks catch a slot that was
// lost or added between the named members.
EFI_ASSERT_OFFSET(EFI_BOOT_SERVICES, AllocatePages, 0x20);
EFI_ASSERT_OFFSET(EFI_BOOT_SERVICES, CloseEvent, 0x44);
EFI_ASSERT_OFFSET(EFI_BOOT_SERVICES, HandleProtocol, 0x58);
EFI_ASSERT_OFFSET(EFI_BOOT_SERVICES, LocateHandle, 0x64);
EFI_ASSERT_OFFSET(EFI_BOOT_SERVICES, ExitBootServices, 0x80);
EFI_ASSERT_OFFSET(EFI_BOOT_SERVICES, Stall, 0x88);
EFI_ASSERT_OFFSET(EFI_BOOT_SERVICES, DisconnectController, 0x94);
EFI_ASSERT_OFFSET(EFI_BOOT_SERVICES, LocateProtocol, 0xAC);

constexpr EFI_GUID EFI_GLOBAL_VARIABLE = {
    0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};
inline constexpr uint32_t EFI_VARIABLE_NON_VOLATILE = 1;

// Unlike the boot services, these remain after ExitBootServices.
struct EFI_RUNTIME_SERVICES {
    EFI_TABLE_HEADER Hdr;
    EFI_UNUSED_FUNCTION GetTime, SetTime, GetWakeupTime, SetWakeupTime;
    // Can be called only once, and only after ExitBootServices. The descriptors must carry the
    // virtual addresses already.
    EFI_STATUS (*SetVirtualAddressMap)(UINTN MemoryMapSize, UINTN DescriptorSize,
                                       uint32_t DescriptorVersion,
                                       EFI_MEMORY_DESCRIPTOR* VirtualMap);
    EFI_UNUSED_FUNCTION ConvertPointer;
    // DataSize holds the room on entry and the size of the value on return, also when the room was
    // too small.
    EFI_STATUS (*GetVariable)(const char16_t* VariableName, const EFI_GUID* VendorGuid,
                              uint32_t* Attributes, UINTN* DataSize, void* Data);
};
EFI_ASSERT_OFFSET(EFI_RUNTIME_SERVICES, SetVirtualAddressMap, 0x28);
EFI_ASSERT_OFFSET(EFI_RUNTIME_SERVICES, GetVariable, 0x30);

// VendorGuid tells what VendorTable points to, so it must be compared before the pointer is cast.
// Entries lie 20 bytes apart on ARM, 16 for the GUID and 4 for the pointer.
struct EFI_CONFIGURATION_TABLE {
    EFI_GUID VendorGuid;
    void* VendorTable;
};
EFI_ASSERT_SIZE(EFI_CONFIGURATION_TABLE, 20);

inline constexpr uint64_t EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249;  // "IBI SYST"

// The entry point to everything else: the consoles, both service tables and the configuration
// tables hang from it. After ExitBootServices the console members and BootServices must no longer
// be used.
struct EFI_SYSTEM_TABLE {
    EFI_TABLE_HEADER Hdr;
    const char16_t* FirmwareVendor;
    uint32_t FirmwareRevision;
    EFI_HANDLE ConsoleInHandle;
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
    EFI_HANDLE ConsoleOutHandle;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
    EFI_HANDLE StandardErrorHandle;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* StdErr;
    EFI_RUNTIME_SERVICES* RuntimeServices;
    EFI_BOOT_SERVICES* BootServices;
    // The number of entries in the array at ConfigurationTable, which has no end marker.
    UINTN NumberOfTableEntries;
    EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
EFI_ASSERT_OFFSET(EFI_SYSTEM_TABLE, ConOut, 0x2C);
EFI_ASSERT_OFFSET(EFI_SYSTEM_TABLE, BootServices, 0x3C);
EFI_ASSERT_SIZE(EFI_SYSTEM_TABLE, 0x48);

constexpr EFI_GUID EFI_DTB_TABLE_GUID = {
    0xb1b621d5, 0xf19c, 0x41a5, {0x83, 0x0b, 0xd9, 0x15, 0x2c, 0x69, 0xaa, 0xe0}};

constexpr EFI_GUID EFI_PROPERTIES_TABLE_GUID = {
    0x880aaca3, 0x4adc, 0x4a04, {0x90, 0x79, 0xb7, 0x47, 0x34, 0x08, 0x25, 0xe5}};
inline constexpr uint64_t EFI_PROPERTIES_RUNTIME_MEMORY_PROTECTION_NON_EXECUTABLE_PE_DATA = 1;

struct EFI_PROPERTIES_TABLE {
    uint32_t Version;
    uint32_t Length;
    uint64_t MemoryProtectionAttribute;
};
static_assert(offsetof(EFI_PROPERTIES_TABLE, MemoryProtectionAttribute) == 8);

constexpr EFI_GUID EFI_RT_PROPERTIES_TABLE_GUID = {
    0xeb66918a, 0x7eef, 0x402a, {0x84, 0x2e, 0x93, 0x1d, 0x21, 0xc3, 0x8a, 0xe9}};
// One bit of RuntimeServicesSupported, to be tested with a mask: 0x3FFF has it set, 0x3F7F does
// not.
inline constexpr uint32_t EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP = 0x80;

// Tells which runtime services still work after ExitBootServices, one bit for each.
struct EFI_RT_PROPERTIES_TABLE {
    uint16_t Version;
    uint16_t Length;
    uint32_t RuntimeServicesSupported;
};
static_assert(offsetof(EFI_RT_PROPERTIES_TABLE, RuntimeServicesSupported) == 4);
