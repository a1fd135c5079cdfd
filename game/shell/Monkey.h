#pragma once

#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/shell/DumpedScreen.h"

namespace ember {
namespace host {
class Host;
class InputRecorder;
} // namespace host
} // namespace ember

class MonkeyReferee;

// A player at random, for finding what no script looked for. Inside the frame loop it looks at
// the running scene (a dump, "monkey-FRAME.json" in the current folder), and taps, drags and
// presses back on the controls it shows, now and then types a word, turns the screen to the
// other shape or changes the language; at its fifth look at a layer it walks back home from it
// with the back key, and long away from the main menu it seeks the ways out (quit, close,
// back). The referee judges what it sees.
//
// Its choices follow its seed alone, and every look and touch goes into the recording, so the
// recorded script plays the same session again, frame for frame.
class Monkey {
public:
    // Design points to the view's points, as the script player maps them.
    using ToView = std::function<void(double& x, double& y)>;

    Monkey(unsigned seed, ember::host::Host& host, ember::host::InputRecorder& recorder, MonkeyReferee& referee,
           ToView toView);

    // At the end of every frame; it looks only at frames that were drawn, as a replay's dumps do.
    void frameDone(long frame, bool drawn);

private:
    struct Event {
        long frame;
        std::function<void()> deliver;
    };

    void look(long frame);
    void act(long frame, const DumpedScreen& screen);

    void tap(long frame, float x, float y);
    void tapAnywhere(long frame, const DumpedScreen& screen);
    void tapControl(long frame, const DumpedScreen& screen, const DumpedScreen::Control& control);
    void tapSomeControl(long frame, const DumpedScreen& screen);
    void drag(long frame, const DumpedScreen& screen);
    void pressBack(long frame);
    void typeWord();
    void turnScreen();
    // Taps the next control the language change names; false when the screen shows none.
    bool followLanguageChange(long frame, const DumpedScreen& screen);
    void touch(int phase, double x, double y);

    float uniform(float low, float high);
    int below(int count);

    std::mt19937 _random;
    ember::host::Host& _host;
    ember::host::InputRecorder& _recorder;
    MonkeyReferee& _referee;
    ToView _toView;
    std::deque<Event> _events;
    long _nextLook = 0;
    int _firstHeight = 0;
    // A walk back home under way: the keys pressed so far, -1 when none; the looks at each layer.
    int _homeKeys = -1;
    std::map<std::string, int> _looksAt;
    std::vector<std::string> _languageSteps;
    std::map<std::string, int> _tapped;
    // Looks since the main menu showed with nothing over it.
    int _looksAway = 0;
    // The one word this run types, once into each field, as a player types one password into
    // both of its fields; the control tapped last, which the keyboard types into.
    std::string _word;
    std::string _lastTapped;
    std::set<std::string> _typedInto;
    // The layer those fields stand on: a layer shown anew is a form filled anew.
    std::string _typedLayer;
};
