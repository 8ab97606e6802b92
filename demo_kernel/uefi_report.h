#pragma once

// Prints what a kernel finds through a tree from the UEFI stub: /chosen, the memory map, the
// configuration tables and the state of the PCI bridges. Prints nothing for any other tree.
void report_uefi_findings(const void* tree);
