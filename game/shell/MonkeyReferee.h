#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/shell/DumpedScreen.h"

// Judges a session as a player would, from what its dumps show and the touches and back keys it
// gets: the same for a monkey at play, for the replay of its recording and for a scripted
// session. The back keys are judged in every session; the rest only at the looks (dumps) of
// a monkey's session, taken often enough to tell.
//
//   back-closes-more  one back key closed more than one layer
//   back-no-home      five back keys in a row did not lead to the main menu, its exit popup or
//                     the menu of a battle or the map editor (judged once the main menu was seen,
//                     and not on the start-up page that leads to it). A key that a layer not at
//                     rest let pass (its wheel turning, its claim out) does not count: it may
//                     answer once at rest, unless it moved longer than any animation lasts. Nor
//                     does one that put something away: it was a step home on a deep stack
//   dead-end          every control of a popup and beside it was tapped, many times over half a
//                     minute, and no tap ever closed it: a player without a back key is stuck.
//                     Not a form (a popup with a text field) that answered a tap on each of its
//                     buttons, with a message or a layer over it: the player fills it in
//   stall             for seconds the screen changed in nothing, and it offered no control
//   battle-stands     a battle's clock stood for many seconds with no result, though nothing
//                     paused it, no story held it and nothing stood over it: the player waits
//                     for a battle that goes nowhere (a game waiting for a peer that is gone)
//
// A finding is told once for its kind and layer: "monkey: frame N: KIND LAYER: what".
class MonkeyReferee {
public:
    enum class Rules { BACK_KEYS, ALL };
    // The dump's text of the running scene at this frame, for the looks around a back key.
    using Describe = std::function<std::string(long frame)>;
    using Report = std::function<void(const std::string& line)>;

    MonkeyReferee(Rules rules, Describe describe, Report report);

    // A dump of the session at this frame; false when its text is no dump.
    bool look(long frame, const std::string& dump);
    // A finger went down at this design point, or the back key was pressed. A back key is
    // judged kBackKeySettles frames later, or at the next touch or back key if one comes first.
    void touched(long frame, float x, float y);
    void backPressed(long frame);
    // At the end of every frame, before its input: takes a look that a back key waits for.
    void frameDone(long frame);

    // What the last look showed.
    const DumpedScreen& screen() const { return _screen; }
    bool homeSeen() const { return _homeSeen; }
    int findingCount() const { return static_cast<int>(_reported.size()); }

    // Frames after a back key when its effect is judged.
    static constexpr long kBackKeySettles = 16;
    static constexpr int kBackKeysHome = 5;
    // The longest a layer moves before it comes to rest: a roulette's claim and spin take about
    // six seconds. One that moves longer (a glow that loops forever) is judged as it is.
    static constexpr long kLongestAnimation = 12 * 60;

private:
    // What the taps on a popup did: one that no tap ever closed though each of its controls was
    // tried leaves no way out but the back key.
    struct Tries {
        int taps = 0;
        long framesOnTop = 0;
        std::map<std::string, int> controls;
        bool closedByTap = false;
        // Its controls other than its cover and its fields, and those of them a tap had answered.
        std::set<std::string> buttons;
        std::set<std::string> answered;
    };

    bool read(const std::string& dump, DumpedScreen& screen);
    void judgeBackKey(long frame, const DumpedScreen& after);
    // Follows how long the top layer has moved; whether a back key on it now may go unanswered.
    void followRest(long frame, const DumpedScreen& screen);
    bool settling(long frame, const DumpedScreen& screen) const;
    void judgeStill(long frame, const DumpedScreen& screen);
    void judgeTaps(long frame, const DumpedScreen& screen);
    void judgeBattle(long frame, const DumpedScreen& screen);
    void report(long frame, const std::string& kind, const std::string& layer, const std::string& what);

    Rules _rules;
    Describe _describe;
    Report _report;
    DumpedScreen _screen;
    long _lookFrame = -1;
    bool _homeSeen = false;

    // The back key waiting to be judged: the screen before it, and when.
    bool _backPending = false;
    long _backFrame = 0;
    DumpedScreen _beforeBack;
    bool _backWhileSettling = false;
    // The top layer that moved at the last looks, and since when.
    std::string _movingLayer;
    long _movingSince = 0;
    // Back keys in a row that led nowhere home, and the layer where the first was pressed.
    int _backsInRow = 0;
    std::string _backsFrom;

    long _stillSince = 0;
    size_t _stillSignature = 0;

    long _battleSince = 0;
    double _battleClock = -1;

    std::map<std::string, Tries> _tries;
    std::string _tappedLayer;
    // The button of the last tap and what showed then, to tell whether the popup answered it.
    std::string _tappedButton;
    int _messagesAtTap = 0;
    size_t _layersAtTap = 0;
    std::string _lastTop;
    long _lastTopFrame = 0;

    std::vector<std::string> _reported;
};
