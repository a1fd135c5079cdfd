// The editor HUD's page: its palette and tools, the menu button and clock, and the two popup
// slots every editor popup uses.
#include "game/editor/EditorHud.h"

#include <algorithm>
#include <deque>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerKeyboard.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/platform/EventListenerController.h"
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/EditorWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

// Height over width below which a screen counts as wide: 2436 by 1125 gives 0.46 and is wide, 1334
// by 750 gives 0.56 and is not.
constexpr float kWideScreen = 0.5247377f;
const ember::Color3B kLabelColour(78, 78, 78);

} // namespace

EditorHud* EditorHud::create() {
    auto* hud = new EditorHud();
    // A HUD whose init failed is not yet in the autorelease pool, so it has to be deleted by hand.
    if (!hud->init()) {
        delete hud;
        return nullptr;
    }
    hud->autorelease();
    return hud;
}

EditorHud::~EditorHud() {
    if (tierUpgradePanel) tierUpgradePanel->release();
    // Only the HUD that is still registered clears the entry. If a newer one has taken its place,
    // the end of the old one must not wipe it out.
    if (GameManager::getInstance()->getEditorHud() == this) GameManager::getInstance()->setEditorHud(nullptr);
}

// Slot 3 gives KEY_MAP_SAVE_DATA_FORMAT3, and its name is kept beside it under slotNameKey. Saved
// maps are found by these texts alone, so a changed format loses sight of them.
std::string EditorHud::slotDataKey(int slot) {
    return ember::StringUtils::formatString("KEY_MAP_SAVE_DATA_FORMAT%d", slot);
}

std::string EditorHud::slotNameKey(int slot) {
    return ember::StringUtils::formatString("KEY_MAP_SAVE_NAME_FORMAT%d", slot);
}

// Searches breadth first, so of several nodes with the same name the one nearest the root is
// found. The root's own name is not compared, and a null root gives null.
ember::Node* EditorHud::findNode(ember::Node* root, const std::string& name) {
    if (!root) return nullptr;
    std::deque<ember::Node*> level{root};
    while (!level.empty()) {
        ember::Node* node = level.front();
        level.pop_front();
        for (ember::Node* child : node->getChildren()) {
            if (child->getName() == name) return child;
            level.push_back(child);
        }
    }
    return nullptr;
}

// Fails only when the base page does, before anything is registered. The palette and the tools are
// built first and then selected through their own click handlers, so the starting state is drawn
// by the same code as every later choice.
bool EditorHud::init() {
    if (!PageBase::init()) return false;
    winSize = ember::Director::getInstance()->getWinSize();

    // The handlers capture this HUD, so shutdownHud takes the listeners off again.
    keyboardListener = ember::EventListenerKeyboard::create();
    keyboardListener->onKeyPressed = [this](int keyCode, ember::Event* event) { onKeyPressed(keyCode, event); };
    keyboardListener->onKeyReleased = [this](int keyCode, ember::Event* event) { onKeyReleased(keyCode, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    addControllerListener();

    messageLabel = LanguageManager::getInstance()->createLabel("", ember::Color4B::BLACK, 40.0f);
    if (messageLabel) {
        messageLabel->setScale(0.4f);
        messageLabel->enableOutline(ember::Color4B::WHITE, 5);
        messageLabel->setPosition(ember::Vec2(winSize.width * 0.5f, winSize.height - 714.0f + 150.0f));
        messageLabel->setDimensions(winSize.width, messageLabel->getContentSize().height);
        messageLabel->setAnchorPoint(ember::Vec2(0.5f, 0.5f));
        addChild(messageLabel);
    }
    drawNode = ember::DrawNode::create(2.0f);
    addChild(drawNode, 10);
    // A tier the hero has paid for stays; only a device without one starts at tier 0.
    const std::string tierKey = ember::StringUtils::formatString("hero_tier_%d", 0);
    if (ember::UserDefault::getInstance()->getStringForKey(tierKey.c_str(), "").empty())
        ember::UserDefault::getInstance()->setStringForKey(tierKey.c_str(), "0");
    // Runs once a second until shutdownHud unschedules it.
    schedule(EMBER_SCHEDULE_SELECTOR(EditorHud::pollUploadResult), 1.0f);

    GameManager* manager = GameManager::getInstance();
    if (manager->gameMode == 0) {
        // On wide screens the menu button, the box and the clock all move 100 to the right
        // together; the clock shares the box's position and is added after it, so it is drawn on
        // top.
        const float shift = winSize.height / winSize.width < kWideScreen ? 100.0f : 0.0f;
        if (ember::ui::Button* menu = ember::ui::Button::create("uiBoxSmallBlue.png")) {
            menu->setName("btnMenu");
            addChild(menu, 99);
            menu->setScale9Enabled(true);
            // The size must be set before addButtonLabel, which takes both the text size and the
            // centre from it.
            menu->setContentSize(ember::Size(220.0f, 100.0f));
            menu->addClickEventListener([this](ember::Ref*) { showEditMenu(); });
            menu->setPosition(ember::Vec2(327.0f + shift, 480.0f));
            addButtonLabel(LanguageManager::getInstance()->getString("menu"), menu, false, kLabelColour);
        }
        if (ember::ui::ImageView* box = ember::ui::ImageView::create("uiBoxSmallBlue.png")) {
            addChild(box, 99);
            box->setScale9Enabled(true);
            box->setContentSize(ember::Size(250.0f, 100.0f));
            box->setPosition(ember::Vec2(125.0f + shift, 480.0f));
        }
        clockLabel = PPLabel::createWithStyle("00:00:00", 50, kLabelColour, false, false, 1, false);
        if (clockLabel) {
            clockLabel->setPosition(ember::Vec2(125.0f + shift, 480.0f));
            clockLabel->setScaleX(0.8f);
            addChild(clockLabel, 99);
        }
    }
    manager->setEditorHud(this);

    paletteScroll = ember::ui::ScrollView::create();
    addChild(paletteScroll);
    paletteScroll->setColor(ember::Color3B::RED);
    const float side = static_cast<float>(paletteButtonSize);
    paletteScroll->setContentSize(ember::Size(side, winSize.height));
    paletteScroll->setPosition(ember::Vec2(winSize.width - side, 0.0f));
    // The entries stack upward from the bottom of the container, so the first one gets the highest
    // place. With a side of 100 and 3 entries the container is 315 high and the buttons stand at
    // 210, 105 and 0.
    paletteScroll->setInnerContainerSize(ember::Size(side, (side + 5.0f) * static_cast<float>(paletteCount)));
    for (int i = 0; i < paletteCount; ++i) {
        ember::ui::Button* button =
            ember::ui::Button::create("uiBox.png", "uiBox.png", "", ember::ui::Widget::TextureResType::PLIST);
        if (!button) continue;
        button->setName(ember::StringUtils::formatString("btnPalette%d", i + 1));
        button->setPosition(ember::Vec2(0.0f, (side + 5.0f) * static_cast<float>(paletteCount - 1 - i)));
        button->setAnchorPoint(ember::Vec2(0.0f, 0.0f));
        // The button is scaled as a whole, so its icon and flag are placed in the picture's own
        // unscaled size.
        button->setScale(side / button->getContentSize().width);
        if (ember::Sprite* icon = EditorWorld::createUnitIcon(EditorWorld::getPaletteUnitType(i + 1))) {
            const ember::Size box = button->getContentSize();
            const ember::Size size = icon->getContentSize();
            // The smaller ratio keeps the whole icon inside 85 percent of the box: a 200 by 100
            // icon in a 100 by 100 box is scaled by 0.425, not 0.85.
            icon->setScale(std::min(box.width * 0.85f / size.width, box.height * 0.85f / size.height));
            icon->setPosition(ember::Vec2(box.width / 2.0f, box.height / 2.0f));
            button->addChild(icon);
        }
        // The tag is the palette entry, counted from 1. onPaletteButton stores it as the
        // selection, and paletteSides is indexed by it.
        button->setTag(i + 1);
        button->addClickEventListener([this](ember::Ref* sender) { onPaletteButton(sender); });
        paletteButtons.pushBack(button);
        paletteScroll->addChild(button);
    }
    // One place more than there are entries, so that entry numbers index it directly; place 0
    // stays unused. A side of -1 means that the entry has none.
    paletteSides.assign(static_cast<size_t>(paletteCount) + 1, -1);
    for (int entry = 1; entry <= paletteCount; ++entry) paletteSides[entry] = defaultPaletteSide(entry);
    placeSideButton = ember::ui::Button::create("uiPanel_dcd2b4.png", "uiPanel_dcd2b4.png", "",
                                                ember::ui::Widget::TextureResType::LOCAL);
    if (placeSideButton) {
        placeSideButton->setName("btnPlaceSide");
        placeSideButton->setScale9Enabled(true);
        placeSideButton->setContentSize(ember::Size(330.0f, 120.0f));
        placeSideButton->setAnchorPoint(ember::Vec2(1.0f, 1.0f));
        // Anchored by its top right corner, the button ends 10 points left of the palette.
        placeSideButton->setPosition(ember::Vec2(winSize.width - side - 10.0f, winSize.height - 10.0f));
        placeSideButton->addClickEventListener([this](ember::Ref* sender) { onPlaceSideButton(sender); });
        if (PPLabel* label = addButtonLabel(LanguageManager::getInstance()->getString("editor side own"),
                                            placeSideButton, false, kLabelColour)) {
            label->setName("lblPlaceSide");
            // Moved right of the centre to leave room for the flag, which showPaletteSide puts at
            // 60.
            label->setPositionX(200.0f);
        }
        addChild(placeSideButton);
    }
    // Puts the flag on each entry before one is selected; the selection then brings the large
    // button up to date.
    for (int entry = 1; entry <= paletteCount; ++entry) showPaletteSide(entry);
    if (!paletteButtons.empty()) onPaletteButton(paletteButtons.front());

    static const char* const kToolIcons[3] = {"pencil.png", "eraser.png", "handIcon.png"};
    static const char* const kToolNames[3] = {"btnPencil", "btnEraser", "btnHand"};
    for (int j = 0; j < 3; ++j) {
        ember::ui::Button* button =
            ember::ui::Button::create("uiBox.png", "uiBox.png", "", ember::ui::Widget::TextureResType::PLIST);
        if (!button) continue;
        button->setName(kToolNames[j]);
        // The tools run down the left edge from the top, and the loop index set as their tag is
        // what currentTool holds: 0 pencil, 1 eraser, 2 hand.
        button->setPosition(ember::Vec2(5.0f, winSize.height - (side + 5.0f) * static_cast<float>(j) - 5.0f));
        button->setAnchorPoint(ember::Vec2(0.0f, 1.0f));
        button->setScale(side / button->getContentSize().width);
        // The tools' pictures live in the sheets, so they are sprite frames. The pencil's and the
        // eraser's are drawn larger than the box: they are fitted inside it, off no screen edge.
        if (ember::Sprite* icon = addButtonSprite(kToolIcons[j], button, 1)) {
            const ember::Size box = button->getContentSize();
            const ember::Size size = icon->getContentSize();
            icon->setScale(std::min(1.0f, std::min(box.width * 0.9f / size.width, box.height * 0.9f / size.height)));
        }
        button->addClickEventListener([this](ember::Ref* sender) { onToolButton(sender); });
        button->setPressedActionEnabled(true);
        addChild(button);
        button->setTag(j);
        toolButtons.pushBack(button);
    }
    // Selecting the pencil also slides the palette into place and decides whether the side button
    // shows, so both palette and side button must exist by now.
    if (!toolButtons.empty()) onToolButton(toolButtons.front());
    logSavedMapData(0);
    ember::logDebug("init done");
    return true;
}

PPLabel* EditorHud::addButtonLabel(const std::string& text, ember::ui::Button* button, bool boldGlyphs,
                                   const ember::Color3B& colour) {
    // The text is a third of the button's height, rounded down: 33 on a button 100 high.
    const int size = static_cast<int>(button->getContentSize().height * 2.0f / 6.0f);
    PPLabel* label = PPLabel::createWithStyle(text, size, colour, false, boldGlyphs, 1, false);
    if (!label) return nullptr;
    label->setPosition(ember::Vec2(button->getContentSize().width / 2.0f, button->getContentSize().height / 2.0f));
    button->addChild(label);
    return label;
}

ember::Sprite* EditorHud::addButtonSprite(const std::string& name, ember::ui::Button* button, int source) {
    // Source 1 takes the picture from a loaded sprite sheet by its frame name; other values read
    // it as a file of its own. A missing picture is logged and gives null, so callers have to
    // check.
    ember::Sprite* sprite = source == 1 ? ember::Sprite::createWithSpriteFrameName(name) : ember::Sprite::create(name);
    if (!sprite) {
        ember::log("EditorHud: no picture %s", name.c_str());
        return nullptr;
    }
    sprite->setName("sprite");
    sprite->setPosition(ember::Vec2(button->getContentSize().width / 2.0f, button->getContentSize().height / 2.0f));
    button->addChild(sprite);
    return sprite;
}

// Buttons that don't match are set back to white, which also clears the previous selection.
void EditorHud::colourButtons(const ember::Vector<ember::ui::Button*>& buttons, int selectedTag) {
    for (ember::ui::Button* button : buttons)
        button->setColor(button->getTag() == selectedTag ? ember::Color3B::GREEN : ember::Color3B::WHITE);
}

void EditorHud::onPaletteButton(ember::Ref* sender) {
    auto* button = static_cast<ember::ui::Button*>(sender);
    ember::logDebug("btn tag: %d", button->getTag());
    selectedPalette = button->getTag();
    colourButtons(paletteButtons, selectedPalette);
    showPaletteSide(selectedPalette);
}

// Entries 1 and 2 have no side, 3 to 14 start as own (0) and 15 onward as enemy (1).
int EditorHud::defaultPaletteSide(int entry) {
    if (entry <= 2) return -1;
    return entry >= 15 ? 1 : 0;
}

void EditorHud::onPlaceSideButton(ember::Ref*) {
    if (selectedPalette < 1 || selectedPalette >= static_cast<int>(paletteSides.size())) return;
    // A reference, so the switch is kept for this entry and still holds when it is selected again.
    // Entries without a side are left as they are.
    int& side = paletteSides[selectedPalette];
    if (side < 0) return;
    side = side == 1 ? 0 : 1;
    ember::logDebug("palette entry %d places side %d", selectedPalette, side);
    showPaletteSide(selectedPalette);
}

void EditorHud::showPaletteSide(int entry) {
    // An entry out of range is treated like one without a side, so nothing below reads past the
    // list.
    const int side = entry >= 1 && entry < static_cast<int>(paletteSides.size()) ? paletteSides[entry] : -1;
    const char* flag = side == 1 ? "redFlag.png" : "blueFlag.png";
    if (entry >= 1 && entry <= static_cast<int>(paletteButtons.size())) {
        ember::ui::Button* button = paletteButtons.at(entry - 1);
        // The old flag goes first; otherwise each switch would lay another one over it.
        button->removeChildByName("sptSide");
        ember::Sprite* mark = side >= 0 ? ember::Sprite::create(flag) : nullptr;
        if (mark) {
            const ember::Size box = button->getContentSize();
            mark->setName("sptSide");
            mark->setScale(box.height * 0.4f / mark->getContentSize().height);
            mark->setPosition(ember::Vec2(box.width * 0.16f, box.height * 0.78f));
            button->addChild(mark);
        }
    }
    // The large button shows the selected entry only, so a call for another entry ends once its
    // palette flag is drawn.
    if (!placeSideButton || entry != selectedPalette) return;
    // Choosing a side matters only while placing, so the button needs both an entry with a side
    // and the pencil.
    placeSideButton->setVisible(side >= 0 && currentTool == 0);
    placeSideButton->removeChildByName("sptSide");
    if (ember::Sprite* mark = side >= 0 ? ember::Sprite::create(flag) : nullptr) {
        mark->setName("sptSide");
        mark->setScale(90.0f / mark->getContentSize().height);
        mark->setPosition(ember::Vec2(60.0f, 60.0f));
        placeSideButton->addChild(mark);
    }
    if (auto* label = dynamic_cast<PPLabel*>(placeSideButton->getChildByName("lblPlaceSide")))
        label->setString(LanguageManager::getInstance()->getString(side == 1 ? "editor side enemy" : "editor side own"));
}

void EditorHud::onToolButton(ember::Ref* sender) {
    auto* button = static_cast<ember::ui::Button*>(sender);
    const int tag = button->getTag();
    colourButtons(toolButtons, tag);
    // A slide still under way from a quick change of tools would pull the palette against the new
    // one.
    paletteScroll->stopAllActions();
    // Only the pencil needs the palette. With a width of 1334 and a side of 100 it rests at 1234,
    // and for the other tools at 1334, just off the right edge.
    const float x = tag == 0 ? winSize.width - static_cast<float>(paletteButtonSize) : winSize.width;
    paletteScroll->runAction(ember::EaseInOut::create(ember::MoveTo::create(0.3f, ember::Vec2(x, 0.0f)), 2.0f));
    // Set before showPaletteSide, which reads it to show or hide the side button.
    currentTool = tag;
    if (placeSideButton) showPaletteSide(selectedPalette);
}

void EditorHud::playPopupAnimation(ember::Node* popup) {
    // Grows from a tenth past full size, dips slightly below it and settles at 1.0, all within 0.3
    // seconds.
    popup->setScale(0.1f);
    popup->runAction(ember::Sequence::create(ember::ScaleTo::create(0.2f, 1.1f), ember::ScaleTo::create(0.05f, 0.95f),
                                             ember::ScaleTo::create(0.05f, 1.0f), nullptr));
}

// The first slot fills before the second, so a popup in the second lies over the one in the first
// and is closed first.
void EditorHud::recordPopup(ember::Node* popup) {
    if (!firstPopup)
        firstPopup = popup;
    else if (!secondPopup)
        secondPopup = popup;
}

void EditorHud::closeTopPopup() {
    // A reference to the slot itself, so that setting it to null at the end frees the slot for the
    // next popup. With both slots empty nothing happens.
    ember::Node*& top = secondPopup ? secondPopup : firstPopup;
    if (!top) return;
    // The unit's own buttons come back with its detail closed.
    if (top->getName() == "editDetail") showSelectionButtons(true);
    top->removeFromParent();
    top = nullptr;
}

void EditorHud::showSelectionButtons(bool shown) {
    // These buttons are looked up by name among the HUD's direct children, and those not there at
    // the moment are skipped.
    for (const char* name : {"btnDetail", "btnDuplicate"})
        if (ember::Node* button = getChildByName(name)) button->setVisible(shown);
}

// Hiding is unconditional, but showing the side button goes through showPaletteSide, because it
// may have to stay hidden for the current tool or entry.
void EditorHud::showEditControls(bool shown) {
    for (ember::ui::Button* tool : toolButtons) tool->setVisible(shown);
    if (paletteScroll) paletteScroll->setVisible(shown);
    if (!placeSideButton) return;
    if (shown)
        showPaletteSide(selectedPalette);
    else
        placeSideButton->setVisible(false);
}

// Cuts the HUD off from input and polling before it shuts down the world, so that neither reaches
// a world already shut down.
void EditorHud::shutdownHud() {
    ember::EventDispatcher* dispatcher = getEventDispatcher();
    if (touchListener) dispatcher->removeEventListener(touchListener);
    if (keyboardListener) dispatcher->removeEventListener(keyboardListener);
    if (controllerListener) dispatcher->removeEventListener(controllerListener);
    // The dispatcher may have freed the listeners, so the pointers are cleared; a second call then
    // skips them.
    touchListener = nullptr;
    keyboardListener = nullptr;
    controllerListener = nullptr;
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::pollUploadResult));
    if (editorWorld) editorWorld->shutdown();
}

void EditorHud::disableButton(ember::Ref* sender) {
    // A sender that is null or no widget is ignored.
    if (auto* widget = dynamic_cast<ember::ui::Widget*>(sender)) widget->setEnabled(false);
}

void EditorHud::logSavedMapData(int n) {
    const std::string data = ember::UserDefault::getInstance()->getStringForKey(
        ember::StringUtils::formatString("KEY_MAP_DATA_SAVED_FORMAT_%d", n).c_str(), "");
    ember::logDebug("loaded map data: %s", data.c_str());
}

void EditorHud::toast(const std::string& key) {
    showInstanceMessage(LanguageManager::getInstance()->getString(key), 0.0f);
}

// Loads a layout, adds it under the given name and records it for closeTopPopup. If loading fails,
// null comes back and nothing is added or recorded. centreVertically matters only for a popup
// taller than the screen, since centreOnScreen centres lower ones anyway.
ember::Node* EditorHud::loadPopup(const std::string& file, const std::string& name, int zOrder, bool centreVertically) {
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode(file);
    if (!popup) {
        ember::log("EditorHud: %s could not be loaded", file.c_str());
        return nullptr;
    }
    addChild(popup, zOrder);
    popup->setName(name);
    popup->setPositionX(winSize.width / 2.0f - popup->getContentSize().width / 2.0f);
    if (centreVertically) popup->setPositionY(winSize.height / 2.0f - popup->getContentSize().height / 2.0f);
    // Needs the popup's final content size, and finds the backdrop by name inside the loaded
    // layout.
    centreOnScreen(popup);
    recordPopup(popup);
    return popup;
}

void EditorHud::centreOnScreen(ember::Node* popup) {
    // A layout as large as the design screen stands in the middle of a screen of another shape,
    // and its backdrop covers the bands beside it too.
    const ember::Size size = popup->getContentSize();
    popup->setPositionX((winSize.width - size.width) / 2.0f);
    if (winSize.height > size.height) popup->setPositionY((winSize.height - size.height) / 2.0f);
    ember::Node* block = findNode(popup, "btnBlock");
    const ember::Size cover = block ? block->getContentSize() : ember::Size();
    // The larger ratio covers both directions, and the floor of 1 never shrinks the backdrop. A
    // backdrop of 1334 by 750 on a screen of 1624 by 750 is scaled by about 1.22. A missing or
    // empty one is skipped, which also avoids dividing by zero.
    if (cover.width > 0.0f && cover.height > 0.0f)
        block->setScale(std::max(1.0f, std::max(winSize.width / cover.width, winSize.height / cover.height)));
}
