// A new player's first base explains itself in eleven steps in a talk box over the hub, each
// text typed out two bytes a tick; the last tap gives the starting gems, gold and lumber.
#include <string>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "game/base-mode/BattleHud.h"
#include "game/server/AccountClaims.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

namespace {

struct Step {
    const char* icon;
    bool frame;
};
constexpr Step kSteps[11] = {{"swordIcon.png", false},   {"mine.png", true},          {"lumberIcon.png", false},
                             {"barracks.png", true},     {"archerAttack0.png", true}, {"btnBuild.png", false},
                             {"watcherTower.png", true}, {"handIcon.png", false},     {"btnAttack.png", false},
                             {"iconShield.png", false},  {"iconStar.png", false}};
// Above the hub's bottom row of buttons and right of its side ones, which the steps point at.
constexpr float kBoxY = 490.0f;

} // namespace

std::string BattleHud::utf8Prefix(const std::string& text, size_t bytes) {
    if (bytes >= text.size()) return text;
    size_t cut = bytes;
    // A continuation byte (10xxxxxx) would split the character it belongs to.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

void BattleHud::startBattleTutorial() {
    if (store()->getBoolForKey("KEY_BATTLE_TUTORIAL_DONE", false)) return;
    // Another device of the account took the tour.
    if (AccountClaims::known(AccountClaims::kBaseTour).period >= 1) {
        store()->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", true);
        return;
    }
    tutorialNode = ember::Node::create();
    addChild(tutorialNode, 200);
    const ember::Vec2 at(winSize.width / 2, kBoxY);
    ember::ui::ImageView* box = ember::ui::ImageView::create("tutorialPanel.png");
    if (box) {
        box->setScale9Enabled(true);
        box->setContentSize(ember::Size(1600, 420));
        box->setPosition(at);
        box->setTouchEnabled(true);
        box->setName("imgTutorialBox");
        box->addClickEventListener([this](ember::Ref*) { nextBattleTutorialStep(); });
        tutorialNode->addChild(box);
    } else {
        ember::log("BattleHud: tutorialPanel.png cannot be read");
    }
    if (ember::Label* label = LanguageManager::getInstance()->createLabel("", ember::Color4B(0, 0, 0, 255), 64)) {
        label->setName("lbl");
        label->setPosition(at + ember::Vec2(180, 0));
        label->setDimensions(1150, 400);
        label->setVerticalAlignment(ember::TextVAlignment::CENTER);
        tutorialNode->addChild(label);
    }
    tutorialShownLength = 0;
    tutorialStep = -1;
    tutorialFinished = false;
    nextBattleTutorialStep();
    schedule(EMBER_SCHEDULE_SELECTOR(BattleHud::typeTutorialText), 0.1f);
}

void BattleHud::nextBattleTutorialStep() {
    if (!tutorialNode || tutorialFinished) return;
    if (tutorialShownLength < static_cast<int>(tutorialText.size())) {
        tutorialShownLength = static_cast<int>(tutorialText.size());
        return;
    }
    const int previous = tutorialStep;
    tutorialStep = previous + 1;
    if (previous < 10) {
        const int s = tutorialStep;
        tutorialShownLength = 0;
        tutorialText =
            LanguageManager::getInstance()->getString(ember::StringUtils::formatString("battle tutorial %d", s));
        tutorialNode->removeChildByName("sptIcon");
        const ember::Vec2 at(winSize.width / 2 - 600, kBoxY);
        ember::Sprite* icon = kSteps[s].frame ? ember::Sprite::createWithSpriteFrameName(kSteps[s].icon)
                                              : ember::Sprite::create(kSteps[s].icon);
        if (icon) {
            if (kSteps[s].frame) icon->setScale(2.0f);
            icon->setPosition(at);
            icon->setName("sptIcon");
            tutorialNode->addChild(icon);
        } else {
            ember::log("BattleHud: the tutorial icon %s cannot be read", kSteps[s].icon);
        }
        if (ember::Sprite* burst = ember::Sprite::createWithSpriteFrameName("cartoonyFastExplosion0.png")) {
            burst->setPosition(at);
            tutorialNode->addChild(burst, 5);
            GameManager::getInstance()->playAnimation(burst, "cartoonyExplosion", false, false);
            burst->runAction(ember::Sequence::create(ember::DelayTime::create(0.56f),
                                                     ember::CallFunc::create([burst]() { burst->removeFromParent(); }),
                                                     nullptr));
        }
        return;
    }
    claimTutorialReward();
}

void BattleHud::claimTutorialReward() {
    if (_claimOut) return;
    _claimOut = true;
    GameManager* game = GameManager::getInstance();
    // The tour's reward and the account's record of it go in one save, and are paid once the
    // server took both: another device of the account that took the tour gets nothing again.
    retain();
    BuggyServerManager::getInstance()->saveUser(
        ember::StringUtils::formatString("base_tour=1&gem=%d&gold=%d&tree=%d", game->getGem() + 100,
                                         game->getGold() + 3000, game->getLumber() + 3000),
        [this](bool recorded) {
            _claimOut = false;
            BuggyServerManager* server = BuggyServerManager::getInstance();
            if (recorded || server->saveFoundClaimed()) {
                tutorialFinished = true;
                store()->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", true);
            }
            if (recorded) {
                GameManager* game = GameManager::getInstance();
                game->addGem(100);
                game->addGold(3000);
                game->addLumber(3000);
                // The stock as the base holds it, which its caps may keep below what the claim carried.
                server->saveUser(ember::StringUtils::formatString("gem=%d&gold=%d&tree=%d", game->getGem(),
                                                                  game->getGold(), game->getLumber()));
                if (getParent()) {
                    showGemReward("battle tutorial reward", 100, 3000, 3000);
                    rewardPaid = true;
                }
            } else {
                // Not answered: the last tap claims again.
                showMessage(tr(server->saveFoundClaimed() ? "reward already taken" : "network retry"));
            }
            release();
        });
}

void BattleHud::typeTutorialText(float) {
    if (tutorialFinished) {
        unschedule(EMBER_SCHEDULE_SELECTOR(BattleHud::typeTutorialText));
        if (tutorialNode) tutorialNode->removeFromParent();
        tutorialNode = nullptr;
        return;
    }
    auto* label = tutorialNode ? dynamic_cast<ember::Label*>(tutorialNode->getChildByName("lbl")) : nullptr;
    if (!label) return;
    if (static_cast<int>(tutorialText.size()) < tutorialShownLength) {
        label->setString(tutorialText);
        return;
    }
    // Cut at a whole character: half of one would show as nothing, or as a broken glyph.
    label->setString(utf8Prefix(tutorialText, static_cast<size_t>(tutorialShownLength)));
    tutorialShownLength += 2;
}
