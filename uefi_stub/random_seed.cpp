#include "uefi_stub/random_seed.h"

#include <cstring>

#include "uefi_stub/console.h"
#include "uefi_stub/efi/rng.h"
#include "uefi_stub/firmware.h"
#include "uefi_stub/kernel_tables.h"

namespace {

constexpr uint32_t fresh_size = 32;
constexpr uint32_t most_kept = 512;

// The stores are volatile, so that they stay although the memory is about to be freed.
void wipe(void* secret, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        static_cast<volatile uint8_t*>(secret)[i] = 0;
    }
}

EFI_STATUS read_fresh_seed(EFI_RNG_PROTOCOL* rng, uint8_t* bytes) {
    const EFI_STATUS status = rng->GetRNG(rng, &EFI_RNG_ALGORITHM_RAW, fresh_size, bytes);
    return status == EFI_UNSUPPORTED ? rng->GetRNG(rng, nullptr, fresh_size, bytes) : status;
}

EFI_STATUS replace_seed(EFI_RNG_PROTOCOL* rng, random_seed_table* earlier) {
    const uint32_t kept = earlier != nullptr && earlier->size <= most_kept ? earlier->size : 0;
    const uint32_t table_size = uint32_t{sizeof(random_seed_table)} + fresh_size + kept;

    random_seed_table* table = nullptr;
    EFI_STATUS status = alloc_pool(EfiACPIReclaimMemory, table_size, &table);
    if (status != EFI_SUCCESS) {
        log_message(LOG_WARNING "Failed to allocate memory for RNG seed.\n");
        return status;
    }

    status = read_fresh_seed(rng, table->bytes);
    if (status == EFI_SUCCESS) {
        table->size = fresh_size + kept;
        if (kept != 0) {
            memcpy(table->bytes + fresh_size, earlier->bytes, kept);
        }
        status = install_config_table(RANDOM_SEED_TABLE_GUID, table);
    }
    if (status != EFI_SUCCESS) {
        wipe(table, table_size);
        free_pool(table);
        log_message(LOG_WARNING "Failed to obtain seed from EFI_RNG_PROTOCOL\n");
        return status;
    }

    if (kept != 0) {
        wipe(earlier->bytes, kept);
        free_pool(earlier);
    }
    return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS install_random_seed() {
    EFI_RNG_PROTOCOL* rng = nullptr;
    EFI_STATUS status = locate_protocol(EFI_RNG_PROTOCOL_GUID, &rng);
    if (status != EFI_SUCCESS) {
        return status;
    }
    auto* earlier = static_cast<random_seed_table*>(find_config_table(RANDOM_SEED_TABLE_GUID));
    status = replace_seed(rng, earlier);
    if (status != EFI_SUCCESS && earlier != nullptr) {
        log_message(LOG_WARNING "Retaining bootloader-supplied seed only");
    }
    return status;
}

EFI_STATUS read_random_bytes(UINTN length, uint8_t* buffer) {
    EFI_RNG_PROTOCOL* rng = nullptr;
    const EFI_STATUS status = locate_protocol(EFI_RNG_PROTOCOL_GUID, &rng);
    return status != EFI_SUCCESS ? status : rng->GetRNG(rng, nullptr, length, buffer);
}
