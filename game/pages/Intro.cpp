/*
 * Opens the game with a short logo animation and then replaces the scene with the main menu,
 * unless the saved settings show that the player still has to choose a server. init decides
 * between the two ways from the stored server index and player name. The logo way is a chain of
 * timed actions whose last step calls goToTitle. The question way puts up popups whose button
 * handlers store a server index, have the server manager select its address, save the settings and
 * then call goToTitle, so the logo is not shown on that way.
 */
#include "game/pages/Intro.h"

#include <cstdlib>
#include <new>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

namespace {

// Gives the eyes and the mouth the same soft start and stop; the 1.5 is the easing rate, not a
// duration.
ember::ActionInterval* eased(ember::ActionInterval* action) { return ember::EaseInOut::create(action, 1.5f); }

// Shared by the page's background layer and the logo's cover, which must match for the cover to
// blend into the page.
const ember::Color3B kBackground(51, 51, 51);

} // namespace

Intro* Intro::create() {
    auto* page = new (std::nothrow) Intro();
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

bool Intro::init() {
    if (!PageBase::init()) return false;
    if (auto* background = ember::LayerColor::create(ember::Color4B(kBackground, 255))) addChild(background, -1);
    _windowSize = ember::Director::getInstance()->getWinSize();
    // The default of -1 stands for no choice yet; 0 and above count as a chosen server.
    const int server = store()->getIntegerForKey("KEY_SERVER", -1);
    ember::logDebug("intro: selected server %d", server);
    // The logo starts from an action rather than straight from init, because playStudioLogo
    // replaces the scene at once when its cover image is missing, and that must not happen while
    // this page is still being built.
    auto startLogo = [this]() {
        runAction(ember::Sequence::create(ember::DelayTime::create(0.0f),
                                          ember::CallFunc::create([this]() { playStudioLogo(); }), nullptr));
    };
    if (server >= 0) {
        startLogo();
        return true;
    }
    // A saved name without a server index marks a player from before any choice was stored here:
    // server 0 is filled in and no question is asked.
    if (!store()->getStringForKey("KEY_Name", "").empty()) {
        store()->setIntegerForKey("KEY_SERVER", 0);
        startLogo();
        return true;
    }
    showUserSelect();
    return true;
}

void Intro::playStudioLogo() {
    const ember::Vec2 middle(_windowSize.width / 2.0f, _windowSize.height / 2.0f);
    ember::Sprite* face = ember::Sprite::create("orvendaleMouthEmpty.png");
    if (face) {
        face->setName("logoFace");
        face->setPosition(middle);
        face->setScale(0.8f);
        addChild(face);
        if (ember::Sprite* eyes = ember::Sprite::create("orvendaleEyes.png")) {
            eyes->setAnchorPoint(ember::Vec2::ZERO);
            // Eyes and mouth are children of the face, so their positions are in the face's own
            // coordinates and shrink with its 0.8 scale: the 10 units the eyes move are 8 on the
            // page.
            eyes->setPosition(ember::Vec2(364.0f, 191.0f));
            face->addChild(eyes);
            eyes->runAction(ember::Sequence::create(
                ember::DelayTime::create(0.0f), eased(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, 10.0f))),
                ember::DelayTime::create(0.1f), eased(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, -10.0f))),
                nullptr));
        }
        if (ember::Sprite* mouth = ember::Sprite::create("orvendaleMouth.png")) {
            // With the anchor at the middle of the bottom edge, the mouth grows upwards and to
            // both sides while its lower edge stays in place.
            mouth->setAnchorPoint(ember::Vec2(0.5f, 0.0f));
            mouth->setPosition(ember::Vec2(407.0f, 141.0f));
            face->addChild(mouth);
            mouth->runAction(ember::Sequence::create(
                ember::DelayTime::create(0.0f), eased(ember::ScaleTo::create(1.0f, 1.2f)),
                ember::DelayTime::create(0.15f), eased(ember::ScaleTo::create(1.0f, 1.0f)), nullptr));
        }
    } else {
        ember::log("Intro: no studio logo");
    }
    ember::Sprite* cover = ember::Sprite::create("uiBox.png");
    // The cover's sequence is what ends the intro, so without a cover the page must move on by
    // itself or it would stay here. A missing face is milder: the cover still runs.
    if (!cover) {
        goToTitle();
        return;
    }
    cover->setName("logoCover");
    cover->setPosition(middle);
    cover->setScale(100.0f);
    // The logo fades in from the page's own grey, not from a white flash.
    cover->setColor(kBackground);
    // Added after the face so that it is drawn over it; fading the cover out reveals the logo, and
    // fading it in hides the logo again.
    addChild(cover);
    cover->runAction(ember::Sequence::create(ember::FadeOut::create(0.5f), ember::DelayTime::create(1.5f),
                                             ember::FadeIn::create(0.5f),
                                             ember::CallFunc::create([this]() { goToTitle(); }), nullptr));
}

void Intro::goToTitle() {
    ember::Scene* scene = ember::Scene::create();
    if (Title* title = Title::create()) scene->addChild(title);
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(1.0f, scene, ember::Color3B::BLACK));
}

void Intro::setTitleBackText(ember::ui::ImageView* titleBack, const std::string& key) {
    if (!titleBack) return;
    auto* label = dynamic_cast<ember::ui::Text*>(titleBack->getChildByName("lblTitle"));
    if (!label) return;
    LanguageManager::getInstance()->setTextByKey(label, key);
    titleBack->setContentSize(ember::Size(label->getContentSize().width * label->getScaleX() + 100.0f, 104.39f));
    titleBack->setScale9Enabled(true);
    label->setPositionX(titleBack->getContentSize().width / 2.0f);
}

void Intro::showUserSelect() {
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("UserSelect.lyb");
    if (!popup) {
        ember::log("Intro: UserSelect.lyb could not be loaded");
        return;
    }
    addChild(popup, 200);
    popup->setName("userSelect");
    centre(popup, _windowSize);
    setTitleBackText(dynamic_cast<ember::ui::ImageView*>(Title::findNode(popup, "titleBack")), "new user");
    ember::Node* panel = Title::findNode(popup, "imgBackground");
    Title::setKey(Title::findNode(panel, "lblDesc"), "is new user");
    if (auto* fresh = dynamic_cast<ember::ui::Widget*>(Title::findNode(panel, "btnNew"))) {
        fresh->addClickEventListener([this](ember::Ref* sender) { onNewUser(sender); });
        Title::setKey(fresh->getChildByName("lbl"), "new user");
    }
    if (auto* existing = dynamic_cast<ember::ui::Widget*>(Title::findNode(panel, "btnExist"))) {
        existing->addClickEventListener([this](ember::Ref* sender) { onExistingUser(sender); });
        Title::setKey(existing->getChildByName("lbl"), "existing user");
    }
}

void Intro::onNewUser(ember::Ref* sender) {
    Title::guardButton(sender);
    // The index is stored before selectServerUrl, which is handed no index of its own, and the
    // settings are flushed before the page is left.
    store()->setIntegerForKey("KEY_SERVER", 1);
    BuggyServerManager::getInstance()->selectServerUrl();
    store()->flush();
    goToTitle();
}

void Intro::onExistingUser(ember::Ref* sender) {
    Title::guardButton(sender);
    showServerSelect();
}

void Intro::showServerSelect() {
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("ServerSelect.lyb");
    if (!popup) {
        ember::log("Intro: ServerSelect.lyb could not be loaded");
        return;
    }
    // Has the same z-order as the user question, which stays in place; being added later, this
    // popup is drawn above it.
    addChild(popup, 200);
    popup->setName("serverSelect");
    centre(popup, _windowSize);
    Title::setKey(Title::findNode(popup, "lblTitle"), "server select");
    Title::setKey(Title::findNode(popup, "lblDescription"), "server tip");
    // The digit in the button's name is the server index that onServerChosen stores, so renaming a
    // button in the layout changes the server it selects.
    const std::pair<const char*, const char*> servers[] = {{"btn0", "alfred"}, {"btn1", "bungee"}};
    for (const auto& server : servers) {
        auto* button = dynamic_cast<ember::ui::Widget*>(Title::findNode(popup, server.first));
        if (!button) continue;
        button->addClickEventListener([this](ember::Ref* sender) { onServerChosen(sender); });
        Title::setKey(button->getChildByName("lbl"), server.second);
        button->setEnabled(true);
    }
    // A tap on a server button is already the final choice, so the layout's check mark, move and
    // confirm controls are hidden.
    for (const char* hidden : {"imgCheck", "btnMoveServer", "btnOk"})
        if (ember::Node* node = Title::findNode(popup, hidden)) node->setVisible(false);
}

void Intro::onServerChosen(ember::Ref* sender) {
    auto* node = dynamic_cast<ember::Node*>(sender);
    const std::string name = node ? node->getName() : std::string();
    // Skips the three letters of "btn": "btn1" gives 1. A missing sender or a name of three
    // characters or fewer gives server 0.
    const int index = name.size() > 3 ? std::atoi(name.c_str() + 3) : 0;
    // Only a player who has an account picks a server here.
    GameManager::getInstance()->accountRestoreAsked = true;
    store()->setIntegerForKey("KEY_SERVER", index);
    BuggyServerManager::getInstance()->selectServerUrl();
    store()->flush();
    goToTitle();
}
