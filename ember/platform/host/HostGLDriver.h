#pragma once

namespace ember {
namespace host {

// Keeps the GL driver's libraries that are mapped now (call it with a context made) mapped
// until the process ends, whatever later contexts and displays do. Its allocations then stay
// reachable from its own data, and the program's leak check (in sanitized builds) does not
// report the driver's blocks as leaks of code that is no longer there to be named.
void keepGLDriverMapped();

} // namespace host
} // namespace ember
