#include <algorithm>
#include <string>

#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "game/hud/HudLayer.h"
#include "game/shell/PPLabel.h"

namespace {

// The one floating message of the HUD carries this tag, so that a new one replaces it.
constexpr int kMessageTag = 77;
// From the right-bottom panel's anchor to the left edge of its column of select buttons, and a gap.
constexpr float kButtonColumnWidth = 240.0f;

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
    const float rise = 360.0f;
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
    costPanel->setScale(0.8f);
    costPanel->runAction(ember::EaseBackOut::create(ember::ScaleTo::create(0.2f, 1.0f)));
    costPanel->runAction(ember::Sequence::create(ember::DelayTime::create(3.0f),
                                                 ember::CallFunc::create([this]() { hideCostMessage(); }), nullptr));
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
}

void HudLayer::hideCostMessage() {
    if (costPanel) costPanel->setVisible(false);
}
