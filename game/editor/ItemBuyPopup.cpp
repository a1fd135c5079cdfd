// The popup that sells one story item for coins: its name, icon, description, price and five
// stats, the purchase one second after the A press, and the framed item icon.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/editor/internal/EditorShared.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// Fills the shop popup for one item and carries the sale out in two steps. showItemBuyPopup stores
// the item as the popup node's own name, and buyItem and confirmItemBuy read it back from there,
// so the node is the state they share. buyItem checks room, price and money but takes nothing;
// confirmItemBuy runs a second later, adds the item, charges for it and drops the popup. The icon
// builders at the end also serve the material exchange shop.
constexpr float kIconSide = 50.0f;

} // namespace

void EditorHud::showItemBuyPopup(ember::Node* source, const std::string& itemName) {
    // Over the bag and the goods, and under the toasts that answer its A.
    ember::Node* popup = openStoryPopup("ItemBuyPopup.lyb", kItemBuyZ, true);
    if (!popup) return;
    itemBuyPopup = popup;
    popup->setName(source ? source->getName() : itemName);
    // The popup describes the item itself; the bag's line would stand half under its edge.
    if (inventoryPanel)
        if (auto* line = dynamic_cast<ember::ui::Text*>(findNode(inventoryPanel, "lblDescription")))
            line->setString("");
    LanguageManager* language = LanguageManager::getInstance();
    addRopeBorder(findNode(popup, "imgBack"));
    if (ember::Label* title = replaceTextWithLabel(textNamed(popup, "lblTitle"), 0.0f))
        language->setLabelByKey(title, itemName);
    // Without a world the category and the price both read -1 and the stats read empty, so the
    // popup still opens but lists no stat.
    const int category = editorWorld ? editorWorld->getItemCategory(itemName) : -1;
    if (ember::Node* button = findNode(popup, "btnIcon")) addItemIcon(itemName, button);
    if (ember::Label* description = replaceTextWithLabel(textNamed(popup, "lblDescription"), 327.0f))
        description->setString(describeItem(itemName));
    if (ember::ui::Text* coin = textNamed(popup, "lblCoin"))
        coin->setString(std::to_string(editorWorld ? editorWorld->getItemPrice(category, itemName) : -1));
    static const struct {
        const char* label;
        const char* column;
        const char* format;
    } kStats[] = {{"lblStatHP", "hp", "HP +%d"},
                  {"lblStatAP", "ap", "AP +%d"},
                  {"lblStatDP", "dp", "DP +%d"},
                  {"lblStatGP", "gp", "GP +%d"},
                  {"lblStatSP", "sp", "SP +%d"}};
    // Only the stats the item gives are listed, one under another from the first row's place.
    std::vector<ember::Vec2> rows;
    // The places are gathered before any label moves, since the next loop overwrites the positions
    // that would be read here. A label the layout lacks is skipped in both loops, so rows holds
    // one place for each label that can be shown.
    for (const auto& stat : kStats)
        if (ember::ui::Text* label = textNamed(popup, stat.label)) rows.push_back(label->getPosition());
    size_t shown = 0;
    for (const auto& stat : kStats) {
        ember::ui::Text* label = textNamed(popup, stat.label);
        if (!label) continue;
        const std::string value = editorWorld ? editorWorld->getItemValue(category, itemName, stat.column) : "";
        // Only an empty value hides the label; a value of "0" is not empty and is listed as +0.
        label->setVisible(!value.empty());
        if (value.empty()) continue;
        label->setString(ember::StringUtils::formatString(stat.format, std::atoi(value.c_str())));
        // shown advances only for a listed stat: an item with just hp and dp puts HP at rows[0]
        // and DP at rows[1], the place AP had in the layout.
        label->setPosition(rows[shown++]);
    }
    if (ember::Label* question = replaceTextWithLabel(textNamed(popup, "lblQuestion"), 515.0f))
        question->setString(text("want to buy"));
    if (ember::Label* yes = replaceTextWithLabel(textNamed(popup, "lblYes"), 0.0f))
        yes->setString(ember::StringUtils::formatString("A.%s", text("yes").c_str()));
    if (ember::Label* no = replaceTextWithLabel(textNamed(popup, "lblNo"), 0.0f))
        no->setString(ember::StringUtils::formatString("B.%s", text("no").c_str()));
    bindPressButtons(popup);
}

void EditorHud::buyItem() {
    if (!itemBuyPopup || !editorWorld) return;
    const std::string itemName = itemBuyPopup->getName();
    const int category = editorWorld->getItemCategory(itemName);
    // Category 4 is the one that stacks. For it a part-filled stack of the same item is room
    // enough, while an item of another category needs an empty slot.
    if (!itemInventory->canAdd(itemName, category == 4 ? 1 : 0, 1)) {
        storyToast("not enough inventory slot");
        return;
    }
    const int price = editorWorld->getItemPrice(category, itemName);
    // An item the tables give no price is not sold, rather than given away.
    if (price < 0) {
        ember::log("EditorHud: the item %s has no price; it is not for sale", itemName.c_str());
        storyToast("not for sale");
        return;
    }
    GameManager* manager = GameManager::getInstance();
    if (manager->getGold() < price) {
        storyToast("not enough money");
        manager->playSound(10, 1.0f);
        return;
    }
    blink(findNode(itemBuyPopup, "lblYes"), 0.5f, 2);
    // A second A press during the wait queues another call, which finds itemBuyPopup already null
    // after the first one and returns, so the item is charged once.
    itemBuyPopup->runAction(ember::Sequence::create(ember::DelayTime::create(1.0f),
                                                    ember::CallFunc::create([this]() { confirmItemBuy(); }), nullptr));
}

void EditorHud::confirmItemBuy() {
    if (!itemBuyPopup || !editorWorld) return;
    const std::string itemName = itemBuyPopup->getName();
    const int category = editorWorld->getItemCategory(itemName);
    itemInventory->addItem(itemName, category == 4 ? 1 : 0);
    // A price of 30 goes in as -30. A negative price counts as 0, because negating it would pay
    // the buyer: -1 would become +1.
    GameManager::getInstance()->addGold(-std::max(editorWorld->getItemPrice(category, itemName), 0));
    closeTopPopup();
    // Cleared so that a later call returns at its first check instead of using the closed popup.
    itemBuyPopup = nullptr;
    refreshInventoryRows();
}

// Builds a frame with the item's picture in its middle and a border added after it. A missing
// picture or border still gives an icon; only a missing frame gives null. The result has no parent
// yet, so the caller has to attach it.
ember::Node* EditorHud::createItemIcon(const std::string& itemName) {
    const std::string frameName = editorWorld ? editorWorld->getItemProperty(itemName, "sprite") : "";
    ember::Sprite* frame = ember::Sprite::createWithSpriteFrameName("icon_frame.png");
    ember::Sprite* item = frameName.empty() ? nullptr : ember::Sprite::createWithSpriteFrameName(frameName);
    if (!frame) {
        ember::log("EditorHud: no icon frame for %s", itemName.c_str());
        return nullptr;
    }
    const ember::Size frameSize = frame->getContentSize();
    if (item) {
        item->setName("sprite");
        const ember::Rect r = item->getTextureRect();
        // A picture over 50 on a side is cropped, not scaled: the middle of its width and the end
        // of its rect at getMaxY are kept. A rect of 80 by 64 at (100, 200), with a content width
        // of 80, becomes 50 by 50 at x = 100 + 40 - 25 = 115 and y = 264 - 50 = 214.
        const float w = std::min(r.size.width, kIconSide);
        const float h = std::min(r.size.height, kIconSide);
        if (r.size.width > kIconSide || r.size.height > kIconSide)
            item->setTextureRect(
                ember::Rect(r.origin.x + item->getContentSize().width / 2.0f - w / 2.0f, r.getMaxY() - h, w, h));
        item->setPosition(ember::Vec2(frameSize.width / 2.0f, frameSize.height / 2.0f));
        frame->addChild(item);
    } else {
        ember::log("EditorHud: no picture for the item %s", itemName.c_str());
    }
    if (ember::Sprite* border = ember::Sprite::createWithSpriteFrameName("iconBorder.png")) {
        border->setPosition(ember::Vec2(frameSize.width / 2.0f, frameSize.height / 2.0f));
        frame->addChild(border);
    }
    frame->setName("icon");
    return frame;
}

// Centres a new icon in the parent and renames it from "icon" to "sprite". With a null parent the
// icon comes back unattached, and null comes back when there is no frame.
ember::Node* EditorHud::addItemIcon(const std::string& itemName, ember::Node* parent) {
    ember::Node* icon = createItemIcon(itemName);
    if (!icon || !parent) return icon;
    icon->setName("sprite");
    parent->addChild(icon);
    icon->setPosition(ember::Vec2(parent->getContentSize().width / 2.0f, parent->getContentSize().height / 2.0f));
    return icon;
}
