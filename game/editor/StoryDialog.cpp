// Story play's small popups: the two-option dialog with its rope border, layout texts turned
// into labels of the player's language, hero 0's experience bar on the HUD, the story reset and
// the paging of the tutorial pictures.
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/LoadingBar.h"
#include "ember/widgets/Text.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/editor/internal/EditorShared.h"
#include "game/shell/LanguageManager.h"

namespace {

// Builds the story's popups on a common path and keeps the HUD's hero display and the saved story
// state in step with them. openStoryPopup loads a layout, names it, records it and wires its
// backdrop; showDialog and the shop then fill in the node it returns. Texts that need the
// language's font pass through replaceTextWithLabel, which swaps the widget for a label of the
// same name. The experience bar is found by node name, so setExpBar works on whatever panel holds
// those names. resetStory rewrites the stored progress and ends by replacing the scene.
constexpr float kLabelScale = 0.3125f;

} // namespace

// Returns the popup already added to the HUD, or null when the layout cannot be loaded, so callers
// must check before they fill it in. The zOrder is counted from kStoryPopupZ: the dialog at 10
// lies above the shop at 5.
ember::Node* EditorHud::openStoryPopup(const std::string& file, int zOrder, bool popIn) {
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode(file);
    if (!popup) {
        ember::log("EditorHud: %s could not be loaded", file.c_str());
        return nullptr;
    }
    // The story's popups are modal: they lie above the editor's menu, clock and minimap.
    addChild(popup, kStoryPopupZ + zOrder);
    // The node is named after the file without its extension, so "Dialog.lyb" becomes "Dialog".
    popup->setName(file.substr(0, file.find('.')));
    centreOnScreen(popup);
    recordPopup(popup);
    // The dimmed backdrop keeps touches from what lies under the popup; a tap on it beside the
    // popup's own buttons is the story's, which reads the popup's rows and options from it.
    if (auto* block = dynamic_cast<ember::ui::Widget*>(findNode(popup, "btnBlock"))) {
        block->setTouchEnabled(true);
        // The tap is passed on as the touch begins, with its starting position; moves and releases
        // on the backdrop are ignored.
        block->addTouchEventListener([this](ember::Ref* sender, ember::ui::Widget::TouchEventType type) {
            if (type == ember::ui::Widget::TouchEventType::BEGAN)
                onStoryTouch(static_cast<ember::ui::Widget*>(sender)->getTouchBeganPosition());
        });
    }
    if (popIn) playPopupAnimation(popup);
    return popup;
}

void EditorHud::blink(ember::Node* node, float seconds, int times) {
    if (node) node->runAction(ember::Blink::create(seconds, times));
}

void EditorHud::storyToast(const std::string& key) { toast(key); }

// Option taps call onPressA and onPressB, as the dialog's press buttons stand for the same two
// answers. The tag is stored on the dialog node to tell one question from another; showResetAsk
// uses 0.
void EditorHud::showDialog(const std::string& title, const std::string& optionA, const std::string& optionB, int tag) {
    ember::Node* dialog = openStoryPopup("Dialog.lyb", 10, false);
    if (!dialog) return;
    dialogNode = dialog;
    dialog->setTag(tag);
    addRopeBorder(findNode(dialog, "imgBack"));
    if (ember::ui::Text* text = textNamed(dialog, "lblTitle")) {
        text->setString(title);
        // The title must be set before this call, which copies the string and then removes the
        // widget. The text pointer must not be used afterwards.
        replaceTextWithLabel(text, 550.0f);
    }
    if (ember::ui::Text* a = textNamed(dialog, "lblOptionA")) {
        a->setTouchEnabled(true);
        a->addClickEventListener([this](ember::Ref*) { onPressA(); });
        // The option gets its button's letter in front, so "yes" shows as "A.yes".
        a->setString(ember::StringUtils::formatString("A.%s", optionA.c_str()));
    }
    if (ember::ui::Text* b = textNamed(dialog, "lblOptionB")) {
        b->setTouchEnabled(true);
        b->addClickEventListener([this](ember::Ref*) { onPressB(); });
        b->setString(ember::StringUtils::formatString("B.%s", optionB.c_str()));
    }
    bindPressButtons(dialog);
}

void EditorHud::showResetAsk() {
    LanguageManager* language = LanguageManager::getInstance();
    showDialog(language->getString("reset ask"), language->getString("yes"), language->getString("no"), 0);
}

// Copies name, position, anchor, colour, alignment and string to a new label, then removes the
// widget. Keeping the name lets later lookups by name find the label instead. On failure it
// returns null and leaves the widget in place. A width of 0 or less leaves the label without a
// fixed box.
ember::Label* EditorHud::replaceTextWithLabel(ember::ui::Text* text, float width) {
    if (!text || !text->getParent()) {
        ember::log("EditorHud: no layout text to turn into a label");
        return nullptr;
    }
    // Drawn at the layout's size: the label is scaled down, so its font is as much larger.
    const float fontSize = text->getFontSize() > 0.0f ? text->getFontSize() / kLabelScale : 40.0f;
    // A layout size of 20 gives a font of 20 / 0.3125 = 64, which the scale brings back to 20 on
    // screen. A text without a size gets 40, drawn at 12.5.
    ember::Label* label = LanguageManager::getInstance()->createLabel("", text->getTextColor(), fontSize);
    if (!label) return nullptr;
    label->setName(text->getName());
    text->getParent()->addChild(label);
    label->setPosition(text->getPosition());
    label->setScale(kLabelScale);
    label->setAnchorPoint(text->getAnchorPoint());
    const int horizontal = static_cast<int>(text->getTextHorizontalAlignment());
    const int vertical = static_cast<int>(text->getTextVerticalAlignment());
    // Vertical values 1 and 2 are kept, 0 becomes 1, and anything else becomes 0. Horizontally, a
    // 2 becomes 0 in the setAlignment call below.
    const int labelVertical = vertical == 0 ? 1 : (vertical == 1 || vertical == 2 ? vertical : 0);
    ember::logDebug("alignment: %d, %d%s", horizontal, vertical,
               vertical == 1 ? " center" : (vertical == 2 ? " bottom" : ""));
    label->setAlignment(static_cast<ember::TextHAlignment>(horizontal == 2 ? 0 : horizontal),
                        static_cast<ember::TextVAlignment>(labelVertical));
    label->setString(text->getString());
    if (width > 0.0f) {
        // Dimensions are in the label's own unscaled units, so 550 on screen needs 550 / 0.3125 =
        // 1760. This comes after setString because the height is taken from the text's content
        // size; SHRINK then fits longer texts into that box.
        label->setDimensions(width / label->getScale(), label->getContentSize().height);
        label->setOverflow(ember::Label::Overflow::SHRINK);
    }
    text->removeFromParent();
    return label;
}

// Adds the rope pieces as children of the node, in its own coordinates, so they move and disappear
// with it. A null node is accepted, which lets callers pass a findNode result straight in.
void EditorHud::addRopeBorder(ember::Node* node) {
    if (!node) return;
    const ember::Size size = node->getContentSize();
    auto rope = [node](float x, float y, int tag) {
        ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName("ropeParticle.png");
        if (!sprite) return;
        sprite->setScale(4.0f);
        sprite->setPosition(ember::Vec2(x, y));
        // Tag 0 means the sprite gets no tag; only the pieces along the top and bottom edges carry
        // 7.
        if (tag) sprite->setTag(tag);
        node->addChild(sprite);
    };
    // The extra 20 carries the rope to the right edge or just past it: a width of 100 gives pieces
    // at 0, 20 and so on up to 100, while a width of 90 also ends at 100.
    for (float x = 0.0f; x < size.width + 20.0f; x += 20.0f) {
        rope(x, size.height, 7);
        rope(x, 0.0f, 7);
    }
    // The sides stop below the full height, where the top row already lies. A height of 64 gives
    // pieces at 0, 16, 32 and 48.
    for (float y = 0.0f; y < size.height; y += 16.0f) {
        rope(0.0f, y, 0);
        rope(size.width, y, 0);
    }
}

// Looks up the bar and the level by name below the panel and changes neither unless both are
// found. The level may be a Text widget or a Label, since the bars are built with either kind.
void EditorHud::setExpBar(ember::Node* panel, int level, int exp, int expForNextLevel) {
    auto* bar = dynamic_cast<ember::ui::LoadingBar*>(findNode(panel, "pbExp"));
    ember::Node* levelNode = findNode(panel, "lblLevel");
    if (!bar || !levelNode) return;
    // With 30 of 120 points the bar stands at 25 percent. A next level that needs 0 points would
    // divide by zero, so the bar is shown empty instead.
    const float percent =
        expForNextLevel != 0 ? static_cast<float>(exp) * 100.0f / static_cast<float>(expForNextLevel) : 0.0f;
    bar->setPercent(percent);
    const std::string levelText = std::to_string(level);
    if (auto* text = dynamic_cast<ember::ui::Text*>(levelNode))
        text->setString(levelText);
    else if (auto* label = dynamic_cast<ember::Label*>(levelNode))
        label->setString(levelText);
}

// Does nothing if a node named "pbExp" is already below the HUD, so repeated calls add no second
// gauge. The names given here are the ones setExpBar searches for, and the last call fills them
// with hero 0's values.
void EditorHud::addExpBar() {
    if (findNode(this, "pbExp")) return;
    ember::Node* gauge = ember::Node::create();
    gauge->setName("ndExp");
    gauge->setPosition(ember::Vec2(290.0f, winSize.height - 60.0f));
    // Above the talks' letterbox bars, which would hide the hero's level while a character speaks.
    addChild(gauge, 9);
    // The sheet's pieces are drawn at a quarter of the design size.
    if (ember::Sprite* trough = ember::Sprite::createWithSpriteFrameName("expTrough.png")) {
        trough->setScale(4.0f);
        trough->setPosition(ember::Vec2(300.0f, 0.0f));
        gauge->addChild(trough);
    }
    ember::ui::LoadingBar* bar = ember::ui::LoadingBar::create();
    bar->loadTexture("expFill.png", ember::ui::Widget::TextureResType::PLIST);
    bar->setName("pbExp");
    bar->setScale(4.0f);
    // Trough and fill share this position and scale so that they line up. The trough is added
    // first and therefore lies behind the fill.
    bar->setPosition(ember::Vec2(300.0f, 0.0f));
    gauge->addChild(bar);
    if (ember::Sprite* star = ember::Sprite::createWithSpriteFrameName("expStar.png")) {
        star->setScale(4.0f);
        gauge->addChild(star);
    }
    if (ember::Label* level = LanguageManager::getInstance()->createLabel("0", ember::Color4B(70, 40, 0, 255), 40.0f)) {
        level->setName("lblLevel");
        level->setPosition(ember::Vec2(0.0f, -4.0f));
        gauge->addChild(level);
    }
    const int heroLevel = EditorWorld::getHeroLevel(0);
    setExpBar(this, heroLevel, EditorWorld::getHeroExp(0), EditorWorld::getExpForNextLevel(heroLevel));
}

// Sets hero 0's level, experience, equipment, save point and alchemy entries back to their
// starting values, then stops the world and the HUD before the new scene takes over. The scene
// must be replaced last, because it is created from the values stored here.
void EditorHud::resetStory() {
    ember::UserDefault* store = ember::UserDefault::getInstance();
    EditorWorld::setHeroLevel(0, 0);
    EditorWorld::setHeroExp(0, 0);
    itemInventory->clear();
    EditorWorld::setHeroWeapon(0, "sword");
    EditorWorld::setHeroHelmet(0, "");
    EditorWorld::setHeroShoes(0, "");
    EditorWorld::setHeroShield(0, "");
    store->setStringForKey("hero_tier_0", "0");
    store->setStringForKey("KEY_LAST_SAVE_POINT", "0_4_2");
    store->setIntegerForKey("KEY_LAST_SAVE_HEALTH", 60);
    store->setStringForKey("KEY_ALCHY_COMBINING_ITEM_NAME", "");
    store->setStringForKey("KEY_ALCHY_COMBINE_START_TIME_STR", "");
    if (editorWorld) {
        editorWorld->unscheduleAll();
        editorWorld->pauseWorld();
    }
    shutdownHud();
    // Clears 10 * 5 * 5 = 250 broken flags. The camp fight's crate and pot are among them, under
    // 0_0_0 and 0_0_1, so they stand again after a reset.
    for (int i = 0; i <= 9; ++i)
        for (int j = 0; j <= 4; ++j)
            for (int k = 0; k <= 4; ++k)
                store->setBoolForKey(
                    ember::StringUtils::formatString("KEY_POT_BROKEN_FORMAT_%d_%d_%d", i, j, k).c_str(), false);
    store->setIntegerForKey("KEY_POT_SOUL_COUNT", 0);
    // The whole reset reaches the disk in one write, before the scene that reads it is built.
    store->flush();
    ember::Director::getInstance()->replaceScene(EditorWorld::createScene(0, false));
}

// Each call is one step of the counter, and a picture is loaded only on certain steps, so the last
// one loaded stays up in between. The counter moves even when the content image is not found.
void EditorHud::nextTutorialPage(float) {
    ++tutorialPage;
    auto* content = dynamic_cast<ember::ui::ImageView*>(findNode(tutorialBox, "imgContent"));
    if (tutorialId == 10) {
        static const char* const kPages[4] = {"tutorial1_1.png", "tutorial1.png", "tutorial10_0.png",
                                              "tutorial10_1.png"};
        if (content && tutorialPage >= 0 && tutorialPage < 4) content->loadTexture(kPages[tutorialPage]);
        // Steps 0 to 3 load the four pictures, and the last one stays up through step 13. Going
        // back to -1 makes the next call's increment land on 0, so the round takes 14 calls.
        if (tutorialPage == 13) tutorialPage = -1;
    } else if (tutorialId == 1) {
        if (content && tutorialPage == 0) content->loadTexture("tutorial1_1.png");
        if (content && tutorialPage == 2) content->loadTexture("tutorial1.png");
        if (tutorialPage > 12) tutorialPage = 0;
    }
}

// Moves each listed panel up by 1300 in a tenth of a second; the panels stay in the list and in
// the scene.
void EditorHud::dropPanels() {
    for (ember::Node* panel : panelList) panel->runAction(ember::MoveBy::create(0.1f, ember::Vec2(0.0f, 1300.0f)));
}
