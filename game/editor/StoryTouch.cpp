// Story play's input: a touch is the A press (after it points at what lies under it), the back
// key and the popups' B buttons are the B press; what each press does in each state of story
// play, the talks of the story's characters and what follows them, the move question and the
// continue panel.
#include <algorithm>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventKeyboard.h"
#include "ember/core/EventListenerKeyboard.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/core/Touch.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Layer.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/editor/internal/EditorShared.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// Also the limit below which the choice buttons are kept, and the strip in which the speaker's
// name is centred.
constexpr float kTalkBarHeight = 80.0f;
// The height on screen; the picture is scaled to it whatever its own size.
constexpr float kChoiceButtonSide = 120.0f;
// Tags of story characters that start a story event (tag - kEventTagBase) when touched.
constexpr int kEventTagBase = 20;
// Event numbers, not tags: the merchant's character carries tag 40, since 40 - kEventTagBase is
// 20.
constexpr int kMerchantEvent = 20;
constexpr int kAlchemistEvent = 21;
constexpr int kFerrymanEvent = 22;
// Lies below kEventTagBase, so a touch on the camp is never taken for a story event.
constexpr int kCampTag = 12;

// A node inside a hidden parent still reports itself visible, so the whole chain up to the root is
// walked. A null node would count as shown; callers check for it first.
bool shownOnScreen(const ember::Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// A bounding box is given in the parent's space, so the world location is converted into that
// space before the test. A node without a parent is never hit.
bool under(const ember::Node* node, const ember::Vec2& location) {
    if (!node || !node->getParent() || !shownOnScreen(node)) return false;
    return node->getBoundingBox().containsPoint(node->getParent()->convertToNodeSpace(location));
}

// The table answers a key it lacks with the key itself; an event without that row has no options.
std::string optionText(int event, int option) {
    // Event 20 with option 0 looks up event20_option_0.
    const std::string key = ember::StringUtils::formatString("event%d_option_%d", event, option);
    const std::string found = text(key);
    return found == key ? std::string() : found;
}

} // namespace

// Connects touches and the back key, then loads the bag and adds the experience bar. A press acts
// when the touch begins, so moving or lifting the finger does nothing, and of several touches
// reported together only the first counts.
void EditorHud::addListener() {
    touchListener = ember::EventListenerTouchAllAtOnce::create();
    touchListener->onTouchesBegan = [this](const std::vector<ember::Touch*>& touches, ember::Event*) {
        if (!touches.empty()) onStoryTouch(touches.front()->getLocation());
    };
    touchListener->onTouchesMoved = [](const std::vector<ember::Touch*>&, ember::Event*) {};
    touchListener->onTouchesEnded = [](const std::vector<ember::Touch*>&, ember::Event*) {};
    touchListener->onTouchesCancelled = [](const std::vector<ember::Touch*>&, ember::Event*) {
        ember::logDebug("onTouchesCancelled");
    };
    getEventDispatcher()->addEventListenerWithFixedPriority(touchListener, 10);
    // The back key is story play's B, and the editor's menu when nothing is open. The listener
    // made at start-up only tracks held keys; this one takes the back key as well.
    keyboardListener = ember::EventListenerKeyboard::create();
    keyboardListener->onKeyReleased = [this](int key, ember::Event*) {
        if (key == ember::EventKeyboard::KEY_BACK) onBackKey();
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    // Story play goes on from the bag it left and shows where the hero's level stands.
    itemInventory->load();
    addExpBar();
}

// Walks the HUD's tree with its own stack and tells whether an enabled, visible widget lies under
// the location. onStoryTouch asks this first, so that one tap does not both click a button and
// press A.
bool EditorHud::touchOnWidget(const ember::Vec2& location) const {
    std::vector<const ember::Node*> nodes(getChildren().begin(), getChildren().end());
    while (!nodes.empty()) {
        const ember::Node* node = nodes.back();
        nodes.pop_back();
        // Skipping a hidden node here skips its children as well, as they are never put on the
        // stack.
        if (!node->isVisible()) continue;
        auto* widget = dynamic_cast<const ember::ui::Widget*>(node);
        // A popup's backdrop hands its taps on to the story: it is no button of its own.
        const bool backdrop = widget && widget->getName() == "btnBlock";
        if (widget && !backdrop && widget->isTouchEnabled() && under(widget, location)) return true;
        for (const ember::Node* child : node->getChildren()) nodes.push_back(child);
    }
    return false;
}

// Moves the selection to what lies under the touch, and returns true only when that was the whole
// effect. In the option dialog a first touch on an option highlights it and a second one presses A
// on it. In the lists it returns false even after choosing, so the same touch selects an entry and
// acts on it.
bool EditorHud::pointAtEntry(const ember::Vec2& location) {
    if (optionDialog) {
        for (const char* name : {"btn0", "btn1", "btn2"}) {
            ember::Node* option = findNode(optionDialog, name);
            if (!under(option, location)) continue;
            if (option == highlightedOption) return false;
            applyItemOption(option);
            return true;
        }
        return false;
    }
    // These popups have no entries to point at, and while one is open the lists below must keep
    // their selection.
    if (itemBuyPopup || tierPanel || dialogNode || moveQuestion || movePopup || continuePanel || shopPopup)
        return false;
    if (exchangePanel) {
        if (ember::Node* list = findNode(exchangePanel, "pnlMaterials"))
            for (ember::Node* material : list->getChildren())
                if (under(material, location)) exchangeSelection = material;
        return false;
    }
    // Both lists can be open together and share listSelection, so the inventory, tried last, wins
    // if both lie under the touch. The page label is a child of the list but no entry.
    for (ember::Node* panel : {shopList, inventoryPanel}) {
        ember::Node* list = findNode(panel, "pnlEntries");
        if (!list) continue;
        for (ember::Node* entry : list->getChildren())
            if (entry->getName() != "lblPage" && under(entry, location)) listSelection = entry;
    }
    return false;
}

// Sorts a touch by what is open. Buttons come first, then characters, the camp and the fight,
// which are reached only without a talk, a popup in firstPopup or a tutorial. What remains can end
// the tutorial, move a selection or become the A press.
void EditorHud::onStoryTouch(const ember::Vec2& location) {
    // A touch on a button belongs to that button.
    if (touchOnWidget(location)) return;
    const bool talking = editorWorld && editorWorld->talkActive;
    if (!talking && !firstPopup && editorWorld && !tutorialNode) {
        ember::Node* character = editorWorld->storyCharacterAt(location);
        // Tag 40 starts event 40 - 20 = 20. Characters with lower tags are handled below by the
        // marker and onPressA.
        if (character && character->getTag() >= kEventTagBase) {
            startStoryEvent(character->getTag() - kEventTagBase, character);
            return;
        }
        if (character && character->getTag() == kCampTag) {
            editorWorld->startStoryFight();
            return;
        }
        // Touching another character or empty ground drops the old marker. Touching the same
        // character keeps it.
        if (npcMarker && npcNode != character) {
            npcMarker->removeFromParent();
            npcMarker = nullptr;
            npcNode = nullptr;
        }
        // The touch that places the marker does not stop here: it goes on to onPressA, which opens
        // what this character offers.
        if (character && !npcMarker) {
            npcNode = character;
            // The marker is a child of the character, so its position is in the character's own
            // space: centred, 8 units above its top, and it moves along with the character.
            if (ember::Sprite* marker = ember::Sprite::createWithSpriteFrameName("npcMarker.png")) {
                marker->setPosition(
                    ember::Vec2(character->getContentSize().width / 2.0f, character->getContentSize().height + 8.0f));
                marker->runAction(ember::RepeatForever::create(
                    ember::Sequence::create(ember::MoveBy::create(0.3f, ember::Vec2(0.0f, 6.0f)),
                                            ember::MoveBy::create(0.3f, ember::Vec2(0.0f, -6.0f)), nullptr)));
                character->addChild(marker);
                npcMarker = marker;
            }
        }
        // With nothing open, a touch elsewhere is the hero's, while the camp's fight runs.
        const bool popupOpen = itemBuyPopup || tierPanel || dialogNode || moveQuestion || movePopup || continuePanel ||
                               shopPopup || exchangePanel || shopList || inventoryPanel || optionDialog;
        if (!character && !popupOpen && editorWorld->storyFightTouch(location)) return;
    }
    // With the tutorial's box on screen, a touch closes it and does nothing else. Before that, the
    // touch runs through to showTutorialPage at the end.
    if (tutorialNode && tutorialBox && tutorialBox->isVisible()) {
        endTutorial();
        return;
    }
    if (pointAtEntry(location)) return;
    onPressA();
    if (tutorialNode) showTutorialPage();
}

// Sends the popup's buttons to the handlers that touches use, so a state's behaviour is kept in
// one place. A popup lacking either button is accepted.
void EditorHud::bindPressButtons(ember::Node* popup) {
    if (auto* a = dynamic_cast<ember::ui::Button*>(findNode(popup, "btnA")))
        a->addClickEventListener([this](ember::Ref*) { onPressA(); });
    if (auto* b = dynamic_cast<ember::ui::Button*>(findNode(popup, "btnB")))
        b->addClickEventListener([this](ember::Ref*) { onPressB(); });
}

// The order of the checks is the precedence: a running talk takes the press before any popup, and
// of the popups only the first match acts. In a talk, talkOptionState is 0 before the options are
// offered, 1 while they wait for a pick and 2 once one is picked.
void EditorHud::onPressA() {
    EditorWorld* world = editorWorld;
    if (world && world->talkActive) {
        // A picks option 0. State, option and text change together, and the typed count returns to
        // 0 so the answer is typed from its start.
        if (talkOptionState == 1) {
            hideTalkChoices();
            talkOptionState = 2;
            talkOption = 0;
            typedLength = 0;
            // The talk now types the answer picked.
            world->talkText = optionText(storyEvent, talkOption);
            world->talkShownChars = 0;
            // The TOUCH child marks a line that is ready to be left. It must go with the old line,
            // or the next press would end the talk instead of completing the answer.
            if (world->talkBox && world->talkBox->getChildByName("TOUCH")) world->talkBox->removeChildByName("TOUCH");
            return;
        }
        // The first press shows the whole line and a later one, once TOUCH is there, leaves it.
        // Leaving only sets a flag, which checkTalkAdvance picks up on its next tick.
        if (world->talkBox) {
            if (world->talkBox->getChildByName("TOUCH"))
                talkAdvance = true;
            else
                world->talkShownChars = EditorWorld::utf8Length(world->talkText);
            return;
        }
        talkAdvance = true;
        return;
    }
    // A negative tag means the move popup is not ready for A; the press then goes on to the
    // branches below.
    if (movePopup && movePopup->getTag() >= 0) {
        playTitleTransition();
    } else if (itemBuyPopup) {
        buyItem();
    } else if (moveQuestion) {
        // The question stays open for a second while its option blinks, then onMoveAskAnswered
        // reads the answer from the popup's tag.
        if (ember::Node* a = findNode(moveQuestion, "lblOptionA")) blink(a, 0.5f, 2);
        scheduleOnce(EMBER_SCHEDULE_SELECTOR(EditorHud::onMoveAskAnswered), 1.0f);
    } else if (optionDialog) {
        applyItemOption(highlightedOption);
    } else if (tierPanel) {
        checkTierUpgrade();
    } else if (dialogNode) {
        // Tag 0 marks the dialog that asks for a reset. The reset follows after 0.8 seconds of
        // blinking and 1 second of waiting, and it runs on the option's label, so that label has
        // to live until then.
        if (dialogNode->getTag() == 0) {
            if (ember::Node* a = findNode(dialogNode, "lblOptionA"))
                a->runAction(ember::Sequence::create(ember::Blink::create(0.8f, 4), ember::DelayTime::create(1.0f),
                                                     ember::CallFunc::create([this]() { resetStory(); }), nullptr));
        }
        // Dropped at once, so another press during the wait does not start a second reset.
        dialogNode = nullptr;
    } else if (continuePanel) {
        continueWithGems();
    } else if (shopPopup) {
        if (shopHighlight) selectShopOption(shopHighlight->getTag());
    } else if (exchangePanel) {
        showExchangePanel(exchangeSelection);
    } else if (shopList) {
        selectShopItem(listSelection);
    } else if (inventoryPanel) {
        selectInventoryEntry(listSelection);
    } else if (npcMarker && npcNode) {
        // Tags 4 and 11 are below kEventTagBase, so these characters open a popup directly instead
        // of starting a talk.
        if (npcNode->getTag() == 4)
            showPeterShop();
        else if (npcNode->getTag() == 11)
            showResetAsk();
    }
}

// Refreshes the experience bar, then steps back from one thing: the talk if there is one,
// otherwise the foremost popup or the marker. The world resumes only when no popup is left.
void EditorHud::onPressB() {
    const int level = EditorWorld::getHeroLevel(0);
    setExpBar(this, level, EditorWorld::getHeroExp(0), EditorWorld::getExpForNextLevel(level));
    EditorWorld* world = editorWorld;
    if (world && world->talkActive) {
        // This event ignores B, so its talk can be left only through A.
        if (storyEvent == kStoryEventNoOptions) return;
        if (talkOptionState == 1) {
            hideTalkChoices();
            talkOptionState = 2;
            talkOption = 1;
            typedLength = 0;
            world->talkText = optionText(storyEvent, talkOption);
            world->talkShownChars = 0;
            if (world->talkBox && world->talkBox->getChildByName("TOUCH")) world->talkBox->removeChildByName("TOUCH");
            return;
        }
        // Before the options are offered, B skips ahead to them if the event has any. State 1 set
        // here makes finishTalk report -2, which onTalkFinished answers by opening the options. An
        // event without options ends right away.
        if (talkOptionState == 0) {
            if (!optionText(storyEvent, 0).empty()) {
                talkOptionState = 1;
                talkAdvance = true;
            } else {
                finishTalk();
            }
            return;
        }
        // An answer has been picked already, so B cuts its text short and the pick still takes
        // effect.
        finishTalk();
        return;
    }
    // One press clears only the first reference that is set, so the order here is the order in
    // which B steps back.
    ember::Node** const cleared[] = {&dialogNode, &itemBuyPopup, &optionDialog, &moveQuestion,
                                     &tierPanel,  &shopPopup,    &exchangePanel};
    bool done = false;
    for (ember::Node** reference : cleared) {
        if (!*reference) continue;
        *reference = nullptr;
        done = true;
        break;
    }
    if (!done && continuePanel) {
        offerResultVideo();
        done = true;
    }
    // The shop and the bag beside it go together; a bag open alone is handled below.
    if (!done && shopList) {
        shopList = nullptr;
        inventoryPanel = nullptr;
        done = true;
    }
    if (!done && npcMarker) {
        npcMarker->removeFromParent();
        npcMarker = nullptr;
        npcNode = nullptr;
        done = true;
    }
    if (!done && inventoryPanel) inventoryPanel = nullptr;
    // Must come before closeTopPopup: forgetPopup walks the popup's children, which has to happen
    // while they exist. The second popup lies over the first and goes first.
    forgetPopup(secondPopup ? secondPopup : firstPopup);
    closeTopPopup();
    // With another popup still open the world stays as it is.
    if (firstPopup) return;
    if (world) {
        world->resumeWorld();
        world->talkActive = false;
    }
}

// Clears the HUD's references to a popup about to close and to nodes inside it. References into
// another popup are kept, so closing the upper one leaves the lower one usable.
void EditorHud::forgetPopup(ember::Node* popup) {
    if (!popup) return;
    // Found by walking down the popup that is still alive: a reference is only compared, never read.
    std::unordered_set<const ember::Node*> inside;
    std::vector<const ember::Node*> nodes{popup};
    while (!nodes.empty()) {
        const ember::Node* node = nodes.back();
        nodes.pop_back();
        inside.insert(node);
        for (const ember::Node* child : node->getChildren()) nodes.push_back(child);
    }
    // A new HUD member that points into a popup belongs in this list, or it would dangle after the
    // close. The character's marker is absent because it hangs on the character, not on a popup.
    for (ember::Node** reference :
         {&dialogNode, &itemBuyPopup, &moveQuestion, &optionDialog, &highlightedOption, &optionCursor, &tierPanel,
          &continuePanel, &shopPopup, &shopHighlight, &exchangePanel, &exchangeSelection, &shopList, &inventoryPanel,
          &listSelection, &movePopup})
        if (inside.count(*reference)) *reference = nullptr;
}

// Ends the talk on screen and passes its outcome to onTalkFinished. That call comes last, since it
// can start the next talk, which sets up bars, name and timer anew.
void EditorHud::finishTalk() {
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::checkTalkAdvance));
    hideTalkChoices();
    hideTalkBars();
    // Copied before the talk is torn down, so the outcome does not depend on what ending it does
    // to the members.
    const int event = storyEvent;
    const int state = talkOptionState;
    const int option = talkOption;
    if (editorWorld) editorWorld->endTalk();
    talkShown = false;
    if (talkNode) {
        talkNode->removeFromParent();
        talkNode = nullptr;
    }
    // An event whose options are offered but not yet picked goes on to them.
    onTalkFinished(event, state == 1 ? -2 : option);
}

// Runs every 0.1 seconds during a talk and ends it outside the press that asked for it. The flag
// is cleared first, so one press ends one talk.
void EditorHud::checkTalkAdvance(float) {
    if (!talkAdvance) return;
    talkAdvance = false;
    finishTalk();
}

// Does nothing if the bars are already up. Each bar starts one bar height off the screen and
// slides in: the top one from winSize.height down by 80, the bottom one from -80 up to 0.
void EditorHud::showTalkBars() {
    if (topTalkBar) return;
    auto bar = [this](float y, float from) {
        ember::LayerColor* layer = ember::LayerColor::create(ember::Color4B(0, 0, 0, 255));
        layer->setContentSize(ember::Size(winSize.width, kTalkBarHeight));
        layer->setPosition(ember::Vec2(0.0f, y + from));
        layer->runAction(ember::MoveBy::create(0.5f, ember::Vec2(0.0f, -from)));
        addChild(layer, 8);
        return layer;
    };
    topTalkBar = bar(winSize.height - kTalkBarHeight, kTalkBarHeight);
    bottomTalkBar = bar(0.0f, -kTalkBarHeight);
    showEditControls(false);
}

void EditorHud::hideTalkBars() {
    if (!topTalkBar) return;
    auto slide = [](ember::Node* bar, float dy) {
        if (!bar) return;
        bar->runAction(ember::Sequence::create(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, dy)),
                                               ember::CallFuncN::create([](ember::Node* n) { n->removeFromParent(); }),
                                               nullptr));
    };
    // The bars remove themselves after sliding out for a second. The references are dropped at
    // once, so a talk starting during the slide gets bars of its own.
    slide(topTalkBar, kTalkBarHeight);
    slide(bottomTalkBar, -kTalkBarHeight);
    topTalkBar = nullptr;
    bottomTalkBar = nullptr;
    showEditControls(true);
    dropPanels();
}

// Resets the talk's state, then has the world type the line under the key event plus the number.
// The reset clears what the previous talk left, such as its pick or a pending advance.
void EditorHud::startStoryEvent(int event, ember::Node* speaker) {
    if (!editorWorld) return;
    storyEvent = event;
    talkOptionState = 0;
    talkOption = -1;
    talkAdvance = false;
    typedLength = 0;
    editorWorld->startTalk(speaker, text(ember::StringUtils::formatString("event%d", event)));
    // If the world did not start the talk, no bars, name or timer may be set up, as nothing would
    // take them down.
    if (!editorWorld->talkActive) return;
    showTalkBars();
    talkShown = true;
    // A talk may have no speaker and then shows no name. Otherwise the name sits in the bottom
    // bar, at height 40 and one layer above it.
    if (speaker) {
        if (ember::Label* name =
                LanguageManager::getInstance()->createLabel(text(speaker->getName()), ember::Color4B::WHITE, 40.0f)) {
            name->setScale(0.8f);
            name->setPosition(ember::Vec2(winSize.width / 2.0f, kTalkBarHeight / 2.0f));
            addChild(name, 9);
            talkNode = name;
        }
    }
    schedule(EMBER_SCHEDULE_SELECTOR(EditorHud::checkTalkAdvance), 0.1f);
}

// Decides what follows a talk. A negative option means nothing was picked: if the event has
// options, the talk is opened again to offer them, and the action follows only when that second
// talk ends with 0 or 1.
void EditorHud::onTalkFinished(int event, int option) {
    const bool hasOptions = !optionText(event, 0).empty();
    if (hasOptions && option < 0) {
        // The options are the next line of the talk, over the same speaker.
        ember::Node* speaker = editorWorld && editorWorld->storyLayer
                                   ? editorWorld->storyLayer->getChildByTag(event + kEventTagBase)
                                   : nullptr;
        // The talk is started first and its text replaced afterwards, because startStoryEvent puts
        // talkOptionState back to 0. Setting state 1 earlier would be lost, and A would no longer
        // pick an option.
        startStoryEvent(event, speaker);
        if (editorWorld && editorWorld->talkActive) {
            editorWorld->talkText = ember::StringUtils::formatString("A.%s\nB.%s", optionText(event, 0).c_str(),
                                                                     optionText(event, 1).c_str());
            talkOptionState = 1;
            showTalkChoices();
        }
        return;
    }
    switch (event) {
        // Option 0 passes true and option 1 false, so both answers open the inventory, in
        // different modes.
        case kMerchantEvent:
            showInventory(option == 0);
            break;
        case kAlchemistEvent:
            if (option == 0)
                showExchangeShop();
            else
                showTierPanel();
            break;
        // Either answer leads to the move question.
        case kFerrymanEvent:
            showMoveQuestion();
            break;
        // Starts the tutorial text. The label is created with the full text and then emptied, and
        // typeTutorialText fills it again step by step from typedLength 0. The id 10 set here
        // later selects the paged kind in showTutorialPage.
        case kStoryEventNoOptions:
            tutorialText = text("tutorial sign");
            typedLength = 0;
            if (ember::Label* label =
                    LanguageManager::getInstance()->createLabel(tutorialText, ember::Color4B::WHITE, 40.0f)) {
                label->setName("tutorialText");
                label->setScale(0.7f);
                label->enableOutline(ember::Color4B::BLACK, 3);
                label->setPosition(ember::Vec2(winSize.width / 2.0f, winSize.height - 150.0f));
                addChild(label, 9);
                tutorialNode = label;
                tutorialId = 10;
                label->setString("");
                schedule(EMBER_SCHEDULE_SELECTOR(EditorHud::typeTutorialText), 0.03f);
            }
            break;
        default:
            break;
    }
}

// Replaces any buttons still there, so two sets never overlap. A button whose picture is missing
// is logged and left out, and the other still works.
void EditorHud::showTalkChoices() {
    hideTalkChoices();
    talkChoices = ember::Node::create();
    talkChoices->setName("ndTalkChoice");
    addChild(talkChoices, kStoryPopupZ);
    for (const char* name : {"btnA", "btnB"}) {
        ember::ui::Button* button = ember::ui::Button::create(ember::StringUtils::formatString("%s.png", name), "", "",
                                                              ember::ui::Widget::TextureResType::PLIST);
        if (!button) {
            ember::log("EditorHud: no %s picture for a talk's options", name);
            continue;
        }
        button->setName(name);
        // A picture 60 high gets scale 2, one 240 high gets 0.5; the width keeps its proportion.
        button->setScale(kChoiceButtonSide / button->getContentSize().height);
        talkChoices->addChild(button);
    }
    bindPressButtons(talkChoices);
    // Placed once now, so the buttons do not appear at the origin first, and then again by the
    // schedule as the box moves.
    placeTalkChoices(0.0f);
    schedule(EMBER_SCHEDULE_SELECTOR(EditorHud::placeTalkChoices));
}

// Does nothing until both the buttons and an attached talk box exist. The world point is used
// directly as a position, which relies on the HUD and talkChoices having their origin at the
// screen's corner.
void EditorHud::placeTalkChoices(float) {
    ember::Node* box = editorWorld ? editorWorld->talkBox : nullptr;
    if (!talkChoices || !box || !box->getParent()) return;
    // Beside the box's right edge, A by the first line and B by the second, kept on the screen.
    const ember::Rect frame = box->getBoundingBox();
    const ember::Vec2 topRight = box->getParent()->convertToWorldSpace(ember::Vec2(frame.getMaxX(), frame.getMaxY()));
    const float half = kChoiceButtonSide / 2.0f;
    // On a screen 1280 wide, a box ending at 1000 puts the centre at 1080, while one ending at
    // 1180 would give 1260 and is held at 1210.
    const float x = std::min(topRight.x + half + 20.0f, winSize.width - half - 10.0f);
    // On a screen 720 high, a box top at 700 is cut to 640 by the top bar, so A is centred at 570
    // and B, 140 lower, at 430.
    const float y = std::min(topRight.y, winSize.height - kTalkBarHeight) - half - 10.0f;
    if (ember::Node* a = talkChoices->getChildByName("btnA")) a->setPosition(ember::Vec2(x, y));
    if (ember::Node* b = talkChoices->getChildByName("btnB"))
        b->setPosition(ember::Vec2(x, y - kChoiceButtonSide - 20.0f));
}

// Can be called with no buttons up; the timer is stopped in any case.
void EditorHud::hideTalkChoices() {
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::placeTalkChoices));
    if (!talkChoices) return;
    talkChoices->removeFromParent();
    talkChoices = nullptr;
}

// Asks whether to move on. The tag 0 stored on the popup is the answer that onMoveAskAnswered
// reads after A.
void EditorHud::showMoveQuestion() {
    ember::Node* popup = openStoryPopup("MoveQuestion.lyb", 9, true);
    if (!popup) return;
    moveQuestion = popup;
    popup->setTag(0);
    if (editorWorld) editorWorld->pauseWorld();
    addRopeBorder(findNode(popup, "imgBack"));
    LanguageManager* language = LanguageManager::getInstance();
    if (auto* title = dynamic_cast<ember::ui::Text*>(findNode(popup, "lblTitle")))
        language->setTextByKey(title, "move ask");
    if (auto* a = dynamic_cast<ember::ui::Text*>(findNode(popup, "lblOptionA")))
        a->setString(ember::StringUtils::formatString("A.%s", text("go").c_str()));
    if (auto* b = dynamic_cast<ember::ui::Text*>(findNode(popup, "lblOptionB")))
        b->setString(ember::StringUtils::formatString("B.%s", text("stay").c_str()));
    bindPressButtons(popup);
}

// Called a second after A. If B has closed the question in the meantime, the reference is null and
// nothing happens. The tag is read before the popup is closed, and the next popup opens only after
// that.
void EditorHud::onMoveAskAnswered(float) {
    if (!moveQuestion) return;
    const int chosen = moveQuestion->getTag();
    closeTopPopup();
    moveQuestion = nullptr;
    if (chosen == 0) showMoveToNpc();
}

void EditorHud::showContinuePanel(int gemPrice) {
    ember::Node* panel = openStoryPopup("ContinuePanel.lyb", 9, true);
    if (!panel) return;
    continuePanel = panel;
    LanguageManager* language = LanguageManager::getInstance();
    if (auto* title = dynamic_cast<ember::ui::Text*>(findNode(panel, "lblTitle")))
        language->setTextByKey(title, "continue ask");
    if (auto* price = dynamic_cast<ember::ui::Text*>(findNode(panel, "lblGemPrice")))
        price->setString(std::to_string(gemPrice));
    // The close button starts hidden and is revealed by offerResultVideo, so at first the panel
    // offers no direct way out.
    if (ember::Node* close = findNode(panel, "btnClose")) {
        close->setVisible(false);
        if (auto* button = dynamic_cast<ember::ui::Button*>(close))
            button->addClickEventListener([this](ember::Ref*) {
                closeTopPopup();
                continuePanel = nullptr;
            });
    }
}

// Pays the price and lets the mission go on. Every check comes before the payment, so a refused
// continue costs nothing and leaves the panel open.
void EditorHud::continueWithGems() {
    if (!continuePanel) return;
    int price = 0;
    // A price that is not a whole number offers no continue, rather than a free one.
    if (!continuePriceOf(continuePanel, price)) {
        storyToast("continue unavailable");
        return;
    }
    GameManager* manager = GameManager::getInstance();
    // Having exactly the price is enough: 5 gems pay a price of 5.
    if (manager->getGem() < price) {
        storyToast("not enough gem");
        return;
    }
    manager->addGem(-price);
    // The mission's end and any talk are cleared before the world resumes and the countdown of 10
    // starts.
    if (editorWorld) {
        editorWorld->missionOver = false;
        editorWorld->talkActive = false;
        editorWorld->resumeWorld();
        editorWorld->startCountdown(10);
    }
    // Stops the counting of the result, which no longer applies once play continues.
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::countUpMissionResult));
    if (editorWorld) editorWorld->resumeWorld();
    closeTopPopup();
    continuePanel = nullptr;
}

// Asks the manager for the video, reveals the panel's close button and stops the result's
// counting. The panel itself is not closed here.
void EditorHud::offerResultVideo() {
    GameManager::getInstance()->showVideo(1);
    if (continuePanel)
        if (ember::Node* close = findNode(continuePanel, "btnClose")) close->setVisible(true);
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::countUpMissionResult));
}

// Adds one step of text per tick and stops itself when the text is complete or the label is gone.
// typedLength counts in the units of utf8Length and utf8Prefix, and the three must agree.
void EditorHud::typeTutorialText(float) {
    auto* label = dynamic_cast<ember::Label*>(tutorialNode);
    if (!label || typedLength >= EditorWorld::utf8Length(tutorialText)) {
        unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::typeTutorialText));
        return;
    }
    ++typedLength;
    label->setString(EditorWorld::utf8Prefix(tutorialText, typedLength));
}

// Stops both timers before removing the label. The box is only hidden, since showTutorialPage
// reuses it, and typedLength goes back to 0 because talks use the same counter.
void EditorHud::endTutorial() {
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::nextTutorialPage));
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::typeTutorialText));
    if (tutorialBox) tutorialBox->setVisible(false);
    if (tutorialNode) tutorialNode->removeFromParent();
    tutorialNode = nullptr;
    tutorialText.clear();
    typedLength = 0;
}

// Works in two touches: the first completes the text still being typed, the next hides it and
// opens the box.
void EditorHud::showTutorialPage() {
    const int length = EditorWorld::utf8Length(tutorialText);
    if (length > typedLength) {
        // Raising the counter to the full length also makes typeTutorialText stop at its next
        // tick.
        typedLength = length;
        if (auto* label = dynamic_cast<ember::Label*>(tutorialNode)) label->setString(tutorialText);
        return;
    }
    // Hidden rather than removed: tutorialNode being set is what tells onStoryTouch that the
    // tutorial is running and that the next touch should end it.
    if (tutorialNode) tutorialNode->setVisible(false);
    if (!tutorialBox) {
        tutorialBox = ember::Node::create();
        tutorialBox->setName("tutorialBox");
        addChild(tutorialBox, 9);
        const ember::Vec2 at(winSize.width / 2.0f, winSize.height - 150.0f);
        if (ember::ui::ImageView* back = ember::ui::ImageView::create("uiBox.png")) {
            back->setScale9Enabled(true);
            back->setContentSize(ember::Size(690.0f, 290.0f));
            back->setPosition(at);
            tutorialBox->addChild(back);
        }
        // Created without a picture; one is loaded into it later, found by the name imgContent.
        if (ember::ui::ImageView* content = ember::ui::ImageView::create()) {
            content->setName("imgContent");
            content->setPosition(at);
            tutorialBox->addChild(content);
        }
    }
    // Ids above 10 have no pages, so the box stays hidden.
    if (tutorialId > 10) return;
    tutorialBox->setVisible(true);
    // Ids 1 and 10 have several pages: the page starts at -1, before the first, and
    // nextTutorialPage is called every 0.1 seconds. Other ids show a single picture, id 4 for
    // example tutorial4.png.
    if (tutorialId == 1 || tutorialId == 10) {
        tutorialPage = -1;
        schedule(EMBER_SCHEDULE_SELECTOR(EditorHud::nextTutorialPage), 0.1f);
    } else if (auto* content = dynamic_cast<ember::ui::ImageView*>(findNode(tutorialBox, "imgContent"))) {
        content->loadTexture(ember::StringUtils::formatString("tutorial%d.png", tutorialId));
    }
}
