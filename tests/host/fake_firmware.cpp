// The system table, the boot and runtime services, and the processor.
#include "tests/host/fake_firmware.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <utility>

#include "startup/startup.h"
#include "uefi_stub/console.h"
#include "uefi_stub/cpu_registers.h"
#include "uefi_stub/entry.h"
#include "uefi_stub/exit_boot.h"
#include "uefi_stub/options.h"
#include "uefi_stub/video_option.h"

namespace {

constexpr uint32_t pool_start = 0x3F000000;  // the system table, then the blocks, then RAM
constexpr size_t mapped_size = ram_start + ram_size - pool_start;
constexpr uint32_t largest_pool_block = 0x100000;
constexpr char junk = '\xA5';

fake_firmware* current = nullptr;

auto stub_globals() {
    return std::tie(log_level, initrd_disabled, pci_dma_disable_requested, virtual_map_disabled,
                    identity_runtime_map, display_request);
}

const std::tuple<int, bool, bool, bool, bool, display_choice> globals_in_the_file = stub_globals();

EFI_SYSTEM_TABLE& map_memory() {
    void* wanted = pointer_to<void>(pool_start);
    if (mmap(wanted, mapped_size, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0) != wanted) {
        throw std::runtime_error("cannot map the fake firmware's memory");
    }
    ASAN_POISON_MEMORY_REGION(wanted, mapped_size);
    ASAN_UNPOISON_MEMORY_REGION(wanted, sizeof(EFI_SYSTEM_TABLE));
    return *static_cast<EFI_SYSTEM_TABLE*>(wanted);
}

uint64_t end_of(const EFI_MEMORY_DESCRIPTOR& one) {
    return one.PhysicalStart + one.NumberOfPages * EFI_PAGE_SIZE;
}

// Gives pages that all have one type another. False if they do not.
bool retype(uint64_t start, uint64_t pages, EFI_MEMORY_TYPE from, EFI_MEMORY_TYPE to) {
    auto& map = current->map;
    const uint64_t end = start + pages * EFI_PAGE_SIZE;
    const auto found = std::ranges::find_if(map, [=](const auto& one) {
        return one.Type == from && one.PhysicalStart <= start && end <= end_of(one);
    });
    if (found == map.end() || pages == 0 || start % EFI_PAGE_SIZE != 0) {
        return false;
    }

    const EFI_MEMORY_DESCRIPTOR whole = *found;
    map.insert(
        map.erase(found),
        {region(from, whole.PhysicalStart, (start - whole.PhysicalStart) / EFI_PAGE_SIZE),
         region(to, start, pages), region(from, end, (end_of(whole) - end) / EFI_PAGE_SIZE)});
    std::erase_if(map, [](const auto& one) { return one.NumberOfPages == 0; });
    ++current->map_key;

    if (start >= ram_start && end <= ram_start + ram_size) {
        void* memory = pointer_to<void>(start);
        if (to == EfiConventionalMemory) {
            ASAN_POISON_MEMORY_REGION(memory, end - start);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(memory, end - start);
            std::memset(memory, junk, std::min<size_t>(end - start, 2 << 20));
        }
    }
    return true;
}

}  // namespace

struct fake_services {
    static EFI_STATUS allocate_pages(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, UINTN pages,
                                     EFI_PHYSICAL_ADDRESS* address) {
        if (const EFI_STATUS failure = current->enter("AllocatePages")) {
            return failure;
        }
        std::optional<uint64_t> start;
        if (how == AllocateAddress) {
            start = *address;
        } else {
            const uint64_t size = uint64_t{pages} * EFI_PAGE_SIZE;
            for (const auto& one : current->map) {
                const uint64_t end = std::min(end_of(one), (*address + 1) & ~uint64_t{0xFFF});
                if (one.Type == EfiConventionalMemory && end >= one.PhysicalStart + size) {
                    start = std::max(start.value_or(0), end - size);
                }
            }
        }
        if (!start || !retype(*start, pages, EfiConventionalMemory, type)) {
            return how == AllocateAddress ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
        }
        *address = *start;
        return EFI_SUCCESS;
    }

    static EFI_STATUS free_pages(EFI_PHYSICAL_ADDRESS address, UINTN pages) {
        EXPECT_TRUE(retype(address, pages, EfiLoaderData, EfiConventionalMemory))
            << pages << " pages at " << hex(address) << " are not the stub's to free";
        return current->enter("FreePages");
    }

    static EFI_STATUS get_memory_map(UINTN* size, EFI_MEMORY_DESCRIPTOR* buffer, UINTN* key,
                                     UINTN* stride, uint32_t* version) {
        if (const EFI_STATUS failure = current->enter("GetMemoryMap")) {
            return failure;
        }
        bytes map;
        for (const auto& one : current->map) {
            map += bytes_of(one) + bytes(descriptor_size - sizeof one, junk);
        }
        *stride = descriptor_size;
        if (std::exchange(*size, map.size()) < map.size()) {
            return EFI_BUFFER_TOO_SMALL;
        }
        std::memcpy(buffer, map.data(), map.size());
        *key = current->map_key;
        *version = 1;
        return EFI_SUCCESS;
    }

    static EFI_STATUS allocate_pool(EFI_MEMORY_TYPE type, UINTN size, void** block) {
        if (const EFI_STATUS failure = current->enter("AllocatePool")) {
            return failure;
        }
        if (size > largest_pool_block) {
            return EFI_OUT_OF_RESOURCES;
        }
        *block = current->put_in_pool(bytes(size, junk), type);
        current->pool[*block].is_the_stubs = true;
        return EFI_SUCCESS;
    }

    static EFI_STATUS free_pool(void* block) {
        const EFI_STATUS status = current->enter("FreePool");
        if (!current->pool.contains(block)) {
            ADD_FAILURE() << block << " is no live pool block";
            return EFI_INVALID_PARAMETER;
        }
        for (const auto& entry : current->tables_) {
            EXPECT_NE(entry.VendorTable, block) << "freed while it is installed";
        }
        current->freed.push_back(current->pool_contents(block));
        ASAN_POISON_MEMORY_REGION(block, current->pool[block].size);
        current->pool.erase(block);
        ++current->map_key;
        return status;
    }

    static EFI_STATUS create_event(uint32_t type, UINTN, void*, void*, EFI_EVENT* event) {
        if (const EFI_STATUS failure = current->enter("CreateEvent")) {
            return failure;
        }
        EXPECT_EQ(type, 0x80000000);
        ++current->open_handles;
        *event = &current->timer;
        return EFI_SUCCESS;
    }

    static EFI_STATUS set_timer(EFI_EVENT event, EFI_TIMER_DELAY type, uint64_t time) {
        EXPECT_EQ(type, 2);
        *static_cast<uint64_t*>(event) = time;
        return current->enter("SetTimer");
    }

    static EFI_STATUS wait_for_event(UINTN count, EFI_EVENT* events, UINTN* index) {
        const void* fired = &current->timer;
        if (current->key_pressed) {
            fired = current->system.ConIn->WaitForKey;
        }
        *index = static_cast<UINTN>(std::find(events, events + count, fired) - events);
        return current->enter("WaitForEvent");
    }

    static EFI_STATUS close_event(EFI_EVENT event) {
        EXPECT_EQ(event, &current->timer);
        --current->open_handles;
        return current->enter("CloseEvent");
    }

    static std::vector<fake_firmware::protocol> providers_of(const EFI_GUID* guid) {
        auto found = current->protocols_;
        std::erase_if(found, [=](const auto& one) { return one.guid != text_of(*guid); });
        return found;
    }

    static EFI_STATUS handle_protocol(EFI_HANDLE handle, const EFI_GUID* guid, void** interface) {
        if (const EFI_STATUS failure = current->enter("HandleProtocol")) {
            return failure;
        }
        for (const auto& one : providers_of(guid)) {
            if (one.handle == handle) {
                *interface = one.interface;
                return EFI_SUCCESS;
            }
        }
        return EFI_UNSUPPORTED;
    }

    static EFI_STATUS locate_handle(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID* guid, void*,
                                    UINTN* size, EFI_HANDLE* buffer) {
        if (const EFI_STATUS failure = current->enter("LocateHandle")) {
            return failure;
        }
        const auto found = providers_of(guid);
        if (found.empty()) {
            return EFI_NOT_FOUND;
        }
        const auto needed = static_cast<UINTN>(found.size() * sizeof(EFI_HANDLE));
        if (std::exchange(*size, needed) < needed) {
            return EFI_BUFFER_TOO_SMALL;
        }
        std::ranges::transform(found, buffer, &fake_firmware::protocol::handle);
        return EFI_SUCCESS;
    }

    static EFI_STATUS locate_device_path(const EFI_GUID* guid,
                                         const EFI_DEVICE_PATH_PROTOCOL** path,
                                         EFI_HANDLE* handle) {
        if (const EFI_STATUS failure = current->enter("LocateDevicePath")) {
            return failure;
        }
        const bytes initrd_path =
            le32(0x00140304) + bytes_of(guid_from(guids::initrd_media)) + le32(0x0004FF7F);
        const auto found = providers_of(guid);
        if (found.empty() || std::memcmp(*path, initrd_path.data(), initrd_path.size()) != 0) {
            return EFI_NOT_FOUND;
        }
        *path = at_byte_offset(*path, 20);
        *handle = found.front().handle;
        return EFI_SUCCESS;
    }

    static EFI_STATUS locate_protocol(const EFI_GUID* guid, void*, void** interface) {
        if (const EFI_STATUS failure = current->enter("LocateProtocol")) {
            return failure;
        }
        const auto found = providers_of(guid);
        if (found.empty()) {
            return EFI_NOT_FOUND;
        }
        *interface = found.front().interface;
        return EFI_SUCCESS;
    }

    static void set_table(const EFI_GUID& guid, void* table) {
        auto& tables = current->tables_;
        std::erase_if(tables,
                      [&](const auto& one) { return text_of(one.VendorGuid) == text_of(guid); });
        if (table != nullptr) {
            tables.push_back({guid, table});
        }
        current->system.ConfigurationTable = tables.data();
        current->system.NumberOfTableEntries = static_cast<UINTN>(tables.size());
    }

    static EFI_STATUS install_table(const EFI_GUID* guid, void* table) {
        const EFI_STATUS status = current->enter("InstallConfigurationTable");
        if (status == EFI_SUCCESS || table == nullptr) {
            set_table(*guid, table);
        }
        return status;
    }

    static EFI_STATUS exit_boot_services(EFI_HANDLE image, UINTN key) {
        if (const EFI_STATUS failure = current->enter("ExitBootServices")) {
            return failure;
        }
        EXPECT_EQ(image, current->image_handle_);
        current->exited = key == current->map_key;
        return current->exited ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    }

    static EFI_STATUS stall(UINTN microseconds) {
        current->stalled += microseconds;
        return current->enter("Stall");
    }

    static EFI_STATUS disconnect(EFI_HANDLE handle, EFI_HANDLE, EFI_HANDLE) {
        if (const EFI_STATUS failure = current->enter("DisconnectController")) {
            return failure;
        }
        const auto found =
            std::ranges::find(current->protocols_, handle, &fake_firmware::protocol::handle);
        static_cast<fake_pci_device*>(found->interface)->connected = false;
        return EFI_SUCCESS;
    }

    static EFI_STATUS set_virtual_map(UINTN size, UINTN stride, uint32_t version,
                                      EFI_MEMORY_DESCRIPTOR* map) {
        EXPECT_TRUE(current->exited);
        EXPECT_EQ(stride, descriptor_size);
        EXPECT_EQ(version, 1);
        current->virtual_map = bytes_at(address_of(map), size);
        return current->enter("SetVirtualAddressMap");
    }

    static EFI_STATUS get_variable(const char16_t* name, const EFI_GUID* vendor,
                                   uint32_t* attributes, UINTN* size, void* data) {
        if (const EFI_STATUS failure = current->enter("GetVariable")) {
            return failure;
        }
        const auto found = current->variables.find({name, text_of(*vendor)});
        if (found == current->variables.end()) {
            return EFI_NOT_FOUND;
        }
        const bytes& value = found->second.value;
        if (std::exchange(*size, value.size()) < value.size()) {
            return EFI_BUFFER_TOO_SMALL;
        }
        std::memcpy(data, value.data(), value.size());
        if (attributes != nullptr) {
            *attributes = found->second.attributes;
        }
        return EFI_SUCCESS;
    }

    static EFI_STATUS output_string(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const char16_t* text) {
        EXPECT_FALSE(current->exited) << "printed after the exit from boot services";
        for (const char16_t unit : current->output.emplace_back(text)) {
            if (unit != '\r') {
                current->console += unit < 0x80 ? static_cast<char>(unit) : '?';
            }
        }
        return EFI_SUCCESS;
    }

    static EFI_STATUS read_key(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, EFI_INPUT_KEY* key) {
        *key = {0, u'k'};
        return current->enter("ReadKeyStroke");
    }

    static inline EFI_BOOT_SERVICES boot = {
        .AllocatePages = allocate_pages,
        .FreePages = free_pages,
        .GetMemoryMap = get_memory_map,
        .AllocatePool = allocate_pool,
        .FreePool = free_pool,
        .CreateEvent = create_event,
        .SetTimer = set_timer,
        .WaitForEvent = wait_for_event,
        .CloseEvent = close_event,
        .HandleProtocol = handle_protocol,
        .LocateHandle = locate_handle,
        .LocateDevicePath = locate_device_path,
        .InstallConfigurationTable = install_table,
        .ExitBootServices = exit_boot_services,
        .Stall = stall,
        .DisconnectController = disconnect,
        .LocateProtocol = locate_protocol,
    };
    static inline EFI_RUNTIME_SERVICES runtime = {.SetVirtualAddressMap = set_virtual_map,
                                                  .GetVariable = get_variable};
    static inline EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL screen = {.OutputString = output_string};
    static inline char key_event;
    static inline EFI_SIMPLE_TEXT_INPUT_PROTOCOL keyboard = {.ReadKeyStroke = read_key,
                                                             .WaitForKey = &key_event};
};

fake_firmware::fake_firmware()
    : system(map_memory()),
      map{region(EfiConventionalMemory, ram_start, ram_size / EFI_PAGE_SIZE),
          region(EfiRuntimeServicesData, 0x50003000, 5, EFI_MEMORY_RUNTIME)},
      next_pool_address_(pool_start + EFI_PAGE_SIZE) {
    current = this;
    system = {.Hdr = {load<uint64_t>("IBI SYST")},
              .ConIn = &fake_services::keyboard,
              .ConOut = &fake_services::screen,
              .RuntimeServices = &fake_services::runtime,
              .BootServices = &fake_services::boot};
    system_table = &system;
    stub_globals() = globals_in_the_file;
    image_handle_ = add_protocol(guids::loaded_image, &image);
    add_volume();
}

fake_firmware::~fake_firmware() {
    EXPECT_EQ(open_handles, 0) << "a file, a volume or an event was left open, or closed twice";
    ASAN_UNPOISON_MEMORY_REGION(&system, mapped_size);
    munmap(&system, mapped_size);
    current = nullptr;
}

fake_firmware& fake_firmware::get() {
    return *current;
}

EFI_STATUS fake_firmware::enter(const std::string& service) {
    EXPECT_TRUE(!exited || service == "SetVirtualAddressMap") << service << " after the exit";
    calls.push_back(service);
    if (const auto hook = before.find(service); hook != before.end()) {
        hook->second();
    }
    EFI_STATUS status = EFI_SUCCESS;
    for (failure& one : failures_) {
        if ((one.service.empty() || one.service == service) && --one.countdown == 0) {
            status = one.status;
        }
    }
    return status;
}

void fake_firmware::fail(const std::string& service, int nth, EFI_STATUS status) {
    failures_.push_back({service, nth, status});
}

EFI_STATUS fake_firmware::boot() {
    system_table = nullptr;
    try {
        const EFI_STATUS status = stub_entry(image_handle_, &system);
        EXPECT_NE(status, EFI_SUCCESS) << "stub_entry returns only after a failure";
        return status;
    } catch (const hand_over& arguments) {
        EXPECT_TRUE(exited);
        handed_over = arguments;
        return EFI_SUCCESS;
    }
}

// Not terminated, and with nothing readable after it.
void fake_firmware::set_options(const std::u16string& options) {
    options_ = std::vector<char16_t>(options.begin(), options.end());
    image.LoadOptions = options_.data();
    image.LoadOptionsSize = static_cast<uint32_t>(2 * options.size());
}

// Addresses are never used twice, so a stale pointer always meets poison.
void* fake_firmware::put_in_pool(const bytes& contents, EFI_MEMORY_TYPE type) {
    const auto size = static_cast<UINTN>(contents.size());
    void* block = pointer_to<void>(next_pool_address_);
    next_pool_address_ += (size + 71) & ~7U;
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    std::memcpy(block, contents.data(), size);
    pool[block] = {size, type, false};
    ++map_key;
    return block;
}

void* fake_firmware::add_table(const std::string& guid, const bytes& contents) {
    void* block = put_in_pool(contents);
    fake_services::set_table(guid_from(guid), block);
    return block;
}

EFI_HANDLE fake_firmware::add_protocol(const std::string& guid, void* interface,
                                       EFI_HANDLE handle) {
    protocols_.push_back(
        {handle != nullptr ? handle : pointer_to<void>(protocols_.size() + 1), guid, interface});
    return protocols_.back().handle;
}

int fake_firmware::count(const std::string& service) const {
    return static_cast<int>(std::ranges::count(calls, service));
}

void* fake_firmware::table(const std::string& guid) const {
    for (const auto& entry : tables_) {
        if (text_of(entry.VendorGuid) == guid) {
            return entry.VendorTable;
        }
    }
    return nullptr;
}

bytes fake_firmware::pool_contents(const void* block) const {
    return bytes_at(address_of(block), pool.at(block).size);
}

page_runs fake_firmware::loader_pages() const {
    page_runs runs;
    for (const auto& one : map) {
        if (one.Type == EfiLoaderData) {
            runs[one.PhysicalStart] = one.NumberOfPages;
        }
    }
    return runs;
}

size_t fake_firmware::loose_pool_blocks() const {
    return std::ranges::count_if(pool, [this](const auto& block) {
        return block.second.is_the_stubs &&
               std::ranges::count(tables_, block.first, &EFI_CONFIGURATION_TABLE::VendorTable) == 0;
    });
}

std::string fake_firmware::complaints() const {
    const std::string prefix = "EFI stub: ";
    std::string found;
    for (size_t at = console.find(prefix); at != std::string::npos;) {
        const size_t start = at + prefix.size();
        at = console.find(prefix, start);
        const std::string message = console.substr(start, at - start);
        if (message.starts_with("ERROR: ") || message.starts_with("WARNING: ")) {
            found += message;
        }
    }
    return found;
}

EFI_MEMORY_DESCRIPTOR region(EFI_MEMORY_TYPE type, uint64_t start, uint64_t pages,
                             uint64_t attribute) {
    return {type, start, 0, pages, attribute};
}

EFI_GUID guid_from(const std::string& text) {
    const auto number = [&](size_t at, size_t digits) {
        return static_cast<uint32_t>(std::stoul(text.substr(at, digits), nullptr, 16));
    };
    EFI_GUID guid = {number(0, 8), static_cast<uint16_t>(number(9, 4)),
                     static_cast<uint16_t>(number(14, 4))};
    for (size_t i = 0; i < 8; ++i) {
        guid.Data4[i] = static_cast<uint8_t>(number((i < 2 ? 19 : 20) + 2 * i, 2));
    }
    return guid;
}

std::string text_of(const EFI_GUID& guid) {
    const uint8_t* last = guid.Data4;
    char text[37];
    snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.Data1,
             guid.Data2, guid.Data3, last[0], last[1], last[2], last[3], last[4], last[5], last[6],
             last[7]);
    return text;
}

// What the stub takes from the processor and from the start-up code.

uint32_t read_cpsr() {
    return current->cpu.cpsr;
}

uint32_t read_sctlr() {
    return current->cpu.sctlr;
}

uint32_t read_hsctlr() {
    EXPECT_EQ(read_cpsr() & 0x1F, 0x1A) << "HSCTLR is undefined outside HYP mode";
    return current->cpu.hsctlr;
}

uint32_t read_id_mmfr0() {
    return current->cpu.id_mmfr0;
}

// The stub is compiled without exceptions, so this leaves it without running its scope guards.
void enter_from_uefi_stub(uint32_t kernel_address, uint32_t fdt_address, uint32_t fdt_size) {
    throw hand_over{kernel_address, fdt_address, fdt_size};
}
