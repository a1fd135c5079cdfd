// The draw tab of the training layer: a unit for a video, a single or eleven units for gems,
// the card reveal of what was drawn, and the chance of each unit type.
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Widget.h"
#include "game/base-mode/BaseNodes.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/HelloWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/ios/PlatformBridge.h"
#include "game/shell/Shorthands.h"

using basenodes::child;

namespace {

// The moment after which the next single draw is free, kept as text. takeFreeDraw writes it with
// formatTime, and isSingleDrawFree and updateDrawTimers read it back with parseTime, so the two
// conversions must stay a pair. An empty value counts as free.
constexpr const char* kNextFreeKey = "KEY_GACHA_NEXT_FREE_TIME_STR";
// When the draw video last gave a unit: grantRaidOrDrawVideo writes it, and updateDrawTimers
// measures gachaVideoCooldown from it.
constexpr const char* kVideoWatchedKey = "KEY_VIDEO_GACHA_WATCHED_TIME_STR";
// 23 hours and 30 minutes, counted from the moment a free draw is taken and not from midnight.
constexpr int kFreeDrawSeconds = 84600;
constexpr int kDrawVideoType = 12;
constexpr int kShieldVideoType = 8;

// The draw tab's twelve labels, in the order and with the weights of the hub's unit draw.
struct Drawable {
    int unitType;
    const char* nameKey;
    // A share of the table's total: 60+60+24+10+36+2+14+14+2+2+2+1 = 227. toggleDrawRates has that
    // total written in as a number, so a changed weight needs a changed divisor there too.
    int weight;
};
// Row i belongs to the layout label named "lbl" plus i, so the order of rows is fixed by the
// layout, and the loops over them count to 12 by hand. The units themselves come from
// BattleHud::drawRandomUnitType and not from this table, so a change of odds has to be made in
// both.
const Drawable kDrawables[12] = {{1, "swordman", 60},   {2, "archer", 60},     {3, "catapult", 24},
                                 {4, "helicopter", 10}, {25, "goblin", 36},    {26, "goblin bomb", 2},
                                 {23, "orc axe", 14},   {24, "orc spear", 14}, {27, "troll", 2},
                                 {31, "zombie", 2},     {30, "zombie", 2},     {40, "wizard", 1}};

// Depth-first search that tests the root itself before its children and returns the first match. A
// null root gives null, so callers may pass on the result of another lookup untested.
ember::Node* findNamed(ember::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (ember::Node* node : root->getChildren())
        if (ember::Node* found = findNamed(node, name)) return found;
    return nullptr;
}

// Asks drawRandomUnitType once per unit. A count of zero or less gives an empty list, which
// showDrawResult ignores.
std::vector<int> drawTypes(int count) {
    std::vector<int> types;
    for (int i = 0; i < count; ++i) types.push_back(BattleHud::drawRandomUnitType());
    return types;
}

// Starts the wait for the next free single draw. Callers test isSingleDrawFree first, since this
// overwrites the stored time whatever it was.
void takeFreeDraw(int64_t now) {
    store()->setStringForKey(kNextFreeKey, BuggyServerManager::getInstance()->formatTime(now + kFreeDrawSeconds));
}

} // namespace

// Tells whether count more units fit. A negative capacity is taken as 0, because cast to size_t it
// would become a huge number and let everything in. With 20 places and 9 units, eleven more fit
// exactly (20 <= 20); with 10 units they do not.
bool BattleHud::inventoryHasRoom(size_t count) const {
    return unitInventory.size() + count <= static_cast<size_t>(unitCapacity > 0 ? unitCapacity : 0);
}

// Free when no time was ever stored, or when the stored time lies before now. The empty text is
// tested first, so parseTime is not asked to read it.
bool BattleHud::isSingleDrawFree(int64_t now) const {
    const std::string next = store()->getStringForKey(kNextFreeKey, "");
    return next.empty() || BuggyServerManager::getInstance()->parseTime(next) - now < 0;
}

// Fills the draw tab of an already built training layer: names and pictures of the twelve unit
// types, and the handlers of its buttons. The three draw buttons share one handler, which tells
// them apart by the tags they carry.
void BattleHud::setupDrawPanel(ember::Node* layer) {
    ember::Node* gacha = findNamed(layer, "ndGacha");
    if (!gacha) {
        ember::log("BattleHud: the training layer has no draw panel");
        return;
    }
    basenodes::onClick(gacha, "btnInfo", [this](ember::Ref*) { toggleDrawRates(); });
    setButtonLabel(basenodes::widget(gacha, "btnInfo"), "draw rate");
    HelloWorld* w = world();
    for (int i = 0; i < 12; ++i) {
        ember::ui::Text* label = basenodes::text(gacha, ember::StringUtils::formatString("lbl%d", i));
        // A label the layout lacks costs only its own entry; the others are still filled.
        if (!label) continue;
        LanguageManager::getInstance()->setTextByKey(label, kDrawables[i].nameKey);
        if (ember::Sprite* unit = w ? w->createUnitSprite(kDrawables[i].unitType) : nullptr) {
            // Raised by half its own height, so that a picture anchored at its centre stands with
            // its foot on the label's position.
            unit->setPosition(label->getPosition() + ember::Vec2(0, unit->getContentSize().height / 2));
            label->getParent()->addChild(unit);
        }
        // Lifts the name over the picture, which is added to the same parent after it and could
        // otherwise cover it.
        label->setLocalZOrder(1);
    }
    if (ember::ui::Text* wizard = basenodes::text(gacha, "lblWizardDescription"))
        LanguageManager::getInstance()->setTextByKey(wizard, "wizard burn tree");
    for (const char* name : {"btn0", "btn1", "btn2"})
        basenodes::onClick(gacha, name, [this](ember::Ref* button) { onDrawButton(button); });
}

// Tag 0 is the draw for a video, tag 1 the single draw, tag 2 the eleven. In the two gem draws,
// room and price are both settled before anything is taken, because showDrawResult refuses units
// that do not fit and gives no gems back. A refused gem draw returns early and so skips the save
// at the end.
void BattleHud::onDrawButton(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::Node*>(sender);
    // A sender that is no node gets -1 and ends in the last branch, which only logs.
    const int tag = button ? button->getTag() : -1;
    GameManager* game = GameManager::getInstance();
    const int64_t now = BuggyServerManager::getInstance()->getServerTime();
    if (tag == 0) {
        if (!inventoryHasRoom(1)) {
            showMessage(tr("inventory full"));
            return;
        }
        ember::logDebug("on video click");
        if (isVideoAdReady())
            game->showVideo(kDrawVideoType);
        else
            showMessage(tr("video not available"));
    } else if (tag == 1) {
        if (!inventoryHasRoom(1)) {
            showMessage(tr("inventory full"));
            return;
        }
        // Free or paid is told by the clock, and a free draw stores the next free time.
        if (now < 0 && clockForTimer() < 0) return;
        if (isSingleDrawFree(now)) {
            // The wait starts before the units are shown, so the save that follows the draw comes
            // after the new time is stored.
            takeFreeDraw(now);
        } else if (game->getGem() > 99) {
            game->addGem(-100);
        } else {
            showMessage(tr("not enough gems"));
            return;
        }
        showDrawResult(drawTypes(1));
    } else if (tag == 2) {
        // Eleven units for 1000 gems: 999 is refused and 1000 is enough, leaving 0.
        if (game->getGem() <= 999) {
            showMessage(tr("not enough gems"));
            return;
        }
        if (!inventoryHasRoom(11)) {
            showMessage(tr("inventory full"));
            return;
        }
        game->addGem(-1000);
        showDrawResult(drawTypes(11));
    } else {
        ember::logDebug("BattleHud: a draw button of tag %d", tag);
        return;
    }
    saveUserData({0});
}

// Repeats the draw that the reveal popup shows, at a lower price than the tab's: 90 gems against
// 100 for one unit, 900 against 1000 for eleven. As in onDrawButton, price and room are checked
// before anything is taken.
void BattleHud::onDrawAgain(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    // Off for one second, so that a quick second press does not pay for another draw.
    button->setEnabled(false);
    button->runAction(ember::Sequence::createWithTwoActions(
        ember::DelayTime::create(1.0f), ember::CallFunc::create([button]() { button->setEnabled(true); })));
    GameManager* game = GameManager::getInstance();
    const int64_t now = BuggyServerManager::getInstance()->getServerTime();
    // The tag is the number of units showDrawResult revealed: 1 repeats the single draw, and any
    // other value is handled as the draw of eleven.
    if (button->getTag() == 1) {
        if (now < 0 && clockForTimer() < 0) return;
        // A repeat that the single draw's rule makes free costs no gems, so it needs none.
        const bool free = isSingleDrawFree(now);
        if (!free && game->getGem() <= 89) {
            showMessage(tr("not enough gems"));
            return;
        }
        if (!inventoryHasRoom(1)) {
            showMessage(tr("inventory full"));
            return;
        }
        if (free)
            takeFreeDraw(now);
        else
            game->addGem(-90);
        showDrawResult(drawTypes(1));
    } else {
        if (game->getGem() <= 899) {
            showMessage(tr("not enough gems"));
            return;
        }
        if (!inventoryHasRoom(11)) {
            showMessage(tr("inventory full"));
            return;
        }
        game->addGem(-900);
        showDrawResult(drawTypes(11));
    }
    saveUserData({0});
}

// Puts the drawn units into the inventory, reveals them card by card in a popup and saves. Payment
// is the caller's business and must be done before. An empty list does nothing, which also keeps
// layOutDrawCards from dividing by zero.
void BattleHud::showDrawResult(const std::vector<int>& unitTypes) {
    const int n = static_cast<int>(unitTypes.size());
    if (n == 0) return;
    // Units join only where there is room: a grant past the capacity is refused whole.
    if (!inventoryHasRoom(unitTypes.size())) {
        ember::log("BattleHud: %d drawn units do not fit the inventory (%d of %d)", n,
                   static_cast<int>(unitInventory.size()), unitCapacity);
        showMessage(tr("inventory full"));
        return;
    }
    for (int type : unitTypes) {
        // The inventory holds plain pointers, so the record lives on after this method. Only its
        // type is set here.
        auto* record = new UnitRecord();
        record->unitType = type;
        unitInventory.push_back(record);
    }
    closePopup();
    closePopup();
    showTrainLayer();
    showTrainTab(2);

    // The units have already joined the inventory, so a layout that cannot be read costs the
    // reveal but not the draw: the saves at the end still run.
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("ItemGet.lyb");
    if (!popup) {
        ember::log("BattleHud: ItemGet.lyb cannot be read");
    } else {
        addChild(popup, 200);
        pushPopup(popup);
        popup->setName("itemGet");
        const float x = (winSize.width - popup->getContentSize().width) / 2;
        popup->setPosition(ember::Vec2(x, (winSize.height - popup->getContentSize().height) / 2));
        coverScreen(popup);
        ember::Node* front = child(popup, "ndFront");
        ember::Node* card = child(popup, "imgTemp");
        ember::Node* flash = child(popup, "imgWhiteCard");
        if (front && card && flash) {
            // The cards are placed by the width of the screen, while the popup has just been moved
            // right by x to centre it. Taking x off again lines the cards' parent up with the
            // screen.
            front->setPositionX(front->getPositionX() - x);
            GameManager::getInstance()->addSparkleSweep(front);
            layOutDrawCards(front, card, flash, unitTypes);
        } else {
            ember::log("BattleHud: ItemGet.lyb lacks its cards");
        }
        // The moment the last card's label has faded out. For eleven units the last card lands at
        // 2.5 s, its label starts to fade at 2.8 s and is gone at 3.8 s, which is 0.5 + 0.2 * 11 +
        // 1.1. The timings in layOutDrawCards and this sum must change together.
        const float done = 0.5f + 0.2f * static_cast<float>(n) + 1.1f;
        if (auto* again = basenodes::widget(popup, "btnAgain")) {
            again->addClickEventListener([this](ember::Ref* button) { onDrawAgain(button); });
            again->setOpacity(100);
            // Starts 700 to the left and slides back the same distance once the cards are done, so
            // it ends where the layout put it.
            again->setPositionX(again->getPositionX() - 700);
            again->runAction(ember::Sequence::createWithTwoActions(
                ember::DelayTime::create(done),
                ember::Spawn::createWithTwoActions(ember::MoveBy::create(0.3f, ember::Vec2(700, 0)),
                                                   ember::FadeIn::create(0.3f))));
            basenodes::setText(again, "lblPickCount", ember::StringUtils::formatString("x%d", n));
            // onDrawAgain reads this tag to know which draw to repeat, and the price shown below
            // has to match what it charges.
            again->setTag(n);
            basenodes::setText(again, "lblPrice", n == 1 ? "90" : "900");
        }
        if (auto* ok = basenodes::widget(popup, "btnOk")) {
            ok->addClickEventListener([this](ember::Ref*) { closePopup(); });
            setButtonLabel(ok, "ok");
            ok->setOpacity(0);
            // One second after the other button, when the last card's light, which fades out 0.8 s
            // after its label, is gone as well.
            ok->runAction(ember::Sequence::createWithTwoActions(ember::DelayTime::create(done + 1.0f),
                                                                ember::FadeIn::create(0.3f)));
        }
        // Both are patterns that layOutDrawCards clones, so they can go only after it has run.
        if (card) card->removeFromParent();
        if (flash) flash->removeFromParent();
    }
    saveInventory();
    saveUserData({1, 2, 0, 4, 7});
}

// Places one clone of the card pattern per unit, in centred rows of at most five, and times its
// reveal. The list must not be empty, since perRow divides. Eleven units give 11 / 5 = 2 full rows
// and one more for the remaining card.
void BattleHud::layOutDrawCards(ember::Node* front, ember::Node* card, ember::Node* flash,
                                const std::vector<int>& unitTypes) {
    const int n = static_cast<int>(unitTypes.size());
    const int perRow = n < 5 ? n : 5;
    const int rows = n / perRow + (n % perRow ? 1 : 0);
    const ember::Size cardSize = card->getContentSize();
    const float pitch = cardSize.width + 130;
    const float firstY =
        winSize.height / 2 + 200 - (flash->getContentSize().height + 130) * static_cast<float>(rows - 1) / 2;
    HelloWorld* w = world();
    auto fadeInAfter = [](ember::Node* node, float delay) {
        node->setOpacity(0);
        node->runAction(
            ember::Sequence::createWithTwoActions(ember::DelayTime::create(delay), ember::FadeIn::create(0.3f)));
    };
    for (int i = 0; i < n; ++i) {
        const int column = i % perRow, row = i / perRow;
        // A row spans perRow cards and the gaps of 130 between them, hence one gap less than
        // perRow * pitch. Half of that span left of the middle is the row's edge, and half a card
        // further is the first centre.
        const ember::Vec2 at(winSize.width / 2 - (perRow * pitch - 130) / 2 + column * pitch + cardSize.width / 2,
                             firstY + row * (cardSize.height + 65));
        // Card i lands at b, its label starts to fade and its light comes up at t, and its unit
        // appears from u. Card 0 has 0.5, 0.8 and 1.1 s, and each later card is 0.2 s behind the
        // one before.
        const float b = 0.5f + 0.2f * static_cast<float>(i), t = b + 0.3f, u = t + 0.3f;
        auto* shown =
            dynamic_cast<ember::ui::Widget*>(card) ? dynamic_cast<ember::ui::Widget*>(card)->clone() : nullptr;
        if (!shown) continue;
        shown->setName(ember::StringUtils::formatString("drawCard%d", i));
        front->addChild(shown);
        if (ember::Sprite* unit = w ? w->createUnitSprite(unitTypes[i]) : nullptr) {
            unit->setPosition(ember::Vec2(cardSize.width / 2, cardSize.height / 2 + 2));
            shown->addChild(unit);
            fadeInAfter(unit, u);
            // The picture's first child gets the same fade of its own, so that both come into view
            // together.
            if (!unit->getChildren().empty()) fadeInAfter(unit->getChildren().front(), u);
        }
        if (ember::Node* label = child(shown, "lbl")) {
            label->setPosition(ember::Vec2(cardSize.width / 2, cardSize.height / 2));
            label->runAction(
                ember::Sequence::createWithTwoActions(ember::DelayTime::create(t), ember::FadeOut::create(1.0f)));
        }
        if (auto* light =
                dynamic_cast<ember::ui::Widget*>(flash) ? dynamic_cast<ember::ui::Widget*>(flash)->clone() : nullptr) {
            front->addChild(light);
            light->setPosition(at);
            light->setOpacity(0);
            light->runAction(ember::Sequence::create(ember::DelayTime::create(t), ember::FadeIn::create(0.3f),
                                                     ember::DelayTime::create(0.5f), ember::FadeOut::create(1.0f),
                                                     nullptr));
            light->runAction(
                ember::Sequence::createWithTwoActions(ember::DelayTime::create(t), ember::FadeIn::create(0.1f)));
            // Turns of 5, -10 and 5 degrees add up to zero, so the light trembles on the spot and
            // does not drift round over time.
            light->runAction(ember::RepeatForever::create(
                ember::Sequence::create(ember::RotateBy::create(0.05f, 5), ember::RotateBy::create(0.1f, -10),
                                        ember::RotateBy::create(0.05f, 5), nullptr)));
        }
        // Starts one screen height away and travels back by the same amount to its place. All
        // cards set off at once, and b is the length of the trip, so later cards move more slowly
        // and land one after another.
        shown->setPosition(at + ember::Vec2(0, winSize.height));
        shown->runAction(ember::EaseBackOut::create(ember::MoveBy::create(b, ember::Vec2(0, -winSize.height))));
    }
}

// Shows the chance under each unit name, or takes it away again. There is no flag for the state: a
// label whose parent holds a child of the rate's name is shown, so each label is switched by
// itself.
void BattleHud::toggleDrawRates() {
    ember::Node* layer = getChildByName("trainLayer");
    ember::Node* gacha = findNamed(layer, "ndGacha");
    if (!gacha) {
        ember::log("BattleHud: no draw panel to show the rates on");
        return;
    }
    for (int i = 0; i < 12; ++i) {
        ember::Node* label = findNamed(gacha, ember::StringUtils::formatString("lbl%d", i));
        if (!label) continue;
        const std::string name = ember::StringUtils::formatString("drawRate%d", i);
        if (ember::Node* rate = label->getParent()->getChildByName(name)) {
            rate->removeFromParent();
            continue;
        }
        // The 100.0 keeps the division from being done in whole numbers. A weight of 60 gives 6000
        // / 227 = 26.43 and a weight of 1 gives 0.44.
        const std::string text = ember::StringUtils::formatString("(%.2f%%)", kDrawables[i].weight * 100.0 / 227.0);
        ember::Label* rate = ember::Label::createWithTTF(text, "BMDOHYEON.ttf", 22);
        if (!rate) continue;
        rate->setTextColor(ember::Color4B(166, 166, 166, 255));
        rate->enableOutline(ember::Color4B::BLACK, 3);
        rate->setName(name);
        // A text of its own under the name's box: inside it, it would lie over the name and the picture.
        const ember::Rect nameBox = label->getBoundingBox();
        // Anchored at the middle of its top edge, the text hangs down from the lower edge of the
        // name.
        rate->setAnchorPoint(ember::Vec2(0.5f, 1.0f));
        rate->setPosition(ember::Vec2((nameBox.getMinX() + nameBox.getMaxX()) / 2, nameBox.getMinY()));
        rate->setLocalZOrder(label->getLocalZOrder());
        label->getParent()->addChild(rate);
    }
}

// Refreshes the video and single draw buttons for the given time. A hidden panel is left alone, so
// its texts may be old until the next call after it is shown.
void BattleHud::updateDrawTimers(ember::Node* layer, int64_t now) {
    ember::Node* gacha = findNamed(layer, "ndGacha");
    if (!gacha || !gacha->isVisible()) return;
    GameManager* game = GameManager::getInstance();
    const int64_t since = now - game->loadTime(kVideoWatchedKey);
    const bool videoReady = since > gachaVideoCooldown;
    const std::string next = store()->getStringForKey(kNextFreeKey, "");
    const int64_t left = next.empty() ? 0 : BuggyServerManager::getInstance()->parseTime(next) - now;
    const bool free = left <= 0;
    if (ember::ui::Widget* video = basenodes::widget(gacha, "btn0")) {
        basenodes::setText(
            video, "lbl",
            videoReady ? "READY" : GameManager::formatTimeLeftBlinking(static_cast<int>(gachaVideoCooldown - since)));
        // The cooldown of the video is kept by switching the button off here; onDrawButton looks
        // only at the room and at whether an ad is ready.
        video->setEnabled(videoReady);
        basenodes::show(video, "imgRedDot", videoReady);
    }
    if (ember::ui::Widget* single = basenodes::widget(gacha, "btn1")) {
        basenodes::show(single, "imgRedDot", free);
        // The single draw button stays enabled while the wait runs, since it can then be paid for.
        // The 100 repeats the price onDrawButton takes.
        basenodes::setText(single, "lbl", free ? tr("free") : "100");
        basenodes::show(single, "lblTimeLeft", !free);
        if (!free)
            basenodes::setText(
                single, "lblTimeLeft",
                ember::StringUtils::formatString("%s: %s", tr("next free pick").c_str(),
                                                 GameManager::formatTimeLeftBlinking(static_cast<int>(left)).c_str()));
    }
}

// Gives the reward of a watched video. True means the type was dealt with here, even if the unit
// was refused; false leaves any other type to the caller.
bool BattleHud::grantRaidOrDrawVideo(int videoType, int64_t now) {
    if (videoType == kShieldVideoType) {
        requestShield(6);
        return true;
    }
    if (videoType != kDrawVideoType) return false;
    // A full inventory refuses the unit: the video can be watched again once there is room.
    if (!inventoryHasRoom(1)) {
        ember::log("BattleHud: the video's unit does not fit the inventory");
        showMessage(tr("inventory full"));
        return true;
    }
    showDrawResult(drawTypes(1));
    // The cooldown starts only once a unit was given, so a refusal above does not use up the
    // video.
    GameManager::getInstance()->saveTime(kVideoWatchedKey, now);
    return true;
}
