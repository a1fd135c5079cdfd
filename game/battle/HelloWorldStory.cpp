/*
 * Stages the talk scenes and the step-by-step tutorial on the battle field. startTalk builds a
 * speech box for one line, measures the text to size it, and hands the HUD's sequence and line
 * numbers to runStoryAction, which moves and re-dresses the actors. From then on updateTalk runs
 * per frame: it follows the speaker, types the text and finally hangs up the "next" prompt, until
 * endTalk takes the box down. The onTutorial... handlers turn player actions into step numbers for
 * tutorialAction, which advances the HUD's step or remembers an action that came early in the bits
 * of tutorialDoneAhead.
 */
#include <algorithm>
#include <functional>
#include <string>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

constexpr float kTalkMaxWidth = 620.0f;
constexpr float kTalkMinWidth = 300.0f;
// Up to this line number updateTalk puts the box back above its speaker in each frame; on later
// lines the box stays where startTalk placed it, apart from the fit into the view.
constexpr int kLastFollowedLine = 21;
constexpr int kTreeType = 22;
const char* const kHeroName = "hero";

// A byte-cut of UTF-8 text that ends inside a character is not shown: the text renderer
// would be handed a broken sequence.
bool isWholeUtf8(const std::string& text) {
    // The decoded text is thrown away; the conversion is run for its success flag. With a two-byte
    // letter at the end, the cut after its first byte fails and the cut after its second passes.
    std::u32string decoded;
    return ember::StringUtils::utf8ToUtf32(text, decoded);
}

// The handles read an actor that died as gone: its line is nobody's in particular.
Movable* actorNamed(const UnitRefs& actors, const std::string& name) {
    // The first match wins when several actors share a name, and the result is null when there is
    // none, so callers have to test it.
    for (Movable* actor : actors)
        if (actor->getName() == name) return actor;
    return nullptr;
}

ember::Vec2 aboveActor(Movable* actor) {
    // The talk box is anchored at the middle of its bottom edge, so this point leaves a gap of 5
    // units between the actor's top and the box's foot.
    return ember::Vec2(actor->getPositionX(), actor->getBoundingBox().getMaxY() + 5.0f);
}

// The hand that taps on the tutorial's pictures: down and up, once or twice, then a pause.
// The hand taps from just above the figure's place beside the text, wherever the panel stands.
void pointWithHand(ember::Node* icon, WorldHud* hud, bool doubleTap) {
    if (auto* sprite = dynamic_cast<ember::Sprite*>(icon)) sprite->setTexture("handIcon.png");
    icon->setScale(1.0f);
    // Ends an earlier tapping loop; two loops on one icon would both move it.
    icon->stopAllActions();
    icon->setVisible(true);
    // The first step sets an absolute position, so a round cannot inherit drift from the one
    // before. The moves cancel out: a single tap goes from 50 above home to 50 below and back,
    // 1.25 seconds with the pause; a double tap takes 1.45.
    ember::Vector<ember::FiniteTimeAction*> steps;
    // The HUD holds the icon: while the action runs, the HUD is there.
    steps.pushBack(ember::CallFunc::create(
        [icon, hud]() { icon->setPosition(hud->tutorialIconHome() + ember::Vec2(0.0f, 50.0f)); }));
    steps.pushBack(ember::MoveBy::create(0.1f, ember::Vec2(0.0f, -100.0f)));
    if (doubleTap) {
        steps.pushBack(ember::MoveBy::create(0.1f, ember::Vec2(0.0f, 100.0f)));
        steps.pushBack(ember::MoveBy::create(0.1f, ember::Vec2(0.0f, -100.0f)));
    }
    steps.pushBack(ember::MoveBy::create(0.15f, ember::Vec2(0.0f, 100.0f)));
    steps.pushBack(ember::DelayTime::create(1.0f));
    icon->runAction(ember::RepeatForever::create(ember::Sequence::create(steps)));
}

} // namespace

void HelloWorld::startStory(int index) {
    storyRunning = true;
    if (hud) hud->startStorySequence(index);
}

void HelloWorld::startTalk(const std::string& line, int mode, const std::string& speaker) {
    talkLine = line;
    talkTypedLength = 0;
    // Lines can follow each other without endTalk in between, so the previous box has to go before
    // its pointers are overwritten below.
    removeTalkBox();
    ember::logDebug("text: %s", line.c_str());

    talkBoxFrame = ember::ui::ImageView::create("talkBoxFrame.png");
    talkBoxFrame->setScale9Enabled(true);
    const ember::Size image = talkBoxFrame->getVirtualRendererSize();
    // The outer 10 pixels on each side keep their size when the box is stretched, so the middle
    // part alone grows with the text.
    talkBoxFrame->setCapInsets(ember::Rect(10.0f, 10.0f, image.width - 20.0f, image.height - 20.0f));
    talkBoxFrame->setContentSize(ember::Size(100.0f, 10.0f));
    talkBoxFrame->setAnchorPoint(ember::Vec2(0.5f, 0.0f));
    addChild(talkBoxFrame, 100);
    talkBoxPointer = ember::Sprite::createWithSpriteFrameName("talkBoxPointer.png");
    if (!talkBoxPointer) talkBoxPointer = ember::Sprite::create();
    talkBoxPointer->setAnchorPoint(ember::Vec2(0.5f, 1.0f));
    addChild(talkBoxPointer, 100);

    auto* language = LanguageManager::getInstance();
    talkTextLabel = language->createDefaultLabel();
    talkTextLabel->setScale(unitScale);
    // Dark on the light box in both modes: white letters would vanish in it.
    talkTextLabel->setTextColor(ember::Color4B(0, 0, 0, 255));
    // The hero speaks the lines that name nobody: its box follows the hero from the next
    // frame on, where the world's origin would leave it out of sight.
    talkSpeaker = mode == 0 && speaker.empty() ? kHeroName : speaker;
    // A line of no one in particular, or of an actor no longer on the field, stands in the
    // middle of the screen.
    Movable* speaking = mode == 1 && speaker.empty() ? nullptr : actorNamed(storyActors, talkSpeaker);
    talkBoxFrame->setPosition(speaking
                                  ? aboveActor(speaking)
                                  : screenToWorld(ember::Vec2(visibleSize.width / 2.0f, visibleSize.height / 2.0f)));
    talkBoxPointer->setPosition(talkBoxFrame->getPosition() + ember::Vec2(0.0f, 18.0f * unitScale));
    talkMeasureLabel = language->createDefaultLabel();
    talkMeasureLabel->setScale(unitScale);
    talkMeasureLabel->setVisible(false);

    // The marker and whatever follows it are cut from the line: "Run!(yell)" is shown as "Run!".
    // This has to happen before the text is measured. The flag also keeps updateTalk from placing
    // the shaking box above its actor again.
    const size_t yell = talkLine.find("(yell)");
    talkYelling = yell != std::string::npos;
    if (talkYelling) {
        talkLine = talkLine.substr(0, yell);
        GameManager::getInstance()->runShakeAction(talkBoxFrame, 10, 12.0f, 0.07f);
        talkBoxFrame->setScale(1.4f);
    }

    talkMeasureLabel->setString(talkLine);
    const float textScale = talkTextLabel->getScale();
    const float measureScale = talkMeasureLabel->getScale();
    const float w = talkMeasureLabel->getContentSize().width * textScale + 10.0f;
    const float limit = std::min(w, kTalkMaxWidth) / measureScale;
    talkMeasureLabel->setDimensions(limit, talkMeasureLabel->getDimensions().height);
    talkTextLabel->setDimensions(limit, talkTextLabel->getDimensions().height);
    // Read again after the wrap width is set, because wrapping changes both width and height. Both
    // labels get the same width and scale, so the hidden one stands for the full line while the
    // visible one is still being typed.
    const float textWidth = talkMeasureLabel->getContentSize().width * textScale;
    const float textHeight = talkMeasureLabel->getContentSize().height * textScale;
    // The box takes 15 units of padding on each side and is never narrower than the minimum: a
    // text 620 wide gives 650, one 200 wide gives 300 instead of 230.
    talkBoxFrame->setContentSize(ember::Size(
        std::max(kTalkMinWidth, static_cast<float>(static_cast<int>(textWidth + 30.0f))), textHeight + 30.0f));
    const ember::Vec2 middle(talkBoxFrame->getContentSize().width / 2.0f, textHeight / 2.0f + 15.0f);
    talkTextLabel->setPosition(middle);
    talkMeasureLabel->setPosition(middle);
    talkBoxFrame->addChild(talkTextLabel);
    // Kept by the box so that it lives as long as the line it measures.
    talkBoxFrame->addChild(talkMeasureLabel);

    // A line that follows another without endTalk finds updateTalk already scheduled and keeps
    // that schedule.
    if (!getScheduler()->isScheduled(EMBER_SCHEDULE_SELECTOR(HelloWorld::updateTalk), this))
        schedule(EMBER_SCHEDULE_SELECTOR(HelloWorld::updateTalk));
    // Comes after the box is built, since a story action may move the box and its pointer. It may
    // also fill storyActors, as the first line of sequence 1 does, so the speaker is looked up
    // again below: the earlier lookup could have missed it.
    if (hud) runStoryAction(hud->storySequence(), hud->storyLine());
    if (Movable* actor = actorNamed(storyActors, talkSpeaker)) {
        talkBoxFrame->setPosition(aboveActor(actor));
        talkBoxPointer->setPosition(talkBoxFrame->getPosition() + ember::Vec2(0.0f, 18.0f * unitScale));
    }
    keepTalkBoxInView();
}

// Works in screen coordinates, where a point of this layer appears at its position times zoom plus
// the layer's own position, and converts back at the end. A box that already fits keeps its place
// and the camera does not move.
void HelloWorld::keepTalkBoxInView() {
    if (!talkBoxFrame) return;
    // The story's black bars (200 of the 1334 design points) and the "next" prompt under the
    // box take this much of the view.
    const float bar = std::min(200.0f, visibleSize.height * 0.15f);
    // On a view 1334 high the bar is 200 and the prompt 60; on one 800 high they shrink to 120 and
    // 36.
    const float prompt = std::min(60.0f, visibleSize.height * 0.045f);
    const float margin = std::min(20.0f, visibleSize.width * 0.01f);
    const float scale = talkBoxFrame->getScale() * zoom;
    const ember::Size box(talkBoxFrame->getContentSize().width * scale, talkBoxFrame->getContentSize().height * scale);
    // The limits are for the box's foot, its anchor: half the width is kept free on either side
    // and the full height above. In a 750 by 1334 view, a box 300 by 100 on screen may stand at x
    // from 157.5 to 592.5 and y from 260 to 1034.
    const float left = margin + box.width / 2.0f;
    const float right = visibleSize.width - margin - box.width / 2.0f;
    const float bottom = bar + prompt;
    const float top = visibleSize.height - bar - box.height;
    // A box wider or taller than the room left stands in the room's middle.
    auto fit = [](float v, float lo, float hi) { return hi < lo ? (lo + hi) / 2.0f : std::max(lo, std::min(v, hi)); };
    auto onScreen = [this]() { return talkBoxFrame->getPosition() * zoom + getPosition(); };
    const ember::Vec2 shown = onScreen();
    // The camera value solves the screen formula for the view's centre: with zoom 0.5, a box at x
    // 1000 and a view 750 wide it is 375 - 500 = -125, and 1000 * 0.5 - 125 is 375 again.
    if (shown.x < left || shown.x > right || shown.y < bottom || shown.y > top) {
        // The camera follows the speaker: the box's foot comes to the middle of the view.
        ember::Vec2 camera =
            ember::Vec2(visibleSize.width / 2.0f, visibleSize.height / 2.0f) - talkBoxFrame->getPosition() * zoom;
        // It stops at the map's edge: the story never shows the dark beyond the map.
        camera = keptOnMap(camera);
        scrollTo(camera);
    }
    // At a map's edge the camera stops: the box is moved inside the view instead.
    const ember::Vec2 at = onScreen();
    talkBoxFrame->setPosition((ember::Vec2(fit(at.x, left, right), fit(at.y, bottom, top)) - getPosition()) / zoom);
    if (talkBoxPointer) talkBoxPointer->setPosition(talkBoxFrame->getPosition() + ember::Vec2(0.0f, 18.0f * unitScale));
}

// Order matters here: the box is first put above its speaker, then fitted into the view, so the
// fit has the last word in each frame. The typing below advances by one byte per call, which ties
// its speed to the frame rate.
void HelloWorld::updateTalk(float) {
    if (!talkBoxFrame) return;
    const int line = hud ? hud->storyLine() : 0;
    if (line <= kLastFollowedLine && !talkYelling)
        if (Movable* actor = actorNamed(storyActors, talkSpeaker)) {
            talkBoxFrame->setPosition(aboveActor(actor));
            talkBoxPointer->setPosition(talkBoxFrame->getPosition() + ember::Vec2(0.0f, 18.0f * unitScale));
        }
    keepTalkBoxInView();
    // The child's name marks that the prompt exists, so it is made once per box. If no label could
    // be created, the next frame tries again.
    if (talkTypedLength >= static_cast<int>(talkLine.size()) && !talkBoxFrame->getChildByName("TOUCH")) {
        ember::Label* prompt = LanguageManager::getInstance()->createLabel(
            LanguageManager::getInstance()->getString("next"), ember::Color4B(255, 255, 255, 255), 40.0f);
        if (prompt) {
            prompt->enableShadow(ember::Color4B::BLACK, ember::Size(2.0f, -2.0f), 0);
            prompt->setName("TOUCH");
            prompt->setScale(unitScale);
            prompt->setVisible(false);
            prompt->setColor(ember::Color3B::WHITE);
            const ember::Size size = prompt->getContentSize();
            // Places the prompt at the box's right end, just under its foot, in the strip that
            // keepTalkBoxInView leaves free. At scale 1, a prompt 80 by 40 on a box 300 wide is
            // centred at (260, -20).
            prompt->setPosition(
                ember::Vec2(talkBoxFrame->getContentSize().width - size.width / 2.0f, -size.height / 2.0f));
            talkBoxFrame->addChild(prompt);
            prompt->runAction(ember::RepeatForever::create(ember::Blink::create(1.0f, 1)));
        }
        talkTextLabel->setString(talkLine);
        return;
    }
    // The count goes on rising after the line is complete; substr then returns the whole line. The
    // lower bound of 0 matters because a negative count would turn into a huge size_t.
    const std::string typed = talkLine.substr(0, static_cast<size_t>(std::max(talkTypedLength, 0)));
    // When the cut splits a character, the label keeps the previous text for that frame and the
    // count still advances, so the character appears once its last byte is included.
    if (isWholeUtf8(typed)) talkTextLabel->setString(typed);
    talkTypedLength += 1;
}

void HelloWorld::endTalk() {
    unschedule(EMBER_SCHEDULE_SELECTOR(HelloWorld::updateTalk));
    removeTalkBox();
    storyRunning = false;
}

// Does nothing without a box, so startTalk and endTalk can call it freely. The null pointers
// matter afterwards: updateTalk and keepTalkBoxInView test talkBoxFrame to see whether a line is
// on show.
void HelloWorld::removeTalkBox() {
    if (!talkBoxFrame) return;
    talkBoxFrame->removeFromParent();
    if (talkBoxPointer) talkBoxPointer->removeFromParent();
    talkBoxFrame = nullptr;
    talkBoxPointer = nullptr;
    // The labels are the box's children.
    talkTextLabel = nullptr;
    talkMeasureLabel = nullptr;
}

// Called once per line from startTalk. Pairs of sequence and line that are not listed leave the
// field as it is.
void HelloWorld::runStoryAction(int sequence, int line) {
    // Holds nothing but the layer pointer, so the callbacks below can take a copy and run it
    // seconds later, when this function has long returned. The lambdas that capture by reference
    // are run before it returns.
    auto forActors = [this](const char* name, const std::function<void(Movable*)>& action) {
        for (Movable* actor : storyActors)
            if (actor->getName() == name) action(actor);
    };
    auto face = [&](const char* name, bool right) {
        forActors(name, [right](Movable* a) { a->setFacingRight(right); });
    };
    auto walk = [](Movable* unit, const ember::Vec2& by, float seconds, const std::function<void()>& then) {
        unit->runAction(
            ember::Sequence::createWithTwoActions(ember::MoveBy::create(seconds, by), ember::CallFunc::create(then)));
    };
    // Every sixth unit of the map turns into a zombie, one group per line.
    auto zombies = [this](int group, bool skipTrees) {
        // Units that are skipped are counted too, so a unit's group depends on its place in
        // newUnits alone: group 2 takes places 2, 8, 14 and so on. Story actors keep their looks.
        int c = 0;
        for (Movable* unit : newUnits) {
            const int position = c++;
            if (position % 6 != group || storyActors.contains(unit)) continue;
            if (skipTrees && unit->unitType == kTreeType) continue;
            unit->stopAllActions();
            unit->runAnimation(unit->isEnemy ? "zombie orc axeStand" : "zombie swordmanStand", true);
        }
    };

    if (sequence == 1) {
        if (line == 0) {
            // Adds the units of side 0 to the cast, which later lines then reach by name. The name
            // is also the start of the animation's name, except that the hero uses the swordman's
            // animations.
            for (Movable* unit : newUnits) {
                if (unit->side != 0) continue;
                storyActors.pushBack(unit);
                const std::string name = unit->getName() == "hero" ? "swordman" : unit->getName();
                unit->runAnimation(name + "Run", true);
                walk(unit, ember::Vec2(-600.0f, -600.0f), 8.0f, [forActors]() {
                    forActors("hero", [](Movable* a) { a->runAnimation("swordmanStand", true); });
                    forActors("archer", [](Movable* a) { a->runAnimation("archerStand", true); });
                });
            }
            forActors("undead", [&](Movable* a) {
                a->runAnimation("wizardRun", true);
                walk(a, ember::Vec2(-500.0f, -500.0f), 8.0f,
                     [forActors]() { forActors("undead", [](Movable* u) { u->runAnimation("wizardStand", true); }); });
            });
            // The layer moves against the walkers for the same 8 seconds. At zoom 1 the group's
            // -600 and the layer's +600 cancel out, so the group walks in place on screen, while
            // the undead with its -500 drifts by 100.
            runAction(ember::MoveBy::create(8.0f, ember::Vec2(600.0f, 600.0f)));
        } else if (line == 7 || line == 17) {
            face("undead", true);
        } else if (line == 14) {
            face("undead", false);
        } else if (line == 26) {
            forActors("undead", [this](Movable* a) {
                GameManager::getInstance()->playSound(9);
                showEffect(2, a->getPosition(), 0.0f);
                // Hidden but still in storyActors, so a lookup by name goes on finding it.
                a->setVisible(false);
            });
        }
        if (line == 16 || (line >= 18 && line <= 21)) {
            ember::logDebug("talkIndex: %d", line);
            zombies(line - 16, false);
        }
    } else if (sequence == 0) {
        if (line == 15) {
            forActors("undead", [&](Movable* a) {
                a->runAnimation("wizardRun", true);
                walk(a, ember::Vec2(-150.0f, 150.0f), 5.0f, [a]() { a->runAnimation("wizardStand", true); });
            });
            // The same offset and time as the walk above, so that box and pointer travel with the
            // undead.
            if (talkBoxFrame) talkBoxFrame->runAction(ember::MoveBy::create(5.0f, ember::Vec2(-150.0f, 150.0f)));
            if (talkBoxPointer) talkBoxPointer->runAction(ember::MoveBy::create(5.0f, ember::Vec2(-150.0f, 150.0f)));
        } else if (line >= 16 && line <= 21) {
            zombies(line - 16, true);
        } else if (line == 28) {
            face("hero", true);
        } else if (line == 29) {
            face("orc", false);
        } else if (line == 30) {
            face("hero", false);
            face("orc", true);
        }
    }
}

// Returns true when the action completed the current step. An action for a step already passed
// changes nothing.
bool HelloWorld::tutorialAction(int fromStep) {
    if (stageIndex != 0 || !hud || hud->tutorialFinished) return false;
    // An action done before its step comes is kept: that step is passed as soon as it starts.
    if (hud->tutorialStep < fromStep) {
        // Example: at step 3 a build press sets bit 5. Steps 3 and 4 then complete as usual, and
        // as soon as step 5 begins the loop below finds the bit and completes it too.
        tutorialDoneAhead |= 1u << fromStep;
        return false;
    }
    if (hud->tutorialStep != fromStep) return false;
    completeTutorialStep(fromStep);
    // The bound keeps the shift within the 32 bits of the mask; a larger shift would be undefined.
    // The bit is cleared before the step completes, so it counts once.
    while (hud->tutorialStep < 32 && (tutorialDoneAhead & (1u << hud->tutorialStep))) {
        const int step = hud->tutorialStep;
        tutorialDoneAhead &= ~(1u << step);
        completeTutorialStep(step);
    }
    return true;
}

// The argument is the step that has just ended; the call to beginTutorialStep names the one that
// follows, and numbers may be jumped, as from 1 to 3. The caller has checked hud. The icon may be
// null or no sprite, so the pictures are guarded while the step itself always goes on.
void HelloWorld::completeTutorialStep(int step) {
    ember::Node* icon = hud->tutorialIcon();
    auto* sprite = dynamic_cast<ember::Sprite*>(icon);
    const ember::Vec2 home = hud->tutorialIconHome();
    // Stops the tapping loop and goes back home first, because the loop may have left the icon
    // anywhere along its path.
    auto picture = [&](const char* frame, float scale) {
        if (!sprite) return;
        sprite->stopAllActions();
        sprite->setPosition(home);
        sprite->setVisible(true);
        sprite->setSpriteFrame(frame);
        sprite->setScale(scale);
    };
    switch (step) {
        case 0:
            hud->beginTutorialStep(1);
            if (icon) pointWithHand(icon, hud, false);
            break;
        case 1:
            hud->beginTutorialStep(3);
            picture("mine.png", 1.0f / unitScale);
            break;
        case 3:
            hud->beginTutorialStep(4);
            picture("tree2_0.png", 1.0f / unitScale);
            selectForTutorialStep(4);
            break;
        case 4:
            hud->beginTutorialStep(5);
            if (sprite) {
                sprite->stopAllActions();
                sprite->setPosition(home);
                sprite->setTexture("btnBuild.png");
                sprite->setScale(1.0f);
            }
            break;
        case 5:
            hud->beginTutorialStep(6);
            if (sprite) {
                picture("farm.png", 1.0f);
                // Has to follow picture(), which sets one scale for both axes.
                sprite->setScale(1.0f / unitScale, 1.0f);
            }
            // Steps 5, 6 and 7 hand 400, 800 and 300 to addGold, 1500 in all, and steps 5 and 6
            // hand 200 and 400 to addLumber.
            addGold(400);
            addLumber(200);
            break;
        case 6:
            hud->beginTutorialStep(7);
            if (sprite) sprite->setSpriteFrame("barracks.png");
            addGold(800);
            addLumber(400);
            break;
        case 7:
            hud->beginTutorialStep(8);
            if (sprite) sprite->setSpriteFrame("swordmanStand0.png");
            addGold(300);
            break;
        case 8:
        case 9:
            hud->beginTutorialStep(10);
            if (icon) pointWithHand(icon, hud, true);
            // After a box selection the player's own choice stands.
            if (step == 8) selectForTutorialStep(10);
            break;
        case 10:
            hud->beginTutorialStep(11);
            if (icon) icon->setVisible(false);
            break;
        default:
            break;
    }
}

void HelloWorld::selectForTutorialStep(int step) {
    // The step began inside a tap's walk over the selection, or a command of the training
    // menu: the selection changes once that is over.
    runAction(ember::CallFunc::create([this, step]() {
        // By the time this runs, steps done ahead may have moved the tutorial on: if step 4 was
        // already done when step 3 ended, the request for step 4 finds step 5 and is dropped.
        if (!hud || hud->tutorialStep != step) return;
        if (step == 10) {
            selectAllUnits();
            return;
        }
        // Taken before the selection is cleared, as its position decides which unit is nearest.
        Movable* miner = selectedUnits.empty() ? nullptr : selectedUnits.at(0);
        clearSelection();
        Movable* idle = nullptr;
        for (Movable* unit : ownUnits) {
            if (unit->unitType != 0 || unit->isUncommandable || unit->miningAssigned || unit->choppingAssigned ||
                unit->buildPending)
                continue;
            // Without a previous selection the first free unit is kept; otherwise a nearer one
            // replaces it. If none is free, the selection stays empty.
            if (!idle || (miner && unit->getPosition().distance(miner->getPosition()) <
                                       idle->getPosition().distance(miner->getPosition())))
                idle = unit;
        }
        if (idle) selectUnit(idle);
    }));
}

void HelloWorld::onTutorialUnitSelected() {
    GameManager* game = GameManager::getInstance();
    if (game->stageIndex == -1 || game->isColosseum || difficulty == 1) return;
    tutorialAction(0);
}

// Units of a type other than 0 do not count. A worker sent to a tree while step 3 is still open is
// remembered for step 4.
void HelloWorld::onTutorialWorkerSent(Movable* worker, bool toTree) {
    if (!worker || worker->unitType != 0) return;
    tutorialAction(toTree ? 4 : 3);
}

void HelloWorld::onTutorialBoxSelected() { tutorialAction(9); }

void HelloWorld::onTutorialMoveOrder() { tutorialAction(1); }

void HelloWorld::onTutorialAttackMove() { tutorialAction(10); }

void HelloWorld::onTutorialBuildPressed() { tutorialAction(5); }

void HelloWorld::onTutorialBuildingComplete() {
    // Two steps ask for a building: the farm's, then the barracks'; a building put up early
    // counts for the first of them not yet counted.
    const bool farmCounted = (tutorialDoneAhead & (1u << 6)) != 0 || (hud && hud->tutorialStep > 6);
    tutorialAction(farmCounted ? 7 : 6);
}

void HelloWorld::onTutorialTraining(int type) {
    if (type == 1) tutorialAction(8);
}
