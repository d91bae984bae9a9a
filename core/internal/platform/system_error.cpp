// The operating system's text for an errno value, safe from any thread.
#include "core/internal/platform/system_error.h"

#include <string.h>

namespace core::platform {

std::string systemMessage(int errorNumber) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string("error ") + std::to_string(errorNumber);
}

} // namespace core::platform
