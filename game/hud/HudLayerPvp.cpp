/*
 * Drives the HUD of an arena battle from the names and trophies at the top, through the countdown,
 * to the result panel and the way out. showPvpUI loads the layout and names it "pvpUI"; the later
 * methods find it by that name, so it must run first. showPvpResult fills the panel, stores the
 * trophies the game reckons and, if the battle began on the server's present day, sends the
 * result. showArenaCredited then replaces the shown figures with the server's. Trophies are stored
 * under separate keys for battle type 12 and for the rest.
 */
#include <cmath>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Animate.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/MultiplayManager.h"
#include "game/server/SplitText.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/UnitRecord.h"
#include "game/shell/Shorthands.h"

namespace {

// Every battle type but 12 shares the PVP6 key, here and in lastTimeLeftKey; the two must split
// the types alike, or a weekly reset would hit the wrong count.
const char* trophyKey(int battleType) { return battleType == 12 ? "KEY_PVP12_TROPHY" : "KEY_PVP6_TROPHY"; }
const char* lastTimeLeftKey(int battleType) {
    return battleType == 12 ? "KEY_PVP12_LAST_TIME_LEFT" : "KEY_PVP6_LAST_TIME_LEFT";
}

// Without a world the type is taken as 6, so the PVP6 keys are used.
int worldBattleType() {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    return world ? world->battleType : 6;
}

// Gives null for a missing parent, a missing child or a child that is no text, which lets setText
// pass over parts a layout lacks.
ember::ui::Text* textIn(ember::Node* parent, const std::string& name) {
    return parent ? dynamic_cast<ember::ui::Text*>(parent->getChildByName(name)) : nullptr;
}

void setText(ember::Node* parent, const std::string& name, const std::string& text) {
    if (ember::ui::Text* label = textIn(parent, name)) label->setString(text);
}

// A unit found in one of these lists counts as alive; showDeck dims the heroes whose tag is in
// none of them.
bool hasTag(const std::vector<const ember::Vector<Movable*>*>& lists, int tag) {
    for (const ember::Vector<Movable*>* list : lists)
        for (Movable* unit : *list)
            if (unit->getTag() == tag) return true;
    return false;
}

// One side's deck in its result slots: a skeleton per hero, the fallen ones dimmed under an explosion.
void showDeck(ember::Node* panel, const std::string& deck, const char* slotFormat, bool mirrored,
              const std::vector<const ember::Vector<Movable*>*>& alive, bool tagIsRecordIndex) {
    GameManager* game = GameManager::getInstance();
    const std::vector<std::string> records = splitText(deck, "_");
    // Two counts run here: j counts every piece of the deck, n only those with text. For the
    // pieces A, empty, B the hero B has j = 2 but slot number 1.
    int n = 0;
    for (size_t j = 0; j < records.size(); ++j) {
        if (records[j].empty()) continue;
        UnitRecord* record = GameManager::parseUnitRecord(records[j]);
        // The number is taken before the record is checked, so an unreadable record leaves its
        // slot empty and the heroes after it keep their places.
        const int number = n++;
        // The parsed record belongs to this loop and is deleted on each way out of a pass;
        // deleting null does nothing.
        if (!record || record->unitType < 0) {
            delete record;
            continue;
        }
        ember::Node* slot = panel->getChildByName(ember::StringUtils::formatString(slotFormat, number));
        if (!slot) {
            ember::log("pvp result: no slot %d for hero %d", number, record->unitType);
            delete record;
            continue;
        }
        slot->setColor(GameManager::getRarityColor(record->rank));
        // Levels are stored from 0 and shown from 1: a stored 4 reads "Lv.5".
        setText(slot, "lblLevel_5", ember::StringUtils::formatString("Lv.%d", record->level + 1));
        skel::SkeletonAnimation* skeleton = game->createSkeletonForUnit(record->unitType);
        if (skeleton) {
            // A negative x scale turns the skeleton round to face the other way; the y scale stays
            // positive so that it stands upright.
            skeleton->setScale(mirrored ? -0.5f : 0.5f, 0.5f);
            // The skeleton is a child of the panel, not of the slot, so it is placed by the slot's
            // position, a quarter of the slot's height lower.
            skeleton->setPosition(slot->getPosition() - ember::Vec2(0.0f, slot->getContentSize().height / 4.0f));
            panel->addChild(skeleton);
        }
        // A hero still waiting in the reserve has not fallen either.
        const int tag = tagIsRecordIndex ? static_cast<int>(j) : number;
        // The two decks are tagged differently: the opponent's units by the piece index j, the
        // player's by the slot number. The wrong choice would show living heroes as fallen once a
        // deck has an empty piece.
        if (!hasTag(alive, tag)) {
            if (skeleton) skeleton->setOpacity(100);
            if (ember::Sprite* blast = ember::Sprite::createWithSpriteFrameName("zindelyFastExplosion0.png")) {
                blast->setScale(0.7f);
                // The blast starts invisible and appears after half a second, when a fade of no
                // length shows it at once.
                blast->setOpacity(0);
                blast->setPosition(
                    ember::Vec2(slot->getContentSize().width / 2.0f, slot->getContentSize().height / 2.0f));
                slot->addChild(blast, 5);
                // The animation may not be in the cache. An empty delay then takes its place,
                // because a null would end the sequence's argument list early and the blast would
                // never be removed.
                ember::Animation* animation = ember::AnimationCache::getInstance()->getAnimation("zindelyExplosion");
                blast->runAction(ember::Sequence::create(
                    ember::DelayTime::create(0.5f), ember::FadeIn::create(0.0f),
                    animation ? static_cast<ember::FiniteTimeAction*>(ember::Animate::create(animation))
                              : static_cast<ember::FiniteTimeAction*>(ember::DelayTime::create(0.0f)),
                    ember::CallFunc::create([blast] { blast->removeFromParent(); }), nullptr));
            }
        }
        delete record;
    }
}

} // namespace

// Beating a stronger opponent or losing to a weaker one moves 10, anything else 3. With 1000
// against 1200 a win gives +10 and a loss -3; with equal trophies it is +3 or -3.
int HudLayer::pvpTrophyChange(bool won, int trophies, int opponentTrophies) {
    if (won) return trophies < opponentTrophies ? 10 : 3;
    return trophies > opponentTrophies ? -10 : -3;
}

void HudLayer::hideForHeroArena() {
    for (const char* name :
         {"miniMapBack", "btnMenu", "imgTimeBack", "imgResourceBack", "iconGold", "iconLumber", "iconFood"})
        if (ember::Node* node = getChildByName(name)) node->setVisible(false);
    // The casts give the list a single element type, as the members are pointers to different
    // classes. Any of them may be null.
    for (ember::Node* node :
         {static_cast<ember::Node*>(battleTimeLabel), campaignPanel, static_cast<ember::Node*>(goldLabel),
          static_cast<ember::Node*>(lumberLabel), static_cast<ember::Node*>(foodLabel)})
        if (node) node->setVisible(false);
}

void HudLayer::showPvpUI(int playerTotal, int enemyTotal) {
    ember::Node* ui = ember::SceneLoader::getInstance()->createNodeWithVisibleSize("PvpUI.lyb");
    if (!ui) {
        ember::log("HudLayer: cannot load PvpUI.lyb");
        return;
    }
    addChild(ui, 5);
    ui->setPositionX(winSize.width / 2.0f - ui->getContentSize().width / 2.0f);
    // showPvpResult, showArenaTrophyChange and showArenaCredited look the layout up by this name.
    ui->setName("pvpUI");
    BuggyServerManager* server = BuggyServerManager::getInstance();
    ember::Node* names = ui->getChildByName("imgVSBack");
    setText(names, "lblPlayerName", store()->getStringForKey("KEY_Name", "ME"));
    setText(names, "lblEnemyName", server->pvpOpponentName);
    pvpEnergyBar = ui->getChildByName("imgPlayerEnergy");
    pvpEnemyEnergyBar = ui->getChildByName("imgEnemyEnergy");
    pvpCountLabel = textIn(ui, "lblCount");
    arenaCountdownText = textIn(ui, "lblVs");
    pvpEnergyTotal = static_cast<float>(playerTotal);
    pvpEnemyEnergyTotal = static_cast<float>(enemyTotal);
    // A player with nothing stored for this battle type starts at 1000.
    setText(names, "lblPlayerTrophy", std::to_string(store()->getIntegerForKey(trophyKey(worldBattleType()), 1000)));
    setText(names, "lblEnemyTrophy", std::to_string(server->pvpOpponentTrophy));
    // The result panel is part of the same layout and stays hidden until showPvpResult brings it
    // out.
    if (ember::Node* result = ui->getChildByName("imgResult")) result->setVisible(false);
}

// Call it once a frame. The whole part of the seconds left is shown: 2.5 reads "2", the last
// second shows the start word, and the first call at 0 or below hides the label.
void HudLayer::stepArenaCountdown(float dt) {
    float& s = arenaCountdownSeconds;
    if (s <= 0.0f) {
        if (pvpCountLabel && pvpCountLabel->isVisible()) pvpCountLabel->setVisible(false);
        return;
    }
    s -= dt;
    if (!pvpCountLabel) return;
    if (s < 1.0f) {
        // The start word follows the last count only, never a skipped one.
        if (pvpCountLabel->getString() == "1") {
            // Setting the word also ends the condition above, so the nudge runs once and not in
            // each frame of the last second.
            pvpCountLabel->setString(LanguageManager::getInstance()->getString("arena battle start"));
            pvpCountLabel->setTextColor(ember::Color4B(248, 59, 7, 255));
            GameManager::getInstance()->runNudgeAction(pvpCountLabel);
        }
        return;
    }
    const std::string count = std::to_string(static_cast<int>(std::floor(s)));
    // The text is set only when the number changes, not in every frame.
    if (pvpCountLabel->getString() != count) pvpCountLabel->setString(count);
}

void HudLayer::showPvpResult(bool won) {
    ember::Node* ui = getChildByName("pvpUI");
    ember::Node* result = ui ? ui->getChildByName("imgResult") : nullptr;
    if (!result) {
        ember::log("HudLayer: no PvP result panel");
        return;
    }
    GameManager* game = GameManager::getInstance();
    BuggyServerManager* server = BuggyServerManager::getInstance();
    LanguageManager* language = LanguageManager::getInstance();
    HelloWorld* world = game->getWorld();
    const int battleType = worldBattleType();

    // Taking the panel from its parent drops the parent's reference, which could free it; the
    // extra one keeps it alive until the popup has taken it over.
    result->retain();
    result->removeFromParent();
    // The panel goes back under the same layout, where the later trophy updates look for it as a
    // direct child.
    game->showPopupWithBackdrop(result, ui);
    result->release();
    result->setVisible(true);

    ember::ui::Text* lose = textIn(result, "lblLose");
    ember::ui::Text* win = textIn(result, "lblWin");
    if (lose) {
        lose->setVisible(!won);
        language->setTextByKey(lose, "lose");
    }
    if (win) {
        win->setVisible(won);
        language->setTextByKey(win, "win");
        if (won) game->addRotatingRings(win);
    }
    if (auto* ok = dynamic_cast<ember::ui::Button*>(result->getChildByName("btnOk"))) {
        ok->addClickEventListener([this](ember::Ref* sender) { onPvpResultOk(sender); });
        // The button stays invisible for a second, then two actions running side by side show it
        // and let it grow to full size.
        ok->setOpacity(0);
        ok->setScale(0.1f);
        ok->runAction(ember::Sequence::create(ember::DelayTime::create(1.0f),
                                              ember::EaseBackOut::create(ember::ScaleTo::create(0.3f, 1.0f)), nullptr));
        ok->runAction(ember::Sequence::create(ember::DelayTime::create(1.0f), ember::FadeIn::create(0.0f), nullptr));
    }

    setText(result, "lblPlayerName", store()->getStringForKey("KEY_Name", ""));
    int trophies = store()->getIntegerForKey(trophyKey(battleType), 1000);
    // The seconds left shrink during a week and jump up at its end. With 200000 stored, 150000 now
    // is the same week and changes nothing, while 500000 means a new one and puts the trophies
    // back to 1000. A stored -1 means no earlier battle, so only the time is noted.
    const int weekLeft = server->secondsToNextWeek();
    const int last = store()->getIntegerForKey(lastTimeLeftKey(battleType), -1);
    if (last < 0) {
        store()->setIntegerForKey(lastTimeLeftKey(battleType), weekLeft);
    } else if (last < weekLeft) {
        // More of the week is left than at the last reset: a new week has begun.
        store()->setIntegerForKey(trophyKey(battleType), 1000);
        store()->setIntegerForKey(lastTimeLeftKey(battleType), weekLeft);
        trophies = 1000;
    }
    // This is the count before the battle; the change stands in a label of its own.
    setText(result, "lblTrophyPlayer", std::to_string(trophies));

    // An empty list that outlives the call gives the references something to bind to without a
    // world; all heroes then show as fallen.
    static const ember::Vector<Movable*> none;
    const ember::Vector<Movable*>& own = world ? world->ownUnits : none;
    const ember::Vector<Movable*>& ownReserve = world ? world->reserveHeroes : none;
    const ember::Vector<Movable*>& enemies = world ? world->enemyUnits : none;
    const ember::Vector<Movable*>& enemyReserve = world ? world->enemyReserveHeroes : none;
    showDeck(result, store()->getStringForKey("KEY_UNITS_HERO_DECK", ""), "img_%d", true, {&own, &ownReserve}, false);
    setText(result, "lblEnemyName", server->pvpOpponentName);
    setText(result, "lblTrophyEnemy", std::to_string(server->pvpOpponentTrophy));
    showDeck(result, server->pvpOpponentData, "imgEnemy_%d", false, {&enemies, &enemyReserve}, true);

    // Reckoned after the weekly reset, so a new week's first battle counts from 1000.
    const int change = pvpTrophyChange(won, trophies, server->pvpOpponentTrophy);
    arenaOwnChange = change;
    // The game's own count is stored at once, without waiting for the server: 1000 and a win worth
    // 10 store 1010.
    store()->setIntegerForKey(trophyKey(battleType), trophies + change);

    const int today = server->getServerDay();
    ember::logDebug("%d/%d", game->pvpStartDay, today);
    // The change shown is the server's, once it answers; a result it is not sent shows the game's.
    arenaResultWaiting = game->pvpStartDay == today;
    // A battle that began on one server day and ended on another is not sent; its change is shown
    // straight away.
    if (arenaResultWaiting) {
        setText(result, "lblTrophyUpDownPlayer", "");
        // Cleared before the result is sent, so that an answer to an earlier battle does not pass
        // for this one's.
        arenaResultAnswered = false;
        if (battleType == 12)
            server->savePvp12Result(won, server->pvpOpponentTrophy, trophies + change);
        else
            server->savePvp6Result(won, server->pvpOpponentTrophy, trophies + change);
    } else {
        showArenaTrophyChange(change);
    }
    // Only wins count here, whether or not the result was sent.
    if (won) game->addMonthlyEventProgress(battleType == 12 ? 10 : 9, 1);
}

void HudLayer::showArenaTrophyChange(int change) {
    ember::Node* ui = getChildByName("pvpUI");
    ember::Node* result = ui ? ui->getChildByName("imgResult") : nullptr;
    ember::ui::Text* label = result ? textIn(result, "lblTrophyUpDownPlayer") : nullptr;
    if (!label) return;
    // Negative numbers bring their own sign: 10 gives "+10" in green, -3 gives "-3" in red, and 0
    // would be a red "0".
    label->setString((change > 0 ? "+" : "") + std::to_string(change));
    label->setTextColor(change > 0 ? ember::Color4B(0, 255, 0, 255) : ember::Color4B(255, 0, 0, 255));
}

void HudLayer::showArenaCredited() {
    if (!arenaResultWaiting) return;
    // The flag is cleared first, so a second call for the same result changes nothing.
    arenaResultWaiting = false;
    // An older server answers no count: the game's own is all there is.
    if (!arenaCredited) {
        showArenaTrophyChange(arenaOwnChange);
        return;
    }
    ember::Node* ui = getChildByName("pvpUI");
    // The server's count already includes the change, while the label shows the count before the
    // battle: 1013 with a change of 3 is shown as 1010 and "+3".
    if (ember::Node* result = ui ? ui->getChildByName("imgResult") : nullptr)
        setText(result, "lblTrophyPlayer", std::to_string(arenaCreditedTrophies - arenaCreditedChange));
    showArenaTrophyChange(arenaCreditedChange);
}

void HudLayer::onPvpResultOk(ember::Ref* sender) {
    if (auto* button = dynamic_cast<ember::ui::Widget*>(sender)) button->setEnabled(false);
    shutdownHud();
    GameManager* game = GameManager::getInstance();
    // A battle started from the base returns there, with the arena's flags cleared before the base
    // scene is built; any other goes back by the title link.
    if (game->pvpFromBase) {
        game->pvpFromBase = false;
        game->titlePage = nullptr;
        game->gameMode = -1;
        game->isColosseum = false;
        ember::Scene* base = HelloWorld::createScene(-1, 0, 0);
        ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(1.0f, base, ember::Color3B::BLACK));
        // The hub registered itself while the scene was built: the train layer, then the hero page.
        HelloWorld* lobby = game->getWorld();
        // The world is asked for again because createScene has just put a new one in place of the
        // battle's.
        if (lobby && lobby->hud) lobby->hud->reopenArenaPages();
        return;
    }
    if (GameLinks::get().leaveArenaToTitle)
        GameLinks::get().leaveArenaToTitle();
    else
        ember::log("HudLayer: no title page to leave the arena to");
}

// The outcome serves the log only: no trophies are reckoned or stored here.
void HudLayer::recordMultiplayTrophies(bool won) {
    // The relay records the match and the server moves the trophies: the count is the server's.
    ember::logDebug("multiplay battle %s: the server's trophies are asked", won ? "won" : "lost");
    BuggyServerManager::getInstance()->requestUserDataFields("multiplay_trophy=1");
}
