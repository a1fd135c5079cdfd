/*
 * Fills the battle world with an opponent's base and, once the fight is decided, settles the
 * outcome and shows it. showEnemyInfo turns the record strings held by GameManager into buildings,
 * then units, then heroes; the order matters because a hero without a place is set beside a
 * building found earlier. showBattleResult takes the stars from the world, works out trophies and
 * loot with the small arithmetic helpers, sends the raid report or pays the stage reward, and only
 * then opens the popup. showRaidNotCounted and showRaidCredited rewrite the numbers of that popup,
 * which they find by its name.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/hud/HudNodes.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/UnitRecord.h"

namespace {

using hudnodes::setText;

// Keeps empty pieces: "a__b" gives "a", "" and "b", and an empty text gives one empty piece, so
// the result is never empty and callers skip blanks themselves.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Record positions of at most 100 on both axes are tiles; larger ones are points stored doubled.
ember::Vec2 recordPosition(HelloWorld* world, const UnitRecord& record) {
    // Both axes must be within 100 for a tile: a record at (40, 300) is the point (20, 150).
    if (record.x <= 100.0f && record.y <= 100.0f) return world->tileToPosition(record.x, record.y);
    return ember::Vec2(record.x / 2.0f, record.y / 2.0f);
}

// A coordinate outside 0 to 1500 is pulled 100 inside the edge, not onto it: 1600 becomes 1400 and
// -5 becomes 100, while 1450 stays as it is.
ember::Vec2 clampToBase(ember::Vec2 q) {
    for (float* axis : {&q.x, &q.y}) {
        if (*axis > 1500.0f) *axis = 1400.0f;
        if (*axis < 0.0f) *axis = 100.0f;
    }
    return q;
}

// The lower a unit's bottom edge, the higher its z, so units nearer the viewer cover those behind:
// a bottom at 300 gives -300, one at 200 gives -200. It reads the current box, so call it after
// the unit has been placed.
void sortByBottom(Movable* unit) {
    const int z = static_cast<int>(-unit->getBoundingBox().getMinY());
    unit->setLocalZOrder(z);
    if (unit->skeleton) unit->skeleton->setLocalZOrder(z);
}

// The "heropos" pairs ("column/row", joined by "_"), empty pieces left out.
std::vector<ember::Vec2> heroTiles(const std::string& text) {
    std::vector<ember::Vec2> tiles;
    for (const std::string& piece : split(text, '_')) {
        const std::vector<std::string> pair = split(piece, '/');
        if (piece.empty() || pair.size() < 2) continue;
        // "12/7_3/4" gives (12, 7) and (3, 4). A piece left out leaves no gap, so an index here
        // counts the kept pairs only.
        tiles.emplace_back(static_cast<float>(std::atoi(pair[0].c_str())),
                           static_cast<float>(std::atoi(pair[1].c_str())));
    }
    return tiles;
}

} // namespace

// The result is signed against the player: negative is a gain, positive a loss, and
// showBattleResult negates it for display.
int HudLayer::raidTrophyChange(int mine, int theirs, bool won) {
    int t;
    if (won && theirs < mine) {
        t = -10;
    } else if (won) {
        // The lead counts up to 100, so a win over an opponent 50 ahead gives -16 and one 100 or
        // more ahead gives -31.
        const int d = std::min(theirs - mine, 100);
        t = static_cast<int>(-0.3 * d - 1.0);
    } else if (theirs > mine) {
        t = 10;
    } else {
        // Losing to a weaker opponent costs more the wider the gap: 1000 against 900 gives 0.3 *
        // -100 + 1 = -29, so 29.
        t = std::abs(static_cast<int>(0.3 * (theirs - mine) + 1.0));
    }
    // Only a loss to a far weaker opponent reaches this limit: a gap of 400 would cost 119 and is
    // held to 100.
    return std::max(-100, std::min(100, t));
}

int HudLayer::raidLoot(int held, int stars) {
    // A reply with a negative stock must not turn the loot into a loss.
    if (held <= 0 || stars <= 0) return 0;
    if (stars >= 3) return held;
    // Below three stars each star is worth 33 percent, rounded down: 1000 held gives 330 for one
    // star and 660 for two.
    return static_cast<int>(static_cast<double>(held) * stars * 0.33);
}

// The room left is taken in 64 bits so that the subtraction cannot overflow. With 900 in stock and
// a cap of 1000, 250 gained keeps 100; a stock already over its cap keeps 0.
int HudLayer::keptUnderCap(int stock, int amount, int cap) {
    return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(amount, static_cast<int64_t>(cap) - stock)));
}

// The info panel is optional: if its layout fails to load, the base is still built. Each record
// parsed below belongs to this method and is deleted once its unit is set up.
void HudLayer::showEnemyInfo() {
    GameManager* game = GameManager::getInstance();
    ember::logDebug("strEquipped: %s", game->enemyBuildings.c_str());
    if (ember::Node* panel = ember::SceneLoader::getInstance()->createNodeWithVisibleSize("BattleEnemyInfo.lyb")) {
        addChild(panel, 5);
        setText(findNamed(panel, "lblName"), game->enemyName);
        setText(findNamed(panel, "lblTrophy"), std::to_string(game->enemyTrophy));
        setText(findNamed(panel, "lblGold"), std::to_string(game->enemyLootGold));
        setText(findNamed(panel, "lblTree"), std::to_string(game->enemyLootLumber));
    } else {
        ember::log("HudLayer: cannot load BattleEnemyInfo.lyb");
    }
    HelloWorld* world = game->getWorld();
    if (!world) return;

    // Where heroes without a place gather. It stays at the default point when no building is read.
    ember::Vec2 focus;
    bool first = true;
    for (const std::string& text : split(game->enemyBuildings, '_')) {
        if (split(text, '/').size() < 2) continue;
        UnitRecord* record = GameManager::parseUnitRecord(text);
        if (!record) continue;
        const int type = record->unitType;
        const ember::Size size = GameManager::getBuildingSize(type);
        const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
        const bool tiles = record->x <= 100.0f && record->y <= 100.0f;
        // The same tile or point rule as recordPosition, but a tile is simply 50 points a side
        // here: (10, 12) gives (500, 600).
        const ember::Vec2 p =
            tiles ? ember::Vec2(50.0f * record->x, 50.0f * record->y) : ember::Vec2(record->x / 2.0f, record->y / 2.0f);
        EnemyBase* building =
            world->createUnit(type, type == 44 ? 2 : 1, true, p, "name", 1, HelloWorld::getUnitFrameName(type));
        // Strength follows the recorded level, except for type 44, which keeps what createUnit
        // gave it.
        if (type != 44) {
            building->hp = building->maxHp = game->getUnitHp(type, record->level);
            building->attack = game->getUnitAttack(type, record->level);
        }
        // The first building serves until one of type 7 turns up and takes over. The position is
        // read before the half-tile shift below.
        if (first || type == 7) focus = building->getPosition();
        first = false;
        if (building->isBuilding) {
            // An odd footprint is centred on the middle of a tile, hence the shift of half a tile:
            // 3 by 2 moves by (25, 0).
            building->setPosition(building->getPosition() + ember::Vec2(w % 2 ? 25.0f : 0.0f, h % 2 ? 25.0f : 0.0f));
            building->level = record->level;
            // This corner is worked out from the unshifted p, not from the building's new
            // position: p (500, 600) with a 3 by 2 footprint gives (475, 650).
            world->placeBuildingOnGrid(ember::Vec2(p.x - 25.0f * w + 50.0f * (w % 2), p.y + 25.0f * h), w, h, true,
                                       building);
            building->baseTimerLeft = record->endTime - static_cast<double>(game->getServerTime());
            building->baseTimerState = record->constructionState;
            const int state = record->constructionState;
            if (state >= 1 && state <= 3) {
                // An upgrade works on a standing building: it keeps its hit points. A site
                // under construction or a growing tree has next to none.
                if (state != 1) {
                    // Overrides the hit points set from the level above, so it has to come after
                    // them and before the bar is refreshed.
                    building->hp = 1;
                    building->maxHp = 100;
                }
                building->updateEnergyBar();
                auto* label = ember::ui::Text::create("Upgrade...", "BMDOHYEON.ttf", 20);
                label->enableOutline(ember::Color4B::BLACK, 2);
                label->setPosition(building->getPosition() + ember::Vec2(0.0f, 60.0f));
                const int parentZ = building->getParent() ? building->getParent()->getLocalZOrder() : 0;
                // The label hangs on the world, not on the building, so a building scaled down
                // below does not shrink it.
                world->addChild(label, parentZ + 1);
                building->baseTimerLabel = label;
            }
            if (state == 2) {
                if (type == 44) {
                    building->setScale(0.5f);
                    // Grows from half to full size over the time left. An end time already past
                    // makes baseTimerLeft negative, and the floor of 0 keeps that out of the
                    // action.
                    building->runAction(
                        ember::ScaleTo::create(static_cast<float>(std::max(0.0, building->baseTimerLeft)), 1.0f));
                    game->runSquashStretch(building);
                } else {
                    building->runAnimation("underConstrunction", true);
                }
            } else if (state == 3) {
                building->constructionDuration = 60.0;
            }
            building->setLocalZOrder(static_cast<int>(-building->getPositionY()));
        }
        delete record;
    }

    for (const std::string& text : split(game->enemyDeck, '_')) {
        if (text.empty()) continue;
        UnitRecord* record = GameManager::parseUnitRecord(text);
        Movable* unit = game->createUnitFromRecord(record);
        if (unit) {
            world->addUnit(unit, false);
            // The place comes from the record and must be set before sortByBottom, which reads
            // where the unit stands.
            unit->setPosition(clampToBase(recordPosition(world, *record)));
            unit->stop();
            sortByBottom(unit);
        }
        delete record;
    }

    const std::vector<ember::Vec2> placed = heroTiles(game->enemyHeroPositions);
    const std::vector<std::string> heroes = split(game->enemyHeroDeck, '_');
    // Counts heroes really created, while i counts pieces of the deck. In "a__b" the second hero
    // has i = 2 but takes placed[1].
    size_t created = 0;
    for (size_t i = 0; i < heroes.size(); ++i) {
        if (heroes[i].empty()) continue;
        UnitRecord* record = GameManager::parseUnitRecord(heroes[i]);
        Movable* hero = game->createUnitFromRecord(record);
        if (!hero) {
            delete record;
            continue;
        }
        world->addUnit(hero, false);
        // Only the last two digits of the recorded level are applied: 305 gives level 5.
        world->applyUnitLevel(hero, record->level % 100);
        ember::Vec2 q;
        // A negative coordinate on either axis marks a hero without a place of its own.
        if (hero->getPositionX() >= 0.0f && hero->getPositionY() >= 0.0f) {
            q = recordPosition(world, *record);
        } else {
            // No place of its own: it stands in a row below the focus and stays there.
            q = ember::Vec2(focus.x - 200.0f + 100.0f * i, focus.y - 200.0f);
            // With the focus at (800, 600), piece 0 stands at (600, 400) and piece 3 at (900,
            // 400). A spot that falls off the left or bottom goes to (100, 100) instead.
            if (q.x < 0.0f || q.y < 0.0f) q = ember::Vec2(100.0f, 100.0f);
            hero->setPosition(q);
            world->moveUnitTo(hero, q);
        }
        q = clampToBase(q);
        // A tile from the hero positions wins over both the record's place and the row, and is not
        // clamped.
        if (created < placed.size()) q = world->tileToPosition(placed[created].x, placed[created].y);
        hero->setPosition(q);
        sortByBottom(hero);
        ++created;
        delete record;
    }

    // Comes after the loops above so that the buildings are already on the grid.
    world->buildWalkGrid();
    for (Movable* unit : world->newUnits) {
        // Only units still on side 0 are reassigned; types 11 and 44 become neutral (side 2), the
        // others enemies (side 1).
        if (unit->side != 0) continue;
        const bool neutral = unit->unitType == 11 || unit->unitType == 44;
        unit->side = neutral ? 2 : 1;
        unit->isEnemy = !neutral;
    }
}

// The star starts at a tenth of its size and overshoots slightly before it settles at full size.
void HudLayer::popStar(int index) {
    ember::Node* battle = findNamed(battlePanel, "ndBattle");
    auto* star = dynamic_cast<ember::ui::ImageView*>(findNamed(battle, "imgStar" + std::to_string(index)));
    if (!star) return;
    star->setScale(0.1f);
    star->runAction(ember::EaseBackOut::create(ember::ScaleTo::create(0.3f, 1.0f)));
    star->setRendererState(0);
}

void HudLayer::showRaidResult() { showBattleResult(true); }

// The report flag matters only at stage -3. Reports, rewards and saved progress come before the
// popup is loaded, so a layout that fails to load does not lose them.
void HudLayer::showBattleResult(bool report) {
    // The mission check runs after every death: the result, and its report, happen once.
    if (raidResultShown) return;
    raidResultShown = true;
    GameManager* game = GameManager::getInstance();
    HelloWorld* world = game->getWorld();
    ember::UserDefault* store = ember::UserDefault::getInstance();
    LanguageManager* language = LanguageManager::getInstance();
    // Without a world there are no stars, which counts as a defeat.
    const int stars = world ? world->starsAwarded : 0;
    const bool won = stars >= 1;
    // The -10 is what the popup shows unless one of the branches below replaces it.
    int goldGained = 0, lumberGained = 0, trophiesShown = -10;

    if (game->stageIndex == -3 && report) {
        const int mine = store->getIntegerForKey("KEY_TROPHY", 1000);
        const int t = raidTrophyChange(mine, game->enemyTrophy, won);
        if (won) game->addMonthlyEventProgress(11, 1);
        // Overwrites the opponent's trophies with the player's loss, or 0 when there is none, so
        // raidTrophyChange has to read the field first.
        game->enemyTrophy = t < 0 ? 0 : t;
        goldGained = raidLoot(game->enemyLootGold, stars);
        lumberGained = raidLoot(game->enemyLootLumber, stars);
        // The defender loses what the player gains. After a defeat both are 0, as raidLoot gives
        // nothing without stars.
        const int defenderGold = won ? -goldGained : goldGained;
        const int defenderLumber = won ? -lumberGained : lumberGained;
        // Written from the defender's side: "id" is the opponent and "enemyid" the player. Two
        // stars against 1000 gold send gold=-660.
        const std::string body =
            BuggyServerManager::formField("id", game->enemyId) + "&" +
            BuggyServerManager::formField("enemyid", store->getStringForKey("KEY_SAVED_ID", "-1")) +
            "&name=" + BuggyServerManager::encodeFormValue(store->getStringForKey("KEY_Name", "noname")) +
            "&trophy=" + (won ? "-1" : "0") + "&gold=" + std::to_string(defenderGold) +
            "&tree=" + std::to_string(defenderLumber) + "&star=" + std::to_string(stars);
        // The gains are handed over with the report; nothing is added to the player's stock here.
        BuggyServerManager::getInstance()->reportRaid(body, goldGained, lumberGained, -t);
        trophiesShown = -t;
    } else if (game->stageIndex == -4 && won) {
        const int n = game->localBattleIndex;
        const std::string clearKey = ember::StringUtils::formatString("KEY_SINGLE_PLAY_CLEAR_FORMAT_%d", n);
        // The reward is paid on the first clear only, so the flag is read here and set further
        // down. Stage 5 pays 500 gold and 200 lumber, and the totals saved already include it.
        if (!store->getBoolForKey(clearKey.c_str(), false)) {
            game->addGold(100 * n);
            game->addLumber(40 * n);
            BuggyServerManager::getInstance()->saveUser("gold=" + std::to_string(game->getGold()) +
                                                        "&tree=" + std::to_string(game->getLumber()));
        }
        store->setBoolForKey(clearKey.c_str(), true);
        store->setIntegerForKey(ember::StringUtils::formatString("KEY_SINGLE_PLAY_STAR_FORMAT_%d", n).c_str(), stars);
        trophiesShown = 0;
    }

    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("WinPopup.lyb");
    if (!popup) {
        ember::log("HudLayer: cannot load WinPopup.lyb");
        return;
    }
    // The deck is done with: its bar and its blinking hint would stand half under the result.
    if (unitBar) {
        unitBar->stopAllActions();
        unitBar->setVisible(false);
    }
    // showRaidNotCounted and showRaidCredited look the popup up by this name, so change it in all
    // three places.
    popup->setName("raidResult");
    // Being in this list also keeps the popup out of controlRects, so the radial menu does not
    // make way for it.
    popups.pushBack(popup);
    popup->setPositionX((winSize.width - popup->getContentSize().width) / 2.0f);
    game->showPopupWithBackdrop(popup, this);
    auto* ok = dynamic_cast<ember::ui::Widget*>(findNamed(popup, "btnOk"));
    if (ok) {
        ok->addClickEventListener([this](ember::Ref* sender) { onResultOk(sender); });
        setText(ok->getChildByName("lbl"), language->getString("ok"));
    }

    ember::Node* title = findNamed(popup, "imgTitle");
    const struct {
        const char* name;
        float turn;
    } swords[] = {{"imgSwordL", 360.0f}, {"imgSwordR", -360.0f}};
    for (const auto& sword : swords) {
        ember::Node* node = title ? title->getChildByName(sword.name) : nullptr;
        if (!node) continue;
        ember::ActionInterval* turn = ember::RotateBy::create(0.5f, sword.turn);
        if (won) {
            node->runAction(ember::EaseBackIn::create(turn));
        } else {
            // The three actions run at once: in defeat the swords spin, fade and drop together.
            node->runAction(turn);
            node->runAction(ember::FadeOut::create(0.5f));
            node->runAction(ember::MoveBy::create(0.5f, ember::Vec2(0.0f, -200.0f)));
        }
    }
    for (int k = 0; k < 3; ++k) {
        ember::Node* star = title ? title->getChildByName("imgStar" + std::to_string(k)) : nullptr;
        if (!star) continue;
        if (k < stars)
            game->runPopInAction(star, 0.5f + 0.3f * static_cast<float>(k));
        else
            star->setOpacity(0);
    }
    // The stars pop at 0.5, 0.8 and 1.1 seconds, and the verdict takes the next slot: 1.1 after
    // two stars, 0.5 after none.
    float delay = 0.5f + 0.3f * static_cast<float>(stars);
    if (ember::Node* label = title ? title->getChildByName("lbl") : nullptr) {
        setText(label, language->getString(won ? "win" : "lose"));
        game->runPopInAction(label, delay);
    }

    ember::Node* body = findNamed(popup, "imgBody");
    auto bodyLabel = [body](const char* name) { return body ? body->getChildByName(name) : nullptr; };
    setText(bodyLabel("lblReward"), language->getString("reward"));
    setText(bodyLabel("lblTrophy"), std::to_string(trophiesShown));
    setText(bodyLabel("lblGold"), std::to_string(goldGained));
    setText(bodyLabel("lblTree"), std::to_string(lumberGained));
    // The base takes the loot only up to its storage: what the cap drops is said here, not lost
    // without a word once home.
    const int goldKept = keptUnderCap(game->getGold(), goldGained, game->getCurrentGoldStorage());
    const int lumberKept = keptUnderCap(game->getLumber(), lumberGained, game->getCurrentLumberStorage());
    auto* capped = dynamic_cast<ember::ui::Text*>(bodyLabel("lblLootCapped"));
    if (capped && (goldKept < goldGained || lumberKept < lumberGained)) {
        // The values go in as gold kept, lumber kept, gold dropped, lumber dropped, and the
        // translated text has to expect that order. With 660 gold gained and room for 500, it gets
        // 500 and 160.
        setText(capped, LanguageManager::fillIn(
                            language->getString("raid loot capped"),
                            {std::to_string(goldKept), std::to_string(lumberKept),
                             std::to_string(goldGained - goldKept), std::to_string(lumberGained - lumberKept)}));
        game->shrinkTextToFit(capped);
        capped->setVisible(true);
    }
    // A lost raid shows its lines too: each icon stands beside its number, nothing won being 0.
    for (const char* name : {"lblReward", "lblTrophy", "lblGold", "lblTree"}) {
        ember::Node* label = bodyLabel(name);
        if (!label) continue;
        // A missing label takes no slot. After two stars the four labels pop at 1.4, 1.7, 2.0 and
        // 2.3 seconds and the button at 2.7.
        delay += 0.3f;
        game->runPopInAction(label, delay);
    }
    if (ok) game->runPopInAction(ok, delay + (won ? 0.4f : 0.3f));
}

// Does nothing when the popup is not there. The amounts go back to 0 and the reward heading gives
// way to the explanation.
void HudLayer::showRaidNotCounted() {
    ember::Node* popup = getChildByName("raidResult");
    ember::Node* body = popup ? findNamed(popup, "imgBody") : nullptr;
    if (!body) return;
    for (const char* name : {"lblTrophy", "lblGold", "lblTree"}) setText(body->getChildByName(name), "0");
    if (auto* reward = dynamic_cast<ember::ui::Text*>(body->getChildByName("lblReward"))) {
        setText(reward, LanguageManager::getInstance()->getString("raid not counted"));
        GameManager::getInstance()->shrinkTextToFit(reward);
    }
}

// Replaces the locally computed amounts with the credited ones, so the three credited fields must
// be set before the call.
void HudLayer::showRaidCredited() {
    ember::Node* popup = getChildByName("raidResult");
    ember::Node* body = popup ? findNamed(popup, "imgBody") : nullptr;
    if (!body) return;
    setText(body->getChildByName("lblTrophy"), std::to_string(creditedTrophies));
    setText(body->getChildByName("lblGold"), std::to_string(creditedGold));
    setText(body->getChildByName("lblTree"), std::to_string(creditedLumber));
}

void HudLayer::onResultOk(ember::Ref* sender) {
    // Disabled first, so a second tap cannot leave the battle twice.
    if (auto* button = dynamic_cast<ember::ui::Widget*>(sender)) button->setEnabled(false);
    leaveBattle();
}
