#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "ember/platform/host/Host.h"

namespace ember {
namespace host {

// Writes the touches and keys a session gets as an input script (InputScript.h), line by
// line as they come, so that the script played again gives the same session. A finger that
// goes down and up one frame later on the same spot is written as a tap, the back key
// pressed for one frame as a key; everything else as single finger and key events.
class InputRecorder : public HostInputObserver {
public:
    // The view's points to design points (origin at the bottom left), in double: written with
    // every digit it has, a point maps back (InputPlayer::ToView) to the view's very float, so
    // that the replay's touches are the session's to the last bit.
    using ToDesign = std::function<void(double& x, double& y)>;

    InputRecorder(Host& host, ToDesign toDesign);
    ~InputRecorder() override;

    // Starts the file with a comment line; false with the reason when it cannot be written.
    bool open(const std::string& path, const std::string& comment, std::string& error);
    void touchesDelivered(TouchPhase phase, const HostTouch* touches, int count) override;
    void keyDelivered(int keyCode, bool pressed) override;
    void scrollDelivered(float x, float y, float scrollY) override;
    // Written as a resize, so that the replay's screen changes size at the same frame.
    void screenResized(int width, int height) override;
    // Written as a text line; a text a line cannot hold (a blank, a "#") is left out, logged.
    void textDelivered(const std::string& utf8) override;
    // A command of the session's own at the current frame ("dump FILE"), so that the replay
    // does it at the same point; or a comment line.
    void writeCommand(const std::string& command);
    void writeComment(const std::string& text);
    // Called once a frame: a press still held a frame later is written as it is.
    void frameDone();
    // Writes the end of the session at the current frame and closes the file.
    void finish();

private:
    struct Press {
        bool touch = false;
        long frame = 0;
        intptr_t id = 0; // host touch id, or key code
        std::string x, y;
    };

    // The written design point of a point of the view.
    void designPoint(float x, float y, std::string& outX, std::string& outY) const;
    void writePending();
    void writeLine(long frame, const std::string& rest);
    int scriptIdFor(intptr_t hostId, TouchPhase phase);

    Host& _host;
    ToDesign _toDesign;
    FILE* _file = nullptr;
    bool _pending = false;
    Press _press;
    std::map<intptr_t, int> _fingerIds;
    int _screenWidth = 0;
    int _screenHeight = 0;
};

} // namespace host
} // namespace ember
