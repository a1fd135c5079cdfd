/*
 * Runs the hero page's guided tour and pays its one-time gem reward. tutorialStep is the state: a
 * tap on the talk box, or passTourTalk from another control, raises it by one, removes the box and
 * acts for the new step, by hanging an arrow on a button, opening the last talk or asking for the
 * reward. The reward is saved on the server before the gems are added here, and two stored flags,
 * one for due and one for paid, carry its state beyond the page.
 */
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "game/pages/HeroPage.h"
#include "game/pages/Title.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

void HeroPage::showTutorialTalk(const std::string& text) {
    // talkBox is the sign that a talk is open; the node also goes on the popup list, so
    // onTutorialTalkTapped has to take it out of both.
    talkBox = ember::Node::create();
    addChild(talkBox, 200);
    pushPopup(talkBox);
    talkBox->setName("tutorialTalk");
    // The talk stands over the empty end of the hero strip, clear of every control of the page,
    // and takes only the taps on itself: a tap on what the tour points at goes there.
    const ember::Size boxSize(1160.0f, 320.0f);
    const ember::Node* root = layoutRoot();
    const ember::Vec2 boxAt(winSize.width / 2 + 556.0f, (root ? root->getPositionY() : 0.0f) + 202.0f);
    if (auto* box = ember::ui::ImageView::create("tutorialPanel.png")) {
        talkBox->addChild(box);
        box->setScale9Enabled(true);
        box->setTouchEnabled(true);
        box->setContentSize(boxSize);
        box->setPosition(boxAt);
        box->setName("imgTalkBox");
        box->addClickEventListener([this](ember::Ref*) { onTutorialTalkTapped(); });
    }
    if (ember::Label* label = LanguageManager::getInstance()->createLabel(text, ember::Color4B::BLACK, 46)) {
        talkBox->addChild(label);
        label->setPosition(boxAt + ember::Vec2(110.0f, 0.0f));
        label->setDimensions(880.0f, 290.0f);
        label->setName("lbl");
        label->setVerticalAlignment(ember::TextVAlignment::CENTER);
        label->setOverflow(ember::Label::Overflow::SHRINK);
    }
    const std::string guide = "workerBigStand";
    auto* worker =
        skel::SkeletonAnimation::createWithJsonFile((guide + ".json").c_str(), (guide + ".atlas").c_str(), 1);
    if (worker) {
        worker->setAnimation(0, "idle", true);
        // Faces the talk, from its left end.
        worker->setScale(-1.0f, 1.0f);
        if (ember::Sprite* shadow = ember::Sprite::create("shadow.png")) {
            shadow->setOpacity(0);
            worker->addChild(shadow, -1);
        }
        talkBox->addChild(worker);
        worker->setPosition(boxAt + ember::Vec2(-boxSize.width / 2 + 110.0f, -boxSize.height / 2 + 40.0f));
    }
}

// For controls the tour points at: does what a tap on the box does, and returns false without
// changing the step when no talk is open.
bool HeroPage::passTourTalk() {
    if (!talkBox) return false;
    onTutorialTalkTapped();
    return true;
}

void HeroPage::onTutorialTalkTapped() {
    ++tutorialStep;
    // The talk goes, whatever was opened over it meanwhile.
    if (talkBox && _popups.contains(talkBox)) {
        // Held across both removals, since the node tree and _popups may each drop a reference
        // while the pointer is still needed.
        talkBox->retain();
        talkBox->removeFromParent();
        _popups.eraseObject(talkBox);
        talkBox->release();
    }
    // Cleared before the switch because step 5 opens a new talk and sets talkBox again.
    talkBox = nullptr;
    ember::Node* root = layoutRoot();
    // Steps without a case, such as 2 and 4, only close the talk.
    switch (tutorialStep) {
        case 1:
            if (ember::Node* chest = find(root, "btnGacha0")) addTutorialArrow(chest);
            break;
        case 3:
            if (ember::Node* first = find(find(root, "svInventory"), "inventoryHero0")) addTutorialArrow(first);
            break;
        case 5:
            showTutorialTalk(LanguageManager::getInstance()->getString("hero tutorial 3"));
            ember::UserDefault::getInstance()->setBoolForKey(BuggyServerManager::kHeroTourDoneKey, true);
            break;
        case 6:
            showGemReward();
            break;
        default:
            break;
    }
}

void HeroPage::showGemReward() {
    ember::UserDefault* store = ember::UserDefault::getInstance();
    if (store->getBoolForKey(BuggyServerManager::kHeroTourPaidKey, false)) {
        // Another device of the account took the tour first; its gems are not paid twice.
        ember::log("HeroPage: the tour's gems were paid to this account before");
        return;
    }
    GameManager* game = GameManager::getInstance();
    // The gems and the account's record of them travel in one save, and are paid once the server
    // took both; a save that finds them taken pays nothing, and one not answered is tried again
    // at the page's next visit.
    store->setBoolForKey(kTourRewardDueKey, true);
    // The callback uses this, so the page is kept alive until the release at its end; both
    // outcomes reach it.
    retain();
    // The save carries the new total, not the difference: 250 gems are sent as gem=350.
    BuggyServerManager::getInstance()->saveUser(
        ember::StringUtils::formatString("gem=%d&hero_tour=1", game->getGem() + 100), [this](bool recorded) {
            BuggyServerManager* server = BuggyServerManager::getInstance();
            // Either outcome settles the claim, but gems are added only when this save was the one
            // recorded. If neither holds, the due flag stays set.
            if (recorded || server->saveFoundClaimed()) {
                ember::UserDefault::getInstance()->setBoolForKey(BuggyServerManager::kHeroTourPaidKey, true);
                ember::UserDefault::getInstance()->setBoolForKey(kTourRewardDueKey, false);
            }
            if (recorded) {
                GameManager::getInstance()->addGem(100);
                // A page taken off the screen meanwhile still adds the gems and only leaves out
                // the box.
                if (getParent()) showGemRewardBox();
            } else {
                ember::log("HeroPage: the tour's gems were not recorded (%s); nothing is paid",
                           server->saveRefusal.c_str());
            }
            release();
        });
}

void HeroPage::showGemRewardBox() {
    ember::Node* popup = loadPopup("GemRewardMessageBox.lyb", "gemRewardMessageBox", 4, false);
    if (!popup) return;
    GameManager* game = GameManager::getInstance();
    if (ember::Node* background = find(popup, "imgBackground")) game->slideInPopup(background);
    if (auto* ok = bind(popup, "btnOk", [this](ember::Ref*) { closePopup(); })) Title::setKey(find(ok, "lbl"), "ok");
    for (const char* hidden : {"lblGold", "imgGold", "lblTree", "imgTree", "btnNo"})
        if (ember::Node* node = find(popup, hidden)) node->setVisible(false);
    ember::Node* count = find(popup, "lblGemCount");
    setLabel(count, "100");
    ember::Node* gem = find(popup, "imgGem");
    if (gem && count) game->centerNodePair(gem, count, 50.0f, popup->getContentSize().width / 2, 0);
    Title::setKey(find(popup, "lblDescription"), "battle tutorial reward");
}

void HeroPage::addTutorialArrow(ember::Node* target) {
    if (!target) return;
    ember::Sprite* arrow = ember::Sprite::create("greenArrow.png");
    if (!arrow) {
        ember::log("HeroPage: greenArrow.png could not be loaded");
        return;
    }
    // A child of the target, so it moves with it; refreshStrip looks for a child with the name
    // arrow to remove it.
    target->addChild(arrow);
    arrow->setPosition(ember::Vec2(target->getContentSize().width / 2, target->getContentSize().height));
    arrow->setRotation(90);
    arrow->setName("arrow");
    // Up 40 in half a second and back in the next, so the arrow returns to its start and does not
    // drift as it repeats.
    arrow->runAction(ember::RepeatForever::create(ember::Sequence::create(
        ember::MoveBy::create(0.5f, ember::Vec2(0, 40)), ember::MoveBy::create(0.5f, ember::Vec2(0, -40)), nullptr)));
}
