// The fake firmware's devices.
#include <utility>

#include "tests/host/fake_firmware.h"

namespace {

fake_firmware& firmware() {
    return fake_firmware::get();
}

}  // namespace

struct fake_protocols {
    static EFI_STATUS query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, uint32_t number, UINTN* size,
                                 EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info) {
        if (const EFI_STATUS failure = firmware().enter("QueryMode")) {
            return failure;
        }
        void* block =
            firmware().put_in_pool(bytes_of(static_cast<fake_display*>(self)->modes.at(number)));
        firmware().pool[block].is_the_stubs = true;
        *info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*>(block);
        *size = sizeof **info;
        return EFI_SUCCESS;
    }

    static EFI_STATUS set_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, uint32_t number) {
        if (const EFI_STATUS failure = firmware().enter("SetMode")) {
            return failure;
        }
        self->Mode->Mode = number;
        self->Mode->Info = &static_cast<fake_display*>(self)->modes.at(number);
        return EFI_SUCCESS;
    }

    static EFI_STATUS read_config(EFI_PCI_IO_PROTOCOL* self, EFI_PCI_IO_PROTOCOL_WIDTH width,
                                  uint32_t offset, UINTN count, void* word) {
        EXPECT_TRUE(width == 1 && count == 1 && (offset == 0x04 || offset == 0x0A));
        const auto* device = static_cast<fake_pci_device*>(self);
        *static_cast<uint16_t*>(word) = offset == 0x04 ? device->command : device->device_class;
        return firmware().enter("Pci.Read");
    }

    static EFI_STATUS write_config(EFI_PCI_IO_PROTOCOL* self, EFI_PCI_IO_PROTOCOL_WIDTH width,
                                   uint32_t offset, UINTN count, void* word) {
        if (const EFI_STATUS failure = firmware().enter("Pci.Write")) {
            return failure;
        }
        EXPECT_TRUE(width == 1 && count == 1 && offset == 0x04);
        static_cast<fake_pci_device*>(self)->command = *static_cast<uint16_t*>(word);
        return EFI_SUCCESS;
    }

    static EFI_STATUS get_location(EFI_PCI_IO_PROTOCOL* self, UINTN* segment, UINTN* bus,
                                   UINTN* device, UINTN* function) {
        *segment = *device = *function = 1;
        *bus = static_cast<fake_pci_device*>(self)->bus;
        return firmware().enter("GetLocation");
    }

    static EFI_STATUS open_volume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*, EFI_FILE_PROTOCOL** root) {
        if (const EFI_STATUS failure = firmware().enter("OpenVolume")) {
            return failure;
        }
        ++firmware().open_handles;
        *root = &file_functions;
        return EFI_SUCCESS;
    }

    static EFI_STATUS open(EFI_FILE_PROTOCOL*, EFI_FILE_PROTOCOL** file, const char16_t* name,
                           uint64_t mode, uint64_t attributes) {
        if (const EFI_STATUS failure = firmware().enter("Open")) {
            return failure;
        }
        EXPECT_TRUE(mode == 1 && attributes == 0);
        const auto found = firmware().files_.find(firmware().opened.emplace_back(name));
        if (found == firmware().files_.end()) {
            return EFI_NOT_FOUND;
        }
        ++firmware().open_handles;
        found->second.position = 0;
        *file = &found->second;
        return EFI_SUCCESS;
    }

    static EFI_STATUS close(EFI_FILE_PROTOCOL*) {
        --firmware().open_handles;
        return firmware().enter("Close");
    }

    // Gives 3000 bytes at a time at the most.
    static EFI_STATUS read(EFI_FILE_PROTOCOL* self, UINTN* size, void* buffer) {
        if (const EFI_STATUS failure = firmware().enter("Read")) {
            return failure;
        }
        auto* file = static_cast<fake_file*>(self);
        *size = static_cast<UINTN>(file->contents.copy(static_cast<char*>(buffer),
                                                       std::min(*size, 3000U), file->position));
        file->position += *size;
        if (firmware().misreport) {
            firmware().misreport(*size);
        }
        return EFI_SUCCESS;
    }

    static EFI_STATUS get_info(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN* size,
                               void* buffer) {
        EXPECT_EQ(text_of(*type), guids::file_info);
        EXPECT_EQ(*size, 0x250);
        std::memset(buffer, 0xA5, *size);
        static_cast<EFI_FILE_INFO*>(buffer)->FileSize = static_cast<fake_file*>(self)->claimed_size;
        return firmware().enter("GetInfo");
    }

    static EFI_STATUS load_file(EFI_LOAD_FILE2_PROTOCOL*, const EFI_DEVICE_PATH_PROTOCOL* path,
                                bool boot_policy, UINTN* size, void* buffer) {
        EXPECT_TRUE(path->Type == 0x7F && !boot_policy);
        const bytes& initrd = firmware().initrd_;
        const UINTN room = std::exchange(*size, initrd.size());
        if (buffer != nullptr && firmware().misreport) {
            firmware().misreport(*size);
        }
        if (const EFI_STATUS failure = firmware().enter("LoadFile")) {
            return failure;
        }
        if (room < initrd.size()) {
            return EFI_BUFFER_TOO_SMALL;
        }
        initrd.copy(static_cast<char*>(buffer), initrd.size());
        return EFI_SUCCESS;
    }

    // Fills with 'R' for the raw algorithm and 'D' for the default, even when it then fails.
    static EFI_STATUS get_rng(EFI_RNG_PROTOCOL*, const EFI_GUID* algorithm, UINTN size,
                              uint8_t* value) {
        std::memset(value, algorithm != nullptr ? 'R' : 'D', size);
        if (const EFI_STATUS failure = firmware().enter("GetRNG")) {
            return failure;
        }
        const bool known = algorithm == nullptr ||
                           (firmware().knows_raw_ && text_of(*algorithm) == guids::rng_raw);
        return known ? EFI_SUCCESS : EFI_UNSUPPORTED;
    }

    static EFI_STATUS get_event_log(EFI_TCG2_PROTOCOL*, EFI_TCG2_EVENT_LOG_FORMAT format,
                                    EFI_PHYSICAL_ADDRESS* first, EFI_PHYSICAL_ADDRESS* last,
                                    uint8_t* truncated) {
        if (const EFI_STATUS failure = firmware().enter("GetEventLog")) {
            return failure;
        }
        if (!firmware().event_logs.contains(format)) {
            return EFI_INVALID_PARAMETER;
        }
        std::tie(*first, *last) = firmware().event_logs[format];
        *truncated = 0;
        return EFI_SUCCESS;
    }

    static inline EFI_FILE_PROTOCOL file_functions = {
        .Open = open, .Close = close, .Read = read, .GetInfo = get_info};
    static inline EFI_SIMPLE_FILE_SYSTEM_PROTOCOL file_system = {.OpenVolume = open_volume};
    static inline EFI_LOAD_FILE2_PROTOCOL initrd_provider = {load_file};
    static inline EFI_RNG_PROTOCOL rng = {.GetRNG = get_rng};
    static inline EFI_TCG2_PROTOCOL tcg2 = {.GetEventLog = get_event_log};
};

fake_display& fake_firmware::add_display(std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes,
                                         uint32_t current, bool carries_console) {
    fake_display& display = displays_.emplace_back();
    display.QueryMode = fake_protocols::query_mode;
    display.SetMode = fake_protocols::set_mode;
    display.Mode = &display.state;
    display.modes = std::move(modes);
    display.state = {static_cast<uint32_t>(display.modes.size()), current,
                     &display.modes.at(current)};
    EFI_HANDLE handle = add_protocol(guids::graphics_output, &display);
    if (carries_console) {
        add_protocol(guids::console_out, nullptr, handle);
    }
    return display;
}

EFI_GRAPHICS_OUTPUT_MODE_INFORMATION video_mode(uint32_t width, uint32_t height,
                                                EFI_GRAPHICS_PIXEL_FORMAT format,
                                                EFI_PIXEL_BITMASK masks) {
    return {0, width, height, format, masks, width};
}

fake_pci_device& fake_firmware::add_pci_device(UINTN bus, uint16_t device_class, uint16_t command) {
    const EFI_PCI_IO_PROTOCOL functions = {
        .Pci = {fake_protocols::read_config, fake_protocols::write_config},
        .GetLocation = fake_protocols::get_location};
    pci_devices_.push_back({functions, bus, device_class, command, true});
    add_protocol(guids::pci_io, &pci_devices_.back());
    return pci_devices_.back();
}

void fake_firmware::add_volume() {
    image.DeviceHandle = add_protocol(guids::file_system, &fake_protocols::file_system);
}

fake_file& fake_firmware::add_file(const std::u16string& name, const bytes& contents) {
    return files_[name] = {fake_protocols::file_functions, contents, contents.size(), 0};
}

void fake_firmware::add_initrd(const bytes& contents) {
    initrd_ = contents;
    add_protocol(guids::load_file2, &fake_protocols::initrd_provider);
}

void fake_firmware::add_rng(bool knows_raw) {
    knows_raw_ = knows_raw;
    add_protocol(guids::rng, &fake_protocols::rng);
}

// A negative `last_entry` is an empty log.
void fake_firmware::add_event_log(EFI_TCG2_EVENT_LOG_FORMAT format, const bytes& log,
                                  int last_entry) {
    const uint64_t first = address_of(put_in_pool(log));
    event_logs[format] = {first, last_entry < 0 ? 0 : first + last_entry};
    add_protocol(guids::tcg2, &fake_protocols::tcg2);
}
