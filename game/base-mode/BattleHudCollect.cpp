// Mines and lumber mills: their collect buttons, what they produced while the player was
// away, and collecting it up to the castle's storage; planting trees.
#include <algorithm>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/NodeUtils.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/LoadingBar.h"
#include "game/base-mode/BaseNodes.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/Shorthands.h"

namespace {

// Handles the resource buttons over mines and mills from creation to payout. addCollectButton
// hangs a hidden button in the world, refreshCollectButton finds it by name, works out the amount
// from the time since the last collection and writes it into the button's label, and onCollectGold
// reads that label back when the button is clicked. The button's name ties these steps together:
// it is built from the building's tile, serves as the key of the saved collection time, and its
// prefix tells lumber from gold.
constexpr int64_t kDay = 86400;
} // namespace

// A mine at (875, 925) gets "newminebutton17_18". Since the tile is part of the name, a building
// that moves no longer matches its old button or saved time unless those are renamed too.
std::string BattleHud::collectButtonName(Movable* building) {
    const int x = static_cast<int>(building->getPositionX()) / 50;
    const int y = static_cast<int>(building->getPositionY()) / 50;
    return ember::StringUtils::formatString(building->unitType == 10 ? "treeButton%d_%d" : "newminebutton%d_%d", x, y);
}

// Production is the yield per 360 seconds, and time beyond one day adds nothing. With production
// 10 and capacity 150, 3600 seconds give 100, while 7200 seconds would give 200 and are cut to
// 150.
int BattleHud::producedAmount(int64_t elapsed, int production, int capacity) {
    elapsed = std::min(std::max<int64_t>(elapsed, 0), kDay);
    const int amount = static_cast<int>(static_cast<double>(elapsed) / 360.0 * production);
    return std::max(std::min(amount, capacity), 0);
}

void BattleHud::addCollectButton(Movable* building) {
    HelloWorld* w = world();
    // Only lumber mills (10) and mines (11) get a button; other types pass through without effect.
    if (!w || !building || (building->unitType != 10 && building->unitType != 11)) return;
    ember::Node* button = ember::SceneLoader::getInstance()->createNode("MineButton.lyb");
    if (!button) {
        ember::log("BattleHud: MineButton.lyb cannot be read");
        return;
    }
    const bool mill = building->unitType == 10;
    if (mill) {
        if (auto* icon = dynamic_cast<ember::ui::ImageView*>(basenodes::child(button, "imgIcon"))) {
            icon->loadTexture("lumberIcon.png");
            icon->setContentSize(ember::Size(78, 92));
        }
        if (ember::Node* bar = basenodes::child(button, "pbCollect")) bar->setColor(ember::Color3B(46, 161, 34));
    }
    basenodes::onClick(button, "btn", [this, mill](ember::Ref* sender) {
        if (mill)
            onCollectLumber(sender);
        else
            onCollectGold(sender);
    });
    w->addChild(button, 200);
    button->setPosition(building->getPosition() + ember::Vec2(0.0f, 160.0f * w->unitScale));
    button->setName(collectButtonName(building));
    button->setScale(w->unitScale);
    // Stays hidden until refreshCollectButton decides there is something to show.
    button->setVisible(false);
}

// The building must not be null. Types without a collect button find no node by that name and
// return early.
void BattleHud::refreshCollectButton(Movable* building, int64_t now) {
    HelloWorld* w = world();
    ember::Node* button = w ? w->getChildByName(collectButtonName(building)) : nullptr;
    if (!button) return;
    const std::string key = button->getName();
    int64_t elapsed = now - GameManager::getInstance()->loadTime(key);
    // The saved time lies ahead of the given clock, so counting restarts from now; otherwise the
    // building would show 0 until the clock caught up.
    if (elapsed < 0) {
        GameManager::getInstance()->saveTime(key, now);
        elapsed = 0;
    }
    const bool mill = building->unitType == 10;
    const int production = mill ? getLumberMillProduction(building->level) : getMineProduction(building->level);
    const int capacity = mill ? getLumberMillCapacity(building->level) : getMineCapacity(building->level);
    const int shown = producedAmount(elapsed, production, capacity);
    const int state = building->baseTimerState;
    // Shown only in timer states 0 and 1, and then either for the selected building, even at 0, or
    // once there is something to collect.
    button->setVisible((state == 0 || state == 1) && (building == selectedBuilding || shown > 0));
    // This text is also the amount onCollectGold pays out, so it has to remain a plain whole
    // number.
    basenodes::setText(button, "lbl", std::to_string(shown));
    if (auto* bar = dynamic_cast<ember::ui::LoadingBar*>(basenodes::child(button, "pbCollect")))
        bar->setPercent(capacity > 0 ? static_cast<float>(shown) * 100.0f / capacity : 0.0f);
}

Movable* BattleHud::plantTree(int tileX, int tileY) {
    HelloWorld* w = world();
    if (!w) return nullptr;
    // tileY counts from the top of the map while world y grows upwards, hence the subtraction; the
    // 25s centre the tree on its tile. On a map 30 tiles high, row 17 lands at y = 675.
    const ember::Vec2 at(tileX * 50.0f + 25.0f, (mapSize.height - tileY) * 50.0f + 25.0f);
    EnemyBase* tree =
        w->createUnit(44, 0, true, at, "tree", 1, ember::StringUtils::formatString("tree3_%d.png", std::rand() % 5));
    if (!tree) return nullptr;
    w->placeBuildingOnGrid(at, 1, 1, true, tree);
    buildings.pushBack(tree);
    addCollectButton(tree);
    return tree;
}

// Serves both resources. The sender has to be a direct child of the button node, because its
// parent supplies the label and the name.
void BattleHud::onCollectGold(ember::Ref* sender) {
    auto* node = dynamic_cast<ember::Node*>(sender);
    ember::Node* button = node ? node->getParent() : nullptr;
    ember::ui::Text* label = basenodes::text(button, "lbl");
    const int amount = label ? std::atoi(label->getString().c_str()) : 0;
    if (amount <= 0) return;
    // The collection time starts the next count: it needs a known clock.
    const int64_t now = clockForTimer();
    if (now < 0) return;
    // The prefix set by collectButtonName picks the resource, not the handler that was called.
    const bool lumber = button->getName().rfind("treeButton", 0) == 0;
    GameManager* game = GameManager::getInstance();
    const int level = store()->getIntegerForKey("KEY_CASTLE_LEVEL", 0);
    const int cap = lumber ? getLumberStorage(level) : getGoldStorage(level);
    const int stock = lumber ? game->getLumber() : game->getGold();
    const char* full = lumber ? "tree reached max" : "gold reached max";
    // With storage already full, neither the label nor the saved time is touched, so the produced
    // amount keeps waiting.
    if (stock >= cap) {
        showMessage(tr(full));
        return;
    }
    // Summed in 64 bits so the addition cannot overflow. With a cap of 400000, a stock of 399900
    // and 250 to collect, the stock becomes 400000 and the other 150 are gone, since the count
    // restarts below.
    if (static_cast<int64_t>(stock) + amount > cap) {
        if (lumber)
            game->setLumber(cap);
        else
            game->setGold(cap);
        showMessage(tr(full));
    } else if (lumber) {
        game->addLumber(amount);
    } else {
        game->addGold(amount);
    }
    label->setString("0");
    // Restarts production from this moment, under the same key refreshCollectButton loads.
    game->saveTime(button->getName(), now);
    if (HelloWorld* w = world()) {
        // Dividing the font size by the world's scale keeps the count equally large on screen at
        // any zoom: at scale 0.5 it is created at size 120. A scale of 0 is replaced by 1 to avoid
        // dividing by zero.
        const float scaleX = w->getScaleX() != 0.0f ? w->getScaleX() : 1.0f;
        if (PPLabel* rise = PPLabel::createWithStyle(ember::StringUtils::formatString("+%d", amount),
                                                     static_cast<int>(60.0f / scaleX), ember::Color3B(255, 255, 0),
                                                     true, true, 1, false)) {
            rise->setName("lblCollected");
            w->addChild(rise, button->getLocalZOrder());
            // The label must already be in the world here, because placeCollectedCount converts
            // through its parent. It moves for one second, waits one more and then removes itself.
            rise->runAction(ember::Sequence::create(
                ember::EaseOut::create(ember::MoveBy::create(1.0f, ember::Vec2(0, placeCollectedCount(rise, node))),
                                       2.0f),
                ember::DelayTime::create(1.0f), ember::CallFunc::create([rise]() { rise->removeFromParent(); }),
                nullptr));
            // The glyphs fade during that second second, so they are gone just as the label is
            // removed.
            for (ember::Node* glyph : rise->getChildren())
                glyph->runAction(
                    ember::Sequence::create(ember::DelayTime::create(1.0f), ember::FadeOut::create(1.0f), nullptr));
        }
    }
    saveBuildings();
    saveUserData(lumber ? std::vector<int>{2, 3} : std::vector<int>{1, 3});
}

void BattleHud::onCollectLumber(ember::Ref* sender) { onCollectGold(sender); }

// Sets the count's start position and returns the signed distance it should travel, in the world's
// own units.
float BattleHud::placeCollectedCount(ember::Node* count, ember::Node* button) {
    HelloWorld* w = world();
    const ember::Rect box = ember::utils::getCascadeBoundingBox(button);
    const float height = ember::utils::getCascadeBoundingBox(count).size.height;
    const float scale = w && w->getScaleY() != 0.0f ? w->getScaleY() : 1.0f;
    const float rise = 100.0f * (w ? w->unitScale : 1.0f);
    const float bar = topBarBottom() - kCountMargin;
    // The count rises from the button's top at most to just under the top bar; where the bar
    // leaves it no room, it sinks from the button's foot instead.
    const bool above = box.getMaxY() + height <= bar;
    const ember::Vec2 start((box.getMinX() + box.getMaxX()) / 2, above ? box.getMaxY() + height / 2 : box.getMinY() - height / 2);
    count->setPosition(count->getParent()->convertToNodeSpace(start));
    // The free room is measured on screen and divided by the world's scale to match MoveBy. With
    // the bar limit at 700, the button's top at 600, a count 40 high and unitScale 1, scale 1
    // leaves 60, while scale 0.5 leaves 120 and the usual 100 applies.
    return above ? std::min(rise, (bar - box.getMaxY() - height) / scale) : -rise;
}
