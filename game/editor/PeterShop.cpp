// The shop keeper's popup: three insurance plans under a bobbing cursor, the second taking five gems.
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/editor/internal/EditorShared.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// Opens the shop popup, fills it from the language table and handles choosing a plan. Taps on a
// plan reach selectShopOption through onShopOptionClick, which reads the plan's index from the
// label's tag. Choosing takes two steps: the first selection of a plan moves the cursor to it, and
// selecting the same plan again confirms it. A confirmed label blinks, and applyShopOption runs
// when the blink ends. The popup and the highlighted label are kept in shopPopup and
// shopHighlight, which tie these steps together.
constexpr int kPlanPrice = 5;

} // namespace

void EditorHud::showPeterShop() {
    // A popup that is still recorded gets its B press before the world is paused and the shop is
    // opened.
    if (firstPopup) onPressB();
    if (editorWorld) {
        editorWorld->talkActive = false;
        editorWorld->pauseWorld();
    }
    ember::Node* popup = openStoryPopup("PeterShop.lyb", 5, true);
    if (!popup) return;
    shopPopup = popup;
    // With no highlight left from an earlier visit, the selectShopOption(0) at the end only places
    // the cursor and cannot count as a confirmation.
    shopHighlight = nullptr;
    addRopeBorder(findNode(popup, "imgBack"));
    LanguageManager* language = LanguageManager::getInstance();
    language->setTextByKey(textNamed(popup, "lblTitle"), "peter insurance");
    if (ember::ui::Text* description = textNamed(popup, "lblDescription")) {
        language->setTextByKey(description, "insurance desc");
        GameManager::getInstance()->shrinkTextToFit(description);
    }
    language->setTextByKey(textNamed(popup, "lblPlanTitle"), "insurance plans");
    for (int plan = 0; plan < 3; ++plan) {
        ember::ui::Text* label = textNamed(popup, ember::StringUtils::formatString("lblOption%d", plan));
        if (!label) continue;
        const std::string planText = language->getString(ember::StringUtils::formatString("insurance plan%d", plan));
        label->setString(plan == 2 ? LanguageManager::fillIn(planText, {"$9.99"}) : planText);
        // The tag carries the plan's index to onShopOptionClick and applyShopOption, so it must
        // match the number in the label's name.
        label->setTag(plan);
        label->setTouchEnabled(true);
        label->addClickEventListener([this](ember::Ref* sender) { onShopOptionClick(sender); });
    }
    if (ember::ui::Text* gems = textNamed(firstPopup, "lblGemCount"))
        gems->setString(std::to_string(GameManager::getInstance()->getGem()));
    if (auto* character = dynamic_cast<ember::Sprite*>(findNode(popup, "sptCharacter"))) {
        if (ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("peter0.png"))
            character->setSpriteFrame(frame);
        GameManager::getInstance()->playAnimation(character, "peter", true, false);
        character->setScale(4.0f);
    }
    // The bobbing changes x alone and ends each round where it began, which leaves y free for
    // selectShopOption. A first label at x 400 and 300 wide puts the cursor at 400 - 150 - 40 =
    // 210.
    if (ember::Node* cursor = findNode(popup, "sptCursor")) {
        // The arrow stands left of the plans' boxes, clear of their texts.
        if (ember::Node* first = findNode(popup, "lblOption0"))
            cursor->setPositionX(first->getPositionX() - first->getContentSize().width / 2.0f - 40.0f);
        cursor->runAction(ember::RepeatForever::create(
            ember::Sequence::create(ember::MoveBy::create(0.2f, ember::Vec2(-5.0f, 0.0f)),
                                    ember::MoveBy::create(0.2f, ember::Vec2(5.0f, 0.0f)), nullptr)));
    }
    language->setTextByKey(textNamed(popup, "lblTip"), "a to select b to cancel");
    bindPressButtons(popup);
    selectShopOption(0);
}

// Compares the plan's label with shopHighlight to tell a first selection from a confirmation, so
// moving to another plan always needs a second selection there. A plan without a label is logged
// and changes nothing.
void EditorHud::selectShopOption(int plan) {
    if (!shopPopup) return;
    ember::Node* label = findNode(shopPopup, ember::StringUtils::formatString("lblOption%d", plan));
    if (!label) {
        ember::log("EditorHud: the shop keeper has no plan %d", plan);
        return;
    }
    if (label != shopHighlight) {
        if (ember::Node* cursor = findNode(shopPopup, "sptCursor")) cursor->setPositionY(label->getPositionY());
        shopHighlight = label;
        return;
    }
    // The gems are checked before the blink starts: with 4 the player gets the toast, with 5 the
    // plan goes on.
    if (plan == 1 && GameManager::getInstance()->getGem() < kPlanPrice) {
        storyToast("not enough gem");
        return;
    }
    label->runAction(ember::Sequence::create(ember::Blink::create(0.5f, 2),
                                             ember::CallFuncN::create([this](ember::Node* n) { applyShopOption(n); }),
                                             nullptr));
}

void EditorHud::onShopOptionClick(ember::Ref* label) {
    auto* node = dynamic_cast<ember::Node*>(label);
    if (!node) return;
    selectShopOption(node->getTag());
}

// Runs as the callback after the blink. It charges the same kPlanPrice that selectShopOption
// checked, then rewrites the gem count if the popup shows one.
void EditorHud::applyShopOption(ember::Node* label) {
    if (!label || label->getTag() != 1) return;
    GameManager* manager = GameManager::getInstance();
    manager->addGem(-kPlanPrice);
    if (shopPopup)
        if (ember::ui::Text* gems = textNamed(shopPopup, "lblGemCount"))
            gems->setString(std::to_string(manager->getGem()));
}
