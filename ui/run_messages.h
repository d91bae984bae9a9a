// What the window says about a run that failed, or that "Generate" could not start.
#pragma once

#include "core/error.h"

#include <QString>

#include <optional>
#include <string>

namespace ui {

// The whole explanation of failure (explanation, its words as the window shows them), naming
// the file it is about: a failure of the output names that file already; any other is about
// image, which is put in front as the command line does ("IMAGE: explanation") unless the
// explanation names it already.
QString failureExplanation(const core::Error& failure, const std::string& explanation, const std::string& image);

// Why no run can start on a file: a few words for the narrow label, and the whole explanation.
struct StartRefusal {
    QString text;
    QString explanation;
};

// Why "Generate" cannot start a run on fileName (none chosen, or nothing that can be read there),
// or nothing when it can.
std::optional<StartRefusal> startRefusal(const QString& fileName);

} // namespace ui
