#include "game/shell/PageBase.h"

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

constexpr int kPopupZOrder = 200;
constexpr int kMaxIndicators = 11;

// Rises 360 points into view, stays 2 s, sinks back and removes the node.
ember::FiniteTimeAction* toastMotion(ember::Node* node) {
    return ember::Sequence::create(ember::EaseInOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0, 360)), 3.0f),
                                   ember::DelayTime::create(2.0f),
                                   ember::EaseInOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0, -360)), 3.0f),
                                   ember::CallFunc::create([node]() { node->removeFromParent(); }), nullptr);
}

} // namespace

PageBase::~PageBase() = default;

bool PageBase::init() {
    if (!Layer::init()) return false;
    _winSize = ember::Director::getInstance()->getWinSize();
    schedule(EMBER_SCHEDULE_SELECTOR(PageBase::update), 0.1f);
    ember::log("init done");
    return true;
}

void PageBase::update(float dt) {
    if (!hideLoadingRequested) return;
    hideLoadingRequested = false;
    hideLoading();
}

bool PageBase::pushPopup(ember::Node* popup) {
    _popups.pushBack(popup);
    popup->setLocalZOrder(kPopupZOrder + static_cast<int>(_popups.size()));
    return true;
}

void PageBase::addPopup(ember::Node* popup) {
    addChild(popup, kPopupZOrder);
    pushPopup(popup);
}

void PageBase::closePopup() {
    if (!_popups.empty()) {
        ember::Node* top = _popups.back();
        top->retain();
        top->removeFromParent();
        _popups.eraseObject(top);
        top->release();
    }
    if (!_popups.empty()) return;
    // A page that hid the battle world behind its popups shows it again with the last one.
    HelloWorld* registered = GameManager::getInstance()->getWorld();
    GameLinks& links = GameLinks::get();
    ember::Node* world = registered && links.worldNode ? links.worldNode(registered) : nullptr;
    if (world && !world->isVisible()) world->setVisible(true);
}

void PageBase::close() {
    if (auto* page = dynamic_cast<PageBase*>(getParent())) {
        page->closePopup();
        return;
    }
    removeFromParent();
}

void PageBase::showLoading() {
    ember::ui::Button* box = ember::ui::Button::create("uiBoxSmall.png", "", "");
    if (box) {
        box->setName("btnIndicator");
        box->setScale(100.0f);
        box->setOpacity(150);
        box->setColor(ember::Color3B(0, 0, 0));
        box->setPosition(ember::Vec2(_winSize.width * 0.5f, _winSize.height * 0.5f));
        addChild(box, 1000);
    }
    ember::Label* text =
        LanguageManager::getInstance()->createLabel("Loading...", ember::Color4B(255, 255, 255, 255), 80);
    if (text) {
        text->setName("lblIndicator");
        text->setPosition(ember::Vec2(_winSize.width * 0.5f, _winSize.height * 0.5f));
        addChild(text, 1001);
    }
}

void PageBase::hideLoading() {
    for (const char* name : {"btnIndicator", "lblIndicator"}) {
        for (int i = 0; i < kMaxIndicators; ++i) {
            ember::Node* child = getChildByName(name);
            if (!child) break;
            child->removeFromParent();
        }
    }
}

void PageBase::showInstanceMessage(const std::string& text, float y) {
    ember::Label* label = LanguageManager::getInstance()->createLabel(text, ember::Color4B(255, 255, 255, 255), 50);
    if (!label) return;
    addChild(label, 3000);
    label->setName("lblInstanceMessage");
    label->enableShadow(ember::Color4B(0, 0, 0, 255), ember::Size(2, -2), 0);
    label->enableOutline(ember::Color4B(28, 28, 28, 255), 3);
    label->setTag(77);
    label->setPosition(ember::Vec2(_winSize.width * 0.5f, y - 100.0f));
    label->setHorizontalAlignment(ember::TextHAlignment::CENTER);
    label->runAction(toastMotion(label));

    ember::Sprite* backdrop = ember::Sprite::create("whiteBigCircle.png");
    if (!backdrop) return;
    backdrop->setColor(ember::Color3B(0, 0, 0));
    addChild(backdrop, 1001);
    backdrop->setPosition(label->getPosition());
    backdrop->setScale(10.0f, 1.0f);
    backdrop->setOpacity(150);
    backdrop->runAction(toastMotion(backdrop));
}
