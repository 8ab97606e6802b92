// Included ahead of every C and C++ file of the image. The compiler reaches a declaration that is
// hidden relative to the program counter, and any other through the GOT, which most of the code
// runs too early to use. -fvisibility=hidden would cover definitions only.
#pragma GCC visibility push(hidden)
