#pragma once

#include <string>
#include <vector>

#include "ember/scene/Node.h"

namespace ember {
class Action;
class EventListener;
class Label;
} // namespace ember

// A box of lines typed out one after another and moved on by key presses: the current line
// types itself every 0.07 s, a key completes it, the next key starts the next line, and past
// the last line the box runs its closing action.
class TalkBox : public ember::Node {
public:
    static TalkBox* create(const std::vector<std::string>& lines, const ember::Size& size);
    ~TalkBox() override;
    bool init(const std::vector<std::string>& lines, const ember::Size& size);

    void advance();
    void blinkIndicator(float dt);
    void typeLine(float dt);
    bool isTyping() const { return _typedLength < _lines[_lineIndex].size(); }

    // Run on the target when the last line has been read; the listener is removed then.
    void setClosingAction(ember::Action* action, ember::Node* target);
    void setTouchListener(ember::EventListener* listener);
    // A node of the first line that goes when the second starts (a picture, a pointer).
    void setExtraNode(ember::Node* node);

    size_t getLineIndex() const { return _lineIndex; }
    ember::Label* getTextLabel() const { return _text; }
    ember::Node* getIndicator() const { return _indicator; }

private:
    // Out of the public interface: a box is made with its lines.
    using ember::Node::init;
    TalkBox() = default;
    void startLine();

    std::vector<std::string> _lines;
    size_t _lineIndex = 0;
    size_t _typedLength = 0;
    ember::Label* _text = nullptr;
    ember::Node* _indicator = nullptr;
    ember::Node* _extraNode = nullptr;
    ember::Action* _closingAction = nullptr;
    ember::Node* _closingTarget = nullptr;
    ember::EventListener* _touchListener = nullptr;
};
