/*
 * Builds the hero detail popup and carries out what its buttons ask: upgrading a hero, moving it
 * between inventory and deck, and firing it. showHeroDetail stores the record in selectedHero, and
 * the button handlers work on that pointer and on the two lists. A handler that changes a hero or
 * a list rewrites the strings of the lists concerned, hands field numbers to saveUserData, closes
 * the popup and refreshes the page. An upgrade then opens the popup again, this time with the
 * level-up effect, while firing first asks in a second popup.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "game/pages/HeroPage.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// Indexed by rank, so an index must lie in 0 to 4; showHeroDetail clamps the rank before it reads
// here.
const char* const kRarityNames[5] = {"common hero", "good hero", "great hero", "rare hero", "epic hero"};

// Source alpha, one.
const ember::BlendFunc kAdditive = {0x0302, 1};

// Compares pointers, not contents: two heroes of equal type, level and rank are still different
// entries. Gives -1 when the record is not in the list.
int indexOf(const std::vector<UnitRecord*>& list, const UnitRecord* record) {
    auto at = std::find(list.begin(), list.end(), record);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

// The result tells callers whether the hero really was in this list, and they stop on false before
// anything else is changed. The record itself is not deleted; only its pointer leaves the list.
bool eraseFirst(std::vector<UnitRecord*>& list, const UnitRecord* record) {
    auto at = std::find(list.begin(), list.end(), record);
    if (at == list.end()) return false;
    list.erase(at);
    return true;
}

// Meant as the last step of a sequence that runs on the same node. The lambda holds a bare
// pointer, so the node must still exist when the step is reached.
ember::CallFunc* removeSelf(ember::Node* node) {
    return ember::CallFunc::create([node]() { node->removeFromParent(); });
}

} // namespace

// Each rank adds a fifth of the base value, and the cast drops the fraction: base 101 at rank 2
// gives 1.4 * 101 = 141.4, so 141.
int HeroPage::heroHp(int type, int level, int rank) {
    return static_cast<int>((1.0f + 0.2f * rank) * GameManager::getInstance()->getUnitHp(type, level));
}

int HeroPage::heroAttack(int type, int level, int rank) {
    float attack = (1.0f + 0.2f * rank) * GameManager::getInstance()->getUnitAttack(type, level);
    // This hero's table holds a tenth of its attack.
    if (type == 56) attack *= 10;
    // The cast comes after the tenfold step so that tenths survive: about 4.2 becomes about 42,
    // where cutting first would leave 40.
    return static_cast<int>(attack);
}

// Fills the popup from the record as it is now; nothing in it follows later changes, which is why
// onUpgradeClicked closes and reopens it. A null hero is ignored, so callers may pass the result
// of a failed lookup. With upgraded set, the level-up effect plays over the figure.
void HeroPage::showHeroDetail(UnitRecord* hero, bool upgraded) {
    if (!hero) return;
    // The popup is found by name, so an open one goes first; two children called heroDetail would
    // make later lookups ambiguous.
    if (getChildByName("heroDetail")) closePopup();
    const bool inInventory = indexOf(inventory, hero) >= 0;
    const bool inDeck = indexOf(deck, hero) >= 0;
    selectedHero = hero;
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("UnitTrainInfo.lyb");
    if (!popup) {
        ember::log("HeroPage: UnitTrainInfo.lyb could not be loaded");
        return;
    }
    addChild(popup, 4);
    popup->setName("heroDetail");
    pushPopup(popup);
    popup->setPositionX(winSize.width / 2 - popup->getContentSize().width / 2);
    GameManager* game = GameManager::getInstance();
    LanguageManager* language = LanguageManager::getInstance();
    const int type = hero->unitType;
    const int level = hero->level;
    // Keeps the rank inside kRarityNames: a stored 7 is shown as 4, a negative one as 0. The
    // record keeps its own value.
    const int rank = std::max(0, std::min(4, hero->rank));

    bind(popup, "btnClose", [this](ember::Ref*) { closePopup(); });
    bind(popup, "btnBlock", [this](ember::Ref*) { closePopup(); });
    if (auto* upgrade = bind(popup, "btnUpgrade", [this](ember::Ref*) { onUpgradeClicked(); })) {
        setLabel(find(upgrade, "lblGold"), std::to_string(game->getGoldStorage(level)));
        setLabel(find(upgrade, "lblTree"), std::to_string(game->getLumberStorage(level)));
        Title::setKey(find(upgrade, "lblTitle"), "upgrade");
    }
    ember::Node* hire = find(popup, "btnHire");
    if (hire) hire->setVisible(false);
    auto* toDeck = bind(popup, "btnMoveToDeck", [this](ember::Ref*) { onMoveToDeckClicked(); });
    auto* fromDeck = bind(popup, "btnRemoveFromDeck", [this](ember::Ref*) { onRemoveFromDeckClicked(); });
    auto* fire = bind(popup, "btnFire", [this](ember::Ref*) { onFireClicked(); });
    if (toDeck) {
        toDeck->setVisible(inInventory);
        Title::setKey(find(toDeck, "lblTitle"), "move to deck");
    }
    if (fromDeck) {
        fromDeck->setVisible(inDeck);
        Title::setKey(find(fromDeck, "lblTitle"), "remove from deck");
    }
    if (fire) {
        fire->setVisible(inInventory);
        // Order matters here: fire takes the place of the move button before that button is itself
        // moved to the place of the hidden hire button below. Swapped, both would end up on the
        // hire spot, and both are visible for an inventory hero.
        if (toDeck) fire->setPosition(toDeck->getPosition());
        Title::setKey(find(fire, "lblTitle"), "fire");
    }
    if (hire) {
        // The hire button is hidden and only lends its position. Both deck buttons may share it,
        // since one shows for inventory heroes and the other for deck heroes.
        if (toDeck) toDeck->setPosition(hire->getPosition());
        if (fromDeck) fromDeck->setPosition(hire->getPosition());
    }
    for (const char* hidden : {"ndUpgradeTime", "ndUpgradeTimer", "lblAttackAdd", "lblHPAdd"})
        if (ember::Node* node = find(popup, hidden)) node->setVisible(false);
    setLabel(find(popup, "lblAttackAdd"),
             ember::StringUtils::formatString("+%d",
                                              game->getUnitAttack(type, level + 1) - game->getUnitAttack(type, level)));
    setLabel(find(popup, "lblHPAdd"),
             ember::StringUtils::formatString("+%d", game->getUnitHp(type, level + 1) - game->getUnitHp(type, level)));
    setLabel(find(popup, "lblHP"), std::to_string(heroHp(type, level, rank)));
    auto* levelLabel = dynamic_cast<ember::ui::Text*>(find(popup, "lblLevel"));
    if (levelLabel) {
        // Levels are stored from zero and shown from one, so a stored 0 reads as Lv.1.
        language->setText(levelLabel, ember::StringUtils::formatString("Lv.%d/%d", level + 1, maxLevel(rank)));
        // Cloning the level label carries its look over to the rarity word; only size, outline,
        // anchor, place and text are then set anew.
        auto* rarity = dynamic_cast<ember::ui::Text*>(levelLabel->clone());
        if (rarity) {
            rarity->setName("lblRarity");
            popup->addChild(rarity, 10);
            rarity->setAnchorPoint(ember::Vec2(0.5f, 0.5f));
            // At the top of the card, above the hero's head; the level stands at its foot.
            const ember::Vec2 top = levelLabel->getPosition() + ember::Vec2(0.0f, 520.0f);
            // The offset is measured in the space of the level label's parent, but the clone hangs
            // on the popup, so the point goes through world space to land in the popup's own
            // coordinates.
            rarity->setPosition(popup->convertToNodeSpace(levelLabel->getParent()->convertToWorldSpace(top)));
            rarity->setFontSize(44);
            rarity->enableOutline(ember::Color4B::BLACK, 4);
            language->setTextByKey(rarity, kRarityNames[rank]);
        }
    }
    const std::string name = GameManager::getUnitName(type);
    setLabel(find(popup, "lblName"), language->getString(name));
    Title::setKey(find(popup, "lblDesc"), name + " desc");
    const bool eventHero = type == game->getMonthlyEventHero() || type == game->getMidMonthEventHero();
    const int attack = heroAttack(type, level, rank);
    std::string attackText = std::to_string(attack);
    // Heroes of either running event show half their attack as a bonus behind the plain number,
    // with integer division: 141 reads 141(+70). The skill chance below is treated the same way.
    if (eventHero) attackText += ember::StringUtils::formatString("(+%d)", attack / 2);
    setLabel(find(popup, "lblAttack"), attackText);
    if (auto* skillIcon = dynamic_cast<ember::ui::ImageView*>(find(popup, "imgPopulation"))) {
        skillIcon->loadTexture("iconSkill.png");
        skillIcon->ignoreContentAdaptWithSize(false);
        skillIcon->setContentSize(ember::Size(100, 100));
    }
    std::string skillText = ember::StringUtils::formatString("%d%%", skillChance(rank));
    if (eventHero) skillText += ember::StringUtils::formatString("(+%d)", skillChance(rank) / 2);
    setLabel(find(popup, "lblPopulation"), skillText);
    const ember::Color3B colour = GameManager::getRarityColor(rank);
    ember::Node* iconBack = find(popup, "imgIconBack");
    if (iconBack) iconBack->setColor(colour);
    if (ember::Node* complete = find(popup, "btnComplete")) complete->setColor(colour);
    if (ember::Node* figure = heroFigure(type)) {
        figure->setScale(1.3f);
        // onUpgradeClicked looks the figure up by this name to make it bounce.
        figure->setName("spChar");
        popup->addChild(figure);
        const ember::Vec2 at =
            (iconBack ? iconBack->getPosition() : ember::Vec2(winSize.width / 2, winSize.height / 2)) +
            ember::Vec2(0, -100);
        figure->setPosition(at);
        if (upgraded) playLevelUpEffect(popup, at);
    }
    // At this tutorial step the arrow moves on from the first inventory hero to the move-to-deck
    // button. onMoveToDeckClicked ends the step by setting it to 4.
    if (tutorialStep == 3) {
        if (ember::Node* list = find(layoutRoot(), "svInventory"))
            if (ember::Node* first = find(list, "inventoryHero0"))
                if (ember::Node* arrow = first->getChildByName("arrow")) arrow->removeFromParent();
        if (toDeck) addTutorialArrow(toDeck);
    }
}

// Times the pieces against each other by their delays: the bolt starts at once, the glow and
// sparks appear at 0.24 s, and the dark shade and the flash at 0.3 s. Those waiting start at
// opacity 0, and a fade of zero length switches them on. The shade, glow, sparks and flash each
// end their sequence by removing themselves, so nothing of them piles up in the popup.
void HeroPage::playLevelUpEffect(ember::Node* popup, const ember::Vec2& at) {
    if (ember::Sprite* bolt = ember::Sprite::createWithSpriteFrameName("lightning0.png")) {
        bolt->setAnchorPoint(ember::Vec2(0.5f, 0));
        bolt->setPosition(at + ember::Vec2(0, -49));
        popup->addChild(bolt, 11);
        GameManager::getInstance()->playAnimation(bolt, "effectLightning", false, true);
    }
    if (ember::Sprite* shade = ember::Sprite::create("whiteBigCircle.png")) {
        shade->setColor(ember::Color3B::BLACK);
        shade->setScale(4);
        shade->setPosition(at + ember::Vec2(0, 100));
        shade->setOpacity(0);
        popup->addChild(shade);
        // Appears at 0.3 s, holds until 0.4 s and is gone by 0.7 s, in step with the flash at the
        // end of this method.
        shade->runAction(ember::Sequence::create(ember::DelayTime::create(0.3f), ember::FadeTo::create(0, 60),
                                                 ember::DelayTime::create(0.1f), ember::FadeOut::create(0.3f),
                                                 removeSelf(shade), nullptr));
    }
    if (ember::Sprite* glow = ember::Sprite::create("whiteBigCircle.png")) {
        glow->setColor(ember::Color3B(80, 250, 255));
        glow->setBlendFunc(kAdditive);
        glow->setPosition(at);
        glow->setOpacity(0);
        popup->addChild(glow);
        glow->runAction(ember::Sequence::create(ember::DelayTime::create(0.24f), ember::FadeTo::create(0, 120),
                                                ember::ScaleTo::create(0.1f, 2), ember::FadeOut::create(0.2f),
                                                removeSelf(glow), nullptr));
    }
    for (int i = 0; i < 5; ++i) {
        ember::Sprite* spark = ember::Sprite::create("whiteBigCircle.png");
        if (!spark) break;
        spark->setColor(ember::Color3B(0, 240, 250));
        spark->setScale(0.2f);
        spark->setBlendFunc(kAdditive);
        spark->setPosition(at);
        spark->setOpacity(0);
        popup->addChild(spark);
        // A random whole degree turned into radians; 90 degrees, for instance, sends the spark 180
        // units straight up.
        const float angle = static_cast<float>(std::rand() % 360) * 3.14159265f / 180.0f;
        const ember::Vec2 move(180 * std::cos(angle), 180 * std::sin(angle));
        spark->runAction(ember::Sequence::create(ember::DelayTime::create(0.24f), ember::FadeTo::create(0, 120),
                                                 ember::MoveBy::create(0.2f, move), removeSelf(spark), nullptr));
        // Runs beside the sequence above, not after it: the flight lasts from 0.24 s to 0.44 s, so
        // the fade sets in halfway through.
        spark->runAction(after(0.34f, ember::FadeOut::create(0.2f)));
    }
    if (ember::Sprite* flash = ember::Sprite::createWithSpriteFrameName("lightning5.png")) {
        flash->setAnchorPoint(ember::Vec2(0.5f, 0));
        flash->setPosition(at + ember::Vec2(0, -49));
        flash->setOpacity(0);
        popup->addChild(flash, 1);
        flash->runAction(ember::Sequence::create(ember::DelayTime::create(0.3f), ember::FadeTo::create(0, 30),
                                                 ember::DelayTime::create(0.1f), ember::FadeOut::create(0.3f),
                                                 removeSelf(flash), nullptr));
    }
}

// Checks gold, lumber and the level cap before it touches anything, so a refused upgrade costs
// nothing. The prices come from the same calls, with the same level, that fill the button's labels
// in showHeroDetail.
void HeroPage::onUpgradeClicked() {
    UnitRecord* hero = selectedHero;
    if (!hero) return;
    GameManager* game = GameManager::getInstance();
    const int goldPrice = game->getGoldStorage(hero->level);
    const int lumberPrice = game->getLumberStorage(hero->level);
    if (game->getGold() < goldPrice) {
        toast("not enough gold");
        return;
    }
    if (game->getLumber() < lumberPrice) {
        toast("not enough lumber");
        return;
    }
    // The cap rises by two with each rank: rank 0 stops at stored level 9, shown as 10, and rank 4
    // at 17, shown as 18.
    if (hero->level >= 2 * hero->rank + 9) {
        toast("max level alert");
        return;
    }
    game->addGold(-goldPrice);
    game->addLumber(-lumberPrice);
    hero->level += 1;
    // Both positions are taken before the page is refreshed, because they are used afterwards to
    // find the hero again.
    const int i = indexOf(inventory, hero);
    const int j = indexOf(deck, hero);
    // Fields 1 and 2 go out with every upgrade; 11 joins them when the deck string was rewritten
    // and 10 when the inventory string was.
    std::vector<int> fields = {1, 2};
    if (j >= 0) {
        saveDeckString();
        fields.push_back(11);
    }
    if (i >= 0) {
        saveInventoryString();
        fields.push_back(10);
    }
    BuggyServerManager::getInstance()->saveUserData(fields);
    closePopup();
    refreshHeroLists();
    // The deck position wins over the inventory one, and each is checked against the list's
    // present size. If neither holds, again stays null and showHeroDetail simply returns.
    UnitRecord* again = nullptr;
    if (j >= 0 && j < static_cast<int>(deck.size()))
        again = deck[j];
    else if (i >= 0 && i < static_cast<int>(inventory.size()))
        again = inventory[i];
    showHeroDetail(again, true);
    if (ember::Node* detail = getChildByName("heroDetail"))
        if (ember::Node* figure = detail->getChildByName("spChar")) {
            // The bounce is relative to the figure's present scale, so it returns to that size:
            // 1.3 swells to 1.56 and comes back to 1.3.
            const float s = figure->getScale();
            figure->runAction(ember::Sequence::create(ember::ScaleTo::create(0.15f, 1.2f * s),
                                                      ember::EaseIn::create(ember::ScaleTo::create(0.12f, s), 2),
                                                      nullptr));
        }
}

// A deck takes at most 12 heroes. The hero must be found in the inventory before it is appended to
// the deck, so a repeated call cannot enter it twice.
void HeroPage::onMoveToDeckClicked() {
    if (deck.size() >= 12) {
        toast("not enough slot");
        return;
    }
    if (!eraseFirst(inventory, selectedHero)) return;
    deck.push_back(selectedHero);
    inventoryChanged = true;
    saveInventoryString();
    deckChanged = true;
    saveDeckString();
    std::vector<int> fields = {11, 10};
    BuggyServerManager::getInstance()->saveUserData(fields);
    closePopup();
    refreshHeroLists();
    if (tutorialStep == 3) {
        tutorialStep = 4;
        showTutorialTalk(LanguageManager::getInstance()->getString("hero tutorial 2"));
    }
}

// Mirror of onMoveToDeckClicked, without a slot limit on the receiving side; the hero goes to the
// end of the inventory.
void HeroPage::onRemoveFromDeckClicked() {
    if (!eraseFirst(deck, selectedHero)) return;
    inventory.push_back(selectedHero);
    inventoryChanged = true;
    saveInventoryString();
    deckChanged = true;
    saveDeckString();
    std::vector<int> fields = {11, 10};
    BuggyServerManager::getInstance()->saveUserData(fields);
    closePopup();
    refreshHeroLists();
}

// Only asks. The hero stays in the inventory until onFireConfirmed runs; no, or a tap on btnBlock,
// closes the box and leaves the detail popup beneath it.
void HeroPage::onFireClicked() {
    ember::Node* box = loadPopup("MessageBox.lyb", "messageBox", 4, false);
    if (!box) return;
    bind(box, "btnBlock", [this](ember::Ref*) { closePopup(); });
    if (auto* no = bind(box, "btnNo", [this](ember::Ref*) { closePopup(); })) Title::setKey(find(no, "lbl"), "no");
    if (auto* yes = bind(box, "btnYes", [this](ember::Ref*) { onFireConfirmed(); }))
        Title::setKey(find(yes, "lbl"), "yes");
    Title::setKey(find(box, "lblDescription"), "fire ask");
}

// Searches the inventory alone, so a hero that stands in the deck is not fired. selectedHero is
// cleared because the record no longer belongs to a list, and the null makes onUpgradeClicked
// return early.
void HeroPage::onFireConfirmed() {
    if (!eraseFirst(inventory, selectedHero)) return;
    selectedHero = nullptr;
    inventoryChanged = true;
    saveInventoryString();
    std::vector<int> fields = {10};
    BuggyServerManager::getInstance()->saveUserData(fields);
    // Two popups are open at this point: the first call closes the question box, the second the
    // hero detail under it.
    closePopup();
    closePopup();
    refreshHeroLists();
}
