// The operating system's text for an errno value, safe from any thread.
#pragma once

#include <string>

namespace core::platform {

std::string systemMessage(int errorNumber);

} // namespace core::platform
