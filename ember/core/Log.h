#pragma once

namespace ember {
// printf-style logging to standard output, one newline appended. Safe from any
// thread; a console that already exists also receives the line.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
