/*
 * Awards a campaign chest after a won stage and plays its opening. checkCampaignChest decides
 * whether one is due, books the claim and puts up the popup; tapping it runs the chest's jump,
 * which ends by drawing and granting three rewards, and the OK button removes the popup. The steps
 * share no pointer: each finds the popup again by its name, "campaignChest". Progress is kept per
 * chapter in UserDefault, so a chapter's chests come one stage after another.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"

namespace {

// Indexed with the result of chestRewardFor, so the order must follow the values of the CHEST_
// constants.
const char* const kRewardTemplates[4] = {"imgGold", "imgLumber", "imgEventItem", "imgGem"};

// The format must hold exactly one %d, which takes the chapter.
std::string chapterKey(const char* format, int chapter) { return ember::StringUtils::formatString(format, chapter); }

} // namespace

// Expects a roll from 0 to 99. The limits are cumulative, giving 20% gold, 30% lumber, 40% event
// items and 10% gems; a roll of 50 is already an event item.
int HudLayer::chestRewardFor(int roll) {
    if (roll < 20) return CHEST_GOLD;
    if (roll < 50) return CHEST_LUMBER;
    if (roll < 90) return CHEST_EVENT_ITEM;
    return CHEST_GEM;
}

bool HudLayer::checkCampaignChest(bool won) {
    GameManager* game = GameManager::getInstance();
    HelloWorld* world = game->getWorld();
    if (!world) return false;
    const int stage = world->stageIndex;
    // Chapters have 12 stages and both numbers count from 0: stage 27 is chapter 2, position 3.
    const int chapter = stage / 12;
    const int position = stage - 12 * chapter;
    ember::UserDefault* store = ember::UserDefault::getInstance();
    const std::string positionKey = chapterKey("KEY_CAMPAIGN_CHEST_STAGE_INDEX_%d", chapter);
    const int stored = store->getIntegerForKey(positionKey.c_str(), 0);
    const int left = game->getCampaignChestSecondsLeft(chapter);
    // A chest needs a win, no waiting time left in this chapter, the very stage whose turn it is,
    // and a battle outside the colosseum. Winning an earlier or later stage of the chapter gives
    // nothing.
    if (!won || left > 0 || position != stored || game->isColosseum) return false;

    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("CampaignChest.lyb");
    if (!popup) {
        ember::log("CampaignChest.lyb cannot be loaded");
        return false;
    }
    // The claim is booked once the popup has loaded, before the chest is opened, so a layout that
    // fails to load uses up no chest. Storing position + 1 makes the next stage the one that
    // counts.
    game->saveTime(chapterKey("KEY_CAMPAIGN_CHEST_GET_TIME_%d", chapter),
                   BuggyServerManager::getInstance()->getServerTime());
    store->setIntegerForKey(positionKey.c_str(), position + 1);

    const ember::Size visible = ember::Director::getInstance()->getVisibleSize();
    const ember::Vec2 origin = ember::Director::getInstance()->getVisibleOrigin();
    popup->setName("campaignChest");
    popup->setPosition(origin + ember::Vec2(visible.width / 2.0f, visible.height / 2.0f));
    addChild(popup, 200);
    // The backdrop takes the taps meant for the result: on any screen shape, all of them.
    if (auto* back = dynamic_cast<ember::ui::Widget*>(findNamed(popup, "imgBack"))) {
        const ember::Size size = back->getContentSize();
        // Grows the backdrop where it is smaller than the visible area and never shrinks it.
        back->setContentSize(ember::Size(std::max(size.width, visible.width), std::max(size.height, visible.height)));
    }

    if (auto* open = dynamic_cast<ember::ui::Button*>(findNamed(popup, "btnOpen"))) {
        open->addClickEventListener([this](ember::Ref* sender) { openCampaignChest(sender); });
        // Made transparent rather than set invisible; its listener stays attached.
        open->setOpacity(0);
    }
    if (ember::Node* chest = findNamed(popup, "imgChest")) {
        game->runPulseAction(chest);
        game->addRotatingRings(chest);
        game->runShakeAction(chest, 5, 10.0f, 0.07f);
    }
    // The place markers are not to be seen; showChestRewards reads their positions for the
    // rewards.
    for (int i = 0; i < 3; ++i)
        if (ember::Node* place = findNamed(popup, ember::StringUtils::formatString("imgPos%d", i)))
            place->setOpacity(0);
    if (auto* ok = dynamic_cast<ember::ui::Button*>(findNamed(popup, "btnOk")))
        ok->addClickEventListener([this](ember::Ref* sender) { closeCampaignChest(sender); });
    return true;
}

void HudLayer::openCampaignChest(ember::Ref* sender) {
    // Disabled at once, since a second tap would run the sequence again and could grant another
    // three rewards.
    if (auto* button = dynamic_cast<ember::ui::Widget*>(sender)) button->setEnabled(false);
    ember::Node* chest = findNamed(getChildByName("campaignChest"), "imgChest");
    if (!chest) return;
    // Ends the chest's idle actions, which would otherwise go on moving it during the jump. It
    // rises 100 in 1 second and comes back down in 0.4, so the rewards appear after 1.4 seconds.
    chest->stopAllActions();
    chest->runAction(
        ember::Sequence::create(ember::EaseOut::create(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, 100.0f)), 2.0f),
                                ember::JumpBy::create(0.4f, ember::Vec2(0.0f, -100.0f), 200.0f, 1),
                                ember::CallFunc::create([this] { showChestRewards(); }), nullptr));
}

void HudLayer::showChestRewards() {
    ember::Node* popup = getChildByName("campaignChest");
    if (!popup) return;
    GameManager* game = GameManager::getInstance();
    if (auto* chest = dynamic_cast<ember::ui::ImageView*>(findNamed(popup, "imgChest")))
        chest->loadTexture("chestWoodOpen.png");

    bool gems = false;
    for (int i = 0; i < 3; ++i) {
        // The three draws are independent, so the same reward can come up more than once.
        const int reward = chestRewardFor(std::rand() % 100);
        switch (reward) {
            case CHEST_GOLD:
                game->addGold(150);
                break;
            case CHEST_LUMBER:
                game->addLumber(100);
                break;
            case CHEST_EVENT_ITEM:
                game->addMonthlyEventProgress(1, 1);
                break;
            default:
                game->addGem(10);
                gems = true;
                break;
        }
        // The reward is already granted here; a missing template or place costs the player the
        // picture, not the goods.
        auto* model = dynamic_cast<ember::ui::Widget*>(findNamed(popup, kRewardTemplates[reward]));
        ember::Node* place = findNamed(popup, ember::StringUtils::formatString("imgPos%d", i));
        if (!model || !place) continue;
        ember::ui::Widget* shown = model->clone();
        if (!shown) continue;
        shown->setName(ember::StringUtils::formatString("reward%d", i));
        if (reward == CHEST_EVENT_ITEM) showEventItemIcon(shown);
        shown->setVisible(true);
        shown->setPosition(place->getPosition());
        // Stays transparent until its turn. The rewards appear at 0, 0.5 and 1 second, each with a
        // small hop; the fade of zero length makes them show at once after the delay.
        shown->setOpacity(0);
        popup->addChild(shown);
        shown->runAction(ember::Sequence::create(ember::DelayTime::create(0.5f * static_cast<float>(i)),
                                                 ember::FadeIn::create(0.0f),
                                                 ember::JumpBy::create(0.3f, ember::Vec2::ZERO, 50.0f, 1), nullptr));
    }
    // Saved once after the loop: three gem draws add 30 gems but make one call.
    if (gems) {
        std::vector<int> fields = {0};
        BuggyServerManager::getInstance()->saveUserData(fields);
    }
    if (ember::Node* ok = findNamed(popup, "btnOk"))
        ok->runAction(ember::Sequence::createWithTwoActions(
            ember::DelayTime::create(1.2f), ember::JumpBy::create(0.5f, ember::Vec2(0.0f, 650.0f), 200.0f, 1)));
}

void HudLayer::showEventItemIcon(ember::Node* item) {
    auto* icon = dynamic_cast<ember::ui::ImageView*>(findNamed(item, "imgIcon"));
    if (!icon) return;
    const int month = BuggyServerManager::getInstance()->getServerMonth();
    icon->loadTexture(ember::StringUtils::formatString("eventItem%d.png", month));
    // The months whose pictures are drawn to another size than their files.
    const struct {
        int month;
        float width, height;
    } sizes[] = {{1, 85.0f, 60.0f}, {2, 88.0f, 88.0f}, {3, 75.0f, 76.0f}, {12, 73.0f, 88.0f}};
    for (const auto& size : sizes)
        if (size.month == month) {
            // Without this the widget would keep to its texture's size and the size set next would
            // not hold. Months missing from the table skip this step.
            icon->ignoreContentAdaptWithSize(false);
            icon->setContentSize(ember::Size(size.width, size.height));
        }
}

// The rewards and buttons sit inside the popup and go with it.
void HudLayer::closeCampaignChest(ember::Ref*) { removeChildByName("campaignChest", true); }
