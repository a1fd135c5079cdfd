#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameManager.h"
#include "game/shell/PPLabel.h"

namespace {

// The one floating message of the HUD carries this tag, so that a new one replaces it.
constexpr int kMessageTag = 77;
// From the right-bottom panel's anchor to the left edge of its column of select buttons, and a gap.
constexpr float kButtonColumnWidth = 240.0f;
constexpr int kMenuButtons = 6;

// The drawn parts of a node's visible children on the screen, the node standing at `at` in its
// parent.
std::vector<ember::Rect> partsAt(const ember::Node* node, const ember::Vec2& at) {
    std::vector<ember::Rect> parts;
    const ember::Node* parent = node->getParent();
    if (!parent) return parts;
    const ember::Vec2 shift = at - node->getPosition();
    const ember::Vec2 moved = parent->convertToWorldSpace(shift) - parent->convertToWorldSpace(ember::Vec2::ZERO);
    for (const ember::Node* child : node->getChildren()) {
        if (!child->isVisible()) continue;
        const ember::Rect local = child->getBoundingBox();
        const ember::Vec2 from = node->convertToWorldSpace(local.origin);
        const ember::Vec2 to = node->convertToWorldSpace(ember::Vec2(local.getMaxX(), local.getMaxY()));
        parts.emplace_back(std::min(from.x, to.x) + moved.x, std::min(from.y, to.y) + moved.y, std::fabs(to.x - from.x),
                           std::fabs(to.y - from.y));
    }
    // A text draws itself.
    if (parts.empty()) {
        const ember::Rect own = node->getBoundingBox();
        const ember::Vec2 from = parent->convertToWorldSpace(own.origin + shift);
        const ember::Vec2 to = parent->convertToWorldSpace(ember::Vec2(own.getMaxX(), own.getMaxY()) + shift);
        parts.emplace_back(from.x, from.y, to.x - from.x, to.y - from.y);
    }
    return parts;
}

// The open command menu's buttons, titles and prices on the screen.
std::vector<ember::Rect> openMenuParts() {
    std::vector<ember::Rect> parts;
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (!world) return parts;
    for (int i = 0; i < kMenuButtons; ++i) {
        const ember::Node* button = world->getChildByName("btnMenu" + std::to_string(i));
        if (!button || !button->isVisible()) continue;
        const std::vector<ember::Rect> own = partsAt(button, button->getPosition());
        parts.insert(parts.end(), own.begin(), own.end());
    }
    return parts;
}

// How far up or down a HUD text resting at `rest` moves to leave every part of the open menu in
// sight (and stay on the screen): a refusal said over the menu hid the names the player reads.
float clearOfOpenMenu(const ember::Node* node, const ember::Vec2& rest, const ember::Size& screen) {
    const std::vector<ember::Rect> menu = openMenuParts();
    if (menu.empty()) return 0.0f;
    auto fits = [&](float dy) {
        const std::vector<ember::Rect> parts = partsAt(node, rest + ember::Vec2(0.0f, dy));
        for (const ember::Rect& part : parts) {
            if (part.getMinY() < 0.0f || part.getMaxY() > screen.height) return false;
            for (const ember::Rect& item : menu)
                if (part.intersectsRect(item)) return false;
        }
        return true;
    };
    constexpr float kStep = 20.0f;
    for (float distance = 0.0f; distance <= screen.height; distance += kStep)
        for (float dy : {distance, -distance})
            if (fits(dy)) return dy;
    return 0.0f;
}

} // namespace

PPLabel* HudLayer::showMessage(const std::string& text) {
    removeChildByTag(kMessageTag, true);
    PPLabel* label = PPLabel::createWithStyle(text, 60, ember::Color3B::WHITE, true, false, 1, true);
    addChild(label, 200, kMessageTag);
    // After the tag: adding by tag clears the name.
    label->setName("lblMessage");
    label->setPosition(ember::Vec2(winSize.width / 2.0f, -25.0f));
    // A long message keeps to the room between the columns of buttons at both sides: drawn
    // smaller, rather than its ends under the buttons.
    const float room = winSize.width - 2.0f * (static_cast<float>(panelRightInset) + kButtonColumnWidth);
    const float width = label->getLabelSize().width;
    if (room > 0.0f && width > room) label->setScale(room / width);
    // It rises into the lower middle of the view, below the counters and the tutorial's panel
    // along the top.
    const float rise = 360.0f + clearOfOpenMenu(label, label->getPosition() + ember::Vec2(0.0f, 360.0f), winSize);
    label->runAction(
        ember::Sequence::create(ember::MoveBy::create(0.3f, ember::Vec2(0.0f, rise)), ember::DelayTime::create(2.0f),
                                ember::MoveBy::create(0.3f, ember::Vec2(0.0f, -rise)),
                                ember::CallFunc::create([label]() { label->removeFromParent(); }), nullptr));
    return label;
}

void HudLayer::showCostMessage(const std::string& text, int gold, int lumber, int food) {
    if (!costPanel) return;
    costPanel->stopAllActions();
    costPanel->setVisible(true);
    if (auto* description = dynamic_cast<PPLabel*>(costPanel->getChildByName("lblDescription"))) {
        description->setString(text);
        description->setVisible(!text.empty());
    }
    const struct {
        const char* label;
        const char* sprite;
        int amount;
    } items[] = {{"lblGold", "sptGold", gold}, {"lblLumber", "sptLumber", lumber}, {"lblFood", "sptFood", food}};
    for (const auto& item : items) {
        auto* label = dynamic_cast<PPLabel*>(costPanel->getChildByName(item.label));
        if (label) {
            label->setString(std::to_string(item.amount));
            label->setVisible(item.amount > 0);
        }
        if (ember::Node* sprite = costPanel->getChildByName(item.sprite)) sprite->setVisible(item.amount > 0);
    }
    const ember::Vec2 rest(winSize.width / 2.0f, 260.0f);
    costPanel->setScale(1.0f);
    costPanel->setPosition(rest + ember::Vec2(0.0f, clearOfOpenMenu(costPanel, rest, winSize)));
    costPanel->setScale(0.8f);
    costPanel->runAction(ember::EaseBackOut::create(ember::ScaleTo::create(0.2f, 1.0f)));
    costPanel->runAction(ember::Sequence::create(ember::DelayTime::create(3.0f),
                                                 ember::CallFunc::create([this]() { hideCostMessage(); }), nullptr));
}

void HudLayer::hideCostMessage() {
    if (costPanel) costPanel->setVisible(false);
}
