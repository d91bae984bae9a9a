// An observer that runs a hook at every hand-off of a run, with the run's progress.
#pragma once

#include "core/generation.h"

#include <functional>
#include <utility>

namespace testsupport {

class HandOffHook : public core::RunObserver {
public:
    HandOffHook(const core::RunProgress& progress, std::function<void(const core::RunProgress&)> hook)
        : m_progress(progress), m_hook(std::move(hook)) {}
    void afterRow() override { m_hook(m_progress); }

private:
    const core::RunProgress& m_progress;
    std::function<void(const core::RunProgress&)> m_hook;
};

} // namespace testsupport
