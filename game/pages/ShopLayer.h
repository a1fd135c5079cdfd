#pragma once

#include "game/shell/PageBase.h"

namespace ember {
class Ref;
namespace ui {
class Widget;
}
} // namespace ember

// The shop: tab 0 the base's buildings for gold and lumber, tab 1 gold and lumber for gems,
// tab 2 the gem tab, which holds no offers and says where gems are won. Opened as a popup over the base hub, the hero page
// or a page with a resource bar; every offer is a clone of a layout template, rebuilt at each
// tab switch, and a resource offer's price and amount are read back from its own labels.
class ShopLayer : public PageBase {
public:
    static ShopLayer* create();
    bool init() override;

    void buildTab(ember::Ref* tabButton);
    void hideTab(int index);
    void showGoldSection();
    void showLumberSection();
    void showGemTab();

    void onClose(ember::Ref* sender);
    void onBuildingOffer(ember::Ref* sender);
    void onGoldOffer(ember::Ref* sender);
    void onLumberOffer(ember::Ref* sender);

    // The gold of the smallest offer at a castle level: the first "_" field of the level's
    // "mine" cell in the building_ability table.
    static int getGoldOfferBase(int castleLevel);

    int getCurrentTab() const { return _currentTab; }
    ember::Node* getLayoutRoot() const { return _root; }
    ember::ui::Widget* tabButton(int index) const;

private:
    ShopLayer() = default;
    void fillBuildingTab();
    void fillResourceTab();
    void addGemTabWord();
    void buyResource(ember::Ref* sender, bool gold);
    void scrollListTo(float x);

    ember::Node* _root = nullptr;
    int _currentTab = 0;
};
