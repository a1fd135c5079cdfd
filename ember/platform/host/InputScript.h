#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ember/platform/host/Host.h"

// A session's input as text, one command a line: what a player's fingers and keys did and
// when, plus screenshots, state dumps and the end. Frames count display refreshes from the
// start; coordinates are points of the design size, origin at the bottom left as the scene
// has it; a screen of another shape than the design's shows it between black bands, whose
// points lie outside the design. `#` starts a comment (at a line's start or after a blank).
//
//   FRAME tap X Y                     a finger down at FRAME, up at FRAME + 1
//   FRAME drag X1 Y1 X2 Y2 FRAMES     down at X1 Y1, moves over FRAMES frames to X2 Y2, up
//   FRAME pinch CX CY D1 D2 FRAMES    two fingers on a level line through CX CY, D1 apart,
//                                     move over FRAMES frames to D2 apart, then lift
//   FRAME key NAME                    a key down at FRAME, up at FRAME + 1 (Escape: back)
//   FRAME wheel X Y STEPS             the mouse wheel turned at X Y, STEPS above 0 away
//                                     from the user (the map editor zooms in)
//   FRAME down|move|up|cancel ID X Y [ID X Y...]
//                                     one event of these fingers, as a recording writes it
//   FRAME keydown|keyup NAME          one key's single event
//   FRAME screenshot FILE             the frame as drawn, as PNG
//   FRAME dump FILE                   what the screen and the scene show, as JSON
//   FRAME resize WIDTH HEIGHT         the screen (a window) takes this size in points; the
//                                     view follows once the window system has done it
//   FRAME quit                        the program ends
//   FRAME wait SECONDS node NAME      the script stops at FRAME until a visible node of this
//   FRAME wait SECONDS text WORDS...  name, a visible text holding these words, or a log line
//   FRAME wait SECONDS log WORDS...   holding them since the last log wait shows; frames of
//                                     later lines count on from the frame it showed. After
//                                     SECONDS of wall-clock time the play fails (exit 1)
//   FRAME wait SECONDS still NAME     the same for a visible node of this name once nothing
//                                     in it moves (no action runs on it or on what it shows)
//   FRAME wait FRAMES+SECONDS ...     the same, its SECONDS counted once FRAMES frames have
//                                     been drawn since FRAME
namespace ember {
namespace host {

struct InputTouch {
    intptr_t id = 0;
    double x = 0, y = 0; // design points; double, so that a recorded point maps back exactly
};

struct InputEvent {
    enum class Kind { TOUCH, KEY, WHEEL, TEXT, SCREENSHOT, DUMP, QUIT, WAIT, RESIZE };
    enum class WaitFor { NODE, TEXT, LOG, STILL };
    long frame = 0;
    Kind kind = Kind::TOUCH;
    TouchPhase phase = TouchPhase::BEGAN; // TOUCH: the fingers of one delivery
    std::vector<InputTouch> touches;      // TOUCH; WHEEL: the pointer
    float wheelSteps = 0;                 // WHEEL
    int keyCode = 0;                      // KEY
    bool pressed = false;                 // KEY
    std::string file;                     // SCREENSHOT, DUMP; TEXT: the typed word
    WaitFor waitFor = WaitFor::NODE;      // WAIT
    std::string waitText;                 // WAIT: the node's name, or the words
    long waitFrames = 0;                  // WAIT: frames drawn before its clock starts
    double waitSeconds = 0;               // WAIT: the wall-clock deadline
    int screenWidth = 0, screenHeight = 0; // RESIZE: points
    int line = 0;                         // where the script says it
};

class InputScript {
public:
    // The screen commands' coordinates must fall inside the design, when its sides are above
    // zero; given the screen's size in points too, anywhere on the screen, its bands included
    // (the whole design fitted to it and centred, as the view shows it), the screen following
    // the script's resizes.
    struct Bounds {
        float width = 0, height = 0;
        int screenWidth = 0, screenHeight = 0;
    };

    // Reads a script; on a bad line returns false with "NAME:LINE: reason" in `error`.
    // The events come out in the order they are delivered.
    static bool parse(const std::string& text, const std::string& name, const Bounds& bounds,
                      std::vector<InputEvent>& events, std::string& error);
    static bool parseFile(const std::string& path, const Bounds& bounds, std::vector<InputEvent>& events,
                          std::string& error);

    // The key names a script knows, and their codes.
    static bool keyCodeFor(const std::string& name, int& keyCode);
    static const char* keyNameFor(int keyCode);

    // A coordinate as a line writes it: at most two decimals, no trailing zeros.
    static std::string formatNumber(float value);
    // The fewest decimals that read back as this very number.
    static std::string formatExactNumber(double value);

    // The first touch id the expanded commands use; recorded and scripted fingers stay below.
    static constexpr intptr_t kScriptTouchIds = 1000000;
    // The longest wait a line may ask for, in seconds.
    static constexpr double kMaxWaitSeconds = 3600;
    // What a wait waits for, as a line writes it.
    static const char* waitForName(InputEvent::WaitFor waitFor);
};

} // namespace host
} // namespace ember
