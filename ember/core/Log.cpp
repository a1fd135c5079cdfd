#include "ember/core/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <set>
#include <string>

namespace ember {

namespace {
std::atomic<LogForwarder> s_forwarder{nullptr};
std::atomic<LogForwarder> s_watcher{nullptr};
std::atomic<bool> s_debug{false};
} // namespace

void setLogForwarder(LogForwarder forwarder) { s_forwarder.store(forwarder); }

void setLogWatcher(LogForwarder watcher) { s_watcher.store(watcher); }

void setDebugLogEnabled(bool enabled) { s_debug.store(enabled); }

bool isDebugLogEnabled() { return s_debug.load(); }

namespace {

constexpr size_t kInitialLogBuffer = 16384;
// Room kept after the text for the newline and the terminator.
constexpr size_t kLogReserve = 3;
// An encoding error does not go away with a bigger buffer; give up after a few tries.
constexpr int kMaxEncodingRetries = 4;

// The length of the UTF-8 letter at `p` (of `left` bytes) that prints as itself: 0 for a
// control (C0, DEL, C1: ESC and CSI among them) or a byte that starts no well-formed letter.
size_t printableLetter(const unsigned char* p, size_t left) {
    const unsigned char lead = p[0];
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        // U+0080 to U+009F are the C1 controls.
        if (lead == 0xC2) low = 0xA0;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return length;
}

void appendEscaped(std::string& out, unsigned char byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

// The line as the terminal may show it: a line of its own may hold several (a shader's
// compile log), and tabs print; every other byte that would not print is escaped.
std::string printable(const char* text, size_t size) {
    std::string out;
    out.reserve(size + 1);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t at = 0; at < size;) {
        const size_t letter = printableLetter(p + at, size - at);
        if (letter > 0) {
            out.append(text + at, letter);
            at += letter;
        } else {
            if (p[at] == '\n' || p[at] == '\t')
                out += static_cast<char>(p[at]);
            else
                appendEscaped(out, p[at]);
            ++at;
        }
    }
    return out;
}

void deliver(std::string line) {
    line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
    // Only an existing console receives the line: logging must never bring the
    // director to life, least of all from a thread other than the main one.
    if (LogForwarder forward = s_forwarder.load()) forward(line.c_str());
}

void writeLog(const char* format, va_list given, bool written) {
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
    // One newline ends the line, whether or not the text brought its own.
    size_t end = static_cast<size_t>(length);
    while (end > 0 && (buffer[end - 1] == '\n' || buffer[end - 1] == '\r')) --end;
    std::string line = printable(buffer, end);
    delete[] buffer;
    if (LogForwarder watch = s_watcher.load()) watch((line + '\n').c_str());
    if (written) deliver(std::move(line));
}

} // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLog(format, args, true);
    va_end(args);
}

void logDebug(const char* format, ...) {
    const bool written = s_debug.load();
    if (!written && !s_watcher.load()) return;
    va_list args;
    va_start(args, format);
    writeLog(format, args, written);
    va_end(args);
}

void logFileFault(const std::string& path, const char* format, ...) {
    // Kept to the process's end: a worker may still read a file while statics go.
    static auto* mutex = new std::mutex;
    static auto* said = new std::set<std::string>;
    {
        std::lock_guard<std::mutex> lock(*mutex);
        if (!said->insert(path).second) return;
    }
    va_list args;
    va_start(args, format);
    writeLog(format, args, true);
    va_end(args);
}

std::string quoted(const std::string& text, size_t limit) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t at = 0;
    while (at < text.size() && at < limit) {
        const size_t letter = printableLetter(p + at, text.size() - at);
        if (letter > 0 && at + letter > limit) break;
        if (letter > 0)
            out.append(text, at, letter);
        else
            appendEscaped(out, p[at]);
        at += letter > 0 ? letter : 1;
    }
    if (at < text.size()) out += "...";
    return out;
}

} // namespace ember
