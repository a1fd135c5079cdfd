// The stage list's load popup: the four battles the battle menu saved, and resuming one.
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/ios/Application.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/MenuLinks.h"
#include "game/pages/Title.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/Shorthands.h"

namespace {

// Dark grey for the labels made by slotLabel; showLoadSlots changes it to white on the red boxes.
const ember::Color3B kSlotText(78, 78, 78);

// The fields of a slot's record before its second ",": the stage and the battle's time.
ember::ValueVector slotFields(int slot) {
    // Slot 2 is stored under "savedData2"; a slot never saved reads as an empty text. Callers take
    // fewer than two fields as an empty slot.
    std::string record = store()->getStringForKey(ember::StringUtils::formatString("savedData%d", slot).c_str(), "");
    const size_t first = record.find(',');
    const size_t second = first == std::string::npos ? std::string::npos : record.find(',', first + 1);
    // Cuts the record at its second comma so that the rest is not split as well: "12,340,abc" has
    // commas at 2 and 6, is shortened to "12,340" and gives the fields 12 and 340. A record with
    // fewer commas stays whole.
    if (second != std::string::npos) record.resize(second);
    return GameManager::splitString(record, ",");
}

// The difficulty is the first field of a record kept apart from the stage and time. A slot without
// that record counts as difficulty 0, which showLoadSlots leaves unmarked.
int slotDifficulty(int slot) {
    const std::string extra =
        store()->getStringForKey(ember::StringUtils::formatString("savedDataExtra%d", slot).c_str(), "");
    if (extra.empty()) return 0;
    ember::ValueVector fields = GameManager::splitString(extra, ",");
    return fields.empty() ? 0 : fields[0].asInt();
}

PPLabel* slotLabel(const std::string& text, int size) {
    return PPLabel::createWithStyle(text, size, kSlotText, true, false, 1, false);
}

ember::ui::Button* slotBox(const ember::Vec2& position, const std::function<void(ember::Ref*)>& click) {
    ember::ui::Button* button = ember::ui::Button::create("uiBoxSmall.png");
    if (!button) return nullptr;
    // Nine-slice scaling stretches the image's middle and keeps its borders in proportion when the
    // box is given a fixed size.
    button->setScale9Enabled(true);
    button->setContentSize(ember::Size(500.0f, 200.0f));
    button->setPosition(position);
    button->addClickEventListener(click);
    return button;
}

} // namespace

// Stages are stored from zero and shown from one, so stage 4 titled "Cave" becomes "5. Cave". The
// limit of 6 compares bytes, not characters; longer titles are cut by truncateUtf8, which keeps a
// multibyte character from being split, and end in dots.
std::string Title::slotTitle(int stage) {
    const std::string title =
        LanguageManager::getInstance()->getString(ember::StringUtils::formatString("stage title %d", stage));
    if (title.size() <= 6) return ember::StringUtils::formatString("%d. %s", stage + 1, title.c_str());
    return ember::StringUtils::formatString("%d. %s...", stage + 1, ember::StringUtils::truncateUtf8(title, 6).c_str());
}

// Builds the backdrop shared by the slot list and the question: a dark sheet that closes the popup
// when tapped, with a panel over it. The layer is already on the page and in the popup list when
// it is returned, so callers just name and fill it.
ember::Layer* Title::addDimmedPanel() {
    ember::Layer* layer = ember::Layer::create();
    addChild(layer);
    pushPopup(layer);
    const ember::Vec2 middle(winSize.width / 2.0f, winSize.height / 2.0f);
    if (ember::ui::Button* dimmer = ember::ui::Button::create("uiBox.png")) {
        dimmer->setPosition(middle);
        dimmer->setScale(20.0f);
        dimmer->setOpacity(100);
        dimmer->setColor(ember::Color3B::BLACK);
        dimmer->addClickEventListener([this](ember::Ref*) { closePopup(); });
        layer->addChild(dimmer);
    }
    if (ember::ui::ImageView* panel = ember::ui::ImageView::create("verticalScrollBackground.png")) {
        panel->setScale9Enabled(true);
        panel->setContentSize(ember::Size(1400.0f, 1000.0f));
        panel->setPosition(middle);
        // The panel takes touches so that a tap between the boxes does not fall through to the
        // dimmer and close the popup.
        panel->setTouchEnabled(true);
        layer->addChild(panel);
    }
    return layer;
}

void Title::showLoadSlots() {
    GameManager::getInstance()->playSound(5, 1.0f);
    ember::Layer* layer = addDimmedPanel();
    layer->setName("loadSlots");
    const float w = winSize.width, h = winSize.height;
    if (PPLabel* title = slotLabel(LanguageManager::getInstance()->getString("load"), 100)) {
        title->setPosition(ember::Vec2(w / 2.0f, h / 2.0f + 360.0f));
        layer->addChild(title);
    }
    // Slots 0 and 1 form the upper row, 2 and 3 the lower. The centres lie 600 apart across and
    // 260 down, which leaves gaps of 100 and 60 between boxes of 500 by 200.
    const ember::Vec2 places[] = {{w / 2.0f - 300.0f, h / 2.0f},
                                  {w / 2.0f + 300.0f, h / 2.0f},
                                  {w / 2.0f - 300.0f, h / 2.0f - 260.0f},
                                  {w / 2.0f + 300.0f, h / 2.0f - 260.0f}};
    for (int slot = 0; slot < 4; ++slot) {
        ember::ui::Button* button = slotBox(places[slot], [this](ember::Ref* sender) { onLoadSlot(sender); });
        if (!button) continue;
        // The four boxes share one handler, and the tag is how onLoadSlot learns which slot was
        // tapped.
        button->setTag(slot);
        button->setName(ember::StringUtils::formatString("btnSlot%d", slot));
        layer->addChild(button);
        const ember::ValueVector fields = slotFields(slot);
        // The text, the time and the grey colour start out as those of an empty slot and are
        // replaced below when the record holds a battle.
        std::string text = LanguageManager::getInstance()->getString("slot empty");
        int seconds = 0;
        button->setColor(ember::Color3B(200, 200, 200));
        if (fields.size() < 2) {
            button->setEnabled(false);
        } else {
            ember::logDebug("save slot stage: %s", fields[0].asString().c_str());
            // A record "12,340" gives stage 12, whose title starts with "13.", and 340 seconds for
            // the lower label.
            const int stage = fields[0].asInt();
            seconds = fields[1].asInt();
            if (stage >= 0) {
                button->setColor(ember::Color3B::WHITE);
                text = slotTitle(stage);
            }
        }
        PPLabel* name = slotLabel(text, 60);
        PPLabel* time = slotLabel(GameManager::formatTimeLeft(seconds), 40);
        if (name) {
            name->setName("lblSlot");
            // The labels are added to the layer, not to the box, so they are placed around the
            // box's centre in the layer's coordinates: the title 35 above it and the time 35
            // below.
            name->setPosition(places[slot] + ember::Vec2(0.0f, 35.0f));
            layer->addChild(name);
        }
        if (time) {
            time->setName("lblTime");
            time->setPosition(places[slot] + ember::Vec2(0.0f, -35.0f));
            // Zero seconds also covers the empty slot, which therefore shows no time.
            time->setVisible(seconds != 0);
            layer->addChild(time);
        }
        // Runs last because the red must replace the grey or white chosen above. The labels may be
        // null here, so each is checked again.
        if (slotDifficulty(slot) != 0) {
            button->setColor(ember::Color3B(215, 0, 0));
            if (name) name->setTextColor(ember::Color3B::WHITE, true);
            if (time) time->setTextColor(ember::Color3B::WHITE, true);
        }
    }
}

void Title::onLoadSlot(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    button->setEnabled(false);
    // The question's buttons carry no slot number, so the choice is kept in this member until
    // confirmLoadSlot and loadSavedBattle read it.
    selectedLoadSlot = button->getTag();
    GameManager::getInstance()->playSound(5, 1.0f);
    ember::Layer* layer = addDimmedPanel();
    layer->setName("loadConfirm");
    const float w = winSize.width, h = winSize.height;
    if (PPLabel* question = slotLabel(LanguageManager::getInstance()->getString("load data"), 50)) {
        question->setPosition(ember::Vec2(w / 2.0f, h / 2.0f + 300.0f));
        // Long translations wrap at 1000, which leaves 200 free on each side of the 1400 wide
        // panel.
        question->setMaxLineWidth(1000.0f, true);
        layer->addChild(question);
    }
    const struct {
        const char* key;
        ember::Vec2 place;
        std::function<void(ember::Ref*)> click;
    } choices[] = {{"ok", {w / 2.0f - 300.0f, h / 2.0f - 200.0f}, [this](ember::Ref*) { confirmLoadSlot(); }},
                   {"cancel", {w / 2.0f + 300.0f, h / 2.0f - 200.0f}, [this](ember::Ref*) { closePopup(); }}};
    for (const auto& choice : choices) {
        ember::ui::Button* box = slotBox(choice.place, choice.click);
        if (!box) continue;
        // Making one side a std::string compares the letters; two plain char pointers would
        // compare addresses.
        box->setName(choice.key == std::string("ok") ? "btnOk" : "btnCancel");
        layer->addChild(box);
        if (PPLabel* label = slotLabel(LanguageManager::getInstance()->getString(choice.key), 60)) {
            // The centre of the 500 by 200 box from slotBox, as a child's position counts from its
            // parent's lower left corner.
            label->setPosition(ember::Vec2(250.0f, 100.0f));
            box->addChild(label);
        }
    }
}

void Title::confirmLoadSlot() {
    GameManager* game = GameManager::getInstance();
    // The slot is not among createScene's arguments, so it is left in the game manager before the
    // battle is built.
    game->continueSavedBattle = true;
    game->savedBattleSlot = selectedLoadSlot;
    const ember::Vec2 middle(winSize.width / 2.0f, winSize.height / 2.0f);
    if (ember::ui::Button* cover = ember::ui::Button::create("uiBoxSmall.png")) {
        cover->setScale(100.0f);
        cover->setOpacity(150);
        cover->setColor(ember::Color3B::BLACK);
        cover->setPosition(middle);
        // The cover at 1000 and the text at 1001 lie above the page's popups, which are added at
        // lower orders.
        addChild(cover, 1000);
    }
    if (ember::Label* loading =
            LanguageManager::getInstance()->createLabel("Loading...", ember::Color4B(255, 255, 255, 255), 80)) {
        loading->setPosition(middle);
        addChild(loading, 1001);
    }
    // Building the battle holds up the main thread, so the short delay lets a frame with the cover
    // and the text be drawn first. The action belongs to this page, so the captured pointer is not
    // used after the page is gone.
    runAction(ember::Sequence::create(ember::DelayTime::create(0.07f),
                                      ember::CallFunc::create([this]() { loadSavedBattle(); }), nullptr));
}

void Title::loadSavedBattle() {
    const ember::ValueVector fields = slotFields(selectedLoadSlot);
    // Reads the record anew instead of relying on what the list showed; with fewer than two fields
    // the stage becomes -1.
    const int stage = fields.size() < 2 ? -1 : fields[0].asInt();
    leavePage(0);
    const int savedDifficulty = slotDifficulty(selectedLoadSlot);
    ember::Scene* scene = HelloWorld::createScene(stage, savedDifficulty, 0);
    if (!scene) {
        ember::log("Title: the saved battle of slot %d could not be built", selectedLoadSlot);
        return;
    }
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, scene, ember::Color3B::BLACK));
}

// The sender's tag picks the video. A stage without a link returns quietly here, whereas openLink
// would log the empty text as a failure.
void Title::openStageVideo(ember::Ref* sender) {
    auto* node = dynamic_cast<ember::Node*>(sender);
    if (!node) return;
    const std::string link = MenuLinks::stageVideoLink(node->getTag());
    if (!link.empty()) openLink(link);
}
