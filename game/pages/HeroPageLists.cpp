/*
 * Draws the hero page's two lists, the twelve deck slots and the scrolling inventory strip, from
 * the records GameManager loads, and answers taps on them. refreshHeroLists loads both lists,
 * repaints slots and strip, then lays the strip out by rarity if that choice is stored. Records
 * with a negative unitType are passed over in drawing, ordering and tap handling alike, so a strip
 * button's tag, an index into _stripItems and the count of typed records all mean the same hero.
 * cullStrip hides what is scrolled out of view; code that moves strip items sets _cullDue for it.
 */
#include <map>
#include <utility>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/Layout.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/pages/HeroPage.h"
#include "game/pages/internal/PageShared.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

namespace {

constexpr float kStripY = 122.0f;
constexpr float kStripCell = 261.0f;

// Levels are stored from 0 and shown from 1: level 0 reads LV.1.
std::string levelText(const UnitRecord& record) { return ember::StringUtils::formatString("LV.%d", record.level + 1); }

} // namespace

// Counts records by type and rank together and stops at the first pair that reaches three. Three
// of type 5 at rank 2 give true; two at rank 2 and one at rank 3 do not. Ranks from 4 up are left
// out of the count.
bool HeroPage::hasFusableTriple(const std::vector<UnitRecord*>& list) {
    std::map<std::pair<int, int>, int> counts;
    for (const UnitRecord* record : list)
        if (record->rank < 4 && ++counts[{record->unitType, record->rank}] >= 3) return true;
    return false;
}

void HeroPage::refreshHeroLists() {
    GameManager* game = GameManager::getInstance();
    deck = keepAll(game->loadHeroDeck());
    inventory = keepAll(game->loadHeroInventory());
    ember::Node* root = layoutRoot();
    if (!root) return;
    refreshDeckSlots();
    refreshStrip();
    // refreshStrip places heroes in inventory order, so the rarity order has to be laid over it
    // after each refresh.
    if (store()->getIntegerForKey("KEY_HERO_ARRANGE_TYPE", 0) == 1) arrangeByRarity();
    if (ember::Node* fuse = find(root, "btnFuse"))
        if (ember::Node* dot = find(fuse, "imgRedDot")) dot->setVisible(hasFusableTriple(inventory));
}

// Needs a layout root, which refreshHeroLists checks before the call. slot counts only the records
// drawn, so a skipped record leaves no gap: types 3, -1, 8 fill slots 0 and 1.
void HeroPage::refreshDeckSlots() {
    ember::Node* root = layoutRoot();
    int slot = 0;
    for (UnitRecord* record : deck) {
        if (slot > 11) break;
        if (record->unitType < 0) continue;
        SlotNodes& nodes = _slots[slot];
        if (!nodes.button) break;
        setLabel(nodes.level, levelText(*record));
        const std::string name = ember::StringUtils::formatString("hero%d", slot);
        ember::Node* figure = root->getChildByName(name);
        // A slot that keeps its hero type keeps its figure, and its idle goes on.
        if (!figure || nodes.type != record->unitType) {
            if (figure) figure->removeFromParent();
            nodes.type = -1;
            if ((figure = heroFigure(record->unitType))) {
                root->addChild(figure);
                figure->setName(name);
                figure->setPosition(nodes.button->getPosition() + ember::Vec2(0, -45));
                nodes.type = record->unitType;
            }
        }
        nodes.button->setColor(GameManager::getRarityColor(record->rank));
        ++slot;
    }
    for (; slot <= 11; ++slot) {
        SlotNodes& nodes = _slots[slot];
        if (nodes.type >= 0)
            if (ember::Node* old = root->getChildByName(ember::StringUtils::formatString("hero%d", slot)))
                old->removeFromParent();
        nodes.type = -1;
        if (!nodes.button) continue;
        nodes.button->setColor(ember::Color3B::WHITE);
        setLabel(nodes.level, LanguageManager::getInstance()->getString("slot empty"));
    }
}

// Walks the typed records, giving the k-th one the k-th button and a spare figure of its type if
// there is one. If the strip held types 5, 5, 7 and now needs 5, 7, two figures are reused, and
// the third button and the other figure of type 5 are removed at the end.
void HeroPage::refreshStrip() {
    if (!_strip || !_slotTemplate) return;
    const float scrolledX = _strip->getInnerContainer()->getPositionX();
    // Whatever the layout put in the strip goes once; after that the strip holds only its heroes.
    if (_stripItems.empty()) _strip->removeAllChildren();
    const float width = _slotTemplate->getContentSize().width;
    // A rebuild reuses the buttons by position and the figures by hero type, so one changed
    // hero among two hundred makes one new figure, not two hundred.
    std::multimap<int, ember::Node*> spareFigures;
    for (const StripItem& item : _stripItems)
        if (item.figure) spareFigures.emplace(item.type, item.figure);
    std::vector<StripItem> items;
    int k = 0;
    for (UnitRecord* record : inventory) {
        if (record->unitType < 0) continue;
        // The copy carries the rank and level last shown, which lets the checks below skip colour
        // and text that have not changed.
        StripItem item = k < static_cast<int>(_stripItems.size()) ? _stripItems[k] : StripItem{};
        // The old figure is already in spareFigures and may go to another position, so the copy
        // must not keep it.
        item.figure = nullptr;
        if (!item.button) {
            item.button = _slotTemplate->clone();
            _strip->addChild(item.button);
            item.button->setName(ember::StringUtils::formatString("inventoryHero%d", k));
            item.button->addClickEventListener([this](ember::Ref* sender) { onInventoryHeroClicked(sender); });
            item.level = dynamic_cast<ember::ui::Text*>(find(item.button, "lblLevel"));
            if (item.level) item.level->setLocalZOrder(10);
        } else if (ember::Node* arrow = item.button->getChildByName("arrow")) {
            // Takes off the arrow the tour hung on a reused button, which would otherwise stay
            // there through the rebuild.
            arrow->removeFromParent();
        }
        item.button->setTag(k);
        // Item k stands at k + 0.45 template widths: with a width of 200, items 0 and 1 are at x
        // 90 and 290.
        const ember::Vec2 at((k + 0.45f) * width, kStripY);
        item.button->setPosition(at);
        if (item.rank != record->rank) {
            item.button->setColor(GameManager::getRarityColor(record->rank));
            item.rank = record->rank;
        }
        if (item.levelShown != record->level) {
            setLabel(item.level, levelText(*record));
            item.levelShown = record->level;
        }
        const auto spare = spareFigures.find(record->unitType);
        if (spare != spareFigures.end()) {
            item.figure = spare->second;
            // Erasing by iterator takes out this one figure; erasing by key would drop every spare
            // of the type and leave those figures in the strip without an item.
            spareFigures.erase(spare);
        } else if ((item.figure = heroFigure(record->unitType))) {
            _strip->addChild(item.figure, 0);
        }
        if (item.figure) {
            item.figure->setPosition(at + ember::Vec2(0, -45));
            item.figure->setTag(k + kSkeletonTag);
        }
        item.type = record->unitType;
        items.push_back(item);
        ++k;
    }
    for (size_t i = items.size(); i < _stripItems.size(); ++i) _stripItems[i].button->removeFromParent();
    for (const auto& spare : spareFigures) spare.second->removeFromParent();
    _stripItems = std::move(items);
    // At least as wide as the window. Ten records give 10.3 * 261 = 2688.3.
    const float inner = std::max(winSize.width, (inventory.size() + 0.3f) * kStripCell);
    _strip->setInnerContainerSize(ember::Size(inner, _strip->getInnerContainerSize().height));
    // Puts back the scroll read at the top, cut to a whole number, so a rebuild does not throw the
    // player to another part of the strip.
    _strip->getInnerContainer()->setPositionX(static_cast<float>(static_cast<int>(scrolledX)));
    _cullDue = true;
    showEmptyStripWord(_stripItems.empty());
}

void HeroPage::showEmptyStripWord(bool empty) {
    // The strip's left end: its right end is where the tour's talk stands.
    if (ember::Node* root = layoutRoot())
        showEmptyListWord(root, _strip, "lblNoInventoryHero", "no inventory hero", 1060.0f, empty);
}

// Makes the word the first time the list is empty, then only finds it by name and shows or hides
// it. While shown, its text is fetched again, so a changed language is picked up.
void HeroPage::showEmptyListWord(ember::Node* parent, ember::ui::ScrollView* list, const char* name,
                                 const char* key, float width, bool empty) {
    if (!parent || !list) return;
    ember::Node* word = parent->getChildByName(name);
    if (!word && empty) {
        LanguageManager* language = LanguageManager::getInstance();
        ember::Label* label = language->createLabel(language->getString(key), ember::Color4B(255, 240, 200, 255), 48);
        if (!label) return;
        label->setName(name);
        const ember::Rect box = list->getBoundingBox();
        label->setDimensions(width, std::min(240.0f, box.size.height));
        label->setAlignment(ember::TextHAlignment::CENTER, ember::TextVAlignment::CENTER);
        label->setOverflow(ember::Label::Overflow::SHRINK);
        label->enableOutline(ember::Color4B(40, 28, 20, 255), 3);
        label->setPosition(ember::Vec2(box.origin.x + 60.0f + width / 2.0f, box.origin.y + box.size.height / 2.0f));
        parent->addChild(label, 20);
        word = label;
    }
    if (!word) return;
    word->setVisible(empty);
    if (auto* label = dynamic_cast<ember::Label*>(word); label && empty)
        label->setString(LanguageManager::getInstance()->getString(key));
}

// The strip's shown heroes: each record's position among those with a type.
void HeroPage::arrangeStrip(const std::vector<int>& order) {
    if (!_slotTemplate) return;
    const float width = _slotTemplate->getContentSize().width;
    for (size_t p = 0; p < order.size(); ++p) {
        if (order[p] < 0 || order[p] >= static_cast<int>(_stripItems.size())) continue;
        // Only positions change; tags and _stripItems keep inventory order, so a tap still finds
        // the right hero.
        const StripItem& item = _stripItems[order[p]];
        const ember::Vec2 at((p + 0.45f) * width, kStripY);
        item.button->setPosition(at);
        if (item.figure) item.figure->setPosition(at + ember::Vec2(0, -45));
    }
    _cullDue = true;
}

// Goes through the inventory once per rank from 4 down to 0, so heroes of equal rank keep their
// inventory order. Ranks 1, 4, 1, 0 give the order 1, 0, 2, 3. The stored choice makes
// refreshHeroLists apply it again.
void HeroPage::arrangeByRarity() {
    store()->setIntegerForKey("KEY_HERO_ARRANGE_TYPE", 1);
    std::vector<int> order;
    for (int rank = 4; rank >= 0; --rank) {
        int k = 0;
        for (const UnitRecord* record : inventory) {
            if (record->unitType < 0) continue;
            if (record->rank == rank) order.push_back(k);
            ++k;
        }
    }
    arrangeStrip(order);
}

void HeroPage::arrangeBySlot() {
    store()->setIntegerForKey("KEY_HERO_ARRANGE_TYPE", 0);
    std::vector<int> order;
    int k = 0;
    for (const UnitRecord* record : inventory)
        if (record->unitType >= 0) order.push_back(k++);
    arrangeStrip(order);
}

void HeroPage::onEquipSlotClicked(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::Node*>(sender);
    if (!button) return;
    int slot = 0;
    for (UnitRecord* record : deck) {
        if (record->unitType < 0) continue;
        if (slot == button->getTag()) {
            showHeroDetail(record, false);
            return;
        }
        ++slot;
    }
}

void HeroPage::onInventoryHeroClicked(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::Node*>(sender);
    if (!button) return;
    // The new hero's talk points at it: a tap on it goes on with the tour.
    if (tutorialStep == 2) passTourTalk();
    int k = 0;
    for (UnitRecord* record : inventory) {
        if (record->unitType < 0) continue;
        if (k == button->getTag()) {
            showHeroDetail(record, false);
            return;
        }
        ++k;
    }
    ember::log("HeroPage: no inventory hero %d", button->getTag());
}

void HeroPage::cullStrip() {
    if (!_strip) return;
    const float scrolledX = _strip->getInnerContainer()->getPositionX();
    // Visibility changes only when the strip scrolls or is rebuilt.
    if (!_cullDue && scrolledX == _culledAt) return;
    _cullDue = false;
    _culledAt = scrolledX;
    // Strip coordinates of the view, widened by one cell on each side. With the container at -1000
    // and a view 1920 wide, nodes from 739 to 3181 are shown.
    const float shownFrom = -scrolledX - kStripCell;
    const float shownTo = shownFrom + _strip->getContentSize().width + 2 * kStripCell;
    auto cull = [&](ember::Node* node) {
        if (node) node->setVisible(node->getPositionX() >= shownFrom && node->getPositionX() <= shownTo);
    };
    for (const StripItem& item : _stripItems) {
        cull(item.button);
        cull(item.figure);
    }
}
