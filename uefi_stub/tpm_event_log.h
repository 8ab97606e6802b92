#pragma once

// Copies the firmware's TPM event log, if it keeps one, into a tpm_event_log_table.
void capture_tpm_event_log();
