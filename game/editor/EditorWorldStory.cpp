// Story play on the editor world: the item, tier and drop tables, hero 0's stored record, the
// typed talk box over a speaker, the continue countdown and the story cast on the map.
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// Item tables 0-4 (weapon, helmet, shield, shoes, stackables), then the tier and drop tables.
const char* const kStoryTableFiles[7] = {
    "skirmoraLanguageSheet/story_weapon-Table 1.csv",   "skirmoraLanguageSheet/story_helmet-Table 1.csv",
    "skirmoraLanguageSheet/story_shield-Table 1.csv",   "skirmoraLanguageSheet/story_shoes-Table 1.csv",
    "skirmoraLanguageSheet/story_material-Table 1.csv", "skirmoraLanguageSheet/story_tier-Table 1.csv",
    "skirmoraLanguageSheet/story_drop-Table 1.csv"};
constexpr int kTierTable = 5;
constexpr int kDropTable = 6;
const int kCategorySearchOrder[5] = {0, 2, 1, 3, 4};

struct CastMember {
    const char* name;
    const char* frame;
    const char* animation;
    int tag;
    float x, y;
};
// Where the story's characters stand, as fractions of the first view. Tags 4 and 11 are the
// characters the A press serves; the others start the story event tag - 20.
// clang-format off
const CastMember kCast[] = {
    {"peter", "peter0.png", "peter", 4, 0.28f, 0.66f},
    {"statue", "resetStatue.png", "", 11, 0.40f, 0.66f},
    {"merchant", "merchant0.png", "", 40, 0.52f, 0.66f},
    {"alchemist", "alchemist0.png", "", 41, 0.64f, 0.66f},
    {"ferryman", "ferryman0.png", "", 42, 0.34f, 0.40f},
    {"signpost", "signpost.png", "", 120, 0.50f, 0.40f},
};
// clang-format on

std::string readCell(const ember::ValueMap& table, const std::string& row, const std::string& column) {
    auto rowIt = table.find(row);
    if (rowIt == table.end() || rowIt->second.getType() != ember::Value::Type::MAP) return std::string();
    const ember::ValueMap& cells = rowIt->second.asValueMap();
    auto cell = cells.find(column);
    return cell == cells.end() ? std::string() : cell->second.asString();
}

std::string heroKey(const char* format, int hero) { return ember::StringUtils::formatString(format, hero); }

ember::UserDefault* store() { return ember::UserDefault::getInstance(); }

} // namespace

void EditorWorld::loadStoryTables() {
    if (storyTablesLoaded) return;
    storyTablesLoaded = true;
    for (int t = 0; t < 7; ++t) {
        const std::string text = ember::FileUtils::getInstance()->getStringFromFile(kStoryTableFiles[t]);
        const ember::ValueVector rows = GameManager::splitString(text, "\r\n");
        if (rows.empty()) {
            ember::log("EditorWorld: the story table %s is missing or empty", kStoryTableFiles[t]);
            continue;
        }
        const ember::ValueVector header = GameManager::splitString(rows[0].asString(), ",");
        for (size_t i = 1; i < rows.size(); ++i) {
            // Empty cells matter here (a stat that is not there), so cells are cut one comma at a time.
            const std::string line = rows[i].asString();
            std::vector<std::string> cells;
            size_t start = 0;
            for (size_t comma = line.find(','); comma != std::string::npos; comma = line.find(',', start)) {
                cells.push_back(line.substr(start, comma - start));
                start = comma + 1;
            }
            cells.push_back(line.substr(start));
            if (cells[0].empty()) continue;
            ember::ValueMap row;
            for (size_t j = 1; j < cells.size() && j < header.size(); ++j)
                if (!cells[j].empty()) row[header[j].asString()] = ember::Value(cells[j]);
            storyTables[t][cells[0]] = ember::Value(std::move(row));
        }
    }
}

int EditorWorld::getItemCategory(const std::string& itemName) {
    loadStoryTables();
    for (int category : kCategorySearchOrder)
        if (storyTables[category].count(itemName)) return category;
    return -1;
}

std::string EditorWorld::getItemValue(int category, const std::string& item, const std::string& key) {
    if (category < 0 || category > 4) return std::string();
    loadStoryTables();
    return readCell(storyTables[category], item, key);
}

std::string EditorWorld::getItemProperty(const std::string& item, const std::string& key) {
    return getItemValue(getItemCategory(item), item, key);
}

int EditorWorld::getItemPrice(int category, const std::string& item) {
    const std::string price = getItemValue(category, item, "price");
    return price.empty() ? -1 : std::atoi(price.c_str());
}

std::string EditorWorld::getTierValue(const std::string& tier, const std::string& key) {
    loadStoryTables();
    return readCell(storyTables[kTierTable], tier, key);
}

std::string EditorWorld::getDropItem(const std::string& unitName, int slot) {
    loadStoryTables();
    return readCell(storyTables[kDropTable], unitName, ember::StringUtils::formatString("drop %d", slot));
}

int EditorWorld::getHeroLevel(int hero) {
    return store()->getIntegerForKey(heroKey("KEY_HERO_LEVEL_%d", hero).c_str(), 0);
}
void EditorWorld::setHeroLevel(int hero, int level) {
    store()->setIntegerForKey(heroKey("KEY_HERO_LEVEL_%d", hero).c_str(), level);
}
int EditorWorld::getHeroExp(int hero) { return store()->getIntegerForKey(heroKey("KEY_HERO_EXP_%d", hero).c_str(), 0); }
void EditorWorld::setHeroExp(int hero, int exp) {
    store()->setIntegerForKey(heroKey("KEY_HERO_EXP_%d", hero).c_str(), exp);
}
std::string EditorWorld::getHeroWeapon(int hero) {
    return store()->getStringForKey(heroKey("KEY_HERO_WEAPON_%d", hero).c_str(), "sword");
}
void EditorWorld::setHeroWeapon(int hero, const std::string& name) {
    store()->setStringForKey(heroKey("KEY_HERO_WEAPON_%d", hero).c_str(), name);
}
std::string EditorWorld::getHeroHelmet(int hero) {
    return store()->getStringForKey(heroKey("KEY_HERO_HELMET_%d", hero).c_str(), "");
}
void EditorWorld::setHeroHelmet(int hero, const std::string& name) {
    store()->setStringForKey(heroKey("KEY_HERO_HELMET_%d", hero).c_str(), name);
}
std::string EditorWorld::getHeroShield(int hero) {
    return store()->getStringForKey(heroKey("KEY_HERO_SHIELD_%d", hero).c_str(), "");
}
void EditorWorld::setHeroShield(int hero, const std::string& name) {
    store()->setStringForKey(heroKey("KEY_HERO_SHIELD_%d", hero).c_str(), name);
}
std::string EditorWorld::getHeroShoes(int hero) {
    return store()->getStringForKey(heroKey("KEY_HERO_SHOES_%d", hero).c_str(), "");
}
void EditorWorld::setHeroShoes(int hero, const std::string& name) {
    store()->setStringForKey(heroKey("KEY_HERO_SHOES_%d", hero).c_str(), name);
}

int EditorWorld::getExpForNextLevel(int level) {
    if (level < 10) return 30 + 30 * level;
    if (level < 30) return 1277 * level - 12440;
    if (level < 40) return 6265 * level - 162080;
    return 30771 * level - 834910;
}

int EditorWorld::utf8Length(const std::string& text) {
    int length = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++length;
    return length;
}

std::string EditorWorld::utf8Prefix(const std::string& text, int n) {
    if (n <= 0) return std::string();
    int seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == n) return text.substr(0, i);
        ++seen;
    }
    return text;
}

void EditorWorld::startTalk(ember::Node* speaker, const std::string& text) {
    if (talkBox) endTalk();
    talkActive = true;
    talkSpeaker = speaker;
    talkText = text;
    talkShownChars = 0;
    ember::ui::ImageView* box = ember::ui::ImageView::create("multiplayTalkBox.png");
    talkLabel = LanguageManager::getInstance()->createLabel("", ember::Color4B(40, 30, 20, 255), 40.0f);
    if (!box || !talkLabel) {
        ember::log("EditorWorld: the talk box could not be built");
        talkActive = false;
        return;
    }
    box->setScale9Enabled(true);
    box->setContentSize(ember::Size(900.0f, 220.0f));
    box->setAnchorPoint(ember::Vec2(0.5f, 0.0f));
    talkBox = box;
    addChild(talkBox, 130);
    talkLabel->setDimensions(860.0f, 200.0f);
    talkLabel->setAnchorPoint(ember::Vec2(0.5f, 0.5f));
    talkLabel->setPosition(ember::Vec2(450.0f, 110.0f));
    talkBox->addChild(talkLabel);
    talkPointer = ember::Sprite::createWithSpriteFrameName("talkPointer.png");
    if (talkPointer) addChild(talkPointer, 131);
    updateTalkAnchor(0.0f);
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::typeTalkText));
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::updateTalkAnchor));
}

void EditorWorld::updateTalkAnchor(float) {
    if (!talkBox || !talkSpeaker) return;
    const ember::Vec2 top =
        talkSpeaker->getPosition() + ember::Vec2(0.0f, talkSpeaker->getBoundingBox().size.height * 0.6f);
    talkBox->setPosition(top + ember::Vec2(0.0f, 30.0f));
    if (talkPointer) talkPointer->setPosition(top + ember::Vec2(0.0f, 18.0f));
}

void EditorWorld::typeTalkText(float) {
    if (!talkBox || !talkLabel) return;
    const int length = utf8Length(talkText);
    if (talkShownChars < length) {
        talkLabel->setString(utf8Prefix(talkText, talkShownChars));
        ++talkShownChars;
        return;
    }
    talkLabel->setString(talkText);
    if (talkBox->getChildByName("TOUCH")) return;
    ember::Label* touch = LanguageManager::getInstance()->createLabel("Next", ember::Color4B(200, 40, 30, 255), 40.0f);
    if (!touch) return;
    touch->setName("TOUCH");
    touch->setScale(0.5f);
    const ember::Size size = touch->getBoundingBox().size;
    touch->setPosition(ember::Vec2(talkBox->getContentSize().width - size.width / 2.0f, -size.height / 2.0f));
    touch->runAction(ember::RepeatForever::create(ember::Blink::create(1.0f, 1)));
    talkBox->addChild(touch);
}

void EditorWorld::endTalk() {
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::typeTalkText));
    if (talkBox) {
        talkBox->removeFromParent();
        if (talkPointer) talkPointer->removeFromParent();
        talkBox = nullptr;
        talkPointer = nullptr;
        talkLabel = nullptr;
    }
    talkActive = false;
    talkSpeaker = nullptr;
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::updateTalkAnchor));
}

void EditorWorld::startCountdown(int seconds) {
    countdownSeconds = static_cast<float>(seconds);
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::tickCountdown), 0.1f);
}

void EditorWorld::tickCountdown(float dt) {
    countdownSeconds -= dt;
    if (countdownSeconds < 0.0f) unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::tickCountdown));
}

void EditorWorld::placeStoryCast() {
    if (storyLayer) storyLayer->removeFromParent();
    storyLayer = ember::Node::create();
    storyLayer->setName("storyCast");
    addChild(storyLayer, 20);
    for (const CastMember& member : kCast) {
        ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName(member.frame);
        if (!sprite) {
            ember::log("EditorWorld: no picture %s for the story's %s", member.frame, member.name);
            continue;
        }
        sprite->setName(member.name);
        sprite->setTag(member.tag);
        sprite->setScale(2.0f);
        sprite->setPosition(worldPoint(ember::Vec2(viewSize.width * member.x, viewSize.height * member.y)));
        if (*member.animation) GameManager::getInstance()->playAnimation(sprite, member.animation, true, false);
        storyLayer->addChild(sprite);
    }
}

ember::Node* EditorWorld::storyCharacterAt(const ember::Vec2& screenPoint) const {
    if (!storyLayer) return nullptr;
    const ember::Vec2 point = worldPoint(screenPoint) - storyLayer->getPosition();
    for (ember::Node* member : storyLayer->getChildren())
        if (member->getBoundingBox().containsPoint(point)) return member;
    return nullptr;
}
