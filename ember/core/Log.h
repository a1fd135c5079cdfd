#pragma once

namespace ember {
// printf-style logging to standard error, one newline appended: standard output is left to
// what a program makes (its help, its dumps). Safe from any thread; a console that already
// exists also receives the line.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same at the debug level, for bulk output (whole tables, a line per move or tap): written
// only while the level is on, and it is off until a program turns it on (`--verbose`).
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setDebugLogEnabled(bool enabled);
bool isDebugLogEnabled();

// Where each logged line also goes (the debug console installs it); any thread.
using LogForwarder = void (*)(const char* line);
void setLogForwarder(LogForwarder forwarder);
} // namespace ember
