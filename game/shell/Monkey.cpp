#include "game/shell/Monkey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ember/core/Log.h"
#include "ember/platform/host/Host.h"
#include "ember/platform/host/InputRecorder.h"
#include "ember/platform/host/InputScript.h"
#include "game/shell/MonkeyReferee.h"
#include "game/shell/SessionDump.h"

namespace {

// Frames between a look and the next one, past the back key's settling: what a tap starts
// shows by then.
constexpr int kShortestPause = MonkeyReferee::kBackKeySettles + 2;
constexpr int kLongestPause = 42;
// While a scene hands over, the next look comes once it may be done.
constexpr int kTransitionPause = 32;
// Looks away from the main menu after which a player, bored, looks for the way out.
constexpr int kBoredLooks = 12;
constexpr int kTouchId = 1;
// Points tried in a control before the look passes without a tap.
constexpr int kAimsAtAControl = 8;
constexpr int kLooksBeforeWalkingHome = 5;

// The exit popup's yes ends the program, and the run with it.
const char* const kNeverTapped[] = {"/exitPopup/btnYes"};

// The controls a language change taps, by name: the menu's settings, then its language list.
// What a bored player taps first: the names of the ways out.
const char* const kWaysOut[] = {"/btnQuit", "/btnExit", "/btnClose", "/btnBack", "/btnHome", "/btnNo"};

bool isWayOut(const std::string& path) {
    for (const char* out : kWaysOut)
        if (path.size() >= std::strlen(out) &&
            path.compare(path.size() - std::strlen(out), std::string::npos, out) == 0)
            return true;
    return false;
}

const char* const kLanguageButtons[] = {"btnKorean", "btnEnglish", "btnRussian",  "btnFrench", "btnSpanish",
                                        "btnGerman", "btnTurkish", "btnJapanese", "btnPt"};

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool mayTap(const std::string& path) {
    for (const char* never : kNeverTapped)
        if (endsWith(path, never)) return false;
    return true;
}

} // namespace

Monkey::Monkey(unsigned seed, ember::host::Host& host, ember::host::InputRecorder& recorder, MonkeyReferee& referee,
               ToView toView)
    : _random(seed), _host(host), _recorder(recorder), _referee(referee), _toView(std::move(toView)) {
    _firstHeight = static_cast<int>(host.getScreenBounds().height);
}

float Monkey::uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(_random); }

int Monkey::below(int count) { return count <= 1 ? 0 : std::uniform_int_distribution<int>(0, count - 1)(_random); }

void Monkey::frameDone(long frame, bool drawn) {
    while (!_events.empty() && _events.front().frame <= frame) {
        const Event event = _events.front();
        _events.pop_front();
        event.deliver();
    }
    if (!_events.empty() || frame < _nextLook || !drawn) return;
    look(frame);
}

void Monkey::look(long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "monkey-%06ld.json", frame);
    // The replay writes the same dump at the same point, from the line the recording holds.
    _recorder.writeCommand(std::string("dump ") + name);
    const std::string text = SessionDump::describe(frame);
    SessionDump::write(name, text);
    if (!_referee.look(frame, text) || _referee.screen().inTransition()) {
        _nextLook = frame + kTransitionPause;
        return;
    }
    act(frame, _referee.screen());
}

void Monkey::act(long frame, const DumpedScreen& screen) {
    _nextLook = frame + kShortestPause + below(kLongestPause - kShortestPause + 1);
    // Seen at every look, the walks home and the language's taps included: a form closed and
    // shown again under the same name while those played is a new form.
    if (screen.top() != _typedLayer) {
        _typedLayer = screen.top();
        _typedInto.clear();
    }
    _looksAway = screen.isHome() && screen.layers().empty() ? 0 : _looksAway + 1;
    if (_homeKeys >= 0 && !screen.isHome() && _homeKeys < MonkeyReferee::kBackKeysHome) {
        ++_homeKeys;
        pressBack(frame);
        return;
    }
    _homeKeys = -1;
    // A layer is looked around first: what it leads to is found before the way back is tried.
    const bool walk = _referee.homeSeen() && !screen.isHome() && !screen.isStartUp() &&
                      ++_looksAt[screen.top()] == kLooksBeforeWalkingHome;
    if (walk) {
        _homeKeys = 1;
        pressBack(frame);
        return;
    }
    if (!_languageSteps.empty() && followLanguageChange(frame, screen)) return;
    _languageSteps.clear();
    const int roll = below(100);
    if (_host.isTextInputActive() && roll < 50 && _typedInto.insert(_lastTapped).second) {
        typeWord();
    } else if (roll < (_looksAway > kBoredLooks ? 20 : 8)) {
        pressBack(frame);
    } else if (roll < 18) {
        drag(frame, screen);
    } else if (roll < 20) {
        turnScreen();
    } else if (roll < 22 && screen.isHome()) {
        _languageSteps = {"btnSetting", "btnLanguage", kLanguageButtons[below(9)], "btnOk"};
        if (!followLanguageChange(frame, screen)) tapSomeControl(frame, screen);
    } else if (roll < 27 || screen.controls().empty()) {
        tapAnywhere(frame, screen);
    } else {
        tapSomeControl(frame, screen);
    }
}

bool Monkey::followLanguageChange(long frame, const DumpedScreen& screen) {
    const std::string wanted = "/" + _languageSteps.front();
    for (const DumpedScreen::Control& control : screen.controls()) {
        if (!endsWith(control.path, wanted)) continue;
        _languageSteps.erase(_languageSteps.begin());
        tapControl(frame, screen, control);
        // The menu starts again in the new language: its forms are empty again.
        if (_languageSteps.empty()) _typedInto.clear();
        return true;
    }
    return false;
}

// The controls tapped least so far come first: a new page's buttons before the menu's again.
void Monkey::tapSomeControl(long frame, const DumpedScreen& screen) {
    std::vector<const DumpedScreen::Control*> choices;
    std::vector<double> weights;
    for (const DumpedScreen::Control& control : screen.controls()) {
        if (!mayTap(control.path)) continue;
        choices.push_back(&control);
        const double novelty = 1.0 / (1.0 + _tapped[control.path]);
        const double bored = _looksAway > kBoredLooks && isWayOut(control.path) ? 20.0 : 1.0;
        weights.push_back(bored * (control.cover ? novelty / 4.0 : novelty));
    }
    if (choices.empty()) {
        tapAnywhere(frame, screen);
        return;
    }
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    tapControl(frame, screen, *choices[pick(_random)]);
}

void Monkey::tapAnywhere(long frame, const DumpedScreen& screen) {
    const float x = uniform(0, screen.width()), y = uniform(0, screen.height());
    const DumpedScreen::Control* hit = screen.controlAt(x, y);
    if (hit && !mayTap(hit->path)) {
        tapSomeControl(frame, screen);
        return;
    }
    tap(frame, x, y);
}

void Monkey::tapControl(long frame, const DumpedScreen& screen, const DumpedScreen::Control& control) {
    ++_tapped[control.path];
    _lastTapped = control.path;
    // Inside its middle half, clear of a rounded or shaded edge. A cover's middle holds its
    // popup, whose controls take the touch first: never one that may not be tapped.
    const float w = control.x1 - control.x0, h = control.y1 - control.y0;
    for (int aim = 0; aim < kAimsAtAControl; ++aim) {
        // The height is drawn first, as the seeds' runs always drew it.
        const float y = control.y0 + uniform(0.25f, 0.75f) * h;
        const float x = control.x0 + uniform(0.25f, 0.75f) * w;
        const DumpedScreen::Control* reached = screen.controlAt(x, y);
        if (reached && !mayTap(reached->path)) continue;
        tap(frame, x, y);
        ember::logDebug("monkey: frame %ld: tap %s", frame, control.path.c_str());
        return;
    }
}

void Monkey::touch(int phase, double x, double y) {
    _toView(x, y);
    const ember::host::HostTouch finger{kTouchId, static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f};
    _host.deliverTouches(static_cast<ember::host::TouchPhase>(phase), &finger, 1);
}

void Monkey::tap(long frame, float x, float y) {
    _referee.touched(frame, x, y);
    touch(static_cast<int>(ember::host::TouchPhase::BEGAN), x, y);
    _events.push_back({frame + 1, [this, x, y] { touch(static_cast<int>(ember::host::TouchPhase::ENDED), x, y); }});
}

// Mostly along a scroll view, else anywhere: the battle's camera moves with a drag too.
void Monkey::drag(long frame, const DumpedScreen& screen) {
    std::vector<const DumpedScreen::Control*> scrolls;
    for (const DumpedScreen::Control& control : screen.controls())
        if (control.scrolls) scrolls.push_back(&control);
    float x0 = 0, y0 = 0, x1 = screen.width(), y1 = screen.height();
    if (!scrolls.empty() && below(4) > 0) {
        const DumpedScreen::Control& view = *scrolls[below(static_cast<int>(scrolls.size()))];
        x0 = view.x0, y0 = view.y0, x1 = view.x1, y1 = view.y1;
    }
    const float fromX = uniform(x0, x1), fromY = uniform(y0, y1);
    const float toX = std::min(std::max(fromX + uniform(-0.6f, 0.6f) * (x1 - x0), 0.0f), screen.width());
    const float toY = std::min(std::max(fromY + uniform(-0.6f, 0.6f) * (y1 - y0), 0.0f), screen.height());
    const int steps = 6 + below(15);
    _referee.touched(frame, fromX, fromY);
    touch(static_cast<int>(ember::host::TouchPhase::BEGAN), fromX, fromY);
    for (int step = 1; step <= steps; ++step) {
        const float t = static_cast<float>(step) / static_cast<float>(steps);
        const float x = fromX + (toX - fromX) * t, y = fromY + (toY - fromY) * t;
        _events.push_back(
            {frame + step, [this, x, y] { touch(static_cast<int>(ember::host::TouchPhase::MOVED), x, y); }});
    }
    _events.push_back(
        {frame + steps + 1, [this, toX, toY] { touch(static_cast<int>(ember::host::TouchPhase::ENDED), toX, toY); }});
    ember::logDebug("monkey: frame %ld: drag %g %g to %g %g", frame, fromX, fromY, toX, toY);
}

void Monkey::pressBack(long frame) {
    int key = 0;
    ember::host::InputScript::keyCodeFor("Escape", key);
    _referee.backPressed(frame);
    _host.deliverKey(key, true);
    _events.push_back({frame + 1, [this, key] { _host.deliverKey(key, false); }});
    ember::logDebug("monkey: frame %ld: the back key", frame);
}

void Monkey::typeWord() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (_word.empty())
        for (int i = 3 + below(8); i > 0; --i) _word += kLetters[below(sizeof kLetters - 1)];
    _host.deliverInsertText(_word);
}

// To the other shape of about the same height: a 16:9 phone turns into a 4:3 tablet and back.
void Monkey::turnScreen() {
    const ember::host::HostRect now = _host.getScreenBounds();
    const bool wide = now.width * 3.0 > now.height * 4.0 + 1.0;
    const int width = static_cast<int>(std::lround(_firstHeight * (wide ? 4.0 / 3.0 : 16.0 / 9.0)));
    if (!_host.resizeScreen(width, _firstHeight)) ember::log("monkey: the screen cannot change size");
}
