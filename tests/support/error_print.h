// Test output of the core's causes: their words instead of the bytes of an enum.
#pragma once

#include "core/error.h"

#include <ostream>

namespace core {

inline void PrintTo(Cause cause, std::ostream* os) {
    *os << causeText(cause) << " (" << static_cast<int>(cause) << ")";
}

} // namespace core
