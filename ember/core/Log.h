#pragma once

#include <cstddef>
#include <string>

namespace ember {
// printf-style logging to standard error, one newline appended: standard output is left to
// what a program makes (its help, its dumps). Safe from any thread; a console that already
// exists also receives the line. A byte that would not print as itself on a terminal (a
// control, a byte of broken UTF-8) is written as \xNN, so no line can steer the terminal.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same at the debug level, for bulk output (whole tables, a line per move or tap): written
// only while the level is on, and it is off until a program turns it on (`--verbose`).
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setDebugLogEnabled(bool enabled);
bool isDebugLogEnabled();

// Where each logged line also goes (the debug console installs it); any thread.
using LogForwarder = void (*)(const char* line);
void setLogForwarder(LogForwarder forwarder);

// What sees every line of both levels, written or not: a script that waits for a line waits
// for a debug line as well. Any thread.
void setLogWatcher(LogForwarder watcher);

// A file the program cannot use (missing, cut short, damaged): said once a run, however often
// it is asked for again; a later fault of the same path says nothing. The line names the path.
void logFileFault(const std::string& path, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Text read from a file, a script or a peer, as a log line quotes it: at most `limit` bytes,
// "..." after a cut, never cutting a letter in two; what would not print is written as \xNN.
std::string quoted(const std::string& text, size_t limit = 80);
} // namespace ember
