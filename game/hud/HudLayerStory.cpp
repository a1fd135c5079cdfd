/*
 * Plays the story scenes between cinema bars, line by line, up to the change of scene that ends
 * them. A scheduled update shows one line each time storyLineReady is set, and taps set it again.
 * storyStep leads from the opening lines (0) to a choice (1) and the lines that follow it (2).
 * Some choices open an ending, a conversation that runs on its own timer and closes with the
 * credits. tutorialTypedLength is the line counter in all of these phases, so each phase must
 * reset it. All the ways out meet in finishStorySequence.
 */
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/Log.h"
#include "ember/core/Touch.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/scene/Transition.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/LaunchPage.h"
#include "game/shell/PPLabel.h"

namespace {

using ember::StringUtils::formatString;

// The stage index at which leaving a story opens the ending credits instead of the title page.
constexpr int kFinalStoryStage = 12;

// The text of a numbered line; empty when the table has none (it answers the key itself).
std::string lineText(const std::string& key) {
    const std::string text = LanguageManager::getInstance()->getString(key);
    return text == key ? std::string() : text;
}

ember::Sprite* whiteRect(const ember::Size& size, const ember::Color3B& colour) {
    ember::Sprite* rect = ember::Sprite::create("whiteRect.png");
    // A missing image gives a bare sprite instead of null, so callers use the result without a
    // check.
    if (!rect) rect = ember::Sprite::create();
    rect->setContentSize(size);
    rect->setColor(colour);
    return rect;
}

// While a story plays the HUD under its bars is inert: a tap on a bar reaches no control under
// it, only the story, which it moves on as a tap anywhere else does.
void swallowTouchesOn(ember::Sprite* bar, const std::function<void()>& onTap) {
    auto* listener = ember::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // The bar and the callback are captured by value, since the listener lives on after this call
    // returns. The bar itself must outlive the listener, which is why the listener is bound to it
    // below.
    listener->onTouchBegan = [bar, onTap](ember::Touch* touch, ember::Event*) {
        // Taps are measured in the bar's own space, so the test stays right while the bar is
        // sliding.
        const ember::Vec2 at = bar->convertToNodeSpace(touch->getLocation());
        const ember::Size size = bar->getContentSize();
        // Returning false lets the touch go on to other listeners. A hidden bar does the same, so
        // bars that are merely made invisible for an ending stop catching taps.
        if (!bar->isVisible() || at.x < 0.0f || at.y < 0.0f || at.x > size.width || at.y > size.height) return false;
        onTap();
        return true;
    };
    bar->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, bar);
}

// Portraits and emoticons are sheet frames when a sheet has them, loose images otherwise.
ember::Sprite* pictureSprite(const std::string& name) {
    if (ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
        return ember::Sprite::createWithSpriteFrameName(name);
    // This too ends in a bare sprite when no picture is found, so the result can be scaled and
    // placed unchecked.
    ember::Sprite* sprite = ember::Sprite::create(name);
    return sprite ? sprite : ember::Sprite::create();
}

// The number that follows "ending" in an outcome line ("system>ending1" opens ending 1).
int endingNumber(const std::string& text) {
    const size_t at = text.find("ending");
    // For "system>ending1" the word is found at 7, and 6 more characters lead to the "1". Reading
    // stops at the first character that is no digit; without the word, or without digits after it,
    // the result is 0.
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6);
}

} // namespace

void HudLayer::startStorySequence(int index) {
    storyIndex = index;
    // Set from the start so that the first line appears on the next update without a tap.
    storyLineReady = true;
    tutorialTypedLength = 0;
    storyStep = 0;
    schedule(EMBER_SCHEDULE_SELECTOR(HudLayer::updateStorySequence));
    showCinemaBars();
}

void HudLayer::showCinemaBars() {
    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    // The bars are 20 wider than the screen, which leaves 10 to spare on either side.
    const ember::Size barSize(size.width + 20.0f, 200.0f);
    // The story's own listener sees no touch that a bar keeps: the bar hands it on.
    const auto storyTap = [this]() {
        // The bar follows the same switch as the story's own listener: while that one is disabled,
        // a tap on the bar is swallowed but moves nothing on.
        if (storyTouchListener && storyTouchListener->isEnabled()) onStoryTouch();
    };
    topBar = whiteRect(barSize, ember::Color3B::BLACK);
    topBar->setName("sptCinemaTop");
    swallowTouchesOn(topBar, storyTap);
    topBar->setAnchorPoint(ember::Vec2(0.5f, 1.0f));
    // The bar hangs from its top edge, so it starts just above the screen and the move by -200
    // brings that edge level with the top of the screen. The bottom bar mirrors this.
    topBar->setPosition(ember::Vec2(size.width / 2.0f, size.height + 200.0f));
    addChild(topBar, 5);
    topBar->runAction(ember::MoveBy::create(0.6f, ember::Vec2(0.0f, -200.0f)));
    bottomBar = whiteRect(barSize, ember::Color3B::BLACK);
    bottomBar->setName("sptCinemaBottom");
    swallowTouchesOn(bottomBar, storyTap);
    bottomBar->setAnchorPoint(ember::Vec2(0.5f, 0.0f));
    bottomBar->setPosition(ember::Vec2(size.width / 2.0f, -200.0f));
    addChild(bottomBar, 5);
    bottomBar->runAction(ember::MoveBy::create(0.6f, ember::Vec2(0.0f, 200.0f)));

    // The touch area is an invisible text; the pixel-font label over it is what shows.
    const std::string skipWord = LanguageManager::getInstance()->getString("skip");
    auto* skip = ember::ui::Text::create(skipWord, LanguageManager::getInstance()->getFontName(), 80.0f);
    skip->setName("btnSkip");
    skip->setOpacity(0);
    skip->setTouchEnabled(true);
    skip->addClickEventListener([this](ember::Ref*) { finishStorySequence(); });
    const ember::Size skipSize = skip->getContentSize() * skip->getScale();
    // Measured from the bottom bar's lower left corner: the word ends 60 before the bar's right
    // edge and its lower edge is 50 up.
    const ember::Vec2 onBar(barSize.width - 60.0f - skipSize.width / 2.0f,
                            barSize.height / 2.0f - 50.0f + skipSize.height / 2.0f);
    // The touch area waits where the bar comes to rest, so a tap while it slides in counts.
    skip->setPosition(onBar + ember::Vec2(size.width / 2.0f - barSize.width / 2.0f, 0.0f));
    // It has the same depth as the bars but is added after them, which places it in front of the
    // bottom bar and its swallowing listener.
    addChild(skip, 5);
    PPLabel* label = PPLabel::createWithStyle(skipWord, 80, ember::Color3B::WHITE, false, false, 1, false);
    label->setName("lblSkip");
    label->setPosition(onBar);
    // The visible word is a child of the bar and slides in with it, unlike the touch area.
    bottomBar->addChild(label);
    slideHudIn();
}

void HudLayer::hideCinemaBars() {
    const struct {
        ember::Sprite** bar;
        float dy;
    } bars[] = {{&topBar, 80.0f}, {&bottomBar, -80.0f}};
    for (const auto& bar : bars) {
        ember::Sprite* node = *bar.bar;
        // A bar that was never made or is already on its way out is passed over, so the method can
        // be called again.
        if (!node) continue;
        // The node is captured by itself because the member is cleared right away, long before the
        // slide ends and the bar is removed.
        node->runAction(
            ember::Sequence::createWithTwoActions(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, bar.dy)),
                                                  ember::CallFunc::create([node]() { node->removeFromParent(); })));
        *bar.bar = nullptr;
    }
    if (ember::Node* skip = getChildByName("btnSkip")) skip->removeFromParent();
    slideHudOut();
}

void HudLayer::updateStorySequence(float) {
    // The update runs every frame but acts only when a line is due. The flag is cleared further
    // down, so each tap brings one line.
    if (!storyLineReady) return;
    // The choice stays on screen until the first line after it is due, which gives the chosen
    // option time to blink.
    if (optionBox) {
        optionBox->removeFromParent();
        optionBox = nullptr;
    }
    storyLineReady = false;
    HelloWorld* world = GameManager::getInstance()->getWorld();
    switch (storyStep) {
        case 0: {
            const std::string text = lineText(formatString("event%d_%d", storyIndex, tutorialTypedLength));
            if (text.empty()) {
                // A sequence with a choice goes on to it; the others end with their lines.
                if (!lineText(formatString("event%d_option_0", storyIndex)).empty()) {
                    // The flag is set again so that the next update opens the choice without
                    // waiting for a tap.
                    storyStep = 1;
                    storyLineReady = true;
                    return;
                }
                stopStorySequence();
                return;
            }
            const size_t marker = text.find('>');
            if (text.find("adin>") != std::string::npos) {
                // The marker "adin>" is five characters long, so "adin>Hello" is spoken as
                // "Hello". A line with nothing after the marker is spoken as an empty text.
                if (world) world->startTalk(text.size() > 5 ? text.substr(5) : std::string(), 0, "");
            } else if (marker != std::string::npos) {
                // Other speakers are passed on by the name before the ">": "mom>Hi" gives the text
                // "Hi" and the speaker "mom".
                if (world) world->startTalk(text.substr(marker + 1), 1, text.substr(0, marker));
            }
            // Counted even when the line had no marker and started no talk; otherwise the same
            // line would be looked up again after the next tap.
            tutorialTypedLength += 1;
            return;
        }
        case 1:
            tutorialTypedLength = 0;
            // The flag stays cleared after this, so the story waits here until onStoryTouch moves
            // the step to 2.
            showEventOptions(LanguageManager::getInstance()->getString(formatString("event%d_option_0", storyIndex)),
                             LanguageManager::getInstance()->getString(formatString("event%d_option_1", storyIndex)));
            tutorialTypedLength += 1;
            return;
        case 2: {
            const std::string text =
                lineText(formatString("event%d_choose_%d_%d", storyIndex, storyOption, tutorialTypedLength));
            if (text.empty()) {
                stopStorySequence();
                return;
            }
            // System lines are not spoken. One that names an ending leaves the story for the
            // ending frame, and others are just counted.
            if (text.find("system>") != std::string::npos) {
                if (text.find("ending") != std::string::npos) {
                    // The ending conversation counts its own lines from the first.
                    showEndingFrame(endingNumber(text));
                    return;
                }
            } else if (text.find("adin>") != std::string::npos) {
                if (world) world->startTalk(text.size() > 5 ? text.substr(5) : std::string(), 0, "");
            } else if (const size_t marker = text.find('>'); marker != std::string::npos) {
                if (world) world->startTalk(text.substr(marker + 1), 1, "");
            }
            tutorialTypedLength += 1;
            return;
        }
        default:
            tutorialTypedLength += 1;
            return;
    }
}

// Has three outcomes: it answers an open choice, completes a line that is still being typed, or
// asks for the next line. The step is tested first because a choice must be answered before any
// line can follow.
void HudLayer::onStoryTouch() {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (!world || !world->storyRunning) return;
    // A tap anywhere takes option 0. The counter restarts because the lines after a choice are
    // numbered from 0 again, under keys such as "event3_choose_0_0".
    if (storyStep == 1) {
        storyStep = 2;
        storyOption = 0;
        tutorialTypedLength = 0;
        // The labels are added before the rope dots, so the first child is option A when its label
        // could be made.
        if (optionBox && !optionBox->getChildren().empty())
            optionBox->getChildren().at(0)->runAction(ember::Blink::create(0.8f, 4));
        // The second call finds the step at 2 and therefore asks for the next line, which also
        // removes the option box. The wait of 1 second is a little longer than the blink of 0.8.
        runAction(ember::Sequence::createWithTwoActions(ember::DelayTime::create(1.0f),
                                                        ember::CallFunc::create([this]() { onStoryTouch(); })));
        return;
    }
    if (world->talkBoxFrame) {
        // The "TOUCH" child decides what the tap means. With it the next line is due; without it
        // the typed length jumps to the end of the line, and moving on takes another tap.
        if (world->talkBoxFrame->getChildByName("TOUCH"))
            storyLineReady = true;
        else
            world->talkTypedLength = static_cast<int>(world->talkLine.size());
        return;
    }
    storyLineReady = true;
}

// Takes down the update, the bars, the talk and the option box before the scene is changed.
void HudLayer::stopStorySequence() {
    unschedule(EMBER_SCHEDULE_SELECTOR(HudLayer::updateStorySequence));
    hideCinemaBars();
    if (HelloWorld* world = GameManager::getInstance()->getWorld()) world->endTalk();
    if (optionBox) {
        optionBox->removeFromParent();
        optionBox = nullptr;
    }
    finishStorySequence();
}

// The update's schedule is the sign of a running story. An ending has already taken the update
// off, so this call does not cut an ending short.
void HudLayer::stopStoryIfRunning() {
    storyLineReady = false;
    if (getScheduler()->isScheduled(EMBER_SCHEDULE_SELECTOR(HudLayer::updateStorySequence), this)) stopStorySequence();
}

void HudLayer::finishStorySequence() {
    // The skip word, the last line and the timer after the credits can each lead here. The flag
    // lets the first one through, so the scene is replaced once.
    if (storyLeaving) return;
    storyLeaving = true;
    GameManager* game = GameManager::getInstance();
    game->setHudLayer(nullptr);
    game->gameMode = 0;
    // The world's own stage is preferred, and the manager's is the fallback when there is no
    // world. It tells the title page which stage was left.
    const int stage = game->getWorld() ? game->getWorld()->stageIndex : game->stageIndex;
    GameLinks& links = GameLinks::get();
    ember::Node* page = nullptr;
    // The page makers are function slots that may be unset. When there is none, or it returns
    // null, the launch page is used instead, so that the new scene is not empty.
    if (game->stageIndex == kFinalStoryStage)
        page = links.createEndingCredit ? links.createEndingCredit() : nullptr;
    else
        page = links.createTitlePage ? links.createTitlePage(stage) : nullptr;
    if (!page) page = LaunchPage::create();
    ember::Scene* scene = ember::Scene::create();
    if (page) scene->addChild(page);
    shutdownHud();
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, scene, ember::Color3B::BLACK));
}

// Opens the choice box as a small square that grows first in height and then in width. The texts
// stay hidden until it has its full size, while the rope edge is drawn along with the widening.
void HudLayer::showEventOptions(const std::string& textA, const std::string& textB) {
    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    optionBox = whiteRect(ember::Size(10.0f, 10.0f), ember::Color3B::WHITE);
    optionBox->setName("sptOptionBox");
    optionBox->setPosition(ember::Vec2(size.width / 2.0f, size.height / 2.0f + 100.0f));
    addChild(optionBox, 6);
    const struct {
        const char* prefix;
        const std::string& text;
        // The heights are four fifths and two fifths of the full box height: 257 times 0.8 is
        // 205.6, and 257 times 0.4 is 102.8.
        float y;
    } options[] = {{"A. ", textA, 205.6f}, {"B. ", textB, 102.8f}};
    for (const auto& option : options) {
        ember::Label* label = LanguageManager::getInstance()->createLabel(option.prefix + option.text,
                                                                          ember::Color4B(78, 78, 78, 255), 40.0f);
        if (!label) continue;
        label->setScale(0.3f);
        // The wrapping width applies before scaling: 2000 at scale 0.3 is shown about 600 wide,
        // which fits the 640 of the open box.
        label->setDimensions(1999.9999f, label->getDimensions().height);
        label->setVisible(false);
        label->setPosition(ember::Vec2(320.0f, option.y));
        optionBox->addChild(label);
    }
    optionBoxResizing = true;
    // The marks belong to the previous box; left in place, they would keep the new one from
    // getting its dots.
    optionRopeMarks.clear();
    optionBox->runAction(ember::Sequence::create(ember::ResizeTo::create(0.2f, ember::Size(8.0f, 257.0f)),
                                                 ember::ResizeTo::create(0.5f, ember::Size(640.0f, 257.0f)),
                                                 ember::CallFunc::create([this]() { onTalkBoxResizeDone(); }),
                                                 nullptr));
    schedule(EMBER_SCHEDULE_SELECTOR(HudLayer::drawOptionBoxRope));
}

void HudLayer::drawOptionBoxRope(float) {
    if (!optionBox) return;
    const ember::Size box = optionBox->getContentSize();
    // Waits for the first growing phase to end. Dots set earlier would sit at a top edge that is
    // still moving.
    if (box.height < 257.0f) return;
    // Dots along the top and bottom edges as the box widens, never twice at one spot.
    for (float x = 0.0f; x <= box.width; x += 20.0f) {
        bool drawn = false;
        // Exact comparison works here because the spots are whole multiples of 20, which a float
        // holds without rounding. A box 45 wide gets dots at 0, 20 and 40, and at 70 only the one
        // at 60 is new.
        for (float mark : optionRopeMarks) drawn = drawn || mark == x;
        if (drawn) continue;
        optionRopeMarks.push_back(x);
        for (float y : {0.0f, box.height}) {
            ember::Sprite* dot = pictureSprite("ropeParticle.png");
            dot->setPosition(ember::Vec2(x, y));
            optionBox->addChild(dot);
        }
    }
}

void HudLayer::onTalkBoxResizeDone() {
    unschedule(EMBER_SCHEDULE_SELECTOR(HudLayer::drawOptionBoxRope));
    ember::logDebug("onTalkBoxResizeDone");
    if (optionBox)
        for (ember::Node* child : optionBox->getChildren())
            if (dynamic_cast<ember::Label*>(child)) child->setVisible(true);
    optionBoxResizing = false;
}

// Hides the story's bars and HUD parts instead of removing them, then sets up a black frame with a
// text cursor and starts the timed lines.
void HudLayer::showEndingFrame(int ending) {
    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    // The conversation takes over from the story: its lines run on their own timer.
    unschedule(EMBER_SCHEDULE_SELECTOR(HudLayer::updateStorySequence));
    if (HelloWorld* world = GameManager::getInstance()->getWorld()) world->endTalk();
    // Hidden bars let touches through, as their listeners check visibility first.
    if (topBar) topBar->setVisible(false);
    if (bottomBar) bottomBar->setVisible(false);
    if (ember::Node* skip = getChildByName("btnSkip")) skip->removeFromParent();
    for (ember::Node* node : slideNodes) node->setVisible(false);
    auto* frame = ember::ui::ImageView::create("whiteRect.png");
    frame->setScale9Enabled(true);
    frame->setCapInsets(ember::Rect(1.0f, 1.0f, 2.0f, 2.0f));
    frame->setContentSize(ember::Size(750.0f, 750.0f));
    frame->setColor(ember::Color3B::BLACK);
    // The frame is 750 high and is placed by its centre, so 375 below the top of the screen puts
    // its upper edge exactly there.
    frame->setPosition(ember::Vec2(size.width / 2.0f, size.height - 375.0f));
    frame->setName("EndingFrame");
    addChild(frame, -1);
    // The index, cursor and counter must be set before the direct call below, which draws the
    // first line from them. That call saves waiting one second for the timer.
    endingIndex = ending;
    endingCursorY = static_cast<int>(size.height - 90.0f);
    tutorialTypedLength = 0;
    schedule(EMBER_SCHEDULE_SELECTOR(HudLayer::showNextEndingLine), 1.0f);
    showNextEndingLine(0.0f);
}

// Adds one line at the cursor, moves the cursor below it and scrolls if needed. The first number
// without a text stops the timer and brings on the credits, so the lines of an ending must be
// numbered without gaps.
void HudLayer::showNextEndingLine(float) {
    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    std::string text = lineText(formatString("ending%d_%d", endingIndex, tutorialTypedLength));
    if (text.empty()) {
        unschedule(EMBER_SCHEDULE_SELECTOR(HudLayer::showNextEndingLine));
        showCredits();
        return;
    }
    auto* language = LanguageManager::getInstance();
    const float frameLeft = size.width / 2.0f - 375.0f;
    ember::Node* line = ember::Node::create();
    // The line's node marks its top edge. Its parts hang below at negative heights, so scrolling
    // has only this one node to move.
    line->setPosition(ember::Vec2(0.0f, static_cast<float>(endingCursorY)));
    float height = 0.0f;

    struct Speaker {
        const char* marker;
        const char* portrait;
        const char* nameKey;
        bool left;
    };
    static const Speaker kSpeakers[] = {{"system>", "cumputer.png", "system", true},
                                        {"mom>", "questGirl.png", "mom", true},
                                        {"adin>", "adin_idle_front_0.png", "adin", false}};
    const Speaker* speaker = nullptr;
    for (const Speaker& s : kSpeakers)
        if (text.compare(0, std::string(s.marker).size(), s.marker) == 0) speaker = &s;

    if (speaker) {
        text = text.substr(std::string(speaker->marker).size());
        // The frame is 750 wide, so 80 and 670 are the same distance from its left and right
        // edges.
        const float x = frameLeft + (speaker->left ? 80.0f : 670.0f);
        ember::Sprite* portrait = pictureSprite(speaker->portrait);
        portrait->setScale(4.0f);
        portrait->setAnchorPoint(ember::Vec2(0.5f, 1.0f));
        portrait->setPosition(ember::Vec2(x, -10.0f));
        line->addChild(portrait, -1);
        const float portraitWidth = portrait->getContentSize().width * 4.0f;
        // Four times the picture's height plus the gap of 10 above it, since the portrait starts
        // at -10.
        height = portrait->getContentSize().height * 4.0f + 10.0f;
        const float side = speaker->left ? 1.0f : -1.0f;
        // The side is 1 or -1 and mirrors the layout, so text runs from the portrait towards the
        // middle of the frame for either speaker.
        const float textX = x + side * (portraitWidth / 2.0f + 20.0f);
        if (ember::Label* name =
                language->createLabel(language->getString(speaker->nameKey), ember::Color4B::WHITE, 40)) {
            name->setAnchorPoint(ember::Vec2(speaker->left ? 0.0f : 1.0f, 1.0f));
            name->setPosition(ember::Vec2(textX, -10.0f));
            line->addChild(name);
            const float nameHeight = name->getContentSize().height;
            // A line with this word shows the face beside the name instead of a speech bubble, and
            // its text is not printed.
            if (text.find("shyface") != std::string::npos) {
                ember::Sprite* face = pictureSprite("emoticonShyFace.png");
                face->setAnchorPoint(ember::Vec2(speaker->left ? 0.0f : 1.0f, 1.0f));
                face->setPosition(name->getPosition() +
                                  ember::Vec2(side * (name->getContentSize().width + 10.0f), 0.0f));
                line->addChild(face);
                face->runAction(ember::Sequence::create(
                    ember::DelayTime::create(0.3f), ember::FlipX::create(true), ember::DelayTime::create(0.3f),
                    ember::FlipX::create(false), ember::DelayTime::create(0.3f), ember::FlipX::create(true), nullptr));
            } else if (ember::Label* said = language->createLabel(text, ember::Color4B(78, 78, 78, 255), 40)) {
                auto* bubble = ember::ui::ImageView::create("talkBoxFrame.png");
                bubble->setScale9Enabled(true);
                const ember::Size image = bubble->getVirtualRendererSize();
                // Leaves a border of 10 on every edge unstretched, so the corners keep their shape
                // at any bubble size.
                bubble->setCapInsets(ember::Rect(10.0f, 10.0f, image.width - 20.0f, image.height - 20.0f));
                ember::logDebug("box width before: %f", bubble->getContentSize().width);
                const ember::Size textSize = said->getContentSize();
                bubble->setContentSize(ember::Size(textSize.width + 10.0f, textSize.height + 10.0f));
                ember::logDebug("box width after: %f", bubble->getContentSize().width);
                bubble->setAnchorPoint(ember::Vec2(speaker->left ? 0.0f : 1.0f, 1.0f));
                bubble->setPosition(ember::Vec2(textX, -20.0f - nameHeight));
                said->setPosition(
                    ember::Vec2(bubble->getContentSize().width / 2.0f, bubble->getContentSize().height / 2.0f));
                bubble->addChild(said);
                line->addChild(bubble);
                if (ember::Sprite* pointer = pictureSprite("talkBoxPointer.png")) {
                    pointer->setRotation(speaker->left ? 90.0f : -90.0f);
                    // Set 6 beyond the bubble's edge on the portrait's side, at about half the
                    // height of the text.
                    pointer->setPosition(bubble->getPosition() + ember::Vec2(-side * 6.0f, -textSize.height / 2.0f));
                    line->addChild(pointer);
                }
                // The bubble starts 20 plus the name's height down and is 10 higher than its text.
                // The taller of portrait and text decides, so the next line overlaps neither.
                height = std::max(height, 20.0f + nameHeight + textSize.height + 10.0f);
            }
        }
    } else {
        // A line without a known speaker is shown as narration, on a grey band across the middle
        // with no portrait or bubble.
        ember::Sprite* band = whiteRect(ember::Size(800.0f, 40.0f), kTextGrey);
        band->setAnchorPoint(ember::Vec2(0.5f, 1.0f));
        band->setPosition(ember::Vec2(size.width / 2.0f, 0.0f));
        line->addChild(band);
        if (ember::Label* said = language->createLabel(text, ember::Color4B(228, 228, 228, 255), 40)) {
            said->setScale(0.35f);
            said->setPosition(ember::Vec2(size.width / 2.0f, -20.0f));
            line->addChild(said);
        }
        height = 40.0f;
    }
    addChild(line, -1);
    // Kept in this list so that later lines can scroll this one, which therefore has to be in it
    // before the shift below.
    storyNodes[3].pushBack(line);

    tutorialTypedLength += 1;
    endingCursorY -= static_cast<int>(height) + 10;
    const int floor = static_cast<int>(size.height - 700.0f);
    if (endingCursorY < floor) {
        // Older lines move up together so the newest stays inside the frame.
        const int shift = floor - endingCursorY;
        for (ember::Node* shown : storyNodes[3]) shown->setPositionY(shown->getPositionY() + shift);
        endingCursorY = floor;
    }
}

void HudLayer::showCredits() {
    inputBlocked = true;
    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    auto* language = LanguageManager::getInstance();
    for (int i = 0; i < 5; ++i) {
        std::string text = language->getString(formatString("credit%d", i));
        // Credits 1 and 2 are made of two table entries, joined here with a line break.
        if (i == 1 || i == 2) text += "\n" + language->getString(formatString("credit%d_1", i));
        auto* credit = ember::ui::Text::create(text, language->getFontName(), 40.0f);
        credit->setName(formatString("lblCredit%d", i));
        // The width is fixed at 680, inside the 750 of the frame, while a height of 0 leaves the
        // text free to take as many rows as it needs.
        credit->setTextAreaSize(ember::Size(680.0f, 0.0f));
        credit->setTextHorizontalAlignment(ember::TextHAlignment::CENTER);
        credit->enableShadow(ember::Color4B::BLACK, ember::Size(2.0f, -2.0f), 0);
        credit->setPosition(ember::Vec2(size.width / 2.0f, size.height - 457.0f));
        credit->setOpacity(0);
        addChild(credit, 9);
        // The credits share one spot and are all started now, told apart by their delay. Credit i
        // appears at 1 + 3i seconds and is gone at 4 + 3i, just when the next begins. The last,
        // credit 4, is gone at 16, one second before the scene is left at 17; another credit would
        // need a longer wait there.
        credit->runAction(ember::Sequence::create(
            ember::DelayTime::create(1.0f), ember::DelayTime::create(3.0f * static_cast<float>(i)),
            ember::FadeIn::create(1.0f), ember::DelayTime::create(1.0f), ember::FadeOut::create(1.0f), nullptr));
    }
    GameManager::getInstance()->gameMode = 0;
    // After the last credit has faded the battle is left as every story is.
    runAction(ember::Sequence::createWithTwoActions(ember::DelayTime::create(17.0f),
                                                    ember::CallFunc::create([this]() { finishStorySequence(); })));
}
