// What the stub leaves for the kernel: configuration tables, and properties of /chosen.
#pragma once

#include "uefi_stub/efi/base.h"

// The values are big-endian. Addresses have 64 bits; the other three have 32.
constexpr char chosen_initrd_start[] = "pelmor,initrd-start";
constexpr char chosen_initrd_end[] = "pelmor,initrd-end";
constexpr char chosen_system_table[] = "pelmor,uefi-system-table";
constexpr char chosen_mmap_start[] = "pelmor,uefi-mmap-start";
constexpr char chosen_mmap_size[] = "pelmor,uefi-mmap-size";
constexpr char chosen_mmap_desc_size[] = "pelmor,uefi-mmap-desc-size";
constexpr char chosen_mmap_desc_ver[] = "pelmor,uefi-mmap-desc-ver";

constexpr EFI_GUID CPU_STATE_TABLE_GUID = {
    0xef79e4aa, 0x3c3d, 0x4989, {0xb9, 0x02, 0x07, 0xa9, 0x43, 0xe5, 0x50, 0xd2}};

// At the stub's entry, and after the exit from boot services. In HYP mode SCTLR means HSCTLR.
struct cpu_state_record {
    uint32_t cpsr_before;
    uint32_t sctlr_before;
    uint32_t cpsr_after;
    uint32_t sctlr_after;
};
static_assert(sizeof(cpu_state_record) == 16);

constexpr EFI_GUID MEMRESERVE_TABLE_GUID = {
    0x888eb0c6, 0x8ede, 0x4ff5, {0xa8, 0xf0, 0x9a, 0xee, 0x5c, 0xb9, 0x77, 0xc2}};

// The empty head of a list that is the kernel's to fill.
struct memreserve_header {
    int32_t size;
    int32_t count;
    uint64_t next;
};
static_assert(sizeof(memreserve_header) == 16);

constexpr EFI_GUID SCREEN_INFO_TABLE_GUID = {
    0xe03fc20a, 0x85dc, 0x406e, {0xb9, 0x0e, 0x4a, 0xb5, 0x02, 0x37, 0x1d, 0x95}};

inline constexpr uint8_t display_type_uefi = 0x70;
inline constexpr uint32_t capability_always = 1 << 0;
inline constexpr uint32_t capability_base_above_4_gib = 1 << 1;

struct [[gnu::packed, gnu::aligned(4)]] screen_info_record {
    uint8_t zero_00[15];
    uint8_t display_type;
    uint8_t zero_10[2];
    uint16_t fb_width;
    uint16_t fb_height;
    uint16_t fb_depth;
    uint32_t fb_base_low;
    uint32_t fb_size;
    uint8_t zero_20[4];
    uint16_t line_length;
    uint8_t red_bits, red_shift;
    uint8_t green_bits, green_shift;
    uint8_t blue_bits, blue_shift;
    uint8_t reserved_bits, reserved_shift;
    uint8_t zero_2e[4];
    uint16_t page_count;
    uint8_t zero_34[2];
    uint32_t capability_flags;
    uint32_t fb_base_high;
    uint8_t zero_3e[2];
};
static_assert(sizeof(screen_info_record) == 64);
static_assert(offsetof(screen_info_record, fb_width) == 0x12);
static_assert(offsetof(screen_info_record, line_length) == 0x24);
static_assert(offsetof(screen_info_record, page_count) == 0x32);
static_assert(offsetof(screen_info_record, capability_flags) == 0x36);

constexpr EFI_GUID RANDOM_SEED_TABLE_GUID = {
    0x1ce1e5bc, 0x7ceb, 0x42f2, {0x81, 0xe5, 0x8a, 0xad, 0xf1, 0x80, 0xf5, 0x7b}};

struct random_seed_table {
    uint32_t size;
    uint8_t bytes[];
};
static_assert(sizeof(random_seed_table) == 4);

constexpr EFI_GUID TPM_EVENT_LOG_TABLE_GUID = {
    0xb7799cb0, 0xeca2, 0x4943, {0x96, 0x67, 0x1f, 0xae, 0x07, 0xb7, 0x47, 0xfa}};

struct tpm_event_log_table {
    uint32_t size;
    uint32_t final_events_preboot_size;  // how much of the final-events table `log` has already
    uint8_t version;                     // the log's format
    uint8_t log[];
};
static_assert(sizeof(tpm_event_log_table) == 12 && offsetof(tpm_event_log_table, log) == 9);
