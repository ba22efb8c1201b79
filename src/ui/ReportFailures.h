#pragma once

#include "ui/ErrorReportingApplication.h"

#include <exception>
#include <utility>

namespace quorvane {

// Runs a user's action from inside a control's event handler and sends its
// failure to the default error report, so that no exception crosses Qt's
// own frames; the control stays usable afterwards.
template <typename Action>
void reportFailures(Action&& action)
{
    try {
        std::forward<Action>(action)();
    } catch (const std::exception& failure) {
        ErrorReportingApplication* app = ErrorReportingApplication::instance();
        if (!app)
            throw;
        app->reportFailure(failure);
    }
}

} // namespace quorvane
