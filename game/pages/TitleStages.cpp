// What a stage button starts, the stage videos' prompt, and the campaign chests with their shop.
#include <cstdlib>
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
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/TopBar.h"
#include "game/shell/Shorthands.h"

namespace {

// Builds the save key that holds a chapter's chest stage, so chapter 2 gives
// KEY_CAMPAIGN_CHEST_STAGE_INDEX_2. The text is part of the saved data: change it and the values
// already stored are no longer found.
std::string chestStageKey(int chapter) {
    return ember::StringUtils::formatString("KEY_CAMPAIGN_CHEST_STAGE_INDEX_%d", chapter);
}

} // namespace

// The button's tag is the stage number. Stage 0 goes straight into its battle, while the others
// open the world map, whose Play button starts the battle.
void Title::onStageButton(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    // A stage whose map the bundle lacks is refused with a word, not opened into a broken battle.
    if (!HelloWorld::hasStageMap(button->getTag())) {
        toast("coming soon");
        return;
    }
    // Disabled so that a second tap cannot start the same stage twice. For a stage that goes
    // through the map, closeWorldMap finds the button again by its tag and enables it.
    button->setEnabled(false);
    if (button->getTag() != 0) {
        showWorldMap(button->getTag());
        return;
    }
    leavePage(1);
    ember::Scene* scene = HelloWorld::createScene(0, difficulty, 0);
    if (!scene) {
        ember::log("Title: the first stage could not be built");
        return;
    }
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, scene, ember::Color3B::BLACK));
}

// Asks before a stage's video is opened. The stage travels as a tag, first on the tapped button
// and then on the popup's yes button, because openStageVideo receives the yes button as its
// sender.
void Title::showStageVideoPrompt(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    button->setEnabled(false);
    // The button rests for one second, which keeps a double tap from stacking two prompts. The
    // action runs on the button itself and gets it back as the node argument, so the lambda
    // captures nothing.
    button->runAction(
        ember::Sequence::create(ember::DelayTime::create(1.0f), ember::CallFuncN::create([](ember::Node* node) {
                                    GameManager::getInstance()->enableWidget(dynamic_cast<ember::ui::Widget*>(node));
                                }),
                                nullptr));
    ember::Node* popup = loadPopup("MessageBox.lyb", "messageBox", 4, true);
    if (!popup) return;
    bindClose(popup, "btnBlock");
    ember::ui::Widget* no = bindClose(popup, "btnNo");
    if (no) setKey(no->getChildByName("lbl"), "no");
    ember::ui::Widget* yes = bindClick(popup, "btnYes", [this](ember::Ref* yesButton) { openStageVideo(yesButton); });
    if (yes) {
        setKey(yes->getChildByName("lbl"), "yes");
        yes->setTag(button->getTag());
    }
    // Swaps the two buttons' places, which needs both of them. The first position is kept in a
    // copy, since yes has already moved by the time no is placed.
    if (yes && no) {
        const ember::Vec2 place = yes->getPosition();
        yes->setPosition(no->getPosition());
        no->setPosition(place);
    }
    setKey(findNode(popup, "lblDescription"), "video warning");
}

void Title::showCampaignChestShop() {
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("CampaignChestShop.lyb");
    if (!popup) {
        ember::log("Title: CampaignChestShop.lyb could not be loaded");
        return;
    }
    addChild(popup, 200);
    centre(popup, winSize);
    popup->setName("campaignChestShop");
    pushPopup(popup);
    if (TopBar* bar = TopBar::create()) {
        // Measured in the popup's own space, 100 points in from its right and top edges. As a
        // child of the popup, the bar goes away together with it.
        bar->setPosition(ember::Vec2(popup->getContentSize().width - 100.0f, popup->getContentSize().height - 100.0f));
        popup->addChild(bar);
    }
    ember::Node* stages = getChildByName("stageSelect");
    // The stage list carries its chapter as its tag. Without a list on the page, chapter 0 is
    // assumed.
    const int chapter = stages ? stages->getTag() : 0;
    // Chapter 0 begins at index 1 and the other chapters at index 0. The label counts from one, so
    // chapter 0 reads "2." before the text of "stage title 0_1", and chapter 2 reads "1." before
    // that of "stage title 2_0". resetCampaignChestStage stores the same index, so the two must
    // change together.
    const int first = chapter == 0 ? 1 : 0;
    if (auto* stage = dynamic_cast<ember::ui::Text*>(findNode(popup, "lblStage"))) {
        LanguageManager* language = LanguageManager::getInstance();
        language->setText(
            stage,
            ember::StringUtils::formatString(
                "%d.%s", first + 1,
                language->getString(ember::StringUtils::formatString("stage title %d_%d", chapter, first)).c_str()));
    }
    bindClick(popup, "btnAccept", [this](ember::Ref*) { buyCampaignChest(); });
    bindClick(popup, "btnAccept_0", [this](ember::Ref*) { resetCampaignChestStage(); });
    bindClose(popup, "btnBlock");
    bindClose(popup, "btnClose");
}

void Title::buyCampaignChest() {
    GameManager* game = GameManager::getInstance();
    // A chest costs 10 gems, so exactly 10 is enough and leaves none. The limit here and the
    // amount taken below have to stay in step.
    if (game->getGem() <= 9) {
        toast("not enough gems");
        return;
    }
    game->addGem(-10);
    showCampaignChest();
}

void Title::resetCampaignChestStage() {
    GameManager* game = GameManager::getInstance();
    // The reset costs 5 gems, and a player holding exactly 5 can still pay.
    if (game->getGem() <= 4) {
        toast("not enough gems");
        return;
    }
    game->addGem(-5);
    ember::Node* stages = getChildByName("stageSelect");
    // Read before the popups are closed, because the second close may take away the list that
    // carries the tag.
    const int chapter = stages ? stages->getTag() : 0;
    store()->setIntegerForKey(chestStageKey(chapter).c_str(), chapter == 0 ? 1 : 0);
    // The first call closes the shop on top and the second the popup under it. The stage list is
    // then built afresh, so it shows the index just stored.
    closePopup();
    closePopup();
    showStageSelect(chapter);
}

// Sets the closed chest on the page and leaves it waiting for a tap. Nothing is drawn or granted
// here: openCampaignChest plays the opening, and revealCampaignChestRewards hands out the
// contents.
void Title::showCampaignChest() {
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("CampaignChest.lyb");
    if (!popup) {
        ember::log("Title: CampaignChest.lyb could not be loaded");
        return;
    }
    addChild(popup, 200);
    centre(popup, winSize);
    popup->setName("campaignChest");
    pushPopup(popup);
    if (ember::ui::Widget* open =
            bindClick(popup, "btnOpen", [this](ember::Ref* sender) { openCampaignChest(sender); }))
        open->setOpacity(0);
    GameManager* game = GameManager::getInstance();
    // This motion goes on until openCampaignChest stops the chest's actions.
    if (ember::Node* chest = findNode(popup, "imgChest")) {
        game->runPulseAction(chest);
        game->addRotatingRings(chest);
        game->runShakeAction(chest, 5, 10.0f, 0.07f);
    }
    for (int i = 0; i < 3; ++i)
        if (ember::Node* slot = findNode(popup, ember::StringUtils::formatString("imgPos%d", i))) slot->setOpacity(0);
    // Bound now but moved into place only after the rewards are revealed.
    bindClose(popup, "btnOk");
}

// Lifts the chest 100 points in one second, drops it back in 0.4 seconds and then reveals the
// rewards. The button is disabled first, since each further tap would lead to another draw of
// rewards.
void Title::openCampaignChest(ember::Ref* sender) {
    if (auto* button = dynamic_cast<ember::ui::Widget*>(sender)) button->setEnabled(false);
    ember::Node* chest = findNode(getChildByName("campaignChest"), "imgChest");
    if (!chest) return;
    // Must come before the new sequence is started, or it would stop that one as well. Idle motion
    // left running would pull the chest about during the lift.
    chest->stopAllActions();
    chest->runAction(
        ember::Sequence::create(ember::EaseOut::create(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, 100.0f)), 2.0f),
                                ember::JumpBy::create(0.4f, ember::Vec2(0.0f, -100.0f), 200.0f, 1),
                                ember::CallFunc::create([this]() { revealCampaignChestRewards(); }), nullptr));
}

// Makes three independent draws, so the same reward can come up more than once. Each one is
// granted first and pictured afterwards, and a missing picture or slot costs the player only the
// picture.
void Title::revealCampaignChestRewards() {
    ember::Node* popup = getChildByName("campaignChest");
    if (!popup) return;
    if (auto* chest = dynamic_cast<ember::ui::ImageView*>(findNode(popup, "imgChest")))
        chest->loadTexture("chestWoodOpen.png");
    GameManager* game = GameManager::getInstance();
    const int month = BuggyServerManager::getInstance()->getServerMonth();
    for (int i = 0; i < 3; ++i) {
        // Gives 0 to 99, cut into bands: 0-19 gold (20%), 20-49 lumber (30%), 50-89 event item
        // (40%) and 90-99 gems (10%). A draw of 37, for example, grants 100 lumber.
        const int draw = std::rand() % 100;
        const char* templateName = nullptr;
        if (draw < 20) {
            game->addGold(150);
            templateName = "imgGold";
        } else if (draw < 50) {
            game->addLumber(100);
            templateName = "imgLumber";
        } else if (draw < 90) {
            game->addMonthlyEventProgress(1, 1);
            templateName = "imgEventItem";
        } else {
            game->addGem(10);
            templateName = "imgGem";
        }
        auto* source = dynamic_cast<ember::ui::Widget*>(findNode(popup, templateName));
        ember::Node* slot = findNode(popup, ember::StringUtils::formatString("imgPos%d", i));
        ember::ui::Widget* reward = source ? source->clone() : nullptr;
        if (!reward || !slot) continue;
        // Repeats the event item's band from above, so a change to the odds has to be made in both
        // places.
        if (draw >= 50 && draw < 90) {
            if (auto* icon = dynamic_cast<ember::ui::ImageView*>(reward->getChildByName("imgIcon"))) {
                icon->loadTexture(ember::StringUtils::formatString("eventItem%d.png", month));
                // These months' pictures get sizes of their own. In a month not listed, the icon's
                // size is not set here.
                const std::pair<int, ember::Size> sizes[] = {
                    {1, {85.0f, 60.0f}}, {2, {88.0f, 88.0f}}, {3, {75.0f, 76.0f}}, {12, {73.0f, 88.0f}}};
                for (const auto& size : sizes)
                    if (size.first == month) icon->setContentSize(size.second);
            }
        }
        reward->setVisible(true);
        // The slots are only place markers. Their positions are used as they are, which fits as
        // long as the slots are direct children of the popup.
        reward->setPosition(slot->getPosition());
        reward->setOpacity(0);
        popup->addChild(reward);
        // The rewards appear half a second apart, at 0, 0.5 and 1.0 seconds. The fade of zero
        // length shows the picture at once, and the hop ends where it began.
        reward->runAction(ember::Sequence::create(ember::DelayTime::create(0.5f * static_cast<float>(i)),
                                                  ember::FadeIn::create(0.0f),
                                                  ember::JumpBy::create(0.3f, ember::Vec2::ZERO, 50.0f, 1), nullptr));
    }
    // Every reward reaches the server now, so a later account reply cannot take it back.
    std::vector<int> fields = {0, 1, 2};
    BuggyServerManager::getInstance()->saveUserData(fields);
    if (ember::Node* ok = findNode(popup, "btnOk"))
        ok->runAction(ember::Sequence::create(ember::DelayTime::create(1.2f),
                                              ember::JumpBy::create(0.5f, ember::Vec2(0.0f, 650.0f), 100.0f, 1),
                                              nullptr));
}

// Lights the dot on the Play button when at least one chapter's chest has less than a second left
// to wait. The loop ends at the first such chapter.
void Title::refreshPlayRedDot() {
    ember::Node* play = findNode(getChildByName("titleLayer"), "btnPlay");
    ember::Node* dot = play ? play->getChildByName("imgRedDot") : nullptr;
    if (!dot) return;
    GameManager* game = GameManager::getInstance();
    bool ready = false;
    for (int chapter = 0; chapter < kChapterCount && !ready; ++chapter)
        ready = game->getCampaignChestSecondsLeft(chapter) < 1;
    dot->setVisible(ready);
}
