/*
 * Two paths lead to a finding here. A look parses a dump, keeps it as the current screen and,
 * under Rules::ALL, runs the still, tap and battle judges on it. A back key instead stores the
 * screen before it and is judged against a fresh description, asked for by frameDone(), by a touch
 * or by the next key. Both paths feed the record of how long the top layer has moved and whether
 * the main menu was seen, and both end in report(), which drops repeats. Touches are matched
 * against the screen of the last look.
 */
#include "game/shell/MonkeyReferee.h"

#include <algorithm>
#include <cstdio>

#include "ember/core/Log.h"

namespace {

// The limits count frames, not clock time: 5 s is 300 frames and 30 s is 1800, however long the
// frames took.
constexpr long kFramesPerSecond = 60;
constexpr long kStillFrames = 5 * kFramesPerSecond;
// Longer than a lost link takes to be told (15 s), shorter than a player's patience.
constexpr long kBattleStandsFrames = 20 * kFramesPerSecond;
constexpr long kDeadEndFrames = 30 * kFramesPerSecond;
constexpr int kDeadEndTaps = 12;
// A tap lands on one control at most, so a popup with eight controls needs 16 taps, while one with
// three still waits for kDeadEndTaps.
constexpr int kTriesOfEachControl = 2;

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

} // namespace

MonkeyReferee::MonkeyReferee(Rules rules, Describe describe, Report report)
    : _rules(rules), _describe(std::move(describe)), _report(std::move(report)) {}

bool MonkeyReferee::read(const std::string& dump, DumpedScreen& screen) {
    std::string error;
    if (DumpedScreen::read(dump, screen, error)) return true;
    ember::log("monkey: %s", error.c_str());
    return false;
}

bool MonkeyReferee::look(long frame, const std::string& dump) {
    // Parsed into a local first: a dump that cannot be read leaves _screen and _lookFrame as the
    // last good look set them.
    DumpedScreen screen;
    if (!read(dump, screen)) return false;
    _screen = screen;
    _lookFrame = frame;
    // What shows while a scene hands over to the next belongs to neither.
    if (screen.inTransition()) return true;
    // Followed under both rule sets, since judging a back key needs to know how long the layer has
    // moved.
    followRest(frame, screen);
    if (screen.isHome()) _homeSeen = true;
    if (_rules != Rules::ALL) return true;
    judgeStill(frame, screen);
    judgeTaps(frame, screen);
    judgeBattle(frame, screen);
    return true;
}

// A key pressed at frame 100 is judged at the first call from frame 116 on. If the description
// cannot be read the key stays pending, and the next frame tries again.
void MonkeyReferee::frameDone(long frame) {
    if (!_backPending || frame < _backFrame + kBackKeySettles) return;
    DumpedScreen after;
    if (read(_describe(frame), after)) judgeBackKey(frame, after);
}

void MonkeyReferee::backPressed(long frame) {
    // A key before the last one settled is judged by what shows now.
    if (_backPending) frameDone(_backFrame + kBackKeySettles);
    DumpedScreen before;
    // A key pressed in the frame of a look reuses that look's screen; on another frame the scene
    // is described anew.
    if (_lookFrame == frame) {
        before = _screen;
    } else if (!read(_describe(frame), before)) {
        return;
    }
    if (_backsInRow == 0) _backsFrom = before.top();
    followRest(frame, before);
    _backPending = true;
    _backFrame = frame;
    _beforeBack = before;
    // Decided at the press, because by the time the key is judged the layer may have come to rest.
    _backWhileSettling = settling(frame, before);
}

// The count starts when a layer is first seen moving and runs on while that same layer is seen
// moving. A rest between two looks goes unnoticed.
void MonkeyReferee::followRest(long frame, const DumpedScreen& screen) {
    if (!screen.topMoves()) {
        _movingLayer.clear();
    } else if (screen.top() != _movingLayer) {
        _movingLayer = screen.top();
        _movingSince = frame;
    }
}

// A layer first seen moving at frame 1000 counts as settling up to frame 1720; from 1721 on it is
// judged like one at rest.
bool MonkeyReferee::settling(long frame, const DumpedScreen& screen) const {
    return screen.topMoves() && !(screen.top() == _movingLayer && frame - _movingSince > kLongestAnimation);
}

void MonkeyReferee::touched(long frame, float x, float y) {
    // A back key not yet settled is judged by what shows before the touch changes it.
    if (_backPending) {
        DumpedScreen now;
        if (read(_describe(frame), now)) judgeBackKey(frame, now);
    }
    // Cleared after the judgement above, which may still add the pending key to the row.
    _backsInRow = 0;
    if (_screen.layers().empty()) return;
    _tappedLayer = _screen.layers().back();
    Tries& tries = _tries[_tappedLayer];
    ++tries.taps;
    _tappedButton.clear();
    _messagesAtTap = _screen.messages();
    _layersAtTap = _screen.layers().size();
    if (const DumpedScreen::Control* control = _screen.controlAt(x, y)) {
        // Only controls that judgeTaps() has entered are counted here. A tap that hits none of
        // them still adds to the layer's taps.
        auto tried = tries.controls.find(control->path);
        if (tried != tries.controls.end()) ++tried->second;
        if (!control->cover && !control->field) _tappedButton = control->path;
    }
}

void MonkeyReferee::judgeBackKey(long frame, const DumpedScreen& after) {
    _backPending = false;
    if (after.isHome()) _homeSeen = true;
    const std::vector<std::string> closed = DumpedScreen::closedLayers(_beforeBack, after);
    if (closed.size() > 1)
        report(frame, "back-closes-more", _beforeBack.top(),
               "one back key closed " + std::to_string(closed.size()) + " layers: " + joined(closed));
    // A layer at work may let the key pass until it comes to rest.
    if (_backWhileSettling && after.layers() == _beforeBack.layers()) return;
    // A script's back key on a popup closes it; the monkey's keys also land where nothing may
    // close, and its five-keys rule finds a popup that never closes.
    if (_rules == Rules::BACK_KEYS && !_beforeBack.layers().empty() && after.layers() == _beforeBack.layers())
        report(frame, "back-closes-nothing", _beforeBack.top(), "one back key left " + _beforeBack.top() + " open");
    if (after.isHome() || !_homeSeen || _beforeBack.isStartUp()) {
        _backsInRow = 0;
        return;
    }
    // Such a key neither adds to the row nor ends it: after three fruitless keys and one that put
    // something away, two more fruitless ones make five.
    if (DumpedScreen::putAway(_beforeBack, after)) return;
    if (++_backsInRow < kBackKeysHome) return;
    report(frame, "back-no-home", _backsFrom,
           std::to_string(kBackKeysHome) + " back keys in a row led to " + after.top() +
               ", not to the main menu, its exit popup or the menu of a battle or the map editor");
    _backsInRow = 0;
}

// A look that offers a control or differs from the one before restarts the count. With the last
// change at frame 600, a look at 890 stays silent and one at 900 reports 5 s.
void MonkeyReferee::judgeStill(long frame, const DumpedScreen& screen) {
    if (screen.offersControl() || screen.signature() != _stillSignature) {
        _stillSince = frame;
        _stillSignature = screen.signature();
        return;
    }
    if (frame - _stillSince < kStillFrames) return;
    report(
        frame, "stall", screen.top(),
        "nothing changed for " + std::to_string((frame - _stillSince) / kFramesPerSecond) + " s and no control showed");
    _stillSince = frame;
}

void MonkeyReferee::judgeBattle(long frame, const DumpedScreen& screen) {
    if (!screen.battleRuns() || screen.battleClock() != _battleClock) {
        _battleSince = frame;
        // The -1 stands for no running battle, so the first look at a battle whose clock reads 0
        // still counts as a change and starts the wait.
        _battleClock = screen.battleRuns() ? screen.battleClock() : -1;
        return;
    }
    if (frame - _battleSince < kBattleStandsFrames) return;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%.1f", _battleClock);
    report(frame, "battle-stands", screen.top(),
           std::string("the battle's clock stood at ") + clock + " s for " +
               std::to_string((frame - _battleSince) / kFramesPerSecond) +
               " s with no result, nothing pausing it and nothing over it");
    _battleSince = frame;
}

// First settles what the last tap did, then adds to the record of the layer now on top. That
// record goes by the layer's entry, so a popup shown again carries on with its earlier taps and
// time.
void MonkeyReferee::judgeTaps(long frame, const DumpedScreen& screen) {
    const std::vector<std::string>& layers = screen.layers();
    if (!_tappedLayer.empty() && std::find(layers.begin(), layers.end(), _tappedLayer) == layers.end())
        _tries[_tappedLayer].closedByTap = true;
    if (!_tappedLayer.empty() && !_tappedButton.empty() &&
        (screen.messages() > _messagesAtTap || layers.size() > _layersAtTap))
        _tries[_tappedLayer].answered.insert(_tappedButton);
    _tappedLayer.clear();
    _tappedButton.clear();
    const std::string top = layers.empty() ? "" : layers.back();
    if (top.empty()) {
        _lastTop.clear();
        return;
    }
    Tries& tries = _tries[top];
    // Only time between two looks in a row with the same layer on top counts: looks at 600 and 640
    // add 40 frames.
    if (top == _lastTop) tries.framesOnTop += frame - _lastTopFrame;
    _lastTop = top;
    _lastTopFrame = frame;
    // One text field makes the layer a form. It is excused once each of its buttons was answered,
    // and also when it has no buttons.
    bool form = false;
    for (const DumpedScreen::Control& control : screen.controls()) {
        // emplace() keeps a count already there, and a control that appears later joins with 0 and
        // must be tried too.
        tries.controls.emplace(control.path, 0);
        form = form || control.field;
        if (!control.cover && !control.field) tries.buttons.insert(control.path);
    }
    // A form says what it still wants (a name, two passwords alike): the player types it in,
    // which the monkey's random words may never do.
    if (form && std::includes(tries.answered.begin(), tries.answered.end(), tries.buttons.begin(), tries.buttons.end()))
        return;
    const bool allTried = std::all_of(tries.controls.begin(), tries.controls.end(),
                                      [](const auto& control) { return control.second >= kTriesOfEachControl; });
    if (tries.closedByTap || tries.taps < kDeadEndTaps || tries.framesOnTop < kDeadEndFrames || !allTried) return;
    report(frame, "dead-end", DumpedScreen::layerName(top),
           std::to_string(tries.taps) + " taps over " + std::to_string(tries.framesOnTop / kFramesPerSecond) +
               " s, on each of its " + std::to_string(tries.controls.size()) +
               " controls at least twice, never closed it: only the back key may");
}

// Kind and layer together form the key, so one layer can still have findings of different kinds. A
// line longer than the buffer is cut, not overrun.
void MonkeyReferee::report(long frame, const std::string& kind, const std::string& layer, const std::string& what) {
    const std::string key = kind + " " + layer;
    if (std::find(_reported.begin(), _reported.end(), key) != _reported.end()) return;
    _reported.push_back(key);
    char line[1024];
    std::snprintf(line, sizeof line, "monkey: frame %ld: %s %s: %s", frame, kind.c_str(), layer.c_str(), what.c_str());
    _report(line);
}
