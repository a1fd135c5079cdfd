#include "ember/audio/AudioLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "ember/core/Log.h"

namespace ember {
namespace experimental {

void audioLog(char level, const char* source, int line, const char* format, ...) {
    if ((level == 'D' || level == 'V') && !isDebugLogEnabled()) return;
    char stackBuffer[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(stackBuffer, sizeof(stackBuffer), format, args);
    va_end(args);
    std::string text;
    if (n >= (int)sizeof(stackBuffer)) {
        text.resize((size_t)n + 1);
        vsnprintf(&text[0], text.size(), format, copy);
        text.resize((size_t)n);
    } else if (n > 0) {
        text.assign(stackBuffer, (size_t)n);
    }
    va_end(copy);
    // Several messages end in a newline of their own; keep each one a single line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // One write, so lines from several threads do not interleave.
    std::string lineText;
    lineText.reserve(text.size() + 48);
    lineText += level;
    lineText += '/';
    lineText += source;
    lineText += " (" + std::to_string(line) + "): ";
    lineText += text;
    lineText += '\n';
    fwrite(lineText.data(), 1, lineText.size(), stderr);
    fflush(stderr);
}

} // namespace experimental
} // namespace ember
