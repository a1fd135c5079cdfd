/*
 * Runs the save and load popups of the HUD and the start of a saved battle. Both lists are built
 * by the same code, which reads each slot's stored text back to show its stage, battle time and
 * difficulty. Tapping an empty slot in the save list saves at once, while a used slot goes through
 * a prompt; a tap in the load list leads to a prompt as well. The slot waits in selectedSaveSlot
 * between the tap and the confirmation. A confirmed load marks the manager first, shows a notice,
 * and then swaps the scene.
 */
#include <algorithm>
#include <string>
#include <tuple>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/core/Value.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Transition.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

const ember::Color3B kEmptyGrey(200, 200, 200);
const ember::Color3B kHardRed(215, 0, 0);

std::string storedText(const char* prefix, int slot) {
    return ember::UserDefault::getInstance()->getStringForKey(
        ember::StringUtils::formatString("%s%d", prefix, slot).c_str());
}

// Stage and battle time: the main record up to its second ",", split.
ember::ValueVector slotHead(int slot) {
    // A record that starts "3,125,900," is cut at its second comma, so only "3,125" is split and
    // the long run of unit fields is left alone. With fewer than two commas find gives npos and
    // the whole text is used, which is how an unused slot comes out with fewer than two parts.
    const std::string text = storedText("savedData", slot);
    const size_t first = text.find(',');
    const size_t second = first == std::string::npos ? std::string::npos : text.find(',', first + 1);
    return GameManager::splitString(text.substr(0, second), ",");
}

PPLabel* makeLabel(const std::string& text, int size) {
    return PPLabel::createWithStyle(text, size, kTextGrey, true, false, 1, false);
}

ember::ui::Button* makeBoxButton(const ember::Vec2& at) {
    auto* button = ember::ui::Button::create("uiBoxSmall.png");
    button->setScale9Enabled(true);
    button->setContentSize(ember::Size(500.0f, 200.0f));
    button->setPosition(at);
    return button;
}

} // namespace

// Stages count from 0 but are shown from 1, so stage 2 titled "Forest road" becomes "3.
// Forest...". Lengths are in bytes, not characters. If two plain letters are followed by
// three-byte characters, byte 6 falls inside the second of these, so the cut steps back to 5 and
// keeps the letters and one whole character.
std::string HudLayer::slotLabel(int stage, const std::string& title) {
    const std::string number = std::to_string(stage + 1) + ". ";
    const std::string whole = number + title;
    if (whole.size() < 7) return whole;
    // Six bytes at most, stepping back off UTF-8 continuation bytes.
    size_t cut = std::min<size_t>(6, title.size());
    while (cut > 0 && cut < title.size() && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
    return number + title.substr(0, cut) + "...";
}

// Builds the shared base of the popups here: a dark backdrop that closes the popup when tapped,
// and a panel in front of it. The caller names the returned layer and adds its own content, which
// lands above both.
ember::Layer* HudLayer::openPopupFrame(const ember::Size& panelSize) {
    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    const ember::Vec2 centre(size.width / 2.0f, size.height / 2.0f);
    ember::Layer* popup = ember::Layer::create();
    auto* backdrop = ember::ui::Button::create("uiBox.png");
    backdrop->setName("btnBackdrop");
    backdrop->setPosition(centre);
    backdrop->setScale(20.0f);
    backdrop->setOpacity(100);
    backdrop->setColor(ember::Color3B::BLACK);
    backdrop->addClickEventListener([this](ember::Ref*) { closeTopPopup(); });
    popup->addChild(backdrop);
    auto* panel = ember::ui::ImageView::create("verticalScrollBackground.png");
    panel->setScale9Enabled(true);
    // The panel takes touches itself, so that a tap between the buttons does not count as a tap on
    // the backdrop and close the popup.
    panel->setTouchEnabled(true);
    panel->setContentSize(panelSize);
    panel->setPosition(centre);
    popup->addChild(panel);
    popups.pushBack(popup);
    // The popup is already in the list when its depth is worked out, so the first lies at 201 and
    // one opened over it at 202, above the first.
    addChild(popup, 200 + static_cast<int>(popups.size()));
    return popup;
}

void HudLayer::showSaveSlots() { showSlots(true); }

void HudLayer::showLoadSlots() { showSlots(false); }

void HudLayer::showSlots(bool saving) {
    GameManager::getInstance()->playSound(5);
    // The panel holds the heading and the four slots.
    ember::Layer* popup = openPopupFrame(ember::Size(1250.0f, 920.0f));
    popup->setName(saving ? "saveSlots" : "loadSlots");
    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    const float w = size.width, h = size.height;
    LanguageManager* language = LanguageManager::getInstance();
    if (PPLabel* title = makeLabel(language->getString(saving ? "save" : "load"), 100)) {
        title->setPosition(ember::Vec2(w / 2.0f, h / 2.0f + 360.0f));
        popup->addChild(title);
    }
    // Two columns 600 apart and two rows 260 apart, in reading order from slot 0 to slot 3.
    const ember::Vec2 places[4] = {{w / 2.0f - 300.0f, h / 2.0f},
                                   {w / 2.0f + 300.0f, h / 2.0f},
                                   {w / 2.0f - 300.0f, h / 2.0f - 260.0f},
                                   {w / 2.0f + 300.0f, h / 2.0f - 260.0f}};
    for (int slot = 0; slot < 4; ++slot) {
        ember::ui::Button* button = makeBoxButton(places[slot]);
        // The tag carries the slot number to the tap handlers, which get nothing but the sender.
        button->setTag(slot);
        button->setName("btnSlot" + std::to_string(slot));
        if (saving)
            button->addClickEventListener([this](ember::Ref* sender) { onSaveSlotTapped(sender); });
        else
            button->addClickEventListener([this](ember::Ref* sender) { onLoadSlotTapped(sender); });
        popup->addChild(button);

        const ember::ValueVector head = slotHead(slot);
        std::string text = LanguageManager::getInstance()->getString("slot empty");
        int time = 0;
        // Stage and time are both needed; with less the slot counts as empty. It can still be
        // tapped for saving, but not for loading.
        if (head.size() < 2) {
            button->setColor(kEmptyGrey);
            if (!saving) button->setEnabled(false);
        } else {
            ember::logDebug("save slot stage: %s", head[0].asString().c_str());
            const int stage = head[0].asInt();
            time = head[1].asInt();
            if (stage < 0) {
                button->setColor(kEmptyGrey);
            } else {
                button->setColor(ember::Color3B::WHITE);
                text = slotLabel(stage, language->getString(ember::StringUtils::formatString("stage title %d", stage)));
            }
        }
        PPLabel* name = makeLabel(text, 60);
        PPLabel* clock = makeLabel(GameManager::formatTimeLeft(time), 40);
        if (name) {
            name->setName("effect");
            name->setPosition(places[slot] + ember::Vec2(0.0f, 35.0f));
            popup->addChild(name);
        }
        if (clock) {
            clock->setName("time" + std::to_string(slot));
            clock->setPosition(places[slot] - ember::Vec2(0.0f, 35.0f));
            // The clock stays hidden at time 0, which is also its value for an empty slot.
            clock->setVisible(time != 0);
            popup->addChild(clock);
        }
        const ember::ValueVector extra = GameManager::splitString(storedText("savedDataExtra", slot), ",");
        // The first extra field is the difficulty that saveGame wrote. Any value but 0 turns the
        // button red, over the colour chosen above, and the labels white. This has to come after
        // the labels are made.
        if (!extra.empty() && extra[0].asInt() != 0) {
            button->setColor(kHardRed);
            if (name) name->setTextColor(ember::Color3B::WHITE, true);
            if (clock) clock->setTextColor(ember::Color3B::WHITE, true);
        }
    }
}

// Opens over the slot list, which stays beneath it. OK goes on to the load or the overwrite, while
// Cancel closes just this prompt and returns to the list.
void HudLayer::showSlotPrompt(const std::string& textKey, bool loading) {
    GameManager::getInstance()->playSound(5);
    ember::Layer* popup = openPopupFrame(ember::Size(1250.0f, 760.0f));
    popup->setName(loading ? "loadPrompt" : "overwritePrompt");
    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    const float w = size.width, h = size.height;
    LanguageManager* language = LanguageManager::getInstance();
    if (PPLabel* text = makeLabel(language->getString(textKey), 50)) {
        text->setPosition(ember::Vec2(w / 2.0f, h / 2.0f + 300.0f));
        text->setMaxLineWidth(1000.0f, true);
        popup->addChild(text);
    }
    ember::ui::Button* ok = makeBoxButton(ember::Vec2(w / 2.0f - 300.0f, h / 2.0f - 200.0f));
    ok->setName("btnOk");
    if (loading)
        ok->addClickEventListener([this](ember::Ref*) { confirmLoadSlot(); });
    else
        ok->addClickEventListener([this](ember::Ref*) { confirmOverwriteSave(); });
    popup->addChild(ok);
    ember::ui::Button* cancel = makeBoxButton(ember::Vec2(w / 2.0f + 300.0f, h / 2.0f - 200.0f));
    cancel->setName("btnCancel");
    cancel->addClickEventListener([this](ember::Ref*) { closeTopPopup(); });
    popup->addChild(cancel);
    for (auto [button, key, name] : {std::make_tuple(ok, "ok", "effect"), std::make_tuple(cancel, "cancel", "music")})
        if (PPLabel* title = makeLabel(language->getString(key), 60)) {
            title->setName(name);
            title->setPosition(
                ember::Vec2(button->getContentSize().width / 2.0f, button->getContentSize().height / 2.0f));
            button->addChild(title);
        }
}

void HudLayer::onSaveSlotTapped(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Button*>(sender);
    if (!button) return;
    button->setEnabled(false);
    const int slot = button->getTag();
    const ember::ValueVector head = slotHead(slot);
    // Nothing would be lost here, so the save needs no prompt. The list is closed and opened again
    // because its labels are filled in only while it is being built.
    if (head.size() < 2) {
        saveGame(slot);
        closeTopPopup();
        showSaveSlots();
        return;
    }
    ember::logDebug("save slot stage: %s", head[0].asString().c_str());
    // Kept in a member because the prompt's OK button calls confirmOverwriteSave without saying
    // which slot was meant.
    selectedSaveSlot = slot;
    showSlotPrompt("overwrite save data", false);
}

// Two popups are open at this point. The first close takes away the prompt and the second the
// outdated slot list, after which a new list shows the saved state. Dropping one of the closes
// would leave an old popup under the new list.
void HudLayer::confirmOverwriteSave() {
    closeTopPopup();
    saveGame(selectedSaveSlot);
    closeTopPopup();
    showSaveSlots();
}

void HudLayer::onLoadSlotTapped(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Button*>(sender);
    if (!button) return;
    button->setEnabled(false);
    selectedSaveSlot = button->getTag();
    showSlotPrompt("load data", true);
}

void HudLayer::confirmLoadSlot() {
    GameManager* manager = GameManager::getInstance();
    // The request and the slot are put on the manager, and this must happen before
    // startSavedBattle builds the new battle scene.
    manager->continueSavedBattle = true;
    manager->savedBattleSlot = selectedSaveSlot;
    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    const ember::Vec2 centre(size.width / 2.0f, size.height / 2.0f);
    auto* cover = ember::ui::Button::create("uiBoxSmall.png");
    cover->setName("btnLoadingCover");
    cover->setScale(100.0f);
    cover->setOpacity(150);
    cover->setColor(ember::Color3B::BLACK);
    cover->setPosition(centre);
    // Depth 1000 lies above the popups, which start at 201, and the label goes one step higher so
    // that the cover does not dim it.
    addChild(cover, 1000);
    if (ember::Label* label = LanguageManager::getInstance()->createLabel("Loading...", ember::Color4B::WHITE, 80)) {
        label->setName("lblLoading");
        label->setPosition(centre);
        addChild(label, 1001);
    }
    // The notice is drawn once before the scene change.
    runAction(ember::Sequence::createWithTwoActions(ember::DelayTime::create(0.07f),
                                                    ember::CallFunc::create([this] { startSavedBattle(); })));
}

void HudLayer::startSavedBattle() {
    GameManager* manager = GameManager::getInstance();
    const ember::ValueVector head = slotHead(selectedSaveSlot);
    // A slot without both head fields gives stage -1, which is no stage's index.
    const int stage = head.size() >= 2 ? head[0].asInt() : -1;
    setGameSpeed(1.0f);
    shutdownHud();
    manager->gameMode = 0;
    // The manager drops its pointer to this HUD before the scene that owns the HUD is replaced.
    manager->setHudLayer(nullptr);
    const ember::ValueVector extra = GameManager::splitString(storedText("savedDataExtra", selectedSaveSlot), ",");
    // A slot with no extra record is started at difficulty 0.
    const int difficulty = extra.empty() ? 0 : extra[0].asInt();
    manager->dailyMissionBattle = false;
    ember::Scene* scene = HelloWorld::createScene(stage, difficulty, 0);
    if (!scene) {
        ember::log("saved battle: stage %d could not be built", stage);
        // With no scene to switch to, the request is withdrawn so that it does not carry over to a
        // battle started later.
        manager->continueSavedBattle = false;
        return;
    }
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, scene, ember::Color3B::BLACK));
}
