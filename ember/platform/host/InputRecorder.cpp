/*
 * Turns delivered touches, keys, wheel turns, text and resizes into lines of a script, headed by
 * their frame number. A single press is held back rather than written, so that a release on the
 * next frame can merge with it into one tap or key line. Whatever else is written first flushes
 * the held press, which keeps the lines in frame order. Call open() first, frameDone() as frames
 * pass and finish() at the end; without an open file, deliveries are ignored.
 */
#include "ember/platform/host/InputRecorder.h"

#include <cerrno>
#include <cstring>

#include "ember/core/Log.h"
#include "ember/platform/host/InputScript.h"

namespace ember {
namespace host {

namespace {
const char* phaseWord(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::BEGAN:
            return "down";
        case TouchPhase::MOVED:
            return "move";
        case TouchPhase::ENDED:
            return "up";
        case TouchPhase::CANCELLED:
            return "cancel";
    }
    return "move";
}
} // namespace

InputRecorder::InputRecorder(Host& host, ToDesign toDesign) : _host(host), _toDesign(std::move(toDesign)) {
    const HostRect screen = host.getScreenBounds();
    _screenWidth = static_cast<int>(screen.width);
    _screenHeight = static_cast<int>(screen.height);
}

void InputRecorder::screenResized(int width, int height) {
    // A window system repeats the size it already has (at mapping, say).
    if (!_file || (width == _screenWidth && height == _screenHeight)) return;
    _screenWidth = width;
    _screenHeight = height;
    writePending();
    writeLine(_host.getFrameNumber(), "resize " + std::to_string(width) + " " + std::to_string(height));
}

// Maps in double and formats exactly, so that neither step costs the point its precision. Without
// a mapping, view points are written as they are.
void InputRecorder::designPoint(float x, float y, std::string& outX, std::string& outY) const {
    double designX = x, designY = y;
    if (_toDesign) _toDesign(designX, designY);
    outX = InputScript::formatExactNumber(designX);
    outY = InputScript::formatExactNumber(designY);
}

InputRecorder::~InputRecorder() {
    if (_file) std::fclose(_file);
}

bool InputRecorder::open(const std::string& path, const std::string& comment, std::string& error) {
    _file = std::fopen(path.c_str(), "w");
    if (!_file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::fprintf(_file, "# %s\n", comment.c_str());
    std::fflush(_file);
    return true;
}

void InputRecorder::touchesDelivered(TouchPhase phase, const HostTouch* touches, int count) {
    if (!_file) return;
    const long frame = _host.getFrameNumber();
    std::vector<std::string> xs, ys;
    for (int i = 0; i < count; ++i) {
        std::string x, y;
        designPoint(touches[i].x, touches[i].y, x, y);
        xs.push_back(x);
        ys.push_back(y);
    }
    // Down at frame 10 and up at 11 with the same finger and the same formatted point become "10
    // tap x y". A release in frame 10 itself, or at a moved point, goes out as separate down and
    // up lines.
    if (count == 1 && phase == TouchPhase::ENDED && _pending && _press.touch && _press.id == touches[0].id &&
        _press.frame + 1 == frame && _press.x == xs[0] && _press.y == ys[0]) {
        _pending = false;
        scriptIdFor(touches[0].id, phase);
        writeLine(_press.frame, "tap " + xs[0] + " " + ys[0]);
        return;
    }
    writePending();
    if (count == 1 && phase == TouchPhase::BEGAN) {
        _pending = true;
        _press = {true, frame, touches[0].id, xs[0], ys[0]};
        return;
    }
    std::string line = phaseWord(phase);
    for (int i = 0; i < count; ++i)
        line += " " + std::to_string(scriptIdFor(touches[i].id, phase)) + " " + xs[i] + " " + ys[i];
    writeLine(frame, line);
}

void InputRecorder::scrollDelivered(float x, float y, float scrollY) {
    if (!_file) return;
    std::string designX, designY;
    designPoint(x, y, designX, designY);
    writePending();
    writeLine(_host.getFrameNumber(),
              "wheel " + designX + " " + designY + " " + InputScript::formatExactNumber(scrollY));
}

void InputRecorder::keyDelivered(int keyCode, bool pressed) {
    if (!_file) return;
    const char* name = InputScript::keyNameFor(keyCode);
    if (!name) {
        log("record: key %d has no name in a script; left out", keyCode);
        return;
    }
    const long frame = _host.getFrameNumber();
    // The touch flag keeps a held finger whose id equals this key code from matching, as both
    // kinds share _press.id.
    if (!pressed && _pending && !_press.touch && _press.id == keyCode && _press.frame + 1 == frame) {
        _pending = false;
        writeLine(_press.frame, std::string("key ") + name);
        return;
    }
    writePending();
    if (pressed) {
        _pending = true;
        _press = {false, frame, keyCode, "", ""};
        return;
    }
    writeLine(frame, std::string("keyup ") + name);
}

void InputRecorder::textDelivered(const std::string& utf8) {
    if (!_file) return;
    const bool oneWord = !utf8.empty() && utf8.find_first_of(" \t\r\n#") == std::string::npos;
    if (!oneWord) {
        log("record: the typed text \"%s\" is no word a script can type; left out", utf8.c_str());
        return;
    }
    writePending();
    writeLine(_host.getFrameNumber(), "text " + utf8);
}

void InputRecorder::writeCommand(const std::string& command) {
    if (!_file) return;
    writePending();
    writeLine(_host.getFrameNumber(), command);
}

void InputRecorder::writeComment(const std::string& text) {
    if (!_file) return;
    writePending();
    std::fprintf(_file, "# %s\n", text.c_str());
    std::fflush(_file);
}

void InputRecorder::frameDone() {
    // A press at frame 10 may still pair with a release at 11, so it is written from 12 on, under
    // its own frame 10. No file check is needed, as a press is held only while the file is open.
    if (_pending && _host.getFrameNumber() > _press.frame + 1) writePending();
}

// Must run before destruction to keep a held press and the quit line, as the destructor just
// closes the file. Clearing _file makes later deliveries do nothing.
void InputRecorder::finish() {
    if (!_file) return;
    writePending();
    writeLine(_host.getFrameNumber(), "quit");
    std::fclose(_file);
    _file = nullptr;
}

void InputRecorder::writePending() {
    if (!_pending) return;
    _pending = false;
    // The key name can't be null here, because keyDelivered() holds back only keys that have one.
    if (_press.touch)
        writeLine(_press.frame, "down " + std::to_string(scriptIdFor(_press.id, TouchPhase::BEGAN)) + " " + _press.x +
                                    " " + _press.y);
    else
        writeLine(_press.frame, std::string("keydown ") + InputScript::keyNameFor(static_cast<int>(_press.id)));
}

void InputRecorder::writeLine(long frame, const std::string& rest) {
    std::fprintf(_file, "%ld %s\n", frame, rest.c_str());
    // A session that ends in a crash keeps what led to it.
    std::fflush(_file);
}

// Host ids (a window's finger ids are large, the mouse's negative) become the smallest
// free script ids; an id is free again once its finger is up.
int InputRecorder::scriptIdFor(intptr_t hostId, TouchPhase phase) {
    auto it = _fingerIds.find(hostId);
    int id = 0;
    if (it != _fingerIds.end()) {
        id = it->second;
    } else {
        id = 1;
        // A hit moves id up and forces another pass, since an entry already passed may hold the
        // new number: with 2 and 1 taken in that order, id goes 1, 2, 3.
        for (bool taken = true; taken;) {
            taken = false;
            for (const auto& entry : _fingerIds) {
                if (entry.second == id) {
                    taken = true;
                    ++id;
                }
            }
        }
        _fingerIds[hostId] = id;
    }
    // Erased after the lookup, so the up or cancel line still carries the id while the next finger
    // can reuse it.
    if (phase == TouchPhase::ENDED || phase == TouchPhase::CANCELLED) _fingerIds.erase(hostId);
    return id;
}

} // namespace host
} // namespace ember
