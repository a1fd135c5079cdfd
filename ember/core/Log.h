#pragma once

namespace ember {
// printf-style logging to standard output, one newline appended. Safe from any
// thread; a console that already exists also receives the line.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where each logged line also goes (the debug console installs it); any thread.
using LogForwarder = void (*)(const char* line);
void setLogForwarder(LogForwarder forwarder);
} // namespace ember
