/*
 * Turns an input script's text into a list of timed events, and converts key names and numbers
 * between their script and program forms. Text passes line by line through one Parser, which
 * strips the comment, splits the words, checks them and appends events; a gesture such as a drag
 * becomes several events on successive frames. The parser carries state from line to line: the
 * last frame, the fingers down, the screen's current size and whether a quit was seen, so lines
 * must be fed in file order. The first bad line ends the parse with a reason and leaves the
 * caller's events untouched. On success the events are sorted by frame before they are handed
 * over.
 */
#include "ember/platform/host/InputScript.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "ember/core/EventKeyboard.h"
#include "ember/core/Log.h"

namespace ember {
namespace host {

namespace {

// A gesture starting at the last frame and lasting as many frames ends at 2000000000, which still
// fits a 32-bit long, so the frame sums below cannot overflow.
constexpr long kMaxFrame = 1000000000L;
// Also keeps the narrowing to int in resize lossless.
constexpr long kMaxScreenSide = 16384;

// Order matters: keyNameFor returns the first entry with a matching code, so the back key is
// written as "Escape", while both names are read.
const struct {
    const char* name;
    int code;
} kKeys[] = {{"Escape", EventKeyboard::KEY_BACK}, {"Back", EventKeyboard::KEY_BACK}};

// Runs of blanks count as one separator, and a blank line gives no words, which Parser::line takes
// as nothing to do.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// A comment starts at a line's first `#` that opens the line or follows a blank.
// A word of the script as a reason quotes it: short, and printable whatever the file holds.
std::string quote(const std::string& word) { return "\"" + ember::quoted(word, 40) + "\""; }

// "5 dump a#1.json" keeps its "#", since a letter stands before it, while "5 quit # done" is cut
// to "5 quit ".
std::string withoutComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    }
    return line;
}

// Takes digits only, so signs, blanks and fractions are refused. The limit of ten digits comes
// before the conversion; where long has 32 bits, strtol caps a larger value at the type's maximum,
// which the check against max then refuses. `out` is written only on success.
bool wholeNumber(const std::string& word, long max, long& out) {
    if (word.empty() || word.size() > 10) return false;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
    }
    const long value = std::strtol(word.c_str(), nullptr, 10);
    if (value > max) return false;
    out = value;
    return true;
}

// The whole word must be read: "12px" leaves `end` on the "p" and is refused. strtod also accepts
// "inf" and "nan", which the finite checks turn away, and 1e39 is refused because it fits a double
// but not a float, to which values are narrowed later.
bool realNumber(const std::string& word, double& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (*end || errno == ERANGE || !std::isfinite(value) || !std::isfinite(static_cast<float>(value))) return false;
    out = value;
    return true;
}

// Narrows only after the double version has made sure that the value fits a float.
bool realNumber(const std::string& word, float& out) {
    double value = 0;
    if (!realNumber(word, value)) return false;
    out = static_cast<float>(value);
    return true;
}

// Returns an empty string when no obstacle is found. "shot.png" checks the folder ".", "/shot.png"
// checks "/" and "out/shot.png" checks "out". Nothing is created or opened, so a parse leaves the
// disk as it was.
std::string writeProblem(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    int error = 0;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (access(folder.c_str(), W_OK) != 0)
        error = errno;
    return error ? std::strerror(error) : "";
}

// Holds what must be remembered between lines. It keeps references to the name and the event list,
// so both must outlive it. The command methods return an empty string on success or the reason for
// the refusal, which line() prefixes with the place.
class Parser {
public:
    Parser(const std::string& name, const InputScript::Bounds& bounds, std::vector<InputEvent>& events)
        : _name(name),
          _bounds(bounds),
          _screenWidth(bounds.screenWidth),
          _screenHeight(bounds.screenHeight),
          _events(events) {}

    // `error` is written only on failure. The number is stored first because add() stamps it on
    // the events and finger() and quit remember it.
    bool line(const std::string& text, int number, std::string& error) {
        _line = number;
        const std::vector<std::string> words = splitWords(withoutComment(text));
        if (words.empty()) return true;
        std::string reason = parseWords(words);
        if (reason.empty()) return true;
        error = _name + ":" + std::to_string(number) + ": " + reason;
        return false;
    }

private:
    // Checks the frame before the command, so the order rule holds for all commands alike. The
    // comparison is with the frame of the earlier line, not with the last event it produced: after
    // "10 drag" over 5 frames, a line at frame 12 is accepted.
    std::string parseWords(const std::vector<std::string>& words) {
        long frame = 0;
        if (!wholeNumber(words[0], kMaxFrame, frame))
            return "a line starts with its frame, a whole number from 0 to " + std::to_string(kMaxFrame) + ", not " + quote(words[0]);
        // Comments and blank lines may still follow a quit, because they have no words and never
        // get here.
        if (_quitLine) return "nothing runs after the quit of line " + std::to_string(_quitLine);
        // Equal frames are allowed, so several commands can share one frame.
        if (frame < _lastFrame)
            return "frame " + std::to_string(frame) + " comes before frame " + std::to_string(_lastFrame) +
                   " of an earlier line";
        if (words.size() < 2) return "frame " + words[0] + " wants a command after it";
        _lastFrame = frame;
        _frame = frame;
        const std::string& command = words[1];
        // Two words are certain here, so the range is valid, and empty for a command without
        // arguments.
        const std::vector<std::string> args(words.begin() + 2, words.end());
        if (command == "tap") return tap(args);
        if (command == "drag") return drag(args);
        if (command == "pinch") return pinch(args);
        if (command == "key") return key(args, true, true);
        if (command == "keydown") return key(args, true, false);
        if (command == "keyup") return key(args, false, true);
        if (command == "wheel") return wheel(args);
        if (command == "down") return finger(args, TouchPhase::BEGAN);
        if (command == "move") return finger(args, TouchPhase::MOVED);
        if (command == "up") return finger(args, TouchPhase::ENDED);
        if (command == "cancel") return finger(args, TouchPhase::CANCELLED);
        if (command == "text") {
            // Typed into the text field that has the keyboard; one word, since blanks split the line.
            if (args.size() != 1) return "text wants one word to type";
            add(_frame, InputEvent::Kind::TEXT).file = args[0];
            return "";
        }
        if (command == "screenshot") return file(args, InputEvent::Kind::SCREENSHOT, "screenshot");
        if (command == "dump") return file(args, InputEvent::Kind::DUMP, "dump");
        if (command == "wait") return wait(args);
        if (command == "resize") return resize(args);
        if (command == "quit") {
            if (!args.empty()) return "quit takes nothing after it";
            _quitLine = _line;
            add(_frame, InputEvent::Kind::QUIT);
            return "";
        }
        return "unknown command " + quote(command) +
               " (tap, drag, pinch, key, keydown, keyup, wheel, text, down, move, up, cancel, screenshot, dump, "
               "wait, resize, quit)";
    }

    // The reference points into the vector and is good only until the next add(), which may move
    // the storage. Fill in the event before adding another.
    InputEvent& add(long frame, InputEvent::Kind kind) {
        InputEvent event;
        event.frame = frame;
        event.kind = kind;
        event.line = _line;
        _events.push_back(event);
        return _events.back();
    }

    void touch(long frame, TouchPhase phase, std::vector<InputTouch> touches) {
        add(frame, InputEvent::Kind::TOUCH).phase = phase;
        _events.back().touches = std::move(touches);
    }

    // Must pass before numbers() runs, which indexes the arguments without checking how many there
    // are. The command methods chain their checks on an empty `problem`, so the first failure is
    // the one reported.
    static std::string arity(const std::vector<std::string>& args, const char* usage, size_t count) {
        if (args.size() == count) return "";
        return std::string(usage) + " (" + std::to_string(count) + " values), got " + std::to_string(args.size());
    }

    // `count` numbers from args[first].
    static std::string numbers(const std::vector<std::string>& args, size_t first, size_t count, double* out) {
        for (size_t i = 0; i < count; ++i) {
            if (!realNumber(args[first + i], out[i])) return quote(args[first + i]) + " is not a number";
        }
        return "";
    }

    // A design side of 0 or less turns the check off for that axis. With a design of 960 by 640 on
    // a screen of 1280 by 640, the scale is 1 and the reach is 161 by 1, so x may run from -161 to
    // 1121 and y from -1 to 641.
    std::string onScreen(double x, double y) const {
        const Reach reach = screenReach();
        const auto outside = [](double v, float side, double band) {
            return side > 0 && (v < -band || v > side + band);
        };
        const auto range = [](float side, double band) {
            return " is off the screen (" + InputScript::formatNumber(static_cast<float>(-band)) + " to " +
                   InputScript::formatNumber(static_cast<float>(side + band)) + ")";
        };
        if (outside(x, _bounds.width, reach.x))
            return "x " + InputScript::formatNumber(static_cast<float>(x)) + range(_bounds.width, reach.x);
        if (outside(y, _bounds.height, reach.y))
            return "y " + InputScript::formatNumber(static_cast<float>(y)) + range(_bounds.height, reach.y);
        return "";
    }

    // How far the screen reaches past the design's sides, in design points.
    struct Reach {
        double x = 0, y = 0;
    };
    // The smaller scale fits the whole design on the screen, and what is left over on an axis is
    // split evenly between its two sides.
    Reach screenReach() const {
        // Without a known screen the reach is zero, which limits points to the design itself; this
        // also keeps zero out of the divisions below.
        if (_screenWidth <= 0 || _screenHeight <= 0 || _bounds.width <= 0 || _bounds.height <= 0) return {};
        const double scale = std::min(_screenWidth / static_cast<double>(_bounds.width),
                                      _screenHeight / static_cast<double>(_bounds.height));
        // A pixel's worth more, so that a touch on the screen's very edge is on it however it rounds.
        const double edge = 1 / scale;
        return {(_screenWidth / scale - _bounds.width) / 2 + edge, (_screenHeight / scale - _bounds.height) / 2 + edge};
    }

    // At least one frame is needed because drag and pinch divide by the count.
    std::string frameCount(const std::string& word, long& frames) const {
        if (!wholeNumber(word, kMaxFrame, frames) || frames < 1)
            return "FRAMES wants a whole number of frames from 1, not " + quote(word);
        return "";
    }

    // The lift lands one frame later, at the same point and under the same id, so down and up
    // belong to one finger.
    std::string tap(const std::vector<std::string>& args) {
        double v[2] = {};
        std::string problem = arity(args, "tap wants X Y", 2);
        if (problem.empty()) problem = numbers(args, 0, 2, v);
        if (problem.empty()) problem = onScreen(v[0], v[1]);
        if (!problem.empty()) return problem;
        const intptr_t id = _nextId++;
        touch(_frame, TouchPhase::BEGAN, {{id, v[0], v[1]}});
        touch(_frame + 1, TouchPhase::ENDED, {{id, v[0], v[1]}});
        return "";
    }

    // Only the two ends are checked against the screen: the points between lie on a straight line,
    // and the allowed area is a rectangle.
    std::string drag(const std::vector<std::string>& args) {
        double v[4] = {};
        long frames = 0;
        std::string problem = arity(args, "drag wants X1 Y1 X2 Y2 FRAMES", 5);
        if (problem.empty()) problem = numbers(args, 0, 4, v);
        if (problem.empty()) problem = onScreen(v[0], v[1]);
        if (problem.empty()) problem = onScreen(v[2], v[3]);
        if (problem.empty()) problem = frameCount(args[4], frames);
        if (!problem.empty()) return problem;
        const intptr_t id = _nextId++;
        touch(_frame, TouchPhase::BEGAN, {{id, v[0], v[1]}});
        for (long i = 1; i <= frames; ++i) {
            // The step runs from 1 / frames to exactly 1: from x 0 to 100 over 4 frames the moves
            // are at 25, 50, 75 and 100.
            const double t = static_cast<double>(i) / static_cast<double>(frames);
            touch(_frame + i, TouchPhase::MOVED, {{id, v[0] + (v[2] - v[0]) * t, v[1] + (v[3] - v[1]) * t}});
        }
        // The lift shares its frame with the last move and is added after it; the stable sort in
        // parse keeps that order. It uses the given end point itself, free of rounding from the
        // interpolation.
        touch(_frame + frames, TouchPhase::ENDED, {{id, v[2], v[3]}});
        return "";
    }

    // v holds CX, CY, D1 and D2. Each finger sits half the distance from the centre: with CX 100
    // and a distance of 40 they are at x 80 and 120.
    std::string pinch(const std::vector<std::string>& args) {
        double v[4] = {};
        long frames = 0;
        std::string problem = arity(args, "pinch wants CX CY D1 D2 FRAMES", 5);
        if (problem.empty()) problem = numbers(args, 0, 4, v);
        if (problem.empty() && (v[2] <= 0 || v[3] <= 0)) problem = "pinch wants distances D1 and D2 above 0";
        // The distance changes steadily from D1 to D2, so checking the fingers at both ends covers
        // the frames between.
        for (double d : {v[2], v[3]}) {
            if (problem.empty()) problem = onScreen(v[0] - d / 2, v[1]);
            if (problem.empty()) problem = onScreen(v[0] + d / 2, v[1]);
        }
        if (problem.empty()) problem = frameCount(args[4], frames);
        if (!problem.empty()) return problem;
        const intptr_t a = _nextId++, b = _nextId++;
        // Both fingers go into one event, in the same order and with the same ids for the whole
        // gesture.
        const auto fingers = [&](double d) {
            return std::vector<InputTouch>{{a, v[0] - d / 2, v[1]}, {b, v[0] + d / 2, v[1]}};
        };
        touch(_frame, TouchPhase::BEGAN, fingers(v[2]));
        for (long i = 1; i <= frames; ++i)
            touch(_frame + i, TouchPhase::MOVED,
                  fingers(v[2] + (v[3] - v[2]) * static_cast<double>(i) / static_cast<double>(frames)));
        touch(_frame + frames, TouchPhase::ENDED, fingers(v[3]));
        return "";
    }

    // The pointer travels as a single touch entry with id 0. Zero steps are refused because they
    // would turn nothing.
    std::string wheel(const std::vector<std::string>& args) {
        double v[3];
        std::string problem = arity(args, "wheel wants X Y STEPS", 3);
        if (problem.empty()) problem = numbers(args, 0, 3, v);
        if (problem.empty()) problem = onScreen(v[0], v[1]);
        if (problem.empty() && v[2] == 0) problem = "wheel wants STEPS other than 0";
        if (!problem.empty()) return problem;
        InputEvent& event = add(_frame, InputEvent::Kind::WHEEL);
        event.touches = {{0, v[0], v[1]}};
        event.wheelSteps = static_cast<float>(v[2]);
        return "";
    }

    std::string resize(const std::vector<std::string>& args) {
        long size[2] = {};
        // The loop is skipped unless there are exactly two arguments; the count is reported after
        // it.
        for (size_t i = 0; i < 2 && args.size() == 2; ++i)
            if (!wholeNumber(args[i], kMaxScreenSide, size[i]) || size[i] < 1)
                return "resize wants a side from 1 to " + std::to_string(kMaxScreenSide) + ", not " + quote(args[i]);
        if (args.size() != 2) return "resize wants WIDTH HEIGHT, points of the screen";
        InputEvent& event = add(_frame, InputEvent::Kind::RESIZE);
        event.screenWidth = static_cast<int>(size[0]);
        event.screenHeight = static_cast<int>(size[1]);
        // Later lines are checked against the new size, even on the same frame. When the caller
        // gave no screen size, none is adopted here, and points stay limited to the design.
        if (_screenWidth > 0) {
            _screenWidth = event.screenWidth;
            _screenHeight = event.screenHeight;
        }
        return "";
    }

    // "key" sets both flags and gives two events, the release one frame after the press; "keydown"
    // and "keyup" set one flag and give a single event at the line's frame.
    std::string key(const std::vector<std::string>& args, bool down, bool up) {
        int code = 0;
        if (args.size() != 1) return "a key command wants one key NAME (Escape)";
        if (!InputScript::keyCodeFor(args[0], code)) return "unknown key " + quote(args[0]) + " (Escape, Back)";
        if (down) {
            InputEvent& event = add(_frame, InputEvent::Kind::KEY);
            event.keyCode = code;
            event.pressed = true;
        }
        if (up) {
            InputEvent& event = add(down ? _frame + 1 : _frame, InputEvent::Kind::KEY);
            event.keyCode = code;
            event.pressed = false;
        }
        return "";
    }

    // Works in two passes: the first checks the fingers and collects their touches, the second
    // updates which are down. A refusal at the second finger thus leaves no trace of the first.
    // One line makes one event, however many fingers it names.
    std::string finger(const std::vector<std::string>& args, TouchPhase phase) {
        if (args.empty() || args.size() % 3 != 0) return "a finger command wants ID X Y for each finger";
        std::vector<InputTouch> touches;
        for (size_t i = 0; i < args.size(); i += 3) {
            long id = 0;
            // IDs stay below the range that taps, drags and pinches draw from, so a gesture can
            // overlap hand-written fingers without sharing an id.
            if (!wholeNumber(args[i], InputScript::kScriptTouchIds - 1, id))
                return "a finger ID is a whole number below " + std::to_string(InputScript::kScriptTouchIds) +
                       ", not " + quote(args[i]);
            double v[2] = {};
            std::string problem = numbers(args, i + 1, 2, v);
            if (problem.empty()) problem = onScreen(v[0], v[1]);
            if (!problem.empty()) return problem;
            const bool down = _fingersDown.count(id) > 0;
            if (phase == TouchPhase::BEGAN && down)
                return "finger " + args[i] + " is already down (line " + std::to_string(_fingersDown[id]) + ")";
            if (phase != TouchPhase::BEGAN && !down) return "finger " + args[i] + " is not down";
            touches.push_back({static_cast<intptr_t>(id), v[0], v[1]});
        }
        for (const InputTouch& t : touches) {
            if (phase == TouchPhase::BEGAN)
                _fingersDown[t.id] = _line;
            else if (phase != TouchPhase::MOVED)
                _fingersDown.erase(t.id);
        }
        touch(_frame, phase, std::move(touches));
        return "";
    }

    // The path is tested while parsing, so an unwritable target is reported before any event is
    // handed out, not halfway through a session.
    std::string file(const std::vector<std::string>& args, InputEvent::Kind kind, const char* command) {
        if (args.size() != 1) return std::string(command) + " wants one FILE (no blanks in its name)";
        const std::string problem = writeProblem(args[0]);
        if (!problem.empty()) return "cannot write " + ember::quoted(args[0]) + ": " + problem;
        add(_frame, kind).file = args[0];
        return "";
    }

    // "30+5" gives 30 frames and 5 seconds, "5" gives 0 frames and 5 seconds. The split is at the
    // first plus, so "+5" is refused for its empty frame count, and "1e+2" because "1e" is no
    // whole number.
    std::string wait(const std::vector<std::string>& args) {
        if (args.size() < 3) return "wait wants [FRAMES+]SECONDS node|text|log and what to wait for";
        // FRAMES+SECONDS: the frames the awaited work plays, then the seconds of wall clock.
        const size_t plus = args[0].find('+');
        long frames = 0;
        if (plus != std::string::npos && !wholeNumber(args[0].substr(0, plus), kMaxFrame, frames))
            return "wait wants the frames before its + as a whole number from 0 to " + std::to_string(kMaxFrame) +
                   ", not " + quote(args[0]);
        float seconds = 0;
        const std::string secondsWord = plus == std::string::npos ? args[0] : args[0].substr(plus + 1);
        if (!realNumber(secondsWord, seconds) || seconds <= 0 || seconds > InputScript::kMaxWaitSeconds)
            return "wait wants its deadline in seconds, above 0 and at most " +
                   InputScript::formatNumber(static_cast<float>(InputScript::kMaxWaitSeconds)) + ", not " + quote(args[0]);
        InputEvent::WaitFor waitFor;
        if (args[1] == "node")
            waitFor = InputEvent::WaitFor::NODE;
        else if (args[1] == "text")
            waitFor = InputEvent::WaitFor::TEXT;
        else if (args[1] == "log")
            waitFor = InputEvent::WaitFor::LOG;
        else if (args[1] == "still")
            waitFor = InputEvent::WaitFor::STILL;
        else
            return "wait for " + quote(args[1]) + "? (node, text, log, still)";
        if (waitFor == InputEvent::WaitFor::NODE && args.size() != 3) return "wait for a node wants one NAME";
        if (waitFor == InputEvent::WaitFor::STILL && args.size() != 3) return "wait for a still node wants one NAME";
        std::string words;
        // The words are joined with single blanks, so wider gaps in the script do not reach the
        // awaited text.
        for (size_t i = 2; i < args.size(); ++i) words += (i > 2 ? " " : "") + args[i];
        InputEvent& event = add(_frame, InputEvent::Kind::WAIT);
        event.waitFor = waitFor;
        event.waitText = words;
        event.waitFrames = frames;
        event.waitSeconds = seconds;
        return "";
    }

    // A reference, not a copy: the caller's string must live as long as the parser.
    const std::string& _name;
    InputScript::Bounds _bounds;
    // The current screen size: starts from the bounds and follows resize lines.
    int _screenWidth = 0, _screenHeight = 0;
    std::vector<InputEvent>& _events;
    int _line = 0;
    long _frame = 0;
    // Frame of the latest accepted line, the lower limit for the next one.
    long _lastFrame = 0;
    // 0 means no quit yet, which works because lines are numbered from 1.
    int _quitLine = 0;
    // Counts up and is never reset, so each tap, drag and pinch finger in a script has an id of
    // its own.
    intptr_t _nextId = InputScript::kScriptTouchIds;
    // Finger ID to the line that put it down. Only the single finger events use it; gestures lift
    // their own fingers.
    std::map<long, int> _fingersDown;
};

} // namespace

// Collects into a local list and moves it to `events` at the very end, so a failed parse leaves
// the caller's list as it was. An empty text is valid and gives no events.
bool InputScript::parse(const std::string& text, const std::string& name, const Bounds& bounds,
                        std::vector<InputEvent>& events, std::string& error) {
    std::vector<InputEvent> parsed;
    Parser parser(name, bounds, parsed);
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Accepts scripts with CR LF line ends, since getline removes only the LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The number readers work on C strings, which stop at a zero byte, so text behind one
        // would go unnoticed.
        if (line.find('\0') != std::string::npos) {
            error = name + ":" + std::to_string(number) + ": not a text line";
            return false;
        }
        if (!parser.line(line, number, error)) return false;
    }
    // Commands overlap (a tap during a drag): deliver by frame, and in the script's order within one.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    events = std::move(parsed);
    return true;
}

// The path serves as the name in parse errors. An empty file reads as an empty text and succeeds
// without events.
bool InputScript::parseFile(const std::string& path, const Bounds& bounds, std::vector<InputEvent>& events,
                            std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), path, bounds, events, error);
}

// The match is exact, including case; an unknown name leaves `keyCode` unchanged.
bool InputScript::keyCodeFor(const std::string& name, int& keyCode) {
    for (const auto& key : kKeys) {
        if (name == key.name) {
            keyCode = key.code;
            return true;
        }
    }
    return false;
}

// Returns null for a code without a name, so check before using it. The text is a constant that
// nobody has to free.
const char* InputScript::keyNameFor(int keyCode) {
    for (const auto& key : kKeys) {
        if (keyCode == key.code) return key.name;
    }
    return nullptr;
}

// The result for STILL is two words, since it reads as part of a message.
const char* InputScript::waitForName(InputEvent::WaitFor waitFor) {
    switch (waitFor) {
        case InputEvent::WaitFor::NODE:
            return "node";
        case InputEvent::WaitFor::TEXT:
            return "text";
        case InputEvent::WaitFor::LOG:
            return "log";
        case InputEvent::WaitFor::STILL:
            return "still node";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

// 12.5 prints as "12.50" and becomes "12.5"; 100 prints as "100.00" and becomes "100".
std::string InputScript::formatNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    std::string s = text;
    // The decimal point stops the stripping, so the zeros of a whole part such as 100 survive.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    // A small negative such as -0.001 rounds to "-0.00" and would otherwise be left as "-0".
    if (s == "-0") s = "0";
    return s;
}

// Tries one more decimal at a time until the text reads back as an equal value: 5 stops at "5",
// and 0.1 fails as "0" and stops at "0.1". The digits are plain, without an exponent, and the
// limit leaves room for the smallest doubles, whose first digit comes after more than 300 zeros.
std::string InputScript::formatExactNumber(double value) {
    char text[400];
    for (int decimals = 0; decimals <= 340; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    std::string s = text;
    // Negative zero equals zero but prints with its sign, which is dropped here.
    if (s == "-0") s = "0";
    return s;
}

} // namespace host
} // namespace ember
