/*
 * Runs the two hero chests: it shows what an opening costs right now, takes the payment, draws a
 * random hero and plays its reveal. A tap on a chest button goes one of three ways: a held key
 * draws at once, gems go through a question popup, and a free draw waits for the server's time.
 * All of these, and the draw-again buttons, end in drawHero, which adds the hero to the inventory
 * and opens the reveal; the caller then saves the inventory string, sends the user data and
 * rebuilds the lists, in that order. Between a tap and its later answer, freeDrawChest and
 * gemChestPrice remember what was asked. The draw-rate popup reads the same hero weights as the
 * draw, so changing a weight changes both.
 */
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/pages/HeroPage.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

namespace {

// One row per chest, indexed by the chest button's tag: 0 for wood, 1 for gold.
struct Chest {
    const char* button;
    const char* freeTimeKey;
    // In seconds, as it is added straight to the server's time.
    int freePeriod;
    int price;
    // Price of a draw from the reveal popup, 10 gems below the first price for both chests.
    int againPrice;
    // Both ends count: wood draws ranks 0 to 2, gold ranks 2 to 4. Several callers repeat these
    // bounds as plain numbers, so a change here has to be made there too.
    int firstRank;
    int lastRank;
    const char* keyImage;
    const char* closedImage;
    const char* openImage;
};

// The free periods are 23 h 55 min and 6 d 23 h 30 min, a little short of a day and a week.
const Chest kChests[2] = {
    {"btnGacha0", "KEY_WOOD_CHEST_GACHA_NEXT_FREE_TIME2", 86100, 60, 50, 0, 2, "keyWood.png", "chestWoodClosed.png",
     "chestWoodOpen.png"},
    {"btnGacha1", "KEY_GOLD_CHEST_GACHA_NEXT_FREE_TIME2", 603000, 300, 290, 2, 4, "keyGold.png", "chestGoldClosed.png",
     "chestGoldOpen.png"},
};

// Any index other than 0 counts as the gold chest.
int keysOf(int chest) {
    GameManager* game = GameManager::getInstance();
    return chest == 0 ? game->getWoodKeys() : game->getGoldKeys();
}

// Seconds from now to the chest's next free time, setting a full period from now when none is stored.
int64_t secondsLeft(const Chest& chest, int64_t now) {
    BuggyServerManager* server = BuggyServerManager::getInstance();
    std::string text = store()->getStringForKey(chest.freeTimeKey, "");
    if (text.empty()) {
        // A chest seen for the first time is therefore not free at once; its first free draw comes
        // a full period later.
        store()->setStringForKey(chest.freeTimeKey, server->formatTime(now + chest.freePeriod));
        if (chest.freePeriod == kChests[1].freePeriod)
            ember::logDebug("value: %s", server->formatTime(now + chest.freePeriod).c_str());
        text = store()->getStringForKey(chest.freeTimeKey, "");
    }
    // Zero or less means the free draw is due; the callers test for exactly that.
    return server->parseTime(text) - now;
}

} // namespace

// The pool is types 47 to 64, 18 in all. Both the draw and the rate popup add up the weights of
// this list, so adding a type lowers the share of the others without further edits.
std::vector<int> HeroPage::getDrawableHeroes() {
    std::vector<int> types;
    for (int type = 47; type <= 64; ++type) types.push_back(type);
    return types;
}

int HeroPage::getHeroDrawWeight(int type) {
    // Indexed by type minus 47, so it covers types 47 to 76. Only the first 18 entries take part
    // in draws while the pool ends at 64; those add up to 4974.
    static const int kWeights[30] = {581, 881, 581, 781, 211, 211, 211, 211, 211, 11, 211, 211, 23, 23, 14,
                                     63,  525, 14,  10,  14,  9,   14,  14,  14,  23, 23,  23,  7,  14, 14};
    // Keeps the index inside the table; a type beyond it would weigh 500.
    if (type < 47 || type > 76) return 500;
    return kWeights[type - 47];
}

// The chest is told by lastRank, since rank 2 belongs to both: it weighs 5 in the wood chest and
// 90 in the gold one. Each table adds up to 100, so a weight reads as a percentage.
int HeroPage::rarityWeight(int lastRank, int rank) {
    static const int kWood[3] = {85, 10, 5};
    static const int kGold[3] = {90, 8, 2};
    if (lastRank > 2) return rank >= 2 && rank <= 4 ? kGold[rank - 2] : 0;
    return rank >= 0 && rank <= 2 ? kWood[rank] : 0;
}

// Walks the ranks, taking each weight off r until r falls inside one. For the wood chest, r = 95
// leaves 10 after rank 0 and 0 after rank 1, which gives rank 2; for the gold chest the same r
// leaves 5 after rank 2 and gives rank 3.
int HeroPage::pickRarity(int firstRank, int lastRank, int r) {
    // Each rank owns exactly its weight's worth of values, as the draw-rate popup states.
    for (int k = firstRank; k <= lastRank; ++k) {
        const int w = rarityWeight(lastRank, k);
        if (r < w) return k;
        r -= w;
    }
    // Reached only when r is not below the sum of the weights.
    return lastRank;
}

// The same walk over hero weights: r = 600 passes type 47 (581), leaves 19 and gives type 48.
int HeroPage::pickHeroType(int r) {
    const std::vector<int> types = getDrawableHeroes();
    for (int type : types) {
        const int w = getHeroDrawWeight(type);
        if (r < w) return type;
        r -= w;
    }
    return types.back();
}

// Gives 0 to total - 1, the range the two pick functions expect; the test on total keeps the
// remainder from dividing by zero.
int HeroPage::drawValue(int total) { return total > 0 ? std::rand() % total : 0; }

void HeroPage::refreshChests(int64_t now) {
    int64_t left[2];
    // Done before the layout check, so a missing free time gets stored even when there is no
    // layout to show it.
    for (int chest = 0; chest < 2; ++chest) left[chest] = secondsLeft(kChests[chest], now);
    if (!layoutRoot()) return;
    LanguageManager* language = LanguageManager::getInstance();
    for (int chest = 0; chest < 2; ++chest) {
        ChestNodes& nodes = _chests[chest];
        if (!nodes.button) continue;
        // The dot follows the timer alone, so it also shows while keys are held.
        if (nodes.redDot) nodes.redDot->setVisible(left[chest] <= 0);
        if (!nodes.label || !nodes.icon) continue;
        // The tag tells onChestButtonClicked what the label offers: 0 for a free draw, anything
        // else for a price. It has to be set along with the text.
        nodes.label->setTag(kChests[chest].price);
        const int keys = keysOf(chest);
        std::string shown;
        // Keys come first: with keys in hand the button shows their count, even when a free draw
        // is due. Without keys it shows "free" or the gem price.
        if (keys <= 0 && left[chest] <= 0) {
            shown = language->getString("free");
            nodes.label->setTag(0);
        } else {
            shown = std::to_string(keys <= 0 ? kChests[chest].price : keys);
        }
        const bool changed = nodes.label->getString() != shown;
        if (changed) language->setText(nodes.label, shown);
        const char* image = keys <= 0 ? "gem.png" : kChests[chest].keyImage;
        // Runs only when the text or the picture changed, which spares loading a texture and
        // laying out the pair again on every tick.
        if (changed || nodes.image != image) {
            nodes.image = image;
            nodes.icon->loadTexture(image);
            // Lets the size set next hold instead of the texture's own; the gem and key pictures
            // need different sizes.
            nodes.icon->ignoreContentAdaptWithSize(false);
            nodes.icon->setContentSize(keys <= 0 ? ember::Size(97, 78) : ember::Size(31, 60));
            GameManager::getInstance()->centerNodePair(nodes.icon, nodes.label, 30.0f, 422.0f, 0.0f);
        }
        if (nodes.timeLeft) {
            nodes.timeLeft->setVisible(left[chest] > 0);
            // The countdown's text changes once a second; the frames between keep it.
            if (left[chest] > 0 && left[chest] != nodes.shownLeft) {
                // shownLeft starts at INT64_MIN, so the first positive countdown always gets
                // through.
                nodes.shownLeft = left[chest];
                const std::string text = language->getString("next free pick") + ": " +
                                         GameManager::formatTimeLeftBlinking(static_cast<int>(left[chest]));
                if (nodes.timeLeft->getString() != text) language->setText(nodes.timeLeft, text);
            }
        }
    }
}

// Keys are spent before gems or a free draw are considered, matching what refreshChests shows on
// the button.
void HeroPage::onChestButtonClicked(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    Title::guardButton(sender);
    const int chest = button->getTag();
    // The tag becomes an index into kChests, so any other value must stop here.
    if (chest != 0 && chest != 1) return;
    // The welcome talk points at the free wood chest: a tap on it goes on with the tour.
    if (tutorialStep == 0 && chest == 0) passTourTalk();
    if (keysOf(chest) <= 0) {
        auto* label = dynamic_cast<ember::ui::Text*>(find(button, "lbl"));
        if (label && label->getTag() != 0) {
            const int price = std::atoi(label->getString().c_str());
            if (GameManager::getInstance()->getGem() < price)
                toast("not enough gems");
            else
                askOpenChestWithGems(price);
        } else {
            // Nothing is drawn yet. The chest is remembered before the time is requested, because
            // drawFreeChest needs it to decide against the server's clock.
            freeDrawChest = chest;
            waitingForServerTime = true;
            BuggyServerManager::getInstance()->requestServerTime();
        }
        return;
    }
    GameManager* game = GameManager::getInstance();
    if (chest == 0)
        game->addWoodKeys(-1);
    else
        game->addGoldKeys(-1);
    drawHero(kChests[chest].firstRank, kChests[chest].lastRank);
    saveInventoryString();
    std::vector<int> fields = {12, 10};
    BuggyServerManager::getInstance()->saveUserData(fields);
    refreshHeroLists();
}

// The free draw proper, which relies on freeDrawChest having been set by the tap; its starting
// value of -1 ends the call here.
void HeroPage::drawFreeChest() {
    if (freeDrawChest != 0 && freeDrawChest != 1) return;
    const Chest& chest = kChests[freeDrawChest];
    BuggyServerManager* server = BuggyServerManager::getInstance();
    const int64_t now = server->getServerTime();
    const int64_t left = server->parseTime(store()->getStringForKey(chest.freeTimeKey, "")) - now;
    // The fresh server time may say the chest is not due after all.
    if (left > 0) return;
    // The next period counts from this draw, not from when the chest came due, so free draws do
    // not pile up while the player is away.
    const std::string next = server->formatTime(now + chest.freePeriod);
    store()->setStringForKey(chest.freeTimeKey, next);
    if (freeDrawChest == 1) ember::logDebug("value: %s", next.c_str());
    drawHero(chest.firstRank, chest.lastRank);
    saveInventoryString();
    std::vector<int> fields = {10};
    server->saveUserData(fields);
    refreshHeroLists();
}

void HeroPage::askOpenChestWithGems(int price) {
    // Kept for the "yes" button, whose handler takes no price.
    gemChestPrice = price;
    ember::Node* popup = loadPopup("GemRewardMessageBox.lyb", "chestOpenWithGemAskPopup", 4, false);
    if (!popup) return;
    if (ember::Node* background = find(popup, "imgBackground")) GameManager::getInstance()->slideInPopup(background);
    auto* ok = bind(popup, "btnOk", [this](ember::Ref*) { onOpenChestWithGemsConfirmed(); });
    if (ok) Title::setKey(find(ok, "lbl"), "yes");
    // With "yes" laid out at x 360 and "no" at 540, "yes" moves to 180, so the two stand evenly
    // around 360.
    if (auto* no = bind(popup, "btnNo", [this](ember::Ref*) { closePopup(); })) {
        no->setVisible(true);
        Title::setKey(find(no, "lbl"), "no");
        // A question: "yes" steps left of centre as far as "no" stands right of it.
        if (ok) ok->setPositionX(2.0f * ok->getPositionX() - no->getPositionX());
    }
    // The layout also has gold and tree parts; this question shows only gems.
    for (const char* hidden : {"lblGold", "imgGold", "lblTree", "imgTree"})
        if (ember::Node* node = find(popup, hidden)) node->setVisible(false);
    ember::Node* count = find(popup, "lblGemCount");
    setLabel(count, std::to_string(price));
    ember::Node* gem = find(popup, "imgGem");
    if (gem && count)
        GameManager::getInstance()->centerNodePair(gem, count, 50.0f, popup->getContentSize().width / 2, 0);
    Title::setKey(find(popup, "lblDescription"), "use gem to open chest");
}

// The question closes before the draw, because drawHero opens the reveal as a popup of its own.
void HeroPage::onOpenChestWithGemsConfirmed() {
    closePopup();
    GameManager::getInstance()->addGem(-gemChestPrice);
    // The chest is worked out from the price: 60 is below 300 and draws from the wood ranks, 300
    // draws from the gold ones. A wood price of 300 or more would break this.
    if (gemChestPrice < kChests[1].price)
        drawHero(0, 2);
    else
        drawHero(2, 4);
    saveInventoryString();
    std::vector<int> fields = {0, 10};
    BuggyServerManager::getInstance()->saveUserData(fields);
    refreshHeroLists();
}

// The gem check comes before closePopup, so a refusal leaves the current reveal open. The popup
// must close before the draw, or closePopup would meet the new reveal that drawHero pushes.
void HeroPage::onDrawWoodAgain() {
    GameManager* game = GameManager::getInstance();
    if (game->getGem() < kChests[0].againPrice) {
        toast("not enough gems");
        return;
    }
    closePopup();
    game->addGem(-kChests[0].againPrice);
    drawHero(0, 2);
    saveInventoryString();
    std::vector<int> fields = {0, 10};
    BuggyServerManager::getInstance()->saveUserData(fields);
    refreshHeroLists();
}

// As onDrawWoodAgain, with the gold chest's price of 290 and its ranks 2 to 4.
void HeroPage::onDrawGoldAgain() {
    GameManager* game = GameManager::getInstance();
    if (game->getGem() < kChests[1].againPrice) {
        toast("not enough gems");
        return;
    }
    closePopup();
    game->addGem(-kChests[1].againPrice);
    drawHero(2, 4);
    saveInventoryString();
    std::vector<int> fields = {0, 10};
    BuggyServerManager::getInstance()->saveUserData(fields);
    refreshHeroLists();
}

// Closing the reveal with its ok button is what moves the tour from step 1 to step 2. Drawing
// again closes the popup directly and leaves the step as it was.
void HeroPage::onItemGetClosed() {
    closePopup();
    if (tutorialStep != 1) return;
    tutorialStep = 2;
    showTutorialTalk(LanguageManager::getInstance()->getString("hero tutorial 1"));
    // The arrow on the wood chest has done its work once the first hero has been seen.
    if (ember::Node* chest = find(layoutRoot(), "btnGacha0"))
        if (ember::Node* arrow = chest->getChildByName("arrow")) arrow->removeFromParent();
}

// Rarity and hero type come from two separate draws, so the type's chances are the same at any
// rank. The caller pays beforehand, and saves and refreshes the lists afterwards.
UnitRecord* HeroPage::drawHero(int firstRank, int lastRank) {
    int total = 0;
    for (int k = firstRank; k <= lastRank; ++k) total += rarityWeight(lastRank, k);
    const int rank = pickRarity(firstRank, lastRank, drawValue(total));
    ember::logDebug("picked: %d", rank);
    int sum = 0;
    for (int type : getDrawableHeroes()) sum += getHeroDrawWeight(type);
    // The page owns the record through keep; the inventory holds only a plain pointer to it.
    auto* hero = keep(new UnitRecord());
    hero->unitType = pickHeroType(drawValue(sum));
    hero->level = 0;
    hero->rank = rank;
    inventory.push_back(hero);
    // Only the show depends on the popup: if its layout cannot be loaded, the hero is still in the
    // inventory.
    revealHero(*hero, firstRank);
    inventoryChanged = true;
    return hero;
}

// Builds the whole animation up front as delayed actions on one timeline: the closed chest shakes
// until 0.5 s, the open one takes over, the card rises, the flash hides the hero's arrival and the
// buttons come last.
void HeroPage::revealHero(const UnitRecord& hero, int firstRank) {
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("ItemGet.lyb");
    if (!popup) {
        ember::log("HeroPage: ItemGet.lyb could not be loaded");
        return;
    }
    addChild(popup, 200);
    pushPopup(popup);
    popup->setName("itemGet");
    const float x = winSize.width / 2 - popup->getContentSize().width / 2;
    // The popup is centred across the window and ndFront is shifted back by the same amount, so
    // things added to it can use window x positions. In a window 1080 wide with a popup of 720,
    // the shifts are 180 and -180.
    popup->setPositionX(x);
    ember::Node* front = find(popup, "ndFront");
    if (!front)
        front = popup;
    else
        front->setPositionX(-x);
    GameManager* game = GameManager::getInstance();
    game->addSparkleSweep(front);

    // The wood chest starts at rank 0 and the gold one at 2, so the first rank is enough to tell
    // them apart.
    const bool gold = firstRank != 0;
    const ember::Vec2 chestAt(winSize.width / 2, 260);
    if (ember::Sprite* closed = ember::Sprite::create(gold ? kChests[1].closedImage : kChests[0].closedImage)) {
        front->addChild(closed);
        closed->setPosition(chestAt);
        // A fade of zero length hides the chest at once when the shrinking ends, at the moment the
        // open chest appears.
        closed->runAction(
            ember::Sequence::create(ember::ScaleTo::create(0.5f, 0.7f), ember::FadeOut::create(0), nullptr));
        // The turns of 5, -10 and 5 degrees cancel out, so the shaking does not drift.
        closed->runAction(ember::RepeatForever::create(
            ember::Sequence::create(ember::RotateBy::create(0.03f, 5), ember::RotateBy::create(0.06f, -10),
                                    ember::RotateBy::create(0.03f, 5), nullptr)));
    }
    if (ember::Sprite* open = ember::Sprite::create(gold ? kChests[1].openImage : kChests[0].openImage)) {
        front->addChild(open);
        open->setPosition(chestAt);
        // Hidden and already at 0.7, the scale the closed chest ends on, so the swap at 0.5 s does
        // not jump in size. The sequence ends at 2.0 s with the chest shrunk and hidden.
        open->setOpacity(0);
        open->setScale(0.7f);
        open->runAction(ember::Sequence::create(ember::DelayTime::create(0.5f), ember::FadeIn::create(0),
                                                ember::JumpBy::create(0.3f, ember::Vec2::ZERO, 100, 1),
                                                ember::DelayTime::create(1.0f), ember::ScaleTo::create(0.2f, 0.1f),
                                                ember::FadeOut::create(0), nullptr));
        open->runAction(after(0.5f, ember::EaseBackOut::create(ember::ScaleTo::create(0.3f, 1.0f))));
    }

    const ember::Vec2 cardAt(winSize.width / 2, winSize.height / 2 + 200);
    // The card and the flash start 500 below their place and both move up by 500; the two numbers
    // have to agree for them to land on cardAt.
    const ember::Vec2 cardStart = cardAt - ember::Vec2(0, 500);
    auto* cardTemplate = dynamic_cast<ember::ui::Widget*>(find(popup, "imgTemp"));
    auto* flashTemplate = dynamic_cast<ember::ui::Widget*>(find(popup, "imgWhiteCard"));
    if (cardTemplate) {
        ember::ui::Widget* card = cardTemplate->clone();
        front->addChild(card);
        card->setColor(GameManager::getRarityColor(hero.rank));
        card->setPosition(cardStart);
        card->setOpacity(0);
        card->runAction(after(0.51f, ember::FadeIn::create(0.1f)));
        card->runAction(after(0.51f, ember::EaseBackOut::create(ember::MoveBy::create(0.5f, ember::Vec2(0, 500)))));
        // The name stays on the card's strip below the hero.
        if (ember::Node* label = find(card, "lbl")) {
            setLabel(label, LanguageManager::getInstance()->getString(GameManager::getUnitName(hero.unitType)));
            label->setPosition(card->getContentSize().width / 2, card->getContentSize().height * 0.12f);
        }
    }
    if (flashTemplate) {
        ember::ui::Widget* flash = flashTemplate->clone();
        // Order 1 keeps the flash above the card and the hero figure, which are added at the
        // default order.
        front->addChild(flash, 1);
        flash->setPosition(cardStart);
        flash->setOpacity(0);
        flash->runAction(after(0.51f, ember::FadeIn::create(0.1f)));
        flash->runAction(after(0.51f, ember::EaseBackOut::create(ember::MoveBy::create(0.5f, ember::Vec2(0, 500)))));
        flash->runAction(after(0.8f, ember::FadeIn::create(0.1f)));
        // The flash stays longer for rarer heroes: 0.5 s at rank 0 and 0.9 s at rank 4. It begins
        // to fade at 1.6 s at the earliest, after the hero behind it has finished appearing at 1.4
        // s.
        flash->runAction(ember::Sequence::create(ember::DelayTime::create(0.8f), ember::FadeIn::create(0.3f),
                                                 ember::DelayTime::create(0.5f + 0.1f * hero.rank),
                                                 ember::FadeOut::create(1.0f), nullptr));
        flash->runAction(ember::RepeatForever::create(
            ember::Sequence::create(ember::RotateBy::create(0.05f, 5), ember::RotateBy::create(0.1f, -10),
                                    ember::RotateBy::create(0.05f, 5), nullptr)));
    }
    if (ember::Node* figure = heroFigure(hero.unitType)) {
        front->addChild(figure);
        figure->setName("revealedHero");
        figure->setPosition(cardAt + ember::Vec2(0, -60));
        figure->setOpacity(0);
        figure->runAction(after(1.1f, ember::FadeIn::create(0.3f)));
        // The shadow under the figure starts invisible itself, so fading in the figure alone would
        // not bring it out.
        for (ember::Node* shadow : figure->getChildren()) shadow->runAction(after(1.1f, ember::FadeIn::create(0.3f)));
    }

    if (auto* again = dynamic_cast<ember::ui::Widget*>(find(popup, "btnAgain"))) {
        setLabel(find(again, "lblPickCount"), ember::StringUtils::formatString("x%d", 1));
        again->setTag(1);
        setLabel(find(again, "lblPrice"), std::to_string(gold ? kChests[1].againPrice : kChests[0].againPrice));
        if (gold)
            again->addClickEventListener([this](ember::Ref*) { onDrawGoldAgain(); });
        else
            again->addClickEventListener([this](ember::Ref*) { onDrawWoodAgain(); });
        // The layout's own position is read before the button is moved 700 to the left, as it is
        // where the slide has to end.
        const ember::Vec2 place = again->getPosition();
        again->setOpacity(100);
        again->setPosition(place - ember::Vec2(700, 0));
        again->runAction(after(1.8f, ember::MoveTo::create(0.3f, place)));
        again->runAction(after(1.8f, ember::FadeIn::create(0.3f)));
    }
    if (auto* ok = bind(popup, "btnOk", [this](ember::Ref*) { onItemGetClosed(); })) {
        setLabel(find(ok, "lbl"), LanguageManager::getInstance()->getString("ok"));
        ok->setOpacity(0);
        ok->runAction(after(2.8f, ember::FadeIn::create(0.3f)));
    }
    // The templates go only after they have been cloned; left in place, they would show beside the
    // animated copies.
    if (cardTemplate) cardTemplate->removeFromParent();
    if (flashTemplate) flashTemplate->removeFromParent();
}

// Lists each drawable hero with its chance, four to a row. The chances are for the hero type alone
// and hold for both chests, since the rarity is drawn separately.
void HeroPage::showDrawRates() {
    ember::Node* popup = loadPopup("HeroDrawRate.lyb", "heroDrawRate", 200, false);
    if (!popup) return;
    GameManager* game = GameManager::getInstance();
    LanguageManager* language = LanguageManager::getInstance();
    if (ember::Node* background = find(popup, "imgBackground")) game->slideInPopup(background);
    bind(popup, "btnClose", [this](ember::Ref*) { closePopup(); });
    // A tap beside the board closes it too, as every popup of the page does.
    bind(popup, "btnBlock", [this](ember::Ref*) { closePopup(); });
    if (ember::Node* title = find(popup, "imgTitle")) Title::setKey(find(title, "lbl"), "draw rate");
    auto* list = dynamic_cast<ember::ui::ScrollView*>(find(popup, "sv"));
    if (!list) {
        ember::log("HeroPage: HeroDrawRate.lyb has no sv");
        return;
    }
    const std::vector<int> types = getDrawableHeroes();
    int sum = 0;
    for (int type : types) sum += getHeroDrawWeight(type);
    const float width = list->getContentSize().width;
    // An eighth of the width, cut to a whole number: columns stand 2 cells apart with the first
    // centred at 1, so four fit across.
    const float cell = static_cast<float>(static_cast<int>(width * 0.125f));
    // The 18 types give 18 / 4 + 1 = 5 rows, the last one partly filled.
    const int rows = static_cast<int>(types.size()) / 4 + 1;
    if (list->getContentSize().height < 2 * cell * rows)
        list->setInnerContainerSize(ember::Size(width, 2 * cell * rows));
    const float height = list->getInnerContainerSize().height;
    float x = cell;
    float u = 1.5f * cell;
    for (int type : types) {
        bool known = ember::UserDefault::getInstance()->getBoolForKey(
            ember::StringUtils::formatString("KEY_COLLECTION_UNLOCKED_FORMAT%d", type).c_str(), false);
        for (const std::vector<UnitRecord*>* owned : {&deck, &inventory})
            for (const UnitRecord* record : *owned) known = known || record->unitType == type;
        // u counts down from the top while y grows upwards, hence the subtraction from the inner
        // height.
        const ember::Vec2 at(x, height - u);
        if (ember::Node* figure = heroFigure(type)) {
            list->addChild(figure);
            figure->setPosition(at);
            if (!known) figure->setColor(ember::Color3B::BLACK);
        }
        const std::string name = known ? language->getString(GameManager::getUnitName(type)) : "???";
        if (ember::Label* label = language->createLabel(name, ember::Color4B::WHITE, 40)) {
            label->enableOutline(ember::Color4B::BLACK, 4);
            list->addChild(label);
            label->setPosition(at + ember::Vec2(0, -30));
        }
        // Type 47, for example, shows 581 * 100 / 4974 = 11.68%.
        const std::string rate = ember::StringUtils::formatString("(%.2f%%)", getHeroDrawWeight(type) * 100.0 / sum);
        if (ember::Label* label = language->createLabel(rate, ember::Color4B(166, 166, 166, 255), 30)) {
            label->enableOutline(ember::Color4B::BLACK, 3);
            list->addChild(label);
            label->setPosition(at + ember::Vec2(0, -75));
        }
        x += 2 * cell;
        // With a width of 800 and cells of 100, x runs 100, 300, 500, 700; the next value, 900,
        // starts a new row.
        if (x > width) {
            x = cell;
            u += 2 * cell;
        }
    }
    // Lines up the top of the content with the top of the view, so the list opens on its first
    // row.
    list->getInnerContainer()->setPositionY(list->getContentSize().height - height);
}
