// QEMU's virt board with real UEFI firmware, and what a kernel finds on it after the hand-over.
#pragma once

#include <optional>

#include "tests/machine/machine.h"
#include "tests/support/guids.h"

enum class firmware { edk2, u_boot };

class uefi_machine : public machine {
public:
    explicit uefi_machine(firmware which, uint32_t mebibytes = 512);

    // Has the firmware start an application that QEMU hands it.
    void boot(const std::string& options, const bytes& application = demo_image().file);

    // Has it start the image from a FAT volume with these files on it. If the image returns, the
    // firmware says "returned" and powers off.
    void boot_from_volume(const std::string& options, std::map<std::string, bytes> files,
                          const bytes& application = demo_image().file);

    [[nodiscard]] const void* tree() const;

    // The first `size` bytes of the configuration table with that GUID.
    [[nodiscard]] bytes table(const std::string& guid, size_t size) const;
    [[nodiscard]] bool has_table(const std::string& guid) const;

    struct region {
        uint32_t type;
        uint64_t start, virtual_start, pages, attribute;
    };
    [[nodiscard]] std::vector<region> memory_map() const;

    // The type that the map gives all of a range, if it gives one.
    [[nodiscard]] std::optional<uint32_t> memory_type(uint64_t start, uint64_t size) const;

    std::string board = "virt";
    command devices;
    std::string variable_store;  // for EDK2: a file that keeps its variables from run to run

private:
    void start(const std::string& u_boot_commands, const std::string& options,
               const command& arguments);

    firmware firmware_;
};
