// A UEFI application that turns Secure Boot on, and then the machine off. It is linked in the place
// of the stub, with the signed values of db, KEK and PK as its payload, each after its size.
#include "runtime/unaligned.h"
#include "uefi_stub/entry.h"

extern "C" const uint8_t payload_start[];

namespace {

struct runtime_services {
    EFI_TABLE_HEADER Hdr;
    EFI_UNUSED_FUNCTION earlier_services[8];
    EFI_STATUS (*SetVariable)(const char16_t*, const EFI_GUID*, uint32_t, UINTN, const void*);
    EFI_UNUSED_FUNCTION GetNextHighMonotonicCount;
    void (*ResetSystem)(uint32_t, EFI_STATUS, UINTN, void*);
};

constexpr EFI_GUID image_security_database = {
    0xd719b2cb, 0x3d3a, 0x4596, {0xa3, 0xbc, 0xda, 0xd0, 0x0e, 0x67, 0x65, 0x6f}};
constexpr uint32_t stored_and_authenticated = 0x27;
constexpr uint32_t reset_shutdown = 2;

}  // namespace

EFI_STATUS stub_entry(EFI_HANDLE /*image_handle*/, EFI_SYSTEM_TABLE* table) {
    auto* services = reinterpret_cast<runtime_services*>(table->RuntimeServices);
    const uint8_t* next = payload_start;
    const auto enrol = [&](const char16_t* name, const EFI_GUID& vendor) {
        const uint32_t size = load_le32(next);
        const uint8_t* value = next + sizeof size;
        next = value + size;
        return services->SetVariable(name, &vendor, stored_and_authenticated, size, value) ==
               EFI_SUCCESS;
    };

    const bool enrolled = enrol(u"db", image_security_database) &&
                          enrol(u"KEK", EFI_GLOBAL_VARIABLE) && enrol(u"PK", EFI_GLOBAL_VARIABLE);
    table->ConOut->OutputString(table->ConOut, enrolled ? u"keys enrolled\r\n" : u"refused\r\n");
    services->ResetSystem(reset_shutdown, EFI_SUCCESS, 0, nullptr);
    return EFI_SUCCESS;
}
