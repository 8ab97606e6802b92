// libfdt for C++.
#pragma once

extern "C" {
#include <libfdt.h>
}
