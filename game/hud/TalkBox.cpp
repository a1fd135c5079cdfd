/*
 * Shows a list of text lines one at a time, letter by letter, driven by two scheduled callbacks
 * and by outside calls to advance(). startLine() resets the typed byte count and schedules
 * typeLine(), which hands over to blinkIndicator() once the line is complete. The typed count
 * against the line's size decides whether advance() completes the line, starts the next or ends
 * the talk.
 */
#include "game/hud/TalkBox.h"

#include <new>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListener.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/scene/Action.h"
#include "ember/text-tilemap-particles/Label.h"
#include "game/shell/LanguageManager.h"

namespace {

constexpr float kTypingInterval = 0.07f;
constexpr float kBlinkInterval = 0.5f;

// The byte length of the character that starts at the byte; 1 for a stray byte.
size_t characterLength(const std::string& text, size_t at) {
    const int length = ember::StringUtils::utf8SequenceLength(static_cast<unsigned char>(text[at]));
    return length > 0 ? static_cast<size_t>(length) : 1;
}

} // namespace

TalkBox* TalkBox::create(const std::vector<std::string>& lines, const ember::Size& size) {
    auto* box = new (std::nothrow) TalkBox();
    if (box && box->init(lines, size)) {
        box->autorelease();
        return box;
    }
    // Also reached when the allocation failed; deleting null does nothing.
    delete box;
    return nullptr;
}

TalkBox::~TalkBox() {
    // Balances the retains of the setters when the box goes before its last line was read.
    if (_closingAction) _closingAction->release();
    if (_touchListener) _touchListener->release();
}

bool TalkBox::init(const std::vector<std::string>& lines, const ember::Size& size) {
    // Later code indexes the current line without a check, so an empty list must fail here.
    if (lines.empty() || !Node::init()) return false;
    _lines = lines;
    setContentSize(size);
    _text = LanguageManager::getInstance()->createLabel("", ember::Color4B(78, 78, 78, 255), 40.0f);
    if (!_text) return false;
    _text->setAnchorPoint(ember::Vec2(0.0f, 1.0f));
    _text->setDimensions(size.width - 40.0f, 0.0f);
    addChild(_text);
    _indicator = LanguageManager::getInstance()->createLabel(LanguageManager::getInstance()->getString("next"),
                                                             ember::Color4B::WHITE, 30.0f);
    if (!_indicator) return false;
    _indicator->setAnchorPoint(ember::Vec2(1.0f, 0.5f));
    addChild(_indicator);
    startLine();
    return true;
}

void TalkBox::startLine() {
    _typedLength = 0;
    _text->setString("");
    const ember::Size size = getContentSize();
    _text->setPosition(ember::Vec2(20.0f, size.height * 7.0f / 8.0f));
    _indicator->setPosition(ember::Vec2(size.width - 20.0f, size.height * 3.0f / 4.0f));
    _indicator->setVisible(false);
    unschedule(EMBER_SCHEDULE_SELECTOR(TalkBox::blinkIndicator));
    schedule(EMBER_SCHEDULE_SELECTOR(TalkBox::typeLine), kTypingInterval);
}

void TalkBox::advance() {
    if (isTyping()) {
        // Only the count jumps; the next typeLine() step shows the full text and starts the
        // blinking.
        _typedLength = _lines[_lineIndex].size();
        return;
    }
    // With two lines, index 1 gives 1 + 1 >= 2, so the talk ends here.
    if (_lineIndex + 1 >= _lines.size()) {
        _indicator->setVisible(false);
        unschedule(EMBER_SCHEDULE_SELECTOR(TalkBox::blinkIndicator));
        if (!_closingAction) return;
        if (_touchListener) {
            ember::Director::getInstance()->getEventDispatcher()->removeEventListener(_touchListener);
            _touchListener->release();
            _touchListener = nullptr;
        }
        // The member is cleared before the action runs, so a further advance() finds nothing to
        // run twice. The release pairs with the retain in setClosingAction(); without a target the
        // action is dropped unplayed.
        ember::Action* closing = _closingAction;
        _closingAction = nullptr;
        if (_closingTarget) _closingTarget->runAction(closing);
        closing->release();
        return;
    }
    ++_lineIndex;
    if (_extraNode) {
        _extraNode->removeFromParent();
        _extraNode = nullptr;
    }
    startLine();
}

void TalkBox::typeLine(float) {
    const std::string& line = _lines[_lineIndex];
    // Whole characters only: a line of any script types one letter a step.
    if (_typedLength < line.size()) _typedLength += characterLength(line, _typedLength);
    // A sequence cut short at the line's end can overshoot: a lead byte announcing 3 bytes with 1
    // left is clamped to the size.
    if (_typedLength > line.size()) _typedLength = line.size();
    _text->setString(line.substr(0, _typedLength));
    if (_typedLength < line.size()) return;
    unschedule(EMBER_SCHEDULE_SELECTOR(TalkBox::typeLine));
    _indicator->setVisible(true);
    schedule(EMBER_SCHEDULE_SELECTOR(TalkBox::blinkIndicator), kBlinkInterval);
}

void TalkBox::blinkIndicator(float) { _indicator->setVisible(!_indicator->isVisible()); }

void TalkBox::setClosingAction(ember::Action* action, ember::Node* target) {
    // Retaining before releasing keeps the object alive when the same one is set again.
    if (action) action->retain();
    if (_closingAction) _closingAction->release();
    _closingAction = action;
    _closingTarget = target;
}

void TalkBox::setTouchListener(ember::EventListener* listener) {
    if (listener) listener->retain();
    if (_touchListener) _touchListener->release();
    _touchListener = listener;
}

// Not retained: the node must still exist when advance() moves to the next line.
void TalkBox::setExtraNode(ember::Node* node) { _extraNode = node; }
