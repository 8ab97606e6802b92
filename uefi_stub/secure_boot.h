#pragma once

enum class secure_boot_state { undetermined = 1, disabled = 2, enabled = 3 };

[[nodiscard]] secure_boot_state read_secure_boot_state();
