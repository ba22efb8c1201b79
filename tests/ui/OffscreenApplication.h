#pragma once

namespace quorvane {
class ErrorReportingApplication;
}

namespace quorvane::test {

// The one application object of a window test binary, on Qt's offscreen
// platform; created on first use, kept until the process ends.
ErrorReportingApplication& offscreenApplication();

} // namespace quorvane::test
