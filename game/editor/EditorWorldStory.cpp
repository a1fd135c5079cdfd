// Story play on the editor world: the typed talk box over a speaker, the continue countdown and
// the story cast on the map.
#include "ember/core/Log.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// One character of the story. The name is given to the sprite and used in the log when its picture
// is missing.
struct CastMember {
    const char* name;
    const char* frame;
    // Played in a loop by placeStoryCast; a name without characters leaves the sprite still.
    const char* animation;
    int tag;
    float x, y;
};
// Where the story's characters stand, as fractions of the first view. Tags 4 and 11 are the
// characters the A press serves, 12 the goblin camp whose touch starts its fight; the others
// start the story event tag - 20.
// clang-format off
const CastMember kCast[] = {
    {"peter", "peter0.png", "peter", 4, 0.28f, 0.66f},
    {"statue", "resetStatue.png", "", 11, 0.40f, 0.66f},
    {"merchant", "merchant0.png", "", 40, 0.52f, 0.66f},
    {"alchemist", "alchemist0.png", "", 41, 0.64f, 0.66f},
    {"ferryman", "ferryman0.png", "", 42, 0.34f, 0.40f},
    {"signpost", "signpost.png", "", 120, 0.50f, 0.40f},
    {"camp", "goblinCamp.png", "", 12, 0.80f, 0.40f},
};
// clang-format on

} // namespace

// Counts characters, not bytes, by skipping UTF-8 continuation bytes, whose top two bits are 10.
// "é" is C3 A9: C3 counts and A9 does not, which makes 1.
int EditorWorld::utf8Length(const std::string& text) {
    int length = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++length;
    return length;
}

// Returns the first n characters without ever cutting one in half. With n = 1, "éa" is cut at byte
// 2 and gives "é". An n of zero or less gives an empty text, and one beyond the end gives the
// whole text.
std::string EditorWorld::utf8Prefix(const std::string& text, int n) {
    if (n <= 0) return std::string();
    int seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == n) return text.substr(0, i);
        ++seen;
    }
    return text;
}

// Opens the box over the speaker and starts typing. A talk still open is ended first, so its box
// and pointer do not stay behind. The speaker is read on each anchor update and must outlive the
// talk.
void EditorWorld::startTalk(ember::Node* speaker, const std::string& text) {
    if (talkBox) endTalk();
    // Holds the tick's game part, so play stands still until endTalk.
    talkActive = true;
    talkSpeaker = speaker;
    talkText = text;
    talkShownChars = 0;
    ember::ui::ImageView* box = ember::ui::ImageView::create("multiplayTalkBox.png");
    talkLabel = LanguageManager::getInstance()->createLabel("", ember::Color4B(40, 30, 20, 255), 40.0f);
    if (!box || !talkLabel) {
        ember::log("EditorWorld: the talk box could not be built");
        // Taken back, or the tick would stay held with no box on screen to close.
        talkActive = false;
        return;
    }
    box->setScale9Enabled(true);
    box->setContentSize(ember::Size(900.0f, 220.0f));
    // Anchored at its lower edge, so the box rises from the point above the speaker instead of
    // covering it.
    box->setAnchorPoint(ember::Vec2(0.5f, 0.0f));
    talkBox = box;
    addChild(talkBox, 130);
    // Leaves margins of 20 at the sides and 10 above and below within the 900 by 220 box.
    talkLabel->setDimensions(860.0f, 200.0f);
    talkLabel->setAnchorPoint(ember::Vec2(0.5f, 0.5f));
    talkLabel->setPosition(ember::Vec2(450.0f, 110.0f));
    talkBox->addChild(talkLabel);
    talkPointer = ember::Sprite::createWithSpriteFrameName("talkPointer.png");
    // A child of the world, not of the box, so endTalk has to remove it separately.
    if (talkPointer) addChild(talkPointer, 131);
    // Called once by hand, so that the box does not appear at the origin before the first
    // scheduled update.
    updateTalkAnchor(0.0f);
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::typeTalkText));
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::updateTalkAnchor));
}

// Follows a moving speaker. With a speaker 100 high, the pointer sits 78 above its position and
// the box's lower edge 90 above it.
void EditorWorld::updateTalkAnchor(float) {
    if (!talkBox || !talkSpeaker) return;
    const ember::Vec2 top =
        talkSpeaker->getPosition() + ember::Vec2(0.0f, talkSpeaker->getBoundingBox().size.height * 0.6f);
    talkBox->setPosition(top + ember::Vec2(0.0f, 30.0f));
    if (talkPointer) talkPointer->setPosition(top + ember::Vec2(0.0f, 18.0f));
}

// Shows one more character per call. A text of three characters shows none, one, then two; the
// fourth call shows it whole and adds the prompt.
void EditorWorld::typeTalkText(float) {
    if (!talkBox || !talkLabel) return;
    const int length = utf8Length(talkText);
    if (talkShownChars < length) {
        talkLabel->setString(utf8Prefix(talkText, talkShownChars));
        ++talkShownChars;
        return;
    }
    talkLabel->setString(talkText);
    // The callback goes on running until endTalk, so without this check a new prompt would be
    // added at each call.
    if (talkBox->getChildByName("TOUCH")) return;
    ember::Label* touch = LanguageManager::getInstance()->createLabel("Next", ember::Color4B(200, 40, 30, 255), 40.0f);
    if (!touch) return;
    touch->setName("TOUCH");
    touch->setScale(0.5f);
    const ember::Size size = touch->getBoundingBox().size;
    // Puts the prompt just under the box's lower edge, flush with its right side.
    touch->setPosition(ember::Vec2(talkBox->getContentSize().width - size.width / 2.0f, -size.height / 2.0f));
    touch->runAction(ember::RepeatForever::create(ember::Blink::create(1.0f, 1)));
    talkBox->addChild(touch);
}

// May be called with no talk open. The label goes with the box as its child, so its pointer must
// be cleared too. Clearing talkActive lets the tick go on.
void EditorWorld::endTalk() {
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::typeTalkText));
    if (talkBox) {
        talkBox->removeFromParent();
        if (talkPointer) talkPointer->removeFromParent();
        talkBox = nullptr;
        talkPointer = nullptr;
        talkLabel = nullptr;
    }
    talkActive = false;
    talkSpeaker = nullptr;
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::updateTalkAnchor));
}

// Starting again while a countdown runs just replaces the time left.
void EditorWorld::startCountdown(int seconds) {
    countdownSeconds = static_cast<float>(seconds);
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::tickCountdown), 0.1f);
}

void EditorWorld::tickCountdown(float dt) {
    countdownSeconds -= dt;
    // Stops below zero, not at it, so the value left behind is slightly negative.
    if (countdownSeconds < 0.0f) unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::tickCountdown));
}

// Can be called again: the old layer is removed with its characters before the new one is filled.
void EditorWorld::placeStoryCast() {
    if (storyLayer) storyLayer->removeFromParent();
    storyLayer = ember::Node::create();
    storyLayer->setName("storyCast");
    addChild(storyLayer, 20);
    for (const CastMember& member : kCast) {
        ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName(member.frame);
        if (!sprite) {
            ember::log("EditorWorld: no picture %s for the story's %s", member.frame, member.name);
            continue;
        }
        sprite->setName(member.name);
        sprite->setTag(member.tag);
        sprite->setScale(2.0f);
        // The fractions refer to the screen, so the scroll position at the time of the call
        // decides where on the map the cast stands. Afterwards it moves with the map.
        sprite->setPosition(worldPoint(ember::Vec2(viewSize.width * member.x, viewSize.height * member.y)));
        if (*member.animation) GameManager::getInstance()->playAnimation(sprite, member.animation, true, false);
        storyLayer->addChild(sprite);
    }
}

// Takes a screen point and converts it into the layer's coordinates, in which the members' boxes
// are given. Returns null before the cast is placed or when nobody is hit.
ember::Node* EditorWorld::storyCharacterAt(const ember::Vec2& screenPoint) const {
    if (!storyLayer) return nullptr;
    const ember::Vec2 point = worldPoint(screenPoint) - storyLayer->getPosition();
    for (ember::Node* member : storyLayer->getChildren())
        if (member->getBoundingBox().containsPoint(point)) return member;
    return nullptr;
}
