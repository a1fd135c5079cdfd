/*
 * Formats a printf-style message and passes it to the engine's log with level, source and line in
 * front. Levels E and W ignore the debug switch; others are dropped before formatting while it is
 * off.
 */
#include "ember/audio/AudioLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "ember/core/Log.h"

namespace ember {
namespace experimental {

void audioLog(char level, const char* source, int line, const char* format, ...) {
    const bool warning = level == 'E' || level == 'W';
    if (!warning && !isDebugLogEnabled()) return;
    char stackBuffer[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(copy, args);
    int n = vsnprintf(stackBuffer, sizeof(stackBuffer), format, args);
    va_end(args);
    std::string text;
    if (n >= (int)sizeof(stackBuffer)) {
        // One extra byte holds the terminator and is cut off afterwards.
        text.resize((size_t)n + 1);
        vsnprintf(&text[0], text.size(), format, copy);
        text.resize((size_t)n);
    } else if (n > 0) {
        text.assign(stackBuffer, (size_t)n);
    }
    va_end(copy);
    // The engine's log keeps each message one line, escaped as every line is.
    if (warning)
        log("%c/%s (%d): %s", level, source, line, text.c_str());
    else
        logDebug("%c/%s (%d): %s", level, source, line, text.c_str());
}

} // namespace experimental
} // namespace ember
