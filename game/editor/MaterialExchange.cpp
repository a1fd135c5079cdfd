// Materials exchanged up their chain seven to one for a fee, the three-option dialog with its
// cursor, and hero 0's tier upgrade with its seven-second progress.
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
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

// Runs two trades at the story's panels: materials for a better material, and gold with
// ingredients for a higher hero tier. In the exchange, showExchangePanel selects a material on the
// first press and opens the option dialog on the second, and applyItemOption then trades. In the
// upgrade, checkTierUpgrade tests the price and starts a timer, and tickTierUpgrade tests it again
// at the end and takes it. Both draw on the same bag and gold, and each works the price out afresh
// before taking it.
constexpr float kOptionMargin = 20.0f;

// One step of the chain: received is made from given, and level is the exponent that sets the fee
// in exchangeFigures.
struct ChainLink {
    const char* received;
    const char* given;
    int level;
};
const ChainLink kChain[] = {{"stone", "wood", 0},  {"iron", "stone", 1},   {"copper", "iron", 2},
                            {"gold", "copper", 3}, {"crystal", "gold", 4}, {"diamond", "crystal", 5}};

void setText(ember::Node* root, const std::string& name, const std::string& value) {
    if (auto* node = dynamic_cast<ember::ui::Text*>(EditorHud::findNode(root, name))) node->setString(value);
}

void setTextByKey(ember::Node* root, const std::string& name, const std::string& key) {
    if (auto* node = dynamic_cast<ember::ui::Text*>(EditorHud::findNode(root, name)))
        LanguageManager::getInstance()->setTextByKey(node, key);
}

// The store key of the tier, "hero_tier_0"; the panel, the check and the timer all go through it,
// so they read and write the same value.
std::string tierKey() { return ember::StringUtils::formatString("hero_tier_%d", 0); }

struct ExchangeFigures {
    int units;
    int used;
    int fee;
};

// Works out the largest exchange the held amount allows. With 23 held, a ratio of 7 and level 2,
// units is 3, used is 21 and the fee is 3 * (25 + 10) = 105; the 2 left over stay in the bag. The
// ratio must not be 0, since it divides.
ExchangeFigures exchangeFigures(int have, int ratio, int level) {
    const int units = have / ratio;
    const int feeEach = static_cast<int>(std::pow(5.0, level) + 10.0);
    return {units, units * ratio, units * feeEach};
}

} // namespace

void EditorHud::showExchangeShop() {
    ember::Node* panel = openStoryPopup("ExchangePanel.lyb", 6, true);
    if (!panel) return;
    exchangePanel = panel;
    // Forgets the material selected in an earlier visit, whose node belonged to the earlier panel.
    exchangeSelection = nullptr;
    if (editorWorld) editorWorld->pauseWorld();
    addRopeBorder(findNode(panel, "imgBack"));
    setTextByKey(panel, "lblTitle", "material exchange");
    setText(panel, "lblDescription", "");
    if (ember::Node* list = findNode(panel, "pnlMaterials"))
        for (ember::Node* material : list->getChildren()) {
            // The name of each node in the list is the item name itself; it gives the caption and
            // the icon here and becomes the exchange target in showExchangePanel.
            setText(material, "lblName", text(material->getName()));
            if (ember::Node* icon = material->getChildByName("imgIcon")) addItemIcon(material->getName(), icon);
        }
    bindPressButtons(panel);
}

void EditorHud::showExchangePanel(ember::Node* material) {
    if (!material || material->getName().empty()) return;
    exchangeSelection = material;
    exchangeTarget = material->getName();
    exchangeLevel = 0;
    for (const ChainLink& link : kChain)
        if (exchangeTarget == link.received) {
            exchangeSource = link.given;
            exchangeLevel = link.level;
        }
    ember::Node* panel = firstPopup;
    ember::Node* frame = panel ? findNode(panel, "sptSelect") : nullptr;
    // The position of the selection frame tells the first press from the second. If the frame is
    // elsewhere, it moves to this material and only the description and figures change; if it is
    // already here, the press asks for the exchange. A layout without the frame never gets past
    // selecting.
    if (!frame || !frame->getPosition().equals(material->getPosition())) {
        if (frame) {
            frame->setPosition(material->getPosition());
            frame->setScale(6.3f);
        }
        setText(panel, "lblDescription",
                ember::StringUtils::formatString("[%s]\n%s", text(exchangeTarget).c_str(),
                                                 describeItem(exchangeTarget).c_str()));
        refreshExchangePanel();
        return;
    }
    const ExchangeFigures figures =
        exchangeFigures(itemInventory->countItem(exchangeSource), exchangeRatio, exchangeLevel);
    // With nothing to exchange or too little gold, no dialog opens; the line that already gives
    // the reason blinks instead.
    if (figures.units == 0 || GameManager::getInstance()->getGold() < figures.fee) {
        blink(findNode(panel, "lblResultDescription"), 0.4f, 2);
    } else {
        // The order of the options matters: applyItemOption exchanges on the option with tag 1 and
        // closes the dialog on the others. The empty third text takes the third row out.
        showThreeOptionDialog(text("select action"), text("cancel"),
                              ember::StringUtils::formatString("%s(%s %d%s)", text("exchange").c_str(),
                                                               text("fee").c_str(), figures.fee, text("bug").c_str()),
                              "");
    }
    refreshExchangePanel();
}

void EditorHud::refreshExchangePanel() {
    ember::Node* panel = firstPopup;
    if (!panel) return;
    GameManager* manager = GameManager::getInstance();
    setText(panel, "lblCoin", std::to_string(manager->getGold()));
    setText(panel, "lblIngredient", text(exchangeSource));
    setText(panel, "lblResult", exchangeSelection ? text(exchangeSelection->getName()) : std::string());
    const std::pair<const char*, std::string> images[] = {
        {"imgIngredient", exchangeSource},
        {"imgResult", exchangeSelection ? exchangeSelection->getName() : std::string()}};
    for (const auto& image : images) {
        ember::Node* holder = findNode(panel, image.first);
        if (!holder) continue;
        // The old picture goes before the new one is looked up, so pictures do not pile up over
        // repeated refreshes, and an item without a sprite leaves the holder empty.
        holder->removeChildByName("icon");
        const std::string frame = editorWorld ? editorWorld->getItemValue(4, image.second, "sprite") : "";
        if (frame.empty()) continue;
        if (ember::Sprite* icon = ember::Sprite::createWithSpriteFrameName(frame)) {
            icon->setName("icon");
            icon->setPosition(
                ember::Vec2(holder->getContentSize().width / 2.0f, holder->getContentSize().height / 2.0f));
            holder->addChild(icon);
        }
    }
    const ExchangeFigures figures =
        exchangeFigures(itemInventory->countItem(exchangeSource), exchangeRatio, exchangeLevel);
    setText(panel, "lblIngredientCount", ember::StringUtils::formatString("x%d", figures.used));
    setText(panel, "lblResultCount", ember::StringUtils::formatString("x%d", figures.units));
    setText(panel, "lblFee", ember::StringUtils::formatString("%d", figures.fee));
    // used is a multiple of exchangeRatio, so at a ratio of 7 it is below 7 only when it is 0,
    // that is, when not one unit can be made. Missing material is reported ahead of missing money.
    const char* status = figures.used < 7                   ? "not enough ingredient"
                         : manager->getGold() < figures.fee ? "not enough money"
                                                            : "press a to make exchange";
    setTextByKey(panel, "lblResultDescription", status);
}

void EditorHud::showThreeOptionDialog(const std::string& title, const std::string& option0, const std::string& option1,
                                      const std::string& option2) {
    ember::Node* dialog = openStoryPopup("ThreeOptionDialog.lyb", 9, false);
    if (!dialog) return;
    optionDialog = dialog;
    // Must be null before applyItemOption is called below: the first option then counts as newly
    // highlighted and only gets the cursor, instead of being carried out.
    highlightedOption = nullptr;
    addRopeBorder(findNode(dialog, "imgBack"));
    optionCursor = findNode(dialog, "sptCursor");
    if (optionCursor)
        optionCursor->runAction(ember::RepeatForever::create(
            ember::Sequence::create(ember::MoveBy::create(0.2f, ember::Vec2(-5.0f, 0.0f)),
                                    ember::MoveBy::create(0.2f, ember::Vec2(5.0f, 0.0f)), nullptr)));
    if (auto* titleText = dynamic_cast<ember::ui::Text*>(findNode(dialog, "lblTitle"))) {
        titleText->setString(title);
        replaceTextWithLabel(titleText, 533.0f);
    }
    const std::string options[3] = {option0, option1, option2};
    for (int i = 0; i < 3; ++i) {
        auto* optionText =
            dynamic_cast<ember::ui::Text*>(findNode(dialog, ember::StringUtils::formatString("lblOption%d", i)));
        if (!optionText) continue;
        optionText->setString(options[i]);
        // The option fills its row, a margin inside its ends, shrunk to one line when long.
        ember::Node* back = findNode(dialog, ember::StringUtils::formatString("btn%d", i));
        // The fallback row size serves an option whose button the layout lacks.
        const ember::Size row = back ? back->getContentSize() : ember::Size(462.0f, 60.0f);
        if (ember::Label* label = replaceTextWithLabel(optionText, row.width - 2.0f * kOptionMargin)) {
            // Dimensions are in the label's own units, before its scale, hence the division. A row
            // of 462 by 60 leaves 422 after both margins; at a scale of 0.5 the label gets 844 by
            // 120, which shows as 422 by 60.
            label->setDimensions((row.width - 2.0f * kOptionMargin) / label->getScale(),
                                 row.height / label->getScale());
            label->setOverflow(ember::Label::Overflow::SHRINK);
        }
    }
    applyItemOption(findNode(dialog, "btn0"));
    // Removes both the text and its button, so that an option without words can be neither seen
    // nor chosen.
    if (option2.empty()) {
        if (ember::Node* third = findNode(dialog, "lblOption2")) third->removeFromParent();
        if (ember::Node* button = findNode(dialog, "btn2")) button->removeFromParent();
    }
    if (auto* close = dynamic_cast<ember::ui::Button*>(findNode(dialog, "btnB")))
        close->addClickEventListener([this](ember::Ref*) { onPressB(); });
}

// Works in two presses like the material list: an option that is not highlighted takes the cursor,
// and the one already highlighted is carried out.
void EditorHud::applyItemOption(ember::Node* option) {
    if (!option) return;
    const int tag = option->getTag();
    if (option != highlightedOption) {
        highlightedOption = option;
        if (optionCursor) {
            const ember::Rect box = option->getBoundingBox();
            // Puts the cursor left of the option, level with its middle. For a cursor 40 wide that
            // is anchored at its centre and an option starting at x = 100, x is 100 - 10 - 20 =
            // 70, which leaves a gap of 10.
            optionCursor->setPosition(ember::Vec2(box.origin.x - 10.0f - optionCursor->getContentSize().width / 2.0f,
                                                  box.origin.y + box.size.height / 2.0f));
        }
        return;
    }
    // The bag uses this dialog too, and exchangePanel tells the two apart: it has to be null
    // whenever the dialog belongs to the bag, or a bag choice would be taken for an exchange.
    if (!exchangePanel) {
        applyBagAction(option);
        return;
    }
    if (tag != 1) {
        closeOptionDialog();
        return;
    }
    // Worked out again from the bag as it is now, not taken from the fee printed in the dialog.
    const ExchangeFigures figures =
        exchangeFigures(itemInventory->countItem(exchangeSource), exchangeRatio, exchangeLevel);
    const int stackable = editorWorld && editorWorld->getItemCategory(exchangeTarget) == 4 ? 1 : 0;
    // Asked while the source material still fills its slots, so a slot that the exchange itself
    // would free does not count as room.
    if (!itemInventory->canAdd(exchangeTarget, stackable, figures.units)) {
        storyToast("not enough inventory slot");
        return;
    }
    GameManager* manager = GameManager::getInstance();
    if (manager->getGold() < figures.fee) {
        storyToast("not enough money");
        manager->playSound(10, 1.0f);
        return;
    }
    // Nothing is taken until room and money have both been checked. The source goes out before the
    // target comes in, so the new stack can use a slot just freed.
    manager->addGold(-figures.fee);
    itemInventory->removeItem(exchangeSource, figures.used);
    itemInventory->addItems(exchangeTarget, stackable, figures.units);
    ember::Node* material = exchangeSelection;
    exchangeSelection = nullptr;
    // The frame still stands on this material, so the call runs as a second press. The exchange
    // leaves less than one ratio of the source, such as 2 of 23, so units is 0 and the call blinks
    // the result line and refreshes the figures rather than opening another dialog.
    showExchangePanel(material);
    blink(findNode(optionDialog, "lblOption1"), 0.5f, 2);
}

void EditorHud::showTierPanel() {
    if (!editorWorld) {
        ember::log("EditorHud: no world whose tier table the upgrade panel reads");
        return;
    }
    ember::Node* panel = openStoryPopup("TierPanel.lyb", 6, true);
    if (!panel) return;
    tierPanel = panel;
    editorWorld->pauseWorld();
    addRopeBorder(findNode(panel, "imgBack"));
    setTextByKey(panel, "lblTitle", "hero tier upgrade");
    const std::string tier = ember::UserDefault::getInstance()->getStringForKey(tierKey().c_str(), "0");
    // Table values are text; passing them through atoi and back shows an empty cell as 0.
    std::string needs = LanguageManager::fillIn(
        text("tier needs"), {tier, std::to_string(std::atoi(editorWorld->getTierValue(tier, "max level").c_str())),
                             std::to_string(std::atoi(editorWorld->getTierValue(tier, "bug").c_str())), text("bug")});
    for (int i = 0; i < 4; ++i) {
        const std::string item = editorWorld->getTierValue(tier, ember::StringUtils::formatString("ingredient %d", i));
        // An empty slot among the four is skipped rather than ending the list, so later
        // ingredients still show. Each line gives the need and then the amount held, as in "x10
        // (4)".
        if (item.empty()) continue;
        const int count = std::atoi(
            editorWorld->getTierValue(tier, ember::StringUtils::formatString("ingredient %d count", i)).c_str());
        needs += ember::StringUtils::formatString("\n%s x%d (%d)", text(item).c_str(), count,
                                                  itemInventory->countItem(item));
    }
    setText(panel, "lblDescription", needs);
    setTextByKey(panel, "lblTip", "a to select b to cancel");
    bindPressButtons(panel);
}

// Tests gold, hero level and ingredients, and takes none of them. A refusal blinks the list of
// needs; otherwise the panel is handed to the timer, which does the paying.
void EditorHud::checkTierUpgrade() {
    if (!tierPanel || !editorWorld) return;
    const std::string tier = ember::UserDefault::getInstance()->getStringForKey(tierKey().c_str(), "0");
    bool refused = GameManager::getInstance()->getGold() < std::atoi(editorWorld->getTierValue(tier, "bug").c_str()) ||
                   EditorWorld::getHeroLevel(0) < std::atoi(editorWorld->getTierValue(tier, "max level").c_str());
    for (int i = 0; i < 4 && !refused; ++i) {
        const std::string item = editorWorld->getTierValue(tier, ember::StringUtils::formatString("ingredient %d", i));
        const int count = std::atoi(
            editorWorld->getTierValue(tier, ember::StringUtils::formatString("ingredient %d count", i)).c_str());
        refused = !item.empty() && itemInventory->countItem(item) < count;
    }
    if (refused) {
        blink(findNode(tierPanel, "lblDescription"), 0.5f, 2);
        return;
    }
    // If an upgrade is still running, its panel is let go and the progress starts again from 0, so
    // two runs never overlap.
    if (tierUpgradePanel) tierUpgradePanel->release();
    tierUpgradePanel = tierPanel;
    // The timer outlives a panel closed with B, and this reference keeps the node valid until the
    // last tick releases it.
    tierUpgradePanel->retain();
    // With tierPanel null, another A press returns at the first check and cannot restart the
    // progress.
    tierPanel = nullptr;
    tierProgress = 0;
    // 100 ticks of 0.07 seconds make the seven seconds.
    schedule(EMBER_SCHEDULE_SELECTOR(EditorHud::tickTierUpgrade), 0.07f);
}

void EditorHud::tickTierUpgrade(float) {
    const int before = tierProgress++;
    // Only the upgrade's own panel shows its progress and is closed at its end: a popup opened
    // after a B press closed it stays, with the references that point at it.
    ember::Node* panel = tierUpgradePanel && tierUpgradePanel->getParent() == this ? tierUpgradePanel : nullptr;
    // before runs from 0 to 98 here, which shows 1% to 99%; the hundredth tick finds 99 and goes
    // on to finish the upgrade.
    if (before < 99) {
        setText(panel, "lblDescription", ember::StringUtils::formatString("%d%%", tierProgress));
        return;
    }
    ember::UserDefault* store = ember::UserDefault::getInstance();
    const std::string tier = store->getStringForKey(tierKey().c_str(), "0");
    if (editorWorld) {
        // The price is taken at the end: what was spent while the progress ran is not there to
        // pay with, and the tier is not given for it.
        const int fee = std::atoi(editorWorld->getTierValue(tier, "bug").c_str());
        std::vector<std::pair<std::string, int>> ingredients;
        bool lacking = false;
        for (int i = 0; i < 4; ++i) {
            const std::string item =
                editorWorld->getTierValue(tier, ember::StringUtils::formatString("ingredient %d", i));
            const int count = std::atoi(
                editorWorld->getTierValue(tier, ember::StringUtils::formatString("ingredient %d count", i)).c_str());
            if (item.empty()) continue;
            ingredients.emplace_back(item, count);
            lacking = lacking || itemInventory->countItem(item) < count;
        }
        GameManager* manager = GameManager::getInstance();
        // Gold and all the ingredients are checked before anything is taken, so the upgrade is
        // paid in full or not at all.
        if (manager->getGold() < fee || lacking) {
            ember::log("EditorHud: the tier upgrade's price is no longer held; the tier stays %s", tier.c_str());
            storyToast(manager->getGold() < fee ? "not enough money" : "not enough ingredient");
        } else {
            store->setStringForKey(tierKey().c_str(), std::to_string(std::atoi(tier.c_str()) + 1));
            manager->addGold(-fee);
            for (const auto& ingredient : ingredients) itemInventory->removeItem(ingredient.first, ingredient.second);
        }
    } else {
        store->setStringForKey(tierKey().c_str(), std::to_string(std::atoi(tier.c_str()) + 1));
    }
    // closeTopPopup is for the case where the upgrade's panel is the one on top. With another
    // popup above it, that call would close the wrong one, so the panel is removed by hand and the
    // upper popup moves down into firstPopup.
    if (panel && (panel == secondPopup || !secondPopup)) {
        closeTopPopup();
    } else if (panel) {
        panel->removeFromParent();
        firstPopup = secondPopup;
        secondPopup = nullptr;
    }
    // Gives back the reference taken in checkTierUpgrade. It comes after the last use of panel,
    // which may be freed here.
    if (tierUpgradePanel) tierUpgradePanel->release();
    tierUpgradePanel = nullptr;
    // The world stays paused while a popup is still open, such as one opened during the progress.
    if (editorWorld && !firstPopup) editorWorld->resumeWorld();
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::tickTierUpgrade));
}
