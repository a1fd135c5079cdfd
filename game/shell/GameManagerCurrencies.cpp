// Gold, lumber, gems and chest keys (saved the moment they change, never clamped), the
// achievement keys, the gem price of finishing a timer and the rolling counters' step.
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameManager.h"
#include "game/shell/Shorthands.h"

namespace {

void addToKey(const char* key, int amount) {
    store()->setIntegerForKey(key, store()->getIntegerForKey(key, 0) + amount);
}

// The flag fields are laid out c0-c6, g0-g6, s0-s4; they are written g, c, s.
const char* const kFlagKeys[19] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "g0", "g1", "g2",
                                   "g3", "g4", "g5", "g6", "s0", "s1", "s2", "s3", "s4"};
const int kFlagWriteOrder[19] = {7, 8, 9, 10, 11, 12, 13, 0, 1, 2, 3, 4, 5, 6, 14, 15, 16, 17, 18};

} // namespace

int GameManager::getGold() { return store()->getIntegerForKey("coinCount", 0); }
void GameManager::setGold(int value) { store()->setIntegerForKey("coinCount", value); }
void GameManager::addGold(int amount) { addToKey("coinCount", amount); }
int GameManager::getLumber() { return store()->getIntegerForKey("KEY_TREE_COUNT", 0); }
void GameManager::setLumber(int value) { store()->setIntegerForKey("KEY_TREE_COUNT", value); }
void GameManager::addLumber(int amount) { addToKey("KEY_TREE_COUNT", amount); }
int GameManager::getGem() { return store()->getIntegerForKey("KEY_GEM_COUNT", 0); }
void GameManager::setGem(int value) { store()->setIntegerForKey("KEY_GEM_COUNT", value); }
void GameManager::addGem(int amount) { addToKey("KEY_GEM_COUNT", amount); }
int GameManager::getWoodKeys() { return store()->getIntegerForKey("KEY_WOOD_KEY_COUNT", 0); }
int GameManager::getGoldKeys() { return store()->getIntegerForKey("KEY_GOLD_KEY_COUNT", 0); }

void GameManager::addWoodKeys(int amount) {
    addToKey("KEY_WOOD_KEY_COUNT", amount);
    store()->setStringForKey("KEY_KEYS", ember::StringUtils::formatString("%d/%d", getWoodKeys(), getGoldKeys()));
}

void GameManager::addGoldKeys(int amount) {
    addToKey("KEY_GOLD_KEY_COUNT", amount);
    store()->setStringForKey("KEY_KEYS", ember::StringUtils::formatString("%d/%d", getWoodKeys(), getGoldKeys()));
}

void GameManager::setAchievementGoal(int index, int target) {
    store()->setIntegerForKey(ember::StringUtils::formatString("Achievement_Goal_%d", index).c_str(), target);
    saveAchievements();
}

void GameManager::setAchievementGoals() {
    // One save after the ten goals: the store file is written once, not ten times.
    const int targets[10] = {1, 1, 1, 1, 1, 26, 10, 1, 1, 4};
    for (int i = 0; i < 10; ++i)
        store()->setIntegerForKey(ember::StringUtils::formatString("Achievement_Goal_%d", i).c_str(), targets[i]);
    saveAchievements();
}

void GameManager::saveAchievements() {
    // The flags start as the store holds them and are written only when they change, so
    // a save never turns a flag an earlier run earned back to false.
    if (!_flagsSaved) {
        for (int i = 0; i < 19; ++i) {
            _savedFlags[i] = store()->getBoolForKey(kFlagKeys[i], false);
            achievementFlags[i] = achievementFlags[i] || _savedFlags[i];
        }
        _flagsSaved = true;
    }
    for (int i : kFlagWriteOrder) {
        if (achievementFlags[i] == _savedFlags[i]) continue;
        store()->setBoolForKey(kFlagKeys[i], achievementFlags[i]);
        _savedFlags[i] = achievementFlags[i];
    }
    // Read so that the store's one-time migration moves them out of an older save file.
    for (int c = 0; c < chapterCount; ++c) {
        for (int s = 0; s < 24; ++s) {
            store()->getIntegerForKey(ember::StringUtils::formatString("StarCount_%d_%d", c, s).c_str());
            store()->getIntegerForKey(ember::StringUtils::formatString("StageMaster_%d", c * 24 + s).c_str());
        }
    }
    store()->getIntegerForKey("coinCount");
    store()->getIntegerForKey("LastClearStage");
    store()->getIntegerForKey("GExp");
    for (int w = 0; w < 26; ++w) {
        store()->getIntegerForKey(ember::StringUtils::formatString("Weapon_Pwr_%d", w).c_str());
        store()->getIntegerForKey(ember::StringUtils::formatString("Weapon_Cri_%d", w).c_str());
    }
    store()->flush();
}

int GameManager::getGemCostForSeconds(int seconds) {
    const float s = static_cast<float>(seconds);
    if (seconds < 120) return static_cast<int>(s * 120.0f / 3600.0f + 1.0f);
    if (seconds < 1800) return static_cast<int>(s * 100.0f / 3600.0f + 1.0f);
    if (seconds < 7200) return static_cast<int>(s * 80.0f / 3600.0f + 1.0f);
    if (seconds < 36000) return static_cast<int>(s * 60.0f / 3600.0f + 1.0f);
    if (seconds < 86400) return static_cast<int>(s * 40.0f / 3600.0f + 1.0f);
    return static_cast<int>(s * 30.0f / 3600.0f);
}

int GameManager::stepCounterToward(int current, int target) {
    const int c = current;
    const int t = target;
    if (c < t) {
        if (c + 10000 < t) return c + 10000;
        if (c + 1000 < t) return c + 1000;
        if (c + 100 < t) return c + 100;
        if (c + 10 < t) return c + 10;
        return c + 1;
    }
    if (t < c - 10000) return c - 10000;
    if (t < c - 1000) return c - 1000;
    if (t < c - 100) return c - 100;
    if (t < c - 10) return c - 10;
    if (t < c) return c - 1;
    return t;
}
