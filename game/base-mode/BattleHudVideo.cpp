// The video store (three tabs of twelve rewarded videos, one slot every five minutes, all
// three starting over each server day) and the hub's reward boxes for lumber, gold, gems and
// units.
#include <algorithm>
#include <cstdlib>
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
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "game/base-mode/BaseNodes.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/HelloWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/ios/PlatformBridge.h"
#include "game/shell/Shorthands.h"

using basenodes::child;
using basenodes::onClick;

namespace {

// One row for each tab of the store: the key of its next slot, the key of its last watched time,
// the node holding its buttons and the video type that stands for it.
struct VideoTab {
    const char* slotKey;
    const char* watchedKey;
    const char* page;
    int videoType;
};
// The order matters. A row's position is the tab number used all through the store, and the types
// must run on from 9, because giveVideoStoreReward() finds the tab by subtracting 9.
constexpr VideoTab kTabs[3] = {
    {"KEY_VIDEO_STORE_RANDOM_INDEX", "KEY_VIDEO_STORE_RANDOM_WATCHED_TIME_STR", "ndTabRandom", 9},
    {"KEY_VIDEO_STORE_UNIT_INDEX", "KEY_VIDEO_STORE_UNIT_WATCHED_TIME_STR", "ndTabUnit", 10},
    {"KEY_VIDEO_STORE_GEM_INDEX", "KEY_VIDEO_STORE_GEM_WATCHED_TIME_STR", "ndTabGem", 11}};
constexpr int kSlots = 12;

std::string slotName(int slot) { return ember::StringUtils::formatString("btnGem%d", slot); }

// The tab's next slot to watch, starting at 0. Slots below it are done, and a value of kSlots
// means the tab has none left.
int slotIndex(int tab) { return store()->getIntegerForKey(kTabs[tab].slotKey, 0); }

int64_t elapsedSince(int tab, int64_t now) { return now - GameManager::getInstance()->loadTime(kTabs[tab].watchedKey); }

// Slots 5 and 11 of the random tab and slot 11 of the unit tab give a unit.
bool slotGivesUnit(int tab, int slot) { return (tab == 0 && (slot == 5 || slot == 11)) || (tab == 1 && slot == 11); }

// Works out the lower left corner, so it suits a popup positioned by that corner: a popup 600 wide
// on a screen 1000 wide goes to x = 200.
void centreOn(ember::Node* popup, const ember::Size& size) {
    const ember::Size own = popup->getContentSize();
    popup->setPosition(ember::Vec2(size.width / 2 - own.width / 2, size.height / 2 - own.height / 2));
}

void setButtonText(ember::Node* button, const std::string& key) {
    if (ember::ui::Text* label = basenodes::text(button, "lbl"))
        LanguageManager::getInstance()->setTextByKey(label, key);
}

} // namespace

// Builds the store afresh from the layout and the stored slots, then opens tab 0. The world is
// hidden meanwhile.
void BattleHud::showVideoStore() {
    if (HelloWorld* w = world()) w->setVisible(false);
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("VideoStore.lyb");
    if (!popup) {
        ember::log("BattleHud: VideoStore.lyb cannot be read");
        return;
    }
    addChild(popup, 4);
    // The other store methods find the popup by this name, and its absence tells them that the
    // store is closed.
    popup->setName("videoStore");
    pushPopup(popup);
    // The popup's tag holds the number of the open tab, which updateVideoStore() reads.
    popup->setTag(0);
    centreOn(popup, winSize);
    coverScreen(popup);
    if (ember::Node* back = child(popup, "imgBackground")) back->setLocalZOrder(-100);
    attachTopBar(popup);
    if (ember::Node* close = child(popup, "btnClose")) {
        // Moves the button by the popup's own offset, so this has to follow centreOn(). A popup
        // 1200 high on a screen 1000 high sits at y = -100, and the button comes down by 100 to
        // stay in view.
        close->setPositionY(close->getPositionY() + popup->getPositionY());
        onClick(popup, "btnClose", [this](ember::Ref*) { closePopup(); });
    }
    for (int i = 0; i < 3; ++i) {
        ember::Node* tab = child(popup, ember::StringUtils::formatString("btnTab%d", i));
        if (!tab) continue;
        tab->setTag(i);
        onClick(popup, tab->getName(), [this](ember::Ref* sender) { selectVideoStoreTab(sender); });
        if (ember::Node* icon = child(popup, ember::StringUtils::formatString("imgTabIcon%d", i)))
            icon->setLocalZOrder(100);
    }
    if (ember::Node* question = child(popup, "lblQuestion")) question->setLocalZOrder(100);
    using Handler = void (BattleHud::*)(ember::Ref*);
    // In the order of kTabs, since the same tab number picks from both.
    const Handler handlers[3] = {&BattleHud::onRandomVideoSlot, &BattleHud::onUnitVideoSlot,
                                 &BattleHud::onGemVideoSlot};
    for (int tab = 0; tab < 3; ++tab) {
        ember::Node* page = child(popup, kTabs[tab].page);
        for (int slot = 0; slot < kSlots; ++slot) {
            ember::Node* button = child(page, slotName(slot));
            if (!button) continue;
            const Handler handler = handlers[tab];
            onClick(page, slotName(slot), [this, handler](ember::Ref* sender) { (this->*handler)(sender); });
            ember::ui::Text* amount = basenodes::text(button, "lblGold");
            if (!amount) continue;
            // These numbers must agree with the gems that giveVideoStoreReward() hands out for the
            // same slots.
            if (tab == 2) amount->setString(slot == 5 || slot == 11 ? "20" : "5");
            // The label is overwritten by the countdown while the tab cools down, so its number is
            // kept in the tag, from which updateVideoStore() restores it.
            amount->setTag(std::atoi(amount->getString().c_str()));
        }
    }
    HelloWorld* w = world();
    ember::Node* last = child(child(popup, kTabs[1].page), slotName(11));
    if (last && w) {
        // This counter goes up when the unit is handed out in giveVideoStoreReward(), so the unit
        // on offer stays the same until it has been won.
        const int day = store()->getIntegerForKey("KEY_VIDEO_STORE_UNIT_DAY", 0);
        // Puts a unit's picture in the place of a layout node. The sprite is made only if that
        // node exists, and nothing changes when either is lacking.
        auto replace = [&](const char* name, int unitType, bool keepName) {
            ember::Node* old = child(last, name);
            ember::Sprite* unit = old ? w->createUnitSprite(unitType) : nullptr;
            if (!unit) return;
            if (keepName) unit->setName(name);
            GameManager::getInstance()->replaceNode(old, unit);
        };
        // This picture takes over the old name because the tab and timer code look up
        // "imgIconGold" again. The preview of the next unit is not looked up later and needs no
        // name.
        replace("imgIconGold", getUnitOfTheDay(day), true);
        replace("imgNext", getUnitOfTheDay(day + 1), false);
        basenodes::setText(last, "lblNext", tr("next"));
    }
    selectVideoStoreTab(child(popup, "btnTab0"));
}

// Shows one tab and marks its twelve slots as done, next or still to come. It is also called after
// a reward, to show the slot that has moved on.
void BattleHud::selectVideoStoreTab(ember::Ref* sender) {
    ember::Node* popup = getChildByName("videoStore");
    auto* pressed = dynamic_cast<ember::Node*>(sender);
    if (!popup || !pressed) return;
    const int t = pressed->getTag();
    if (t < 0 || t > 2) {
        ember::log("BattleHud: the video store has no tab %d", t);
        return;
    }
    popup->setTag(t);
    ember::Node* back = child(popup, "tabBack");
    const int backZ = back ? back->getLocalZOrder() : 0;
    for (int i = 0; i < 3; ++i) {
        ember::Node* tab = child(popup, ember::StringUtils::formatString("btnTab%d", i));
        if (!tab) continue;
        tab->setContentSize(ember::Size(250.35f, i == t ? 237.16f : 199.01f));
        tab->setColor(i == t ? ember::Color3B(255, 255, 255) : ember::Color3B(166, 166, 166));
        // The open tab lies just above the backing node and the other two just below it, so that
        // it appears joined to the page.
        tab->setLocalZOrder(i == t ? backZ + 1 : backZ - 1);
        if (ember::Node* icon = child(popup, ember::StringUtils::formatString("imgTabIcon%d", i)))
            icon->setLocalZOrder(tab->getLocalZOrder());
    }
    for (int i = 0; i < 3; ++i) basenodes::show(popup, kTabs[i].page, i == t);
    ember::Node* page = child(popup, kTabs[t].page);
    const int k = slotIndex(t);
    GameManager* game = GameManager::getInstance();
    for (int i = 0; i < kSlots; ++i) {
        auto* button = dynamic_cast<ember::ui::Widget*>(child(page, slotName(i)));
        if (!button) continue;
        // Only the next slot can be tapped. With k = 3, slots 0 to 2 carry a check mark, slot 3 is
        // live and slots 4 to 11 are faded; with k = 12 all are checked and none is live.
        button->setEnabled(i == k);
        button->setOpacity(255);
        if (i < k)
            if (auto* img = dynamic_cast<ember::ui::ImageView*>(child(button, "img"))) img->loadTexture("check.png");
        if (i > k) button->setOpacity(150);
        ember::Node* icon = child(button, "imgIconGold");
        ember::Node* amount = child(button, "lblGold");
        if (i != 5 && i != 11 && icon && amount)
            game->centerNodePair(icon, amount, 30.0f, button->getContentSize().width / 2, 0.0f);
    }
    timerRefreshCountdown = 0.0f;
}

// A slot's video plays once the tab has cooled down; a unit slot first needs room for the unit.
void BattleHud::playSlotVideo(int tab) {
    // The handlers pass only the tab. The slot comes from the store, which works because the next
    // slot is the only one enabled.
    const int64_t elapsed = elapsedSince(tab, BuggyServerManager::getInstance()->getServerTime());
    if (elapsed > videoStoreCooldown && isVideoAdReady()) {
        // A unit slot with no room would play for a reward that cannot be kept.
        if (slotGivesUnit(tab, slotIndex(tab)) && static_cast<int>(unitInventory.size()) >= unitCapacity) {
            showMessage(tr("inventory full"));
            return;
        }
        ember::logDebug("on video click");
        // The type names the tab, and giveVideoStoreReward() turns it back into one to find the
        // reward.
        GameManager::getInstance()->showVideo(kTabs[tab].videoType);
        return;
    }
    showMessage(tr("video not available"));
}

void BattleHud::onRandomVideoSlot(ember::Ref*) { playSlotVideo(0); }
void BattleHud::onUnitVideoSlot(ember::Ref*) { playSlotVideo(1); }
void BattleHud::onGemVideoSlot(ember::Ref*) { playSlotVideo(2); }

// With the store closed this only sets the red dot on the hub's button; with it open it runs the
// reset timer and the countdown on the open tab's next slot.
void BattleHud::updateVideoStore(int64_t now, bool newDay, float secondsLeft) {
    ember::Node* popup = getChildByName("videoStore");
    if (!popup) {
        bool due = false;
        for (int tab = 0; tab < 3 && !due; ++tab)
            due = elapsedSince(tab, now) > videoStoreCooldown && slotIndex(tab) < kSlots;
        basenodes::show(child(rootNode, "btnVideoStore"), "imgRedDot", due);
        return;
    }
    basenodes::setText(popup, "lblTimer",
                       "RESET: " + GameManager::formatTimeLeft(static_cast<int>(std::max(0.0f, secondsLeft))));
    // On a new day the store is closed and built again, so that it shows the slots as they are
    // stored now. This waits until the store is the last popup, because closePopup() is not told
    // which one to close.
    if (newDay && !_popups.empty() && _popups.back() == popup) {
        closePopup();
        showVideoStore();
        return;
    }
    const int t = popup->getTag();
    if (t < 0 || t > 2) return;
    const int k = slotIndex(t);
    // A tab with all its slots watched has nothing to count down.
    if (k < 0 || k >= kSlots) return;
    ember::Node* button = child(child(popup, kTabs[t].page), slotName(k));
    ember::Node* icon = child(button, "imgIconGold");
    ember::ui::Text* amount = basenodes::text(button, "lblGold");
    if (!icon || !amount) return;
    const int64_t elapsed = elapsedSince(t, now);
    const float half = button->getContentSize().width / 2;
    icon->setVisible(elapsed > videoStoreCooldown);
    // The test is the same as in playSlotVideo(), so the icon returns exactly when a tap would be
    // accepted. With a cooldown of 300 and 100 elapsed, the label counts 200 seconds.
    if (elapsed <= videoStoreCooldown) {
        amount->setPositionX(half);
        amount->setString(GameManager::formatTimeLeft(static_cast<int>(videoStoreCooldown - elapsed)));
        return;
    }
    GameManager::getInstance()->centerNodePair(icon, amount, 60.0f, half, 0.0f);
    // Puts back the amount that the countdown had replaced.
    amount->setString(std::to_string(amount->getTag()));
    if (ember::Node* question = child(button, "lblQuestion")) question->setPosition(icon->getPosition());
}

// Hands out the reward of the tab's next slot, starts the cooldown and moves the slot on. Types 9,
// 10 and 11 give tabs 0, 1 and 2; other types are ignored.
void BattleHud::giveVideoStoreReward(int videoType, int64_t now) {
    const int tab = videoType - 9;
    if (tab < 0 || tab > 2) return;
    const int slot = slotIndex(tab);
    // Tested again although playSlotVideo() has done so, because the inventory may have filled
    // while the video played. Leaving before the time is saved also means that no cooldown starts.
    if (slotGivesUnit(tab, slot) && static_cast<int>(unitInventory.size()) >= unitCapacity) {
        // The slot stays as it was, to be played again once there is room.
        ember::log("BattleHud: the inventory is full; video store slot %d of tab %d is kept", slot, tab);
        showMessage(tr("inventory full"));
        return;
    }
    GameManager::getInstance()->saveTime(kTabs[tab].watchedKey, now);
    // Collects the numbers of what has changed, so that one saveUserData() call after the branches
    // covers them.
    std::vector<int> sync;
    auto giveUnit = [&](int unitType) {
        auto* record = new UnitRecord();
        record->unitType = unitType;
        record->x = -1;
        record->y = -1;
        unitInventory.push_back(record);
        saveInventory();
        showUnitReward(unitType);
        sync.push_back(4);
    };
    // In the random and unit tabs, slots 0 to 4 give 20 lumber and slots 6 to 10 give 40. Slots 5
    // and 11 are the special ones, handled by the branches below.
    const bool early = slot >= 0 && slot <= 4;
    const bool late = slot >= 6 && slot <= 10;
    // The gem tab is tested first because all its slots pay gems, and the slot ranges below would
    // otherwise give lumber.
    if (tab == 2) {
        // This only opens the box. The gems are credited by onGemRewardOk() as the icons land,
        // whereas lumber and gold are credited at once by their own methods.
        if (slot < kSlots) showGemReward("reward", slot == 5 || slot == 11 ? 20 : 5, 0, 0);
        sync.push_back(0);
    } else if (early || late) {
        showLumberReward(early ? 20 : 40);
        sync.push_back(2);
    } else if (tab == 1 && slot == 5) {
        showGoldReward(100);
        sync.push_back(1);
    } else if (tab == 1 && slot == 11) {
        const int day = store()->getIntegerForKey("KEY_VIDEO_STORE_UNIT_DAY", 0);
        giveUnit(getUnitOfTheDay(day));
        // Moving the counter on turns the unit previewed as next into the one on offer.
        store()->setIntegerForKey("KEY_VIDEO_STORE_UNIT_DAY", day + 1);
    } else if (slot == 5 || slot == 11) {
        giveUnit(drawRandomUnitType());
    }
    saveUserData(sync);
    // Done last, since the branches above and the test for room depend on the old slot number.
    store()->setIntegerForKey(kTabs[tab].slotKey, slot + 1);
    if (ember::Node* popup = getChildByName("videoStore"))
        selectVideoStoreTab(child(popup, ember::StringUtils::formatString("btnTab%d", tab)));
}

// Opens the box shared by the unit, gold and lumber rewards, showing the gem picture and a count.
// The callers then replace the gem with their own picture. It gives null when the layout cannot be
// read.
ember::Node* BattleHud::openRewardBox(const char* name, const std::string& count) {
    ember::Node* box = ember::SceneLoader::getInstance()->createNode("GemRewardMessageBox.lyb");
    if (!box) {
        ember::log("BattleHud: GemRewardMessageBox.lyb cannot be read");
        return nullptr;
    }
    addChild(box, 4);
    box->setName(name);
    pushPopup(box);
    centreOn(box, winSize);
    coverScreen(box);
    if (ember::Node* back = child(box, "imgBackground")) GameManager::getInstance()->slideInPopup(back);
    basenodes::show(box, "btnNo", false);
    onClick(box, "btnOk", [this](ember::Ref*) { closePopup(); });
    setButtonText(child(box, "btnOk"), "ok");
    basenodes::setText(box, "lblGemCount", count);
    basenodes::setText(box, "lblDescription", tr("reward"));
    // The layout also has rows for gold and lumber, which showGemReward() uses. Here the gem row
    // alone serves for every kind.
    for (const char* hidden : {"imgGold", "imgTree", "lblGold", "lblTree"}) basenodes::show(box, hidden, false);
    return box;
}

void BattleHud::showUnitReward(int unitType) {
    ember::Node* box = openRewardBox("unitRewardMessageBox", "1");
    if (!box) return;
    GameManager* game = GameManager::getInstance();
    ember::Node* gem = child(box, "imgGem");
    ember::Node* count = child(box, "lblGemCount");
    HelloWorld* w = world();
    // If the gem node, the world or the sprite is lacking, the box stays open with the gem
    // picture.
    if (ember::Sprite* unit = gem && w ? w->createUnitSprite(unitType) : nullptr) {
        game->replaceNode(gem, unit);
        // Centred again because the unit's picture need not be as wide as the gem it replaced. The
        // old gem pointer is not used after the replacement.
        if (count) game->centerNodePair(unit, count, 50.0f, box->getContentSize().width / 2, 0.0f);
    }
}

// A box showing gold or lumber in the gem's place.
bool BattleHud::showResourceReward(const char* icon, int amount) {
    ember::Node* box = openRewardBox("treeRewardMessageBox", std::to_string(amount));
    if (!box) return false;
    if (ember::Node* gem = child(box, "imgGem"))
        if (ember::Sprite* picture = ember::Sprite::create(icon)) {
            // As large as the gem it stands for.
            if (picture->getContentSize().width > 0)
                picture->setScale(gem->getContentSize().width / picture->getContentSize().width);
            GameManager::getInstance()->replaceNode(gem, picture);
        }
    return true;
}

void BattleHud::showLumberReward(int lumber) {
    if (!showResourceReward("lumberIcon.png", lumber)) return;
    GameManager* game = GameManager::getInstance();
    // The stock is raised as soon as the box is open, without waiting for its button, so closing
    // the box pays nothing more. The same goes for gold below.
    game->addLumber(lumber);
    BuggyServerManager::getInstance()->saveUser(ember::StringUtils::formatString("tree=%d", game->getLumber()));
}

void BattleHud::showGoldReward(int gold) {
    if (!showResourceReward("goldIcon.png", gold)) return;
    GameManager* game = GameManager::getInstance();
    game->addGold(gold);
    BuggyServerManager::getInstance()->saveUser(ember::StringUtils::formatString("gold=%d", game->getGold()));
}

// Opens the box and notes the amounts in rewardGem, rewardGold and rewardLumber without crediting
// anything. The payment is left to onGemRewardOk(), which runs when the button is pressed.
void BattleHud::showGemReward(const std::string& key, int gems, int gold, int lumber) {
    ember::Node* box = ember::SceneLoader::getInstance()->createNode("GemRewardMessageBox.lyb");
    if (!box) {
        ember::log("BattleHud: GemRewardMessageBox.lyb cannot be read");
        return;
    }
    addChild(box, 4);
    box->setName("gemRewardMessageBox");
    pushPopup(box);
    centreOn(box, winSize);
    coverScreen(box);
    GameManager* game = GameManager::getInstance();
    if (ember::Node* back = child(box, "imgBackground")) game->slideInPopup(back);
    basenodes::show(box, "btnNo", false);
    onClick(box, "btnOk", [this](ember::Ref*) { onGemRewardOk(); });
    setButtonText(child(box, "btnOk"), "ok");
    const float half = box->getContentSize().width / 2;
    // Fills and centres one row of icon and number. The gem row always shows, while the gold and
    // lumber rows are hidden when their amount is zero.
    auto pair = [&](const char* image, const char* label, int amount, bool always) {
        basenodes::setText(box, label, std::to_string(amount));
        ember::Node* icon = child(box, image);
        ember::Node* text = child(box, label);
        if (icon && text) game->centerNodePair(icon, text, 50.0f, half, 0.0f);
        if (always) return;
        if (icon) icon->setVisible(amount > 0);
        if (text) text->setVisible(amount != 0);
    };
    // Reset for each box, so a caller whose reward has already been paid must set it after this
    // call, not before.
    rewardPaid = false;
    rewardGem = gems;
    pair("imgGem", "lblGemCount", gems, true);
    rewardGold = gold;
    pair("imgGold", "lblGold", gold, false);
    rewardLumber = lumber;
    pair("imgTree", "lblTree", lumber, false);
    basenodes::setText(box, "lblDescription", tr(key));
}

// Pays the open box's reward by sending icons from it to the counters in the top bar. Each icon
// carries a share of the amount and credits it on landing, and the last one to land saves the
// totals.
void BattleHud::onGemRewardOk() {
    ember::Node* box = getChildByName("gemRewardMessageBox");
    if (!box) return;
    GameManager* game = GameManager::getInstance();
    struct Kind {
        const char* file;
        const char* image;
        const char* target;
        int amount;
        // Points to the field holding what is still to be paid of this kind; each landing icon
        // takes its share off it.
        int BattleHud::*left;
        void (GameManager::*credit)(int);
    };
    const Kind kinds[3] = {
        {"gem.png", "imgGem", "imgGemIcon", rewardGem, &BattleHud::rewardGem, &GameManager::addGem},
        {"goldIcon.png", "imgGold", "imgGoldIcon", rewardGold, &BattleHud::rewardGold, &GameManager::addGold},
        {"lumberIcon.png", "imgTree", "imgTreeIcon", rewardLumber, &BattleHud::rewardLumber, &GameManager::addLumber}};
    for (int kind = 0; kind < 3; ++kind) {
        const Kind& k = kinds[kind];
        // Gold or lumber with nothing to pay sends no icons. Gems are exempt from this test.
        if (kind > 0 && k.amount <= 0) continue;
        ember::Node* from = child(box, k.image);
        ember::Node* target = child(topBar, k.target);
        ember::Vec2 end;
        if (target) {
            // Icons are children of the HUD, so the target's place is added up through the bar and
            // the bar's parent, which may be a popup that the bar has been attached to.
            end = target->getPosition() + topBar->getPosition();
            if (topBar->getParent()) end += topBar->getParent()->getPosition();
        }
        const ember::Vec2 start = box->getPosition() + (from ? from->getPosition() : ember::Vec2::ZERO);
        // A single unit flies as one icon and any other amount as ten.
        const int n = k.amount == 1 ? 1 : 10;
        for (int i = 0; i < n; ++i) {
            ember::Sprite* icon = ember::Sprite::create(k.file);
            if (!icon) {
                ember::log("BattleHud: %s cannot be read", k.file);
                // An icon that cannot be drawn still carries its share.
                icon = ember::Sprite::create();
            }
            addChild(icon, 300);
            icon->setPosition(start);
            // The last icon takes the remainder, so the shares add up to the full amount. For 25,
            // nine icons carry 2 and the last carries 2 + 5 = 7; for 5, nine carry 0 and the last
            // carries 5.
            const int share = k.amount / n + (i == n - 1 ? k.amount % n : 0);
            icon->setTag(share);
            // Counts the icons of every kind together, so the landing code can tell when the last
            // of them is down.
            ++rewardIconsFlying;
            const ember::Vec2 spread(static_cast<float>(std::rand() % 160 - 80),
                                     static_cast<float>(std::rand() % 160 - 80));
            // Copied out of the table because the callback runs after this method has returned,
            // when the table no longer exists.
            auto left = k.left;
            // A reward the server recorded was paid with its claim: its icons only show it.
            auto credit = rewardPaid ? nullptr : k.credit;
            // Icons leave 0.07 seconds apart, scatter by up to 80 each way, pause and fly to the
            // counter. Each needs 1.4 seconds, so the tenth lands about 2.03 seconds after the
            // press.
            icon->runAction(ember::Sequence::create(
                ember::DelayTime::create(static_cast<float>(i) * 0.07f),
                ember::EaseInOut::create(ember::MoveBy::create(0.3f, spread), 2.0f), ember::DelayTime::create(0.5f),
                ember::EaseInOut::create(ember::MoveTo::create(0.6f, end), 2.0f),
                ember::CallFunc::create([this, icon, left, credit, game]() {
                    const int carried = icon->getTag();
                    if (credit) (game->*credit)(carried);
                    this->*left -= carried;
                    --rewardIconsFlying;
                    // Gems land alongside the last gold and lumber: the totals wait for every icon.
                    if (rewardIconsFlying <= 0 && credit) {
                        rewardIconsFlying = 0;
                        // Sends the totals as they stand after all credits. A reward paid
                        // beforehand skips this, as its icons changed nothing.
                        BuggyServerManager::getInstance()->saveUser(ember::StringUtils::formatString(
                            "gem=%d&gold=%d&tree=%d", game->getGem(), game->getGold(), game->getLumber()));
                    }
                    // Comes last because the share is read from the icon's tag at the top of this
                    // callback.
                    icon->removeFromParent();
                }),
                nullptr));
        }
    }
    // The box can close while the icons are still in the air, since they hang on the HUD and not
    // on the box.
    closePopup();
}
