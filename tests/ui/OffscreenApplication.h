#pragma once

#include "ui/ErrorReportingApplication.h"

namespace quorvane::test {

// The one application object of a window test binary, on Qt's offscreen
// platform; made on first use and kept for the whole run.
ErrorReportingApplication& offscreenApplication();

} // namespace quorvane::test
