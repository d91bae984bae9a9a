// Starting a detached thread with a given stack size.
#pragma once

#include <cstddef>
#include <functional>

namespace core::platform {

// Starts body on a new detached thread whose stack is stackSize bytes.
// Throws ThreadError("Thread creation error: <system message>") when the system refuses.
void startDetachedThread(std::size_t stackSize, std::function<void()> body);

} // namespace core::platform
