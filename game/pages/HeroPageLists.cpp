#include <map>
#include <utility>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/pages/HeroPage.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

constexpr int kSkeletonTag = 100000;
constexpr float kStripY = 122.0f;
constexpr float kStripCell = 261.0f;

ember::UserDefault* store() { return ember::UserDefault::getInstance(); }

std::string levelText(const UnitRecord& record) { return ember::StringUtils::formatString("LV.%d", record.level + 1); }

} // namespace

bool HeroPage::hasFusableTriple(const std::vector<UnitRecord*>& list) {
    std::map<std::pair<int, int>, int> counts;
    for (const UnitRecord* record : list)
        if (record->rank < 4 && ++counts[{record->unitType, record->rank}] >= 3) return true;
    return false;
}

void HeroPage::refreshHeroLists() {
    ember::Node* root = layoutRoot();
    GameManager* game = GameManager::getInstance();
    deck = keepAll(game->loadHeroDeck());
    inventory = keepAll(game->loadHeroInventory());
    if (!root) return;

    int slot = 0;
    for (UnitRecord* record : deck) {
        if (slot > 11) break;
        if (record->unitType < 0) continue;
        ember::Node* button = find(root, ember::StringUtils::formatString("btnEquip%d", slot));
        if (!button) break;
        setLabel(find(button, "lblLevel"), levelText(*record));
        const std::string name = ember::StringUtils::formatString("hero%d", slot);
        if (ember::Node* old = root->getChildByName(name)) old->removeFromParent();
        if (ember::Node* figure = heroFigure(record->unitType)) {
            root->addChild(figure);
            figure->setName(name);
            figure->setPosition(button->getPosition() + ember::Vec2(0, -45));
        }
        button->setColor(GameManager::getRarityColor(record->rank));
        ++slot;
    }
    for (; slot <= 11; ++slot) {
        if (ember::Node* old = root->getChildByName(ember::StringUtils::formatString("hero%d", slot)))
            old->removeFromParent();
        ember::Node* button = find(root, ember::StringUtils::formatString("btnEquip%d", slot));
        if (!button) continue;
        button->setColor(ember::Color3B::WHITE);
        setLabel(find(button, "lblLevel"), "Empty");
    }

    auto* strip = dynamic_cast<ember::ui::ScrollView*>(find(root, "svInventory"));
    auto* slotTemplate = dynamic_cast<ember::ui::Widget*>(find(root, "btnEquip0"));
    if (strip && slotTemplate) {
        const float scrolledX = strip->getInnerContainer()->getPositionX();
        strip->removeAllChildren();
        const float width = slotTemplate->getContentSize().width;
        int k = 0;
        for (UnitRecord* record : inventory) {
            if (record->unitType < 0) continue;
            ember::ui::Widget* button = slotTemplate->clone();
            strip->addChild(button);
            button->setTag(k);
            button->setName(ember::StringUtils::formatString("inventoryHero%d", k));
            button->setPosition(ember::Vec2((k + 0.45f) * width, kStripY));
            button->addClickEventListener([this](ember::Ref* sender) { onInventoryHeroClicked(sender); });
            button->setColor(GameManager::getRarityColor(record->rank));
            if (ember::Node* label = find(button, "lblLevel")) {
                label->setLocalZOrder(10);
                setLabel(label, levelText(*record));
            }
            if (ember::Node* figure = heroFigure(record->unitType)) {
                strip->addChild(figure, 0);
                figure->setPosition(button->getPosition() + ember::Vec2(0, -45));
                figure->setTag(k + kSkeletonTag);
            }
            ++k;
        }
        const float inner = std::max(winSize.width, (inventory.size() + 0.3f) * kStripCell);
        strip->setInnerContainerSize(ember::Size(inner, strip->getInnerContainerSize().height));
        strip->getInnerContainer()->setPositionX(static_cast<float>(static_cast<int>(scrolledX)));
    }
    if (store()->getIntegerForKey("KEY_HERO_ARRANGE_TYPE", 0) == 1) arrangeByRarity();
    if (ember::Node* fuse = find(root, "btnFuse"))
        if (ember::Node* dot = find(fuse, "imgRedDot")) dot->setVisible(hasFusableTriple(inventory));
}

// The strip's shown heroes: each record's position among those with a type.
void HeroPage::arrangeStrip(const std::vector<int>& order) {
    auto* strip = dynamic_cast<ember::ui::ScrollView*>(find(layoutRoot(), "svInventory"));
    auto* slotTemplate = dynamic_cast<ember::ui::Widget*>(find(layoutRoot(), "btnEquip0"));
    if (!strip || !slotTemplate) return;
    const float width = slotTemplate->getContentSize().width;
    ember::Node* inner = strip->getInnerContainer();
    for (size_t p = 0; p < order.size(); ++p) {
        const ember::Vec2 at((p + 0.45f) * width, kStripY);
        if (ember::Node* button = inner->getChildByName(ember::StringUtils::formatString("inventoryHero%d", order[p])))
            button->setPosition(at);
        if (ember::Node* figure = inner->getChildByTag(order[p] + kSkeletonTag))
            figure->setPosition(at + ember::Vec2(0, -45));
    }
}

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
    auto* strip = dynamic_cast<ember::ui::ScrollView*>(find(layoutRoot(), "svInventory"));
    if (!strip) return;
    const float shownFrom = -strip->getInnerContainer()->getPositionX() - kStripCell;
    const float shownTo = shownFrom + strip->getContentSize().width + 2 * kStripCell;
    for (ember::Node* child : strip->getInnerContainer()->getChildren())
        child->setVisible(child->getPositionX() >= shownFrom && child->getPositionX() <= shownTo);
}
