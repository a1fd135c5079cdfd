#pragma once

#include "ember/scene/Layer.h"

namespace ember {
namespace ui {
class Text;
}
} // namespace ember

class PageBase;

// The strip at the top of the menu pages: gold, lumber and gems with gauges against the
// castle's caps, counting toward the saved amounts ten times a second, and three buttons
// that open the shop at the matching section.
class TopBar : public ember::Layer {
public:
    static TopBar* create();

    bool init() override;
    void update(float dt) override;

    void onGoldButton();
    void onLumberButton();
    void onGemButton();
    // The shop that holds the bar, or a new one added as a popup of the bar's page.
    PageBase* openShop();
    void addGemFromIcon(ember::Node* icon);
    void addGoldFromIcon(ember::Node* icon);
    void addLumberFromIcon(ember::Node* icon);

    static constexpr float kGaugeWidth = 443.56f;
    static constexpr float kGaugeHeight = 128.9f;

    int getShownGold() const { return _shownGold; }

private:
    TopBar() = default;
    void sizeGauge(const char* name, int amount, int cap);

    ember::Size _winSize;
    ember::Node* _root = nullptr;
    ember::ui::Text* _gemLabel = nullptr;
    int _shownGems = 0;
    ember::ui::Text* _goldLabel = nullptr;
    int _shownGold = 0;
    ember::ui::Text* _lumberLabel = nullptr;
    int _shownLumber = 0;
};
