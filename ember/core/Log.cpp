#include "ember/core/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace ember {

namespace {
std::atomic<LogForwarder> s_forwarder{nullptr};
std::atomic<bool> s_debug{false};
} // namespace

void setLogForwarder(LogForwarder forwarder) { s_forwarder.store(forwarder); }

void setDebugLogEnabled(bool enabled) { s_debug.store(enabled); }

bool isDebugLogEnabled() { return s_debug.load(); }

namespace {

constexpr size_t kInitialLogBuffer = 16384;
// Room kept after the text for the newline and the terminator.
constexpr size_t kLogReserve = 3;
// An encoding error does not go away with a bigger buffer; give up after a few tries.
constexpr int kMaxEncodingRetries = 4;

void writeLog(const char* format, va_list given) {
    size_t size = kInitialLogBuffer;
    int encodingRetries = 0;
    char* buffer = nullptr;
    int length = 0;
    for (;;) {
        buffer = new (std::nothrow) char[size];
        if (!buffer) return;
        va_list args;
        va_copy(args, given);
        length = vsnprintf(buffer, size - kLogReserve, format, args);
        va_end(args);
        if (length < 0) {
            delete[] buffer;
            if (++encodingRetries > kMaxEncodingRetries) return;
            size *= 2;
            continue;
        }
        if (static_cast<size_t>(length) + 1 > size - kLogReserve) {
            delete[] buffer;
            size = static_cast<size_t>(length) + 1 + kLogReserve;
            continue;
        }
        break;
    }
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
    fwrite(buffer, 1, static_cast<size_t>(length) + 1, stderr);
    fflush(stderr);
    // Only an existing console receives the line: logging must never bring the
    // director to life, least of all from a thread other than the main one.
    if (LogForwarder forward = s_forwarder.load()) forward(buffer);
    delete[] buffer;
}

} // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLog(format, args);
    va_end(args);
}

void logDebug(const char* format, ...) {
    if (!s_debug.load()) return;
    va_list args;
    va_start(args, format);
    writeLog(format, args);
    va_end(args);
}

} // namespace ember
