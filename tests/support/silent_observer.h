// A run observer that does nothing: for runs whose progress a test does not look at.
#pragma once

#include "core/generation.h"

namespace testsupport {

class SilentObserver : public core::RunObserver {
public:
    void afterRow() override {}
};

} // namespace testsupport
