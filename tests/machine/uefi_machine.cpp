/*
 * Starts a firmware under QEMU with an application for it to run, then reads what the kernel
 * found. Both ways to boot end in start(), which turns the same options into U-Boot's environment
 * or EDK2's arguments and runs the board. The readers need such a boot first: tree() goes by r2,
 * the memory map by properties in that tree, and the tables by addresses printed on the console.
 */
#include "tests/machine/uefi_machine.h"

#include "tests/support/tree.h"

uefi_machine::uefi_machine(firmware which, uint32_t mebibytes)
    : machine(0x40000000, mebibytes), firmware_(which) {}

void uefi_machine::start(const std::string& u_boot_commands, const std::string& options,
                         const command& arguments) {
    const std::string flash = "if=pflash,format=raw,";
    command firmware_files = {"-bios", EDK2_CODE};
    if (firmware_ == firmware::u_boot) {
        // A bootdelay of -2 makes U-Boot run bootcmd at once, without looking for a key press. The
        // bootargs become the application's load options.
        const std::string settings = "bootdelay=-2\nbootargs=" + options +
                                     "\nbootcmd=" + u_boot_commands + "; echo returned; poweroff\n";
        must_run({"mkenvimage", "-s", "0x40000", "-o", folder / "environment",
                  folder.write("settings", settings)});
        // A flash bank of the virt board holds 64 MiB, and QEMU wants an image of that size; the
        // environment fills only the first 256 KiB.
        std::filesystem::resize_file(folder / "environment", 64 << 20);
        firmware_files = {"-bios", U_BOOT, "-drive",
                          flash + "unit=1,file=" + folder / "environment"};
    } else if (!variable_store.empty()) {
        // With a store, code and variables each get a flash bank. The second one is writable, so
        // changes last beyond the run.
        firmware_files = {"-drive", flash + "readonly=on,file=" EDK2_CODE, "-drive",
                          flash + "file=" + variable_store};
    }
    run(board, command{"-cpu", "cortex-a15", "-boot", "menu=on,splash-time=0"} + firmware_files +
                   devices + arguments);
}

void uefi_machine::boot(const std::string& options, const bytes& application) {
    start("qfw load 40400000 44000000; bootefi 40400000:$filesize", options,
          {"-kernel", folder.write("application", application), "-append", options});
}

void uefi_machine::boot_from_volume(const std::string& options, std::map<std::string, bytes> files,
                                    const bytes& application) {
    // A master boot record with one FAT16 partition, 1 MiB in.
    constexpr uint32_t first_sector = 2048;
    constexpr uint32_t sectors = 32768;
    bytes boot_record(446, '\0');
    // A code area of 446 bytes, one entry of 16, three empty ones of 48 together and the 2-byte
    // signature make one sector of 512.
    boot_record += le32(0) + le32(0x0E) + le32(first_sector) + le32(sectors) + bytes(48, '\0');
    const std::string disk = folder.write("disk", boot_record + le16(0xAA55));
    std::filesystem::resize_file(disk, size_t{512} * (first_sector + sectors));
    must_run({"sh", "-c", R"(PATH=$PATH:/usr/sbin exec mkfs.fat "$@")", "sh", "-F", "16",
              "--offset", std::to_string(first_sector), disk});

    files["pelmor.efi"] = application;
    files["startup.nsh"] = "fs0:\\pelmor.efi " + options + "\r\necho returned\r\nreset -s\r\n";
    for (const auto& [name, contents] : files) {
        std::filesystem::create_directories(
            std::filesystem::path(folder / "files/" + name).parent_path());
        folder.write("files/" + name, contents);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder / "files")) {
        must_run({"mcopy", "-s", "-i", disk + "@@1M", entry.path(), "::"});
    }

    start("virtio scan; load virtio 0 40400000 pelmor.efi; bootefi 40400000", options,
          {"-drive", "if=none,id=disk,format=raw,file=" + disk, "-device",
           "virtio-blk-device,drive=disk"});
}

const void* uefi_machine::tree() const {
    return read(r2(), 0x200000).data();
}

bool uefi_machine::has_table(const std::string& guid) const {
    return console.find(guid + " at ") != std::string::npos;
}

bytes uefi_machine::table(const std::string& guid, size_t size) const {
    return bytes(read(number_after(guid + " at "), size));
}

std::vector<uefi_machine::region> uefi_machine::memory_map() const {
    const std::string_view map = read(chosen_number(tree(), "pelmor,uefi-mmap-start", 8),
                                      chosen_number(tree(), "pelmor,uefi-mmap-size", 4));
    const size_t stride = chosen_number(tree(), "pelmor,uefi-mmap-desc-size", 4);
    std::vector<region> regions;
    // The step comes from the firmware, because UEFI allows descriptors longer than the 40 bytes
    // of region.
    for (size_t offset = 0; offset < map.size(); offset += stride) {
        regions.push_back(load<region>(map, offset));
    }
    return regions;
}

std::optional<uint32_t> uefi_machine::memory_type(uint64_t start, uint64_t size) const {
    for (const region& one : memory_map()) {
        // The range has to lie in one region: 0x2000 bytes from 0x5000 fit in 3 pages from 0x4000,
        // as both end at 0x7000. Across two regions the answer is none, even if their types agree.
        if (start >= one.start && start + size <= one.start + one.pages * 0x1000) {
            return one.type;
        }
    }
    return std::nullopt;
}
