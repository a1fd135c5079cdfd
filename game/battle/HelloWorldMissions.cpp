#include <algorithm>
#include <string>

#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

const ember::Color4B kMetColour(245, 213, 71, 255);

ember::ui::Text* missionLine(WorldHud* hud, int line) {
    if (!hud || !hud->campaignPanel) return nullptr;
    ember::Node* mission = hud->campaignPanel->getChildByName("ndMission");
    if (!mission) return nullptr;
    return dynamic_cast<ember::ui::Text*>(mission->getChildByName("lblCondition" + std::to_string(line)));
}

std::string text(const std::string& key) { return LanguageManager::getInstance()->getString(key); }

// "%s(%d/%d)" of a counted build-tutorial condition; a second barracks still reads as the one asked.
std::string counted(const std::string& key, int count, int needed) {
    return text(key) + "(" + std::to_string(std::min(count, needed)) + "/" + std::to_string(needed) + ")";
}

// The language table's text with its one "%d" filled in; the text itself is never a format.
std::string withNumber(const std::string& textWithSlot, int number) {
    std::string filled = textWithSlot;
    const size_t slot = filled.find("%d");
    if (slot != std::string::npos) filled.replace(slot, 2, std::to_string(number));
    return filled;
}

// A met line of the build tutorial turns gold and gets its check mark once, after its
// count, never over it: the mark follows the text's end as the count changes.
void markMet(ember::ui::Text* label) {
    if (!label) return;
    ember::Node* check = label->getChildByName("check");
    if (label->getTextColor() != kMetColour) {
        label->setTextColor(kMetColour);
        check = ember::Sprite::create("check.png");
        if (!check) return;
        check->setName("check");
        check->setAnchorPoint(ember::Vec2(0.0f, 0.5f));
        label->addChild(check);
    }
    if (!check) return;
    const ember::Size size = label->getContentSize();
    check->setPosition(ember::Vec2(size.width + 10.0f, size.height / 2.0f));
}

// A line no longer met (a farm burnt, a swordman fallen) loses its colour and its check mark.
void markUnmet(ember::ui::Text* label) {
    if (!label || label->getTextColor() != kMetColour) return;
    label->setTextColor(ember::Color4B::WHITE);
    label->removeChildByName("check");
}

} // namespace

void HelloWorld::showMissionPanel(int stage) {
    GameManager* manager = GameManager::getInstance();
    missionType = manager->getStageMissionType(stage);
    for (int line = 1; line < 3; ++line) {
        ember::ui::Text* label = missionLine(hud, line);
        if (!label) continue;
        const bool kept = missionType == 1 || (missionType == 5 && line == 1);
        label->setVisible(kept);
    }
    // A hero arena's decks come after the scene, and its end is the HUD's countdown: checked now,
    // its empty sides would count as a won battle.
    if (manager->customMapText.empty() && !isHeroArena(battleType)) updateMissions();
}

bool HelloWorld::isRaid() const {
    const int stage = GameManager::getInstance()->stageIndex;
    return stage == -3 || stage == -4;
}

void HelloWorld::endRaid() {
    // Three stars end the raid through the win; the result then comes from there.
    if (wonFlag) return;
    if (hud) hud->showBattleResult(true);
    endBattle(starsAwarded >= 1);
}

bool HelloWorld::updateMissions() {
    GameManager* manager = GameManager::getInstance();
    if (isRaid()) {
        if (wonFlag) return false;
        int owed = 3;
        if (!enemyUnits.empty()) {
            bool castle = false, soldiers = false;
            for (Movable* enemy : enemyUnits) {
                if (enemy->unitType == 7 || (manager->gameMode == -4 && enemy->unitType == 28)) castle = true;
                if (!enemy->isBuilding) soldiers = true;
            }
            owed = (castle ? 0 : 1) + (soldiers ? 0 : 1);
        }
        while (starsAwarded < owed) {
            ++starsAwarded;
            if (hud) hud->popStar(starsAwarded - 1);
        }
        if (starsAwarded >= 3) {
            wonFlag = true;
            runAction(
                ember::Sequence::createWithTwoActions(ember::DelayTime::create(0.1f), ember::CallFunc::create([this] {
                                                          if (hud) hud->showRaidResult();
                                                      })));
        } else if (ownUnits.empty() && hud && hud->soldiersPlaced) {
            endRaid();
        }
        return false;
    }
    bool met = false;
    auto count = [this](int type) {
        int n = 0;
        for (Movable* unit : ownUnits)
            if (unit->unitType == type) ++n;
        return n;
    };
    switch (missionType) {
        case 0:
        case 5:
            met = enemyUnits.empty() && newUnits.empty();
            if (missionType == 0 && ((enemyUnits.size() <= 4 && newUnits.empty()) || elapsedTime > 2400.0f))
                fogDisabled = true;
            break;
        case 1: {
            const int farms = count(9), barracks = count(6), swordmen = count(1);
            met = farms >= 2 && barracks >= 1 && swordmen >= 4;
            fillMissionLines(farms, barracks, swordmen);
            break;
        }
        case 4:
            met = elapsedTime > 1200.0f;
            break;
        default:
            break;
    }
    if (missionType != 1) fillMissionLines(0, 0, 0);
    wonFlag = met;
    return met;
}

void HelloWorld::fillMissionLines(int farms, int barracks, int swordmen) {
    auto set = [this](int line, const std::string& value) {
        ember::ui::Text* label = missionLine(hud, line);
        if (label && label->getString() != value) label->setString(value);
    };
    switch (missionType) {
        case 0:
            set(0, text("objective destroy them all"));
            break;
        case 1: {
            set(0, counted("objective build farm", farms, 2));
            set(1, counted("objective build barracks", barracks, 1));
            set(2, counted("objective train swordsman", swordmen, 4));
            const bool met[3] = {farms >= 2, barracks >= 1, swordmen >= 4};
            for (int line = 0; line < 3; ++line) {
                if (met[line])
                    markMet(missionLine(hud, line));
                else
                    markUnmet(missionLine(hud, line));
            }
            break;
        }
        case 4:
            set(0, withNumber(text("objective survive"), 20));
            break;
        case 5:
            set(0, text("objective protect all"));
            set(1, text("objective destroy them all"));
            break;
        default:
            break;
    }
}
