#pragma once

namespace ember {
namespace experimental {

// One diagnostic line on standard error: "L/Source (line): text". The line number is the one
// the message has always carried, so logs stay comparable. Only E and W lines are written
// without the debug level.
void audioLog(char level, const char* source, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));

} // namespace experimental
} // namespace ember
