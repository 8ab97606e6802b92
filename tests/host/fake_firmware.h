// UEFI firmware for the host, for what real firmware cannot be made to do. It fills the real tables
// and keeps state. Its memory lies below 4 GiB, is handed out full of junk, and is poisoned for the
// sanitizer whenever the stub does not own it. Misuse fails the test.
#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>

#include "tests/support/bytes.h"
#include "tests/support/guids.h"
#include "uefi_stub/efi/file.h"
#include "uefi_stub/efi/graphics_output.h"
#include "uefi_stub/efi/loaded_image.h"
#include "uefi_stub/efi/pci_io.h"
#include "uefi_stub/efi/rng.h"
#include "uefi_stub/efi/tcg2.h"
#include "uefi_stub/firmware.h"

inline constexpr EFI_STATUS device_error = 0x80000007;

// Pages can be read and written here. Elsewhere they can be allocated, but not touched.
inline constexpr uint32_t ram_start = 0x40000000;
inline constexpr uint32_t ram_size = 0x10000000;

inline constexpr UINTN descriptor_size = 48;

EFI_GUID guid_from(const std::string& text);
std::string text_of(const EFI_GUID& guid);

using names = std::vector<std::string>;
using page_runs = std::map<uint64_t, uint64_t>;  // address to pages

// What the stub passed to the start-up code.
struct hand_over {
    uint32_t kernel, fdt, fdt_size;
};

struct fake_display : EFI_GRAPHICS_OUTPUT_PROTOCOL {
    std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE state;
};

struct fake_pci_device : EFI_PCI_IO_PROTOCOL {
    UINTN bus;
    uint16_t device_class;
    uint16_t command;
    bool connected;
};

struct fake_file : EFI_FILE_PROTOCOL {
    bytes contents;
    uint64_t claimed_size;
    size_t position;
};

class fake_firmware {
public:
    // Becomes the stub's firmware, and puts the stub's globals back as they are in the file.
    fake_firmware();
    ~fake_firmware();
    fake_firmware(const fake_firmware&) = delete;
    fake_firmware& operator=(const fake_firmware&) = delete;

    // The one that exists.
    static fake_firmware& get();

    // Runs stub_entry. Returns its status, or EFI_SUCCESS with `handed_over` set.
    EFI_STATUS boot();

    // Arranging

    void set_options(const std::u16string& options);
    void* put_in_pool(const bytes& contents, EFI_MEMORY_TYPE type = EfiACPIReclaimMemory);
    void* add_table(const std::string& guid, const bytes& contents);
    fake_display& add_display(std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes,
                              uint32_t current = 0, bool carries_console = false);
    fake_pci_device& add_pci_device(UINTN bus, uint16_t device_class, uint16_t command = 0x0107);
    fake_file& add_file(const std::u16string& name, const bytes& contents);
    void add_initrd(const bytes& contents);
    void add_rng(bool knows_raw = true);
    void add_event_log(EFI_TCG2_EVENT_LOG_FORMAT format, const bytes& log, int last_entry);

    // Makes the nth call from now of a service fail, without its effect. A service that releases
    // something does release it. The name "" counts the calls of all services.
    void fail(const std::string& service, int nth = 1, EFI_STATUS status = device_error);

    EFI_SYSTEM_TABLE& system;
    EFI_LOADED_IMAGE_PROTOCOL image = {};
    std::vector<EFI_MEMORY_DESCRIPTOR> map;
    struct variable {
        bytes value;
        uint32_t attributes;
    };
    std::map<std::pair<std::u16string, std::string>, variable> variables;
    struct {
        uint32_t cpsr = 0x600001D3, sctlr = 0xC5187D, hsctlr = 0x1004, id_mmfr0 = 0x10201105;
    } cpu;
    bool key_pressed = false;
    std::map<EFI_TCG2_EVENT_LOG_FORMAT, std::pair<uint64_t, uint64_t>> event_logs;  // first, last

    // Called before the service of that name acts.
    std::map<std::string, std::function<void()>> before;
    // Changes the byte count that Read or the loading LoadFile reports.
    std::function<void(UINTN&)> misreport;

    // Observing

    [[nodiscard]] int count(const std::string& service) const;
    [[nodiscard]] void* table(const std::string& guid) const;
    [[nodiscard]] bytes pool_contents(const void* block) const;
    [[nodiscard]] page_runs loader_pages() const;
    // The pool blocks that are neither installed as a table nor were put there by the test.
    [[nodiscard]] size_t loose_pool_blocks() const;
    // The console's error and warning lines, without "EFI stub: ".
    [[nodiscard]] std::string complaints() const;

    names calls;  // all but OutputString
    std::vector<std::u16string> output;
    std::string console;  // the same as ASCII, without carriage returns
    struct pool_block {
        UINTN size;
        EFI_MEMORY_TYPE type;
        bool is_the_stubs;
    };
    std::map<const void*, pool_block> pool;
    std::vector<bytes> freed;  // what each pool block held when it was freed
    std::vector<std::u16string> opened;
    int open_handles = 0;  // of files, volumes and events
    uint64_t timer = 0;
    uint64_t stalled = 0;
    UINTN map_key = 1;
    bool exited = false;
    std::optional<bytes> virtual_map;
    std::optional<hand_over> handed_over;

private:
    friend struct fake_services;
    friend struct fake_protocols;

    // Every service begins here. Returns the failure that is due, if any.
    EFI_STATUS enter(const std::string& service);
    EFI_HANDLE add_protocol(const std::string& guid, void* interface, EFI_HANDLE handle = nullptr);
    void add_volume();

    struct protocol {
        EFI_HANDLE handle;
        std::string guid;
        void* interface;
    };
    struct failure {
        std::string service;
        int countdown;
        EFI_STATUS status;
    };
    std::vector<protocol> protocols_;
    std::vector<failure> failures_;
    std::vector<EFI_CONFIGURATION_TABLE> tables_;
    uint32_t next_pool_address_;
    EFI_HANDLE image_handle_ = nullptr;
    std::vector<char16_t> options_;
    std::list<fake_display> displays_;
    std::list<fake_pci_device> pci_devices_;
    std::map<std::u16string, fake_file> files_;
    bytes initrd_;
    bool knows_raw_ = true;
};

EFI_MEMORY_DESCRIPTOR region(EFI_MEMORY_TYPE type, uint64_t start, uint64_t pages,
                             uint64_t attribute = 0);

EFI_GRAPHICS_OUTPUT_MODE_INFORMATION video_mode(uint32_t width, uint32_t height,
                                                EFI_GRAPHICS_PIXEL_FORMAT format,
                                                EFI_PIXEL_BITMASK masks = {});

inline bytes bytes_at(uint64_t address, size_t size) {
    return {pointer_to<const char>(address), size};
}
