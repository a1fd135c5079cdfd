// The story bag's popup of nine rows a page and the shop's list of goods beside it: choosing and
// confirming their entries, what the option dialog does to a bag slot, and equipping hero 0.
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/scene/ActionProperty.h"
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

// Rows carry the tags 0 to 8, and a row's slot is its tag plus 9 for each page before it: row 2 on
// the second page is slot 11.
constexpr int kRowsPerPage = 9;
constexpr int kPreviousPage = 9;
// The highest tag on the bag's side. The shop's goods begin at 11, and selectShopItem() tells the
// two sides apart by this.
constexpr int kNextPage = 10;
// What the shop beside the bag sells.
const char* const kGoods[] = {"wood", "apple", "potion", "leather cap", "wooden shield", "leather boots", "spear"};

// A layout text, or the label that took its place.
void setTextOrLabel(ember::Node* root, const std::string& name, const std::string& value) {
    // If the node is missing or of another kind, both casts give null and nothing is set.
    ember::Node* node = EditorHud::findNode(root, name);
    if (auto* text = dynamic_cast<ember::ui::Text*>(node))
        text->setString(value);
    else if (auto* label = dynamic_cast<ember::Label*>(node))
        label->setString(value);
}

// An entry is chosen while the selection frame stands on it.
bool chosen(const ember::Node* frame, const ember::Node* entry) {
    // Compares places, not entries, so hiding the frame is enough to undo a choice. The entry must
    // not be null.
    return frame && frame->isVisible() && frame->getPosition().equals(entry->getPosition());
}

// The label is a sibling of the entries, and its tag holds the current page counted from 0.
ember::Node* pageLabel(ember::Node* entry) {
    return entry && entry->getParent() ? entry->getParent()->getChildByName("lblPage") : nullptr;
}

} // namespace

// Looks up the text under the item's name followed by "desc". For category 4 an ability above zero
// is filled into it; a missing number reads as 0 and leaves the text as it is.
std::string EditorHud::describeItem(const std::string& name) {
    std::string description = text(ember::StringUtils::formatString("%s desc", name.c_str()));
    if (editorWorld && editorWorld->getItemCategory(name) == 4) {
        const int ability = std::atoi(editorWorld->getItemValue(4, name, "ability").c_str());
        if (ability > 0) description = LanguageManager::fillIn(description, {std::to_string(ability)});
    }
    return description;
}

// Opens the bag, and the shop beside it on request, then fills the rows. If the popup can't be
// opened, nothing else changes.
void EditorHud::showInventory(bool withShop) {
    ember::Node* bag = openStoryPopup("Inventory.lyb", 6, true);
    if (!bag) return;
    inventoryPanel = bag;
    // An entry remembered from an earlier popup must not be acted on in this one.
    listSelection = nullptr;
    if (editorWorld) editorWorld->pauseWorld();
    addRopeBorder(findNode(bag, "imgBack"));
    if (auto* title = dynamic_cast<ember::ui::Text*>(findNode(bag, "lblTitle")))
        LanguageManager::getInstance()->setTextByKey(title, "story bag");
    setTextOrLabel(bag, "lblDescription", "");
    if (auto* close = dynamic_cast<ember::ui::Button*>(findNode(bag, "btnB")))
        close->addClickEventListener([this](ember::Ref*) { onPressB(); });
    // The shop's goods stand beside the bag in the same popup, so a purchase or an option dialog
    // takes the second popup slot.
    ember::Node* list = findNode(bag, "ndShop");
    if (list) list->setVisible(withShop);
    if (withShop && list) {
        // Besides giving access to the list, this pointer switches the bag's options to selling;
        // selectInventoryEntry() and applyBagAction() both test it.
        shopList = list;
        if (auto* title = dynamic_cast<ember::ui::Text*>(findNode(list, "lblShopTitle")))
            LanguageManager::getInstance()->setTextByKey(title, "story shop");
        setTextOrLabel(list, "lblPrice", "");
        ember::Node* entries = findNode(list, "pnlEntries");
        int i = 0;
        for (const char* good : kGoods) {
            // The seven goods take the tags 11 to 17. The loop stops at the first entry the layout
            // lacks.
            ember::Node* entry = entries ? entries->getChildByTag(11 + i++) : nullptr;
            if (!entry) break;
            // The node's name is the item's key, which selectShopItem() reads back for price,
            // description and purchase.
            entry->setName(good);
            setTextOrLabel(entry, "lblName", text(good));
            if (ember::Node* icon = entry->getChildByName("imgIcon")) addItemIcon(good, icon);
        }
    }
    refreshInventoryRows();
}

// Redraws the nine rows for the page in the label's tag. It has to run after a page turn or a
// change to the bag, as the rows keep no link to their slots.
void EditorHud::refreshInventoryRows() {
    ember::Node* entries = inventoryPanel ? findNode(inventoryPanel, "pnlEntries") : nullptr;
    ember::Node* page = entries ? entries->getChildByName("lblPage") : nullptr;
    if (!entries || !page) return;
    // The tag counts from 0 and the display from 1: tag 0 with a capacity of 27 shows "1/3".
    if (auto* pageText = dynamic_cast<ember::ui::Text*>(page))
        pageText->setString(
            ember::StringUtils::formatString("%d/%d", page->getTag() + 1, itemInventory->getCapacity() / kRowsPerPage));
    for (int row = 0; row < kRowsPerPage; ++row) {
        ember::Node* entry = entries->getChildByTag(row);
        if (!entry) continue;
        const int index = row + kRowsPerPage * page->getTag();
        const int count = itemInventory->getSlotCount(index);
        // The name is asked for only while the slot holds something, because an emptied slot may
        // keep its old one.
        const std::string name = count > 0 ? itemInventory->getSlotName(index) : std::string();
        setTextOrLabel(entry, "lblName", count > 0 ? text(name) : std::string());
        setTextOrLabel(entry, "lblCount", count > 1 ? ember::StringUtils::formatString("x%d", count) : std::string());
        ember::Node* icon = entry->getChildByName("imgIcon");
        if (icon) {
            // Taken off for an empty slot too, which would otherwise go on showing the item that
            // left it.
            icon->removeChildByName("sprite");
            if (count > 0) addItemIcon(name, icon);
        }
    }
}

// Builds the sell line with a tenth of the price, rounded down for each piece: a price of 45 and 3
// pieces read 4x3=12. applyBagAction() pays by the same sum, so the two must change together.
// Without a world, -1 / 10 gives 0.
std::string EditorHud::sellOption(int index) {
    const std::string name = itemInventory->getSlotName(index);
    const int unitPrice = (editorWorld ? editorWorld->getItemPrice(getSlotCategory(index), name) : -1) / 10;
    const int count = itemInventory->getSlotCount(index);
    return ember::StringUtils::formatString("%s (%dx%d=%d%s)", text("sell").c_str(), unitPrice, count,
                                            count * unitPrice, text("bug").c_str());
}

// Without a world the answer is -1, which matches none of the item categories handled here.
int EditorHud::getSlotCategory(int index) {
    return editorWorld ? editorWorld->getItemCategory(itemInventory->getSlotName(index)) : -1;
}

// Works in two presses: the first puts the frame on the entry and describes it, the second, on the
// framed entry, turns the page or opens the options.
void EditorHud::selectInventoryEntry(ember::Node* entry) {
    if (!entry || !inventoryPanel) return;
    ember::Node* page = pageLabel(entry);
    if (!page) return;
    listSelection = entry;
    const int tag = entry->getTag();
    const int index = tag + kRowsPerPage * page->getTag();
    ember::Node* frame = firstPopup ? findNode(firstPopup, "sptSelect") : nullptr;
    const bool pageButton = tag == kPreviousPage || tag == kNextPage;
    if (!chosen(frame, entry)) {
        if (frame) {
            frame->setVisible(true);
            frame->setPosition(entry->getPosition());
            frame->setScale(pageButton ? 4.2f : 6.3f);
        }
        // An emptied slot has nothing to describe, though it may keep its old name.
        if (pageButton || index >= ItemInventory::kSlotCount || itemInventory->getSlotCount(index) < 1) {
            setTextOrLabel(inventoryPanel, "lblDescription", "");
        } else {
            const std::string name = itemInventory->getSlotName(index);
            setTextOrLabel(inventoryPanel, "lblDescription",
                    ember::StringUtils::formatString("[%s]x%d\n%s", text(name).c_str(),
                                                     itemInventory->getSlotCount(index), describeItem(name).c_str()));
        }
        return;
    }
    // The frame stays on the button after a turn, so further presses go on turning pages.
    if (tag == kPreviousPage) {
        page->setTag(std::max(page->getTag() - 1, 0));
        refreshInventoryRows();
        return;
    }
    if (tag == kNextPage) {
        // Stops at the last page: with a capacity of 27 the tag goes no higher than 2.
        page->setTag(std::min(page->getTag() + 1, itemInventory->getCapacity() / kRowsPerPage - 1));
        refreshInventoryRows();
        return;
    }
    // Checked before any slot is read, since the row and page alone could point past the last
    // slot.
    if (index >= ItemInventory::kSlotCount) return;
    // A row of an emptied slot offers nothing.
    if (itemInventory->getSlotCount(index) < 1) return;
    const int category = getSlotCategory(index);
    // With the shop open the choice is to sell or cancel, whatever the category, and the third
    // option stays empty.
    if (shopList) {
        showThreeOptionDialog(text("select action"), text("cancel"), sellOption(index), "");
    } else if (category >= 0 && category <= 3) {
        // Categories 0 to 3 are the ones equipSlotItem() can put on the hero.
        showThreeOptionDialog(text("select action"), text("cancel"), text("throw away"), text("equip"));
    } else if (category == 4) {
        // editorWorld needs no test here: a category of 4 can only have come from an existing
        // world.
        const std::string ability = editorWorld->getItemValue(4, itemInventory->getSlotName(index), "ability");
        showThreeOptionDialog(text("select action"), text("cancel"), text("throw away"),
                              ability.empty() ? std::string() : text("use"));
    }
}

// Takes presses from both sides of the popup and hands the bag's on. For goods the first press
// shows text and price, and the second opens the purchase.
void EditorHud::selectShopItem(ember::Node* entry) {
    // This comes before the tag test, so a bag entry needs a name as well to be answered.
    if (!entry || entry->getName().empty()) return;
    if (entry->getTag() <= kNextPage) {
        selectInventoryEntry(entry);
        return;
    }
    listSelection = entry;
    const std::string name = entry->getName();
    ember::Node* frame = firstPopup ? findNode(firstPopup, "sptSelect") : nullptr;
    if (!chosen(frame, entry)) {
        if (frame) {
            frame->setVisible(true);
            frame->setPosition(entry->getPosition());
            frame->setScale(6.3f);
        }
        if (inventoryPanel)
            setTextOrLabel(inventoryPanel, "lblDescription",
                    ember::StringUtils::formatString("[%s]\n%s", text(name).c_str(), describeItem(name).c_str()));
        if (shopList && editorWorld)
            setTextOrLabel(shopList, "lblPrice",
                    std::to_string(editorWorld->getItemPrice(editorWorld->getItemCategory(name), name)));
        return;
    }
    showItemBuyPopup(entry, name);
}

// Carries out the pressed option on the slot chosen in the bag. Tag 0 cancels, tag 1 sells or
// throws away depending on the shop, and another tag uses or equips by category.
void EditorHud::applyBagAction(ember::Node* option) {
    ember::Node* page = pageLabel(listSelection);
    if (!listSelection || !page) return;
    const int index = listSelection->getTag() + kRowsPerPage * page->getTag();
    if (index < 0 || index >= ItemInventory::kSlotCount) return;
    // A copy, because the slot may show something else once its item is removed.
    const std::string name = itemInventory->getSlotName(index);
    const int category = getSlotCategory(index);
    const int tag = option->getTag();
    enum class Action { Cancel, Sell, ThrowAway, Use, Equip } action = Action::Cancel;
    if (tag == 1)
        action = shopList ? Action::Sell : Action::ThrowAway;
    else if (tag != 0 && category == 4)
        action = std::atoi(editorWorld->getItemValue(4, name, "ability").c_str()) > 0 ? Action::Use : Action::Cancel;
    else if (tag != 0)
        action = Action::Equip;
    // The sound answers to an emptied slot: pressing again on a slot the bag has emptied does nothing.
    if (action != Action::Cancel && itemInventory->getSlotCount(index) < 1) return;
    switch (action) {
        case Action::Equip:
            equipSlotItem(index);
            endBagChoice();
            break;
        case Action::ThrowAway:
            // The whole stack goes, not a single piece.
            itemInventory->removeItem(name, itemInventory->getSlotCount(index));
            endBagChoice();
            break;
        case Action::Use:
            blink(findNode(optionDialog, "lblOption2"), 0.5f, 2);
            break;
        case Action::Sell: {
            // Read before the removal, as both the payment and the amount to remove depend on it.
            const int count = itemInventory->getSlotCount(index);
            const int unitPrice = editorWorld->getItemPrice(category, name) / 10;
            GameManager::getInstance()->addGold(count * unitPrice);
            itemInventory->removeItem(name, count);
            endBagChoice();
            break;
        }
        case Action::Cancel:
            closeOptionDialog();
            break;
    }
    // Runs after a cancel too, which does no harm: the rows are simply drawn again from the bag.
    refreshInventoryRows();
}

void EditorHud::closeOptionDialog() {
    closeTopPopup();
    // Both pointers lead into the popup just closed and must not be used again.
    optionDialog = nullptr;
    highlightedOption = nullptr;
}

void EditorHud::endBagChoice() {
    // The item has left its slot, which now shows the next one: the dialog closes and the row is
    // chosen anew, so that no further press acts on an item the player did not choose.
    closeOptionDialog();
    listSelection = nullptr;
    // With the frame hidden, chosen() fails for each row, so the next press selects and does not
    // act.
    if (ember::Node* frame = firstPopup ? findNode(firstPopup, "sptSelect") : nullptr) frame->setVisible(false);
    setTextOrLabel(inventoryPanel, "lblDescription", "");
}

// Puts the slot's item on hero 0 and returns the piece worn before to the bag.
void EditorHud::equipSlotItem(int index) {
    // Without a world the category would be -1 and no gear would change, yet the lines at the end
    // would still take the item.
    if (!editorWorld) return;
    const std::string name = itemInventory->getSlotName(index);
    // Each case below reads the worn piece before setting the new one; the other way round, the
    // old piece would be lost.
    std::string previous;
    switch (getSlotCategory(index)) {
        case 0:
            previous = EditorWorld::getHeroWeapon(0);
            EditorWorld::setHeroWeapon(0, name);
            break;
        case 1:
            previous = EditorWorld::getHeroHelmet(0);
            EditorWorld::setHeroHelmet(0, name);
            break;
        case 2:
            previous = EditorWorld::getHeroShield(0);
            EditorWorld::setHeroShield(0, name);
            break;
        case 3:
            previous = EditorWorld::getHeroShoes(0);
            EditorWorld::setHeroShoes(0, name);
            break;
        default:
            break;
    }
    // Taken out before the old piece goes in, so a stack of one can make room for it. The name was
    // copied above and stays valid.
    itemInventory->removeOneAt(index);
    // An empty name means the hero wore nothing there, and nothing goes back.
    if (!previous.empty()) itemInventory->addItem(previous, 0);
}
