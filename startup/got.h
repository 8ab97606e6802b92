#pragma once

// Marks what is reached through the GOT, the table of link-time addresses. Only the unpacker
// (driver, glue, arena and decoder) may use such a thing, for only it runs after the table has been
// rebased. All else is hidden, and so is reached relative to the program counter.
#define IN_GOT [[gnu::visibility("default")]]
