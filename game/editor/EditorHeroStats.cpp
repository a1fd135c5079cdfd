// The story hero's record in the key-value store (level, experience, equipment, tier), the
// experience curve, what a kill gives, the loot drop and the item, drop and tier tables.
#include <cstdlib>
#include <sstream>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "game/editor/EditorBody.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/Shorthands.h"

namespace {

// A store key is a format with one number put in, so "KEY_HERO_LEVEL_%d" with 0 gives
// KEY_HERO_LEVEL_0. Changing a format makes values already stored under the old key read as their
// fallback.
std::string key(const char* format, int n) { return ember::StringUtils::formatString(format, n); }

int readInt(const char* format, int n, int fallback) {
    return store()->getIntegerForKey(key(format, n).c_str(), fallback);
}

void writeInt(const char* format, int n, int value) { store()->setIntegerForKey(key(format, n).c_str(), value); }

std::string readText(const char* format, int n, const std::string& fallback) {
    return store()->getStringForKey(key(format, n).c_str(), fallback);
}

void writeText(const char* format, int n, const std::string& value) {
    store()->setStringForKey(key(format, n).c_str(), value);
}

// A whole number, or `fallback` for an empty or malformed text.
bool wholeNumber(const std::string& text, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it can't use, so "4.5" and "12 " fail the end check,
    // while " 12" passes because leading blanks are skipped. The bounds keep the value within an
    // int. On a refusal `out` keeps what the caller put there, which is how callers set their own
    // default.
    if (!end || *end != '\0' || value < -1000000000L || value > 1000000000L) return false;
    out = static_cast<int>(value);
    return true;
}

// A missing row and a missing column both read as an empty text, so callers need only one check.
std::string cell(const EditorWorld::Table& table, const std::string& row, const std::string& column) {
    const auto found = table.find(row);
    if (found == table.end()) return "";
    const auto value = found->second.find(column);
    return value == found->second.end() ? "" : value->second.asString();
}

// A table of the bundle: a header row of column names, then one row per key in the first column.
EditorWorld::Table readTable(const std::string& file) {
    EditorWorld::Table table;
    const std::string text = GameManager::readTableFile(file, "EditorWorld");
    if (text.empty()) return table;
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> header;
    while (std::getline(lines, line)) {
        // Windows line ends leave a carriage return here, which would otherwise become part of the
        // last column's name and values.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> cells;
        // A comma ends a cell even between quotes, so no cell of these tables may contain one.
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, ',')) cells.push_back(part);
        if (header.empty()) {
            header = cells;
            continue;
        }
        if (cells.empty() || cells[0].empty()) continue;
        // The row is made before its cells are read, so a line with nothing but a key still counts
        // as present, which is what dropLoot tests. A key met twice fills the same row, and the
        // later cells win.
        ember::ValueMap& row = table[cells[0]];
        // Cells are matched to the header by place, and those beyond it are left out. Under the
        // header "name,price,sprite" the line "axe,,axe.png" gives the row axe a sprite but no
        // price.
        for (size_t i = 1; i < cells.size() && i < header.size(); ++i)
            if (!cells[i].empty()) row[header[i]] = ember::Value(cells[i]);
    }
    return table;
}

} // namespace

// The number in an item file's name is the category, 0 to 4, that the item lookups take. With an
// empty drop table dropLoot gives nothing, and with an empty tier table addHeroExp holds a hero at
// its level.
void EditorWorld::loadStoryTables() {
    const std::string folder = "skirmoraLanguageSheet/";
    dropTable = readTable(folder + "story_drop-Table 1.csv");
    for (int i = 0; i < 5; ++i)
        itemTables[i] = readTable(folder + ember::StringUtils::formatString("story_item%d-Table 1.csv", i));
    tierTable = readTable(folder + "story_tier-Table 1.csv");
}

int EditorWorld::getHeroLevel(int hero) { return readInt("KEY_HERO_LEVEL_%d", hero, 0); }
void EditorWorld::setHeroLevel(int hero, int level) { writeInt("KEY_HERO_LEVEL_%d", hero, level); }
int EditorWorld::getHeroExp(int hero) { return readInt("KEY_HERO_EXP_%d", hero, 0); }
void EditorWorld::setHeroExp(int hero, int exp) { writeInt("KEY_HERO_EXP_%d", hero, exp); }
// A hero without a stored weapon carries a sword; helmet, shield and shoes read as empty instead.
std::string EditorWorld::getHeroWeapon(int hero) { return readText("KEY_HERO_WEAPON_%d", hero, "sword"); }
void EditorWorld::setHeroWeapon(int hero, const std::string& name) { writeText("KEY_HERO_WEAPON_%d", hero, name); }
std::string EditorWorld::getHeroHelmet(int hero) { return readText("KEY_HERO_HELMET_%d", hero, ""); }
void EditorWorld::setHeroHelmet(int hero, const std::string& name) { writeText("KEY_HERO_HELMET_%d", hero, name); }
std::string EditorWorld::getHeroShield(int hero) { return readText("KEY_HERO_SHIELD_%d", hero, ""); }
void EditorWorld::setHeroShield(int hero, const std::string& name) { writeText("KEY_HERO_SHIELD_%d", hero, name); }
std::string EditorWorld::getHeroShoes(int hero) { return readText("KEY_HERO_SHOES_%d", hero, ""); }
void EditorWorld::setHeroShoes(int hero, const std::string& name) { writeText("KEY_HERO_SHOES_%d", hero, name); }

// The price of one level, not a running total: 30 at level 0, 300 at 9, 330 at 10, 24593 at 29,
// 25870 at 30 and 395930 at 40.
int EditorWorld::getExpForNextLevel(int level) {
    if (level < 10) return 30 + 30 * level;
    if (level < 30) return 1277 * level - 12440;
    if (level < 40) return 6265 * level - 162080;
    return 30771 * level - 834910;
}

int EditorWorld::getHeroMaxHealth(int hero) const {
    int tier = 0;
    wholeNumber(readText("hero_tier_%d", hero, "0"), tier);
    return 60;
}

std::string EditorWorld::getTierValue(const std::string& tier, const std::string& column) const {
    return cell(tierTable, tier, column);
}

void EditorWorld::addHeroExp(int hero, int amount) {
    const int exp = getHeroExp(hero);
    int level = getHeroLevel(hero);
    int total = exp + amount;
    int maxLevel = 0;
    wholeNumber(getTierValue(readText("hero_tier_%d", hero, "0"), "max level"), maxLevel);
    // At the cap the experience stops one short of the next level's price: with a max level of 5,
    // a level 5 hero keeps at most 179 of 180. An unreadable max level leaves 0 here, so even a
    // level 0 hero takes this path and stops at 29.
    if (level >= maxLevel) {
        setHeroExp(hero, std::min(total, getExpForNextLevel(level) - 1));
        return;
    }
    int gained = 0;
    // Each round pays for one level at that level's own price. From level 0 with a total of 100,
    // 30 buys level 1 and 60 buys level 2; the 10 left are below the 90 that level 3 costs, so
    // `gained` is 2.
    while (total >= getExpForNextLevel(level)) {
        total -= getExpForNextLevel(level);
        ++level;
        ++gained;
        setHeroLevel(hero, level);
    }
    if (gained == 0) {
        if (EditorHud* page = GameManager::getInstance()->getEditorHud())
            page->showHeroExp(level, exp, getExpForNextLevel(level));
        setHeroExp(hero, total);
        return;
    }
    for (int i = 0; i < gained; ++i) {
        // The hero receives the level-up wings before each "LEVEL UP".
        if (hero == 0 && this->hero) {
            const float delay = static_cast<float>(i);
            // Levels gained together play one second apart: the second one's wings get delays of
            // 1.1, 1.0, 1.2 and 1.1 in some order of picture, and its text is given 1.2.
            for (const auto& wing : {std::make_pair(12, delay), std::make_pair(11, delay + 0.1f),
                                     std::make_pair(13, delay + 0.2f), std::make_pair(14, delay + 0.1f)})
                this->hero->addWingEffect(wing.first, wing.second);
        }
        // The world's own origin is off screen on the editor's map: the text rises over the
        // hero that levelled, when it stands on the map.
        ember::Node* parent = this;
        ember::Vec2 at = getPosition() + ember::Vec2(0.0f, 10.0f);
        if (hero == 0 && this->hero && this->hero->getParent()) {
            parent = this->hero->getParent();
            at = this->hero->getPosition() + ember::Vec2(0.0f, this->hero->getContentSize().height / 2.0f + 10.0f);
        }
        if (ember::Label* label = showFloatingText(parent, at, "LEVEL UP", 15.0f, static_cast<float>(i) + 0.2f)) {
            label->setScale(2.5f);
            label->setTextColor(ember::Color4B(255, 214, 60, 255));
        }
    }
    setHeroExp(hero, 0);
    if (EditorHud* page = GameManager::getInstance()->getEditorHud())
        page->showHeroExp(level, 0, getExpForNextLevel(level));
    // The body on the map stands for hero 0, and gaining a level also refills its health.
    if (hero == 0 && this->hero) {
        this->hero->maxHp = getHeroMaxHealth(hero);
        this->hero->hp = this->hero->maxHp;
    }
}

int EditorWorld::getItemCategory(const std::string& item) const {
    // The first table in this order that lists the item wins, so one found in both 1 and 2 counts
    // as 2. The -1 for an unknown item may be passed straight on, since getItemValue answers it
    // with an empty text.
    for (int category : {0, 2, 1, 3, 4})
        if (itemTables[category].count(item)) return category;
    return -1;
}

std::string EditorWorld::getItemValue(int category, const std::string& item, const std::string& column) const {
    if (category < 0 || category > 4) return "";
    return cell(itemTables[category], item, column);
}

std::string EditorWorld::getItemProperty(const std::string& item, const std::string& column) const {
    return getItemValue(getItemCategory(item), item, column);
}

int EditorWorld::getItemPrice(int category, const std::string& item) const {
    int price = -1;
    // An absent or malformed price gives -1, which callers can tell from a price of 0.
    if (!wholeNumber(getItemValue(category, item, "price"), price)) return -1;
    return price;
}

std::string EditorWorld::getItemSprite(int category, const std::string& item) const {
    return getItemValue(category, item, "sprite");
}

std::string EditorWorld::getDropItem(const std::string& unitName, int slot) const {
    if (slot < 0 || slot > 2) return "";
    return cell(dropTable, unitName, ember::StringUtils::formatString("drop %d", slot));
}

void EditorWorld::dropLoot(EditorBody* unit) {
    // What has no row drops nothing and gives nothing here, whatever the rolls.
    if (!dropTable.count(unit->getName())) return;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int slot = -1;
        // The rolls are nested, so each further slot is rarer. Of 100 attempts about 50 give
        // nothing, 30 give slot 0, 14 give slot 1 (50 x 0.4 x 0.7) and 6 give slot 2 (50 x 0.4 x
        // 0.3). With three attempts a unit leaves at most three drops.
        if (std::rand() % 100 < 50) {
            slot = 0;
            if (std::rand() % 100 < 40) {
                slot = 1;
                if (std::rand() % 100 < 30) slot = 2;
            }
        }
        if (slot < 0) continue;
        const std::string item = getDropItem(unit->getName(), slot);
        if (item.empty()) return;
        const std::string frame = getItemSprite(getItemCategory(item), item);
        EditorBody* drop = EditorBody::create(20, 1, frame);
        drop->setPosition(unit->getPosition());
        drop->setName(item);
        unitLayer->addChild(drop, 5);
        drops.pushBack(drop);
        const ember::Vec2 jump(static_cast<float>(std::rand() % 40 - 20), static_cast<float>(std::rand() % 40 - 20));
        drop->runAction(ember::EaseOut::create(ember::JumpBy::create(0.2f, jump, 20.0f, 1), 2.0f));
        drop->runAction(
            ember::EaseOut::create(ember::RotateBy::create(0.3f, static_cast<float>(std::rand() % 360)), 2.0f));
        // A drop left lying blinks after 5 seconds and is removed one second later. The action
        // runs on the drop itself, so the bare pointer in the lambda is used only while the drop
        // is still there to run it.
        drop->runAction(ember::Sequence::create(ember::DelayTime::create(5.0f), ember::Blink::create(1.0f, 3),
                                                ember::CallFunc::create([this, drop]() { removeDrop(drop); }),
                                                nullptr));
    }
    addHeroExp(0, unit->experienceValue);
    if (EditorHud* page = GameManager::getInstance()->getEditorHud())
        page->showHeroExp(getHeroLevel(0), getHeroExp(0), getExpForNextLevel(getHeroLevel(0)));
    // Above the bodies, which stand over the tile map and would hide it, but at the unit's place.
    // A unit already taken off stands where its drops fell, in the unit layer.
    ember::Node* stand = unit->getParent() ? unit->getParent() : unitLayer;
    if (effectLayer && stand) {
        const ember::Vec2 at = effectLayer->convertToNodeSpace(stand->convertToWorldSpace(unit->getPosition()));
        showFloatingText(effectLayer, at + ember::Vec2(0.0f, 5.0f),
                         ember::StringUtils::formatString("EXP +%d", unit->experienceValue), 15.0f, 0.2f);
    }
}

// The order matters: the enemy is counted, let go by those that refer to it and erased from the
// lists, then looted, and taken off its parent last, because dropLoot still reads its position and
// parent.
void EditorWorld::onEnemyKilled(EditorBody* enemy) {
    const std::string typeKey = key("KEY_ENEMY_KILL_COUNT_FORMAT_%d", enemy->unitType);
    store()->setIntegerForKey(typeKey.c_str(), store()->getIntegerForKey(typeKey.c_str(), 0) + 1);
    // The bare name serves as the store key here, so a unit's name must not equal a key used for
    // something else.
    if (!enemy->getName().empty())
        store()->setIntegerForKey(enemy->getName().c_str(), store()->getIntegerForKey(enemy->getName().c_str(), 0) + 1);
    ++killCount;
    GameManager* manager = GameManager::getInstance();
    manager->killCounter += 1;
    manager->scoreCounter += 100;
    // Erasing it from the lists and from its parent may drop the last reference, so it is held
    // until the release at the end.
    enemy->retain();
    enemy->isDead = true;
    // The shots homing in on it, and whoever else holds it, let go of it now.
    enemy->leaveWorld();
    enemy->onKilled();
    enemy->stopAllActions();
    for (auto* list :
         {&homingShots, &straightShots, &bodies, &guidedUnits, &destructibles, &climbingUnits, &spawnerUnits})
        list->eraseObject(enemy);
    enemyUnits.eraseObject(enemy);
    showEffect(1, enemy->getPosition(), 0.0f);
    dropLoot(enemy);
    addHeroExp(0, enemy->experienceValue);
    // The bars are taken off separately and their pointers cleared, because removal may free them
    // while the enemy is still in use.
    for (ember::Sprite* bar : {enemy->energyBarFrame, enemy->energyBarFill, enemy->energyBarBack})
        if (bar) bar->removeFromParent();
    enemy->energyBarFrame = enemy->energyBarFill = enemy->energyBarBack = nullptr;
    enemy->removeFromParentAndCleanup(true);
    enemy->release();
}

void EditorWorld::removeDrop(ember::Node* node) {
    if (!node) return;
    // The call may come from an action of this very node, and the lists or the parent may hold its
    // last reference, so it is kept alive until everything has let go of it.
    node->retain();
    drops.eraseObject(node);
    fadingNodes.eraseObject(node);
    node->removeFromParentAndCleanup(true);
    node->release();
}
