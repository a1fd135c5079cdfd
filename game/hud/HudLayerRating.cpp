#include <string>

#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/ios/Application.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

const char* const kNeverShowKey = "KEY_RATE_POPUP_NEVER_SHOW";
// The prompt follows the stage result's "ok" (300 x 200 at the centre + (500, -450)): its buttons
// stand in the panel above that place, so that a second tap there answers none of them.
constexpr float kButtonsY = -200.0f;
constexpr float kTextsUp = 100.0f;
constexpr float kTrollScale = 2.5f;

} // namespace

std::string HudLayer::reviewPageUrl;

bool HudLayer::isRatePromptDue() { return !ember::UserDefault::getInstance()->getBoolForKey(kNeverShowKey, false); }

void HudLayer::showRatePrompt() {
    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    const float w = size.width, h = size.height;
    LanguageManager* language = LanguageManager::getInstance();
    ember::Node* prompt = ember::Node::create();
    prompt->setName("ratePrompt");
    addChild(prompt, 200);

    // The backdrop takes every tap meant for what lies under the prompt.
    auto* backdrop = ember::ui::ImageView::create("uiBox.png");
    backdrop->setColor(ember::Color3B::BLACK);
    backdrop->setOpacity(100);
    backdrop->setScale(20.0f);
    backdrop->setTouchEnabled(true);
    backdrop->setPosition(ember::Vec2(w / 2.0f, h / 2.0f));
    prompt->addChild(backdrop, -1);
    // The parchment board of the stage result it follows.
    auto* panel = ember::ui::ImageView::create("verticalScrollBackground.png");
    panel->setScale9Enabled(true);
    panel->setContentSize(ember::Size(1300.0f, 850.0f));
    panel->setPosition(ember::Vec2(w / 2.0f, h / 2.0f + 100.0f));
    prompt->addChild(panel);
    if (PPLabel* enjoy =
            PPLabel::createWithStyle(language->getString("enjoy game"), 70, kTextGrey, true, false, 1, false)) {
        enjoy->setName("lblEnjoy");
        enjoy->setMaxLineWidth(1100.0f, true);
        enjoy->setPosition(ember::Vec2(w / 2.0f, h / 2.0f + kTextsUp));
        prompt->addChild(enjoy);
    }
    if (PPLabel* rate =
            PPLabel::createWithStyle(language->getString("rate game"), 50, kTextGrey, true, false, 1, false)) {
        rate->setName("lblRate");
        rate->setPosition(ember::Vec2(w / 2.0f, h / 2.0f - 150.0f + kTextsUp));
        prompt->addChild(rate);
    }
    if (EnemyBase* troll = EnemyBase::create(27, 0, 0, "trollStand0.png")) {
        troll->setName("troll");
        // Drawn at the battle's unit scale it would be a speck on the board.
        troll->setScale(troll->getScale() * kTrollScale);
        troll->setPosition(ember::Vec2(w / 2.0f, h / 2.0f + 250.0f));
        prompt->addChild(troll);
        // Units come with a reference of their own, which the prompt's node takes over here.
        troll->release();
        troll->runAnimation("trollStand", true);
    }

    const struct {
        const char* title;
        float width;
        float dx;
    } buttons[3] = {{"ok", 300.0f, 500.0f}, {"later", 300.0f, 200.0f}, {"never show", 640.0f, -320.0f}};
    for (int tag = 0; tag < 3; ++tag) {
        auto* button = ember::ui::Button::create("uiBoxSmall.png");
        button->setScale9Enabled(true);
        button->setContentSize(ember::Size(buttons[tag].width, 200.0f));
        button->setPosition(ember::Vec2(w / 2.0f + buttons[tag].dx, h / 2.0f + kButtonsY));
        button->setTag(tag);
        addButtonTitle(buttons[tag].title, button, false, kTextGrey, true);
        button->addClickEventListener([this](ember::Ref* sender) { onRatePromptButton(sender); });
        prompt->addChild(button);
    }
}

void HudLayer::onRatePromptButton(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Button*>(sender);
    if (!button) return;
    button->setEnabled(false);
    switch (button->getTag()) {
        case 0:
            if (reviewPageUrl.empty()) break;
            if (ember::Application* application = ember::Application::getInstance())
                application->openURL(reviewPageUrl);
            break;
        case 2:
            ember::UserDefault::getInstance()->setBoolForKey(kNeverShowKey, true);
            break;
        default:
            break;
    }

    GameManager* manager = GameManager::getInstance();
    HelloWorld* world = manager->getWorld();
    manager->playSound(5);
    manager->setHudLayer(nullptr);
    setGameSpeed(1.0f);

    const bool won = world && !world->combatFrozen;
    const bool toStory = manager->stageIndex == 11 && won;
    if (won && !toStory) recordStageClear(world->difficulty, world->stageIndex, !world->networkBattle, false);
    // Before the next scene: shutting the HUD down shuts down the registered world, which the
    // story map's scene would replace.
    shutdownHud();
    leaveStageResult(toStory);
}
