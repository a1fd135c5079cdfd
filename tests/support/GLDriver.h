#pragma once

namespace testing_support {

// Pins the GL driver libraries that are mapped now (call it with a context current), so they
// stay mapped after the context is gone: Mesa's shader compiler keeps a few allocations for the
// process, and the leak report can only attribute them to the driver, and suppress them, while
// the driver is still mapped at exit.
void keepGLDriverLoaded();

} // namespace testing_support
