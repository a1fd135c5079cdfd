#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A session dump (SessionDump) read as a player reads the screen: the controls a finger can
// reach, the layers stacked on the page (each popup with a full-screen cover is one; a page's
// "Loading..." box is none), and whether it
// is the way out: the main menu with nothing over it, its exit popup, or the menu of a battle or
// of the map editor, whose exit leads there.
class DumpedScreen {
public:
    struct Control {
        std::string path;
        // The part of it on the screen, design points.
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // A popup's cover: a tap on it lands beside the popup.
        bool cover = false;
        bool scrolls = false;
        // A text field: a tap on it opens the keyboard, not an answer of the page.
        bool field = false;
        // Its place in the touch dispatch: the lowest takes a touch first.
        int rank = 0;
    };

    // False, with the reason, for a text that is no dump.
    static bool read(const std::string& json, DumpedScreen& screen, std::string& error);

    // The controls above the topmost cover (it included), which take a touch first.
    const std::vector<Control>& controls() const { return _controls; }
    // Whether any of them is more than a cover.
    bool offersControl() const;
    // The control a touch at this point reaches first, or null.
    const Control* controlAt(float x, float y) const;
    // The layers bottom first, each its cover's path without the siblings' "#N" indexes.
    const std::vector<std::string>& layers() const { return _layers; }
    // The top layer, or the page's path when nothing covers it.
    std::string top() const;
    bool isHome() const { return _home; }
    // The messages (toasts) on the screen: a page answers a tap it refuses with one.
    int messages() const { return _messages; }
    // The start-up page a new device (or a reset account) passes through before the menu.
    bool isStartUp() const { return _page == "Intro"; }
    // A scene is handing over to the next: what it shows is neither's page.
    bool inTransition() const { return _transition; }
    // The top layer is not at rest: something of it moves (a turning wheel, a bar sliding in, a
    // reward in flight) or a "Loading..." box waits over it. A page under no layer never is.
    bool topMoves() const { return _topMoves; }
    // What the dump shows, its frame left out: equal for two frames that show the same.
    size_t signature() const { return _signature; }
    // A battle whose world should move: shown, not paused, not frozen by its story or its end,
    // no talk box, no result and nothing over it. Its clock is the world's elapsed time.
    bool battleRuns() const { return _battleRuns; }
    double battleClock() const { return _battleClock; }
    float width() const { return _width; }
    float height() const { return _height; }

    // The layers of `before` that `after` shows no more.
    static std::vector<std::string> closedLayers(const DumpedScreen& before, const DumpedScreen& after);
    // Whether `after` shows less than `before` and nothing new: a layer put away (one of two
    // alike included), or a part without a cover that took touches (a talk box).
    static bool putAway(const DumpedScreen& before, const DumpedScreen& after);
    // The path of a layer without its cover's own name, as a finding names it.
    static std::string layerName(const std::string& layer);

private:
    std::vector<Control> _controls;
    std::vector<std::string> _layers;
    std::string _page;
    bool _home = false;
    int _messages = 0;
    // Full-screen covers, two for a popup with a backdrop and a dimmer.
    size_t _covers = 0;
    bool _transition = false;
    bool _topMoves = false;
    bool _battleRuns = false;
    double _battleClock = 0;
    size_t _signature = 0;
    float _width = 0, _height = 0;
};
