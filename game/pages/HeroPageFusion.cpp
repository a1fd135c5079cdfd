/*
 * Runs the fusion page, where three heroes of one type and rank become one hero of the next rank.
 * findFusionCandidates picks the inventory heroes that have enough partners, and showFusionPage
 * starts from that list with an empty selection. A hero on the page is either in fusionCandidates
 * or in fusionSelection, and refreshFusionPage redraws both from those two lists after a change.
 * fuseHeroes alters and saves the inventory at once, then plays the animation that leads to the
 * result board and its OK button.
 */
#include <algorithm>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/pages/HeroPage.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// Source alpha, one.
const ember::BlendFunc kAdditive = {0x0302, 1};

// Level plays no part: heroes of different levels still count as one kind.
bool sameKind(const UnitRecord* a, const UnitRecord* b) { return a->unitType == b->unitType && a->rank == b->rank; }

} // namespace

// Gives every hero whose type and rank occur at least three times, grouped by kind, with the kinds
// in order of first appearance. For the kinds A, B, A, B, A it returns the three A and leaves out
// the two B. All members of a kind are listed, so five equal heroes give five candidates. It works
// on a copy, and the inventory passed in stays as it is.
std::vector<UnitRecord*> HeroPage::findFusionCandidates(const std::vector<UnitRecord*>& inventory) {
    std::vector<UnitRecord*> work = inventory;
    std::vector<UnitRecord*> candidates;
    for (;;) {
        // Finds the first hero that still has two partners in the working copy. Rank 4 is left out
        // because fusion has no higher rank to give.
        auto group = std::find_if(work.begin(), work.end(), [&](const UnitRecord* record) {
            return record->rank < 4 && std::count_if(work.begin(), work.end(),
                                                     [&](const UnitRecord* r) { return sameKind(r, record); }) >= 3;
        });
        if (group == work.end()) return candidates;
        const UnitRecord* first = *group;
        // Type and rank are copied out because the erase below invalidates the iterator they were
        // found through.
        const int type = first->unitType;
        const int rank = first->rank;
        for (UnitRecord* record : work)
            if (record->unitType == type && record->rank == rank) candidates.push_back(record);
        // Taking out the whole kind is what ends the loop: each round shortens the copy by at
        // least three, until no group is left.
        work.erase(std::remove_if(work.begin(), work.end(),
                                  [&](const UnitRecord* r) { return r->unitType == type && r->rank == rank; }),
                   work.end());
    }
}

// Candidates are worked out afresh and the selection emptied on each opening, and both must be
// done before refreshFusionPage draws them.
void HeroPage::showFusionPage(ember::Ref*) {
    ember::Node* page = loadPopup("FusionPage.lyb", "fusionPage", 4, true);
    if (!page) return;
    if (ember::Node* back = find(page, "imgBack")) back->setContentSize(winSize);
    // Made transparent, not hidden, because fuseHeroes later brings the board in with a fade.
    if (ember::Node* result = find(page, "imgResult")) result->setOpacity(0);
    bind(page, "btnClose", [this](ember::Ref*) { closePopup(); });
    bind(page, "btnBack", [this](ember::Ref*) { closePopup(); });
    if (auto* fuse = bind(page, "btnFusion", [this](ember::Ref* sender) { fuseHeroes(sender); }))
        Title::setKey(find(fuse, "lbl"), "fusion");
    Title::setKey(find(page, "lblTitle"), "fusion");
    Title::setKey(find(page, "lblInventory"), "inventory");
    Title::setKey(find(page, "lblHelp"), "fusion help");
    if (auto* list = dynamic_cast<ember::ui::ScrollView*>(find(page, "svInventory"))) list->setClippingEnabled(true);
    fusionCandidates = findFusionCandidates(inventory);
    fusionSelection.clear();
    refreshFusionPage();
    for (int slot = 0; slot < 3; ++slot)
        bind(page, ember::StringUtils::formatString("btnEquip%d", slot),
             [this](ember::Ref* sender) { onFusionSlotClicked(sender); });
}

// Rebuilds the list and the three slots from fusionCandidates and fusionSelection, so a caller
// changes those lists first and then calls this. It does nothing when the page is not open.
void HeroPage::refreshFusionPage() {
    ember::Node* page = getChildByName("fusionPage");
    if (!page) return;
    auto* list = dynamic_cast<ember::ui::ScrollView*>(find(page, "svInventory"));
    auto* slotTemplate = dynamic_cast<ember::ui::Widget*>(find(page, "btnEquip0"));
    if (list && slotTemplate) {
        // Takes away the old buttons together with their figures, which are children of the list
        // as well.
        list->removeAllChildren();
        const float width = slotTemplate->getContentSize().width;
        for (size_t i = 0; i < fusionCandidates.size(); ++i) {
            const UnitRecord* hero = fusionCandidates[i];
            ember::ui::Widget* button = slotTemplate->clone();
            list->addChild(button);
            // The tag is the hero's index in fusionCandidates. It holds only until that list
            // changes, which is one reason for rebuilding all buttons each time.
            button->setTag(static_cast<int>(i));
            button->setName(ember::StringUtils::formatString("candidate%zu", i));
            // Cards stand side by side, one template width apart: at a width of 200 the first is
            // at 90 and the second at 290.
            button->setPosition(ember::Vec2((i + 0.45f) * width, 122));
            button->addClickEventListener([this](ember::Ref* sender) { onFusionCandidateClicked(sender); });
            button->setColor(GameManager::getRarityColor(hero->rank));
            if (ember::Node* label = find(button, "lblLevel")) {
                label->setLocalZOrder(10);
                setLabel(label, ember::StringUtils::formatString("LV.%d", hero->level + 1));
            }
            if (ember::Node* figure = heroFigure(hero->unitType)) {
                figure->setScale(0.75f);
                list->addChild(figure, 0);
                figure->setPosition(button->getPosition() + ember::Vec2(0, -45));
                figure->setTag(kSkeletonTag + static_cast<int>(i));
            }
        }
        // The scroll area is never narrower than the window; beyond that it grows with the
        // inventory, ten heroes asking for 10.3 * 261, about 2688.
        const float inner = std::max(winSize.width, (inventory.size() + 0.3f) * 261.0f);
        list->setInnerContainerSize(ember::Size(inner, list->getInnerContainerSize().height));
        // Empty with three heroes chosen, the list says what is left to do.
        showEmptyListWord(page, list, "lblNoFusionHero", fusionSelection.empty() ? "no fusion hero" : "fusion chosen",
                          list->getContentSize().width - 120.0f, fusionCandidates.empty());
    }
    // Old figures must go before new ones are added, or they would stack up with each redraw. List
    // figures carry tags from the same range, but they are children of the list, so a lookup on
    // the page does not hit them.
    for (int slot = 0; slot < 3; ++slot) {
        if (ember::Node* old = page->getChildByName(ember::StringUtils::formatString("selectedHeroSkeleton%d", slot)))
            old->removeFromParent();
        if (ember::Node* old = page->getChildByTag(kSkeletonTag + slot)) old->removeFromParent();
    }
    // An empty slot shows a plus: a hero of the inventory below goes there.
    for (size_t slot = fusionSelection.size(); slot < 3; ++slot) {
        auto* button = dynamic_cast<ember::ui::Button*>(find(page, ember::StringUtils::formatString("btnEquip%zu", slot)));
        if (!button) continue;
        button->setColor(ember::Color3B::WHITE);
        button->setTitleText("+");
        button->setTitleFontSize(120);
        button->setTitleColor(ember::Color3B(150, 150, 150));
        setLabel(find(button, "lblLevel"), "");
    }
    // Together with the loop above this covers each slot once: with two heroes chosen, slots 0 and
    // 1 are filled here and slot 2 got the plus.
    for (size_t slot = 0; slot < fusionSelection.size() && slot < 3; ++slot) {
        const UnitRecord* hero = fusionSelection[slot];
        auto* button = dynamic_cast<ember::ui::Button*>(find(page, ember::StringUtils::formatString("btnEquip%zu", slot)));
        if (!button) continue;
        // Clears the plus that an earlier redraw may have left on this slot.
        button->setTitleText("");
        button->setColor(GameManager::getRarityColor(hero->rank));
        if (ember::Node* label = find(button, "lblLevel")) {
            label->setLocalZOrder(10);
            setLabel(label, ember::StringUtils::formatString("LV.%d", hero->level + 1));
        }
        if (ember::Node* figure = heroFigure(hero->unitType)) {
            figure->setScale(0.75f);
            page->addChild(figure, 10);
            figure->setPosition(button->getPosition() + ember::Vec2(0, -45));
            // fuseHeroes finds the figure by this tag to slide it to the middle;
            // onFusionSlotClicked uses the name below to see whether the slot is filled.
            figure->setTag(kSkeletonTag + static_cast<int>(slot));
            figure->setName(ember::StringUtils::formatString("selectedHeroSkeleton%zu", slot));
        }
    }
    showFusionResult(page);
}

void HeroPage::showFusionResult(ember::Node* page) {
    // The slot after the arrow shows the hero three of one kind become: their type, a rarity up.
    ember::Node* slot = find(page, "imgFuseResult");
    if (!slot) return;
    // Done before the early return further down, so a selection that is no longer complete also
    // loses its preview.
    if (ember::Node* old = page->getChildByName("fusionResultSkeleton")) old->removeFromParent();
    // The same test as in fuseHeroes, so the preview appears exactly when fusing would be
    // accepted; change both together. The size check comes first and keeps fusionSelection[0] from
    // being read on an empty selection.
    const bool ready = fusionSelection.size() == 3 &&
                       std::all_of(fusionSelection.begin(), fusionSelection.end(),
                                   [&](const UnitRecord* r) { return sameKind(r, fusionSelection[0]); }) &&
                       fusionSelection[0]->rank < 4;
    if (ember::Node* question = find(slot, "lblQuestion")) question->setVisible(!ready);
    slot->setColor(ready ? GameManager::getRarityColor(fusionSelection[0]->rank + 1) : ember::Color3B::WHITE);
    // The level shown is that of the first hero chosen: with stored levels 4, 7 and 2 in that
    // order, the preview reads LV.5.
    setLabel(find(slot, "lblLevel"),
             ready ? ember::StringUtils::formatString("LV.%d", fusionSelection[0]->level + 1) : std::string());
    if (!ready) return;
    if (ember::Node* figure = heroFigure(fusionSelection[0]->unitType)) {
        figure->setScale(0.8f);
        page->addChild(figure, 10);
        figure->setPosition(slot->getPosition() + ember::Vec2(0, -50));
        figure->setName("fusionResultSkeleton");
    }
}

// Puts a chosen hero back among the candidates, at the end of that list and not at its former
// place. The button's tag is read as the slot number.
void HeroPage::onFusionSlotClicked(ember::Ref* sender) {
    ember::Node* page = getChildByName("fusionPage");
    auto* button = dynamic_cast<ember::Node*>(sender);
    if (!page || !button) return;
    const int slot = button->getTag();
    if (!page->getChildByName(ember::StringUtils::formatString("selectedHeroSkeleton%d", slot))) return;
    if (slot < 0 || slot >= static_cast<int>(fusionSelection.size())) return;
    fusionCandidates.push_back(fusionSelection[slot]);
    // Later heroes move up: with A, B, C chosen, a click on slot 0 leaves B and C, which the
    // refresh draws in slots 0 and 1.
    fusionSelection.erase(fusionSelection.begin() + slot);
    refreshFusionPage();
}

// Works in two parts: first the data is changed and saved, then the animation is set up around
// results that already stand. The page is not redrawn in between, because the old slot buttons and
// figures are still needed for the merging move.
void HeroPage::fuseHeroes(ember::Ref* sender) {
    ember::Node* page = getChildByName("fusionPage");
    auto* fuse = dynamic_cast<ember::ui::Widget*>(sender);
    if (!page) return;
    // Stops a second click from starting another fusion while this one plays. Only the refused
    // path switches the button on again.
    if (fuse) fuse->setEnabled(false);
    const bool ready = fusionSelection.size() == 3 &&
                       std::all_of(fusionSelection.begin(), fusionSelection.end(),
                                   [&](const UnitRecord* r) { return sameKind(r, fusionSelection[0]); }) &&
                       fusionSelection[0]->rank < 4;
    if (!ready) {
        if (fuse) fuse->setEnabled(true);
        toast("fusion alert");
        return;
    }
    // Copied now because the selection is cleared further down, while the labels and the fused
    // card still need these values.
    const int type = fusionSelection[0]->unitType;
    const int rank = fusionSelection[0]->rank;
    const int level = fusionSelection[0]->level;
    int removed = 0;
    inventory.erase(std::remove_if(inventory.begin(), inventory.end(),
                                   [&](const UnitRecord* r) {
                                       if (removed >= 3 || r->unitType != type || r->rank != rank) return false;
                                       ++removed;
                                       return true;
                                   }),
                    inventory.end());
    UnitRecord* fused = keep(new UnitRecord());
    // The new hero keeps the type and the level of the first hero chosen and gains one rank, just
    // as showFusionResult announced.
    fused->unitType = type;
    fused->level = level;
    fused->rank = rank + 1;
    inventory.push_back(fused);
    // With the selection empty, a click on a slot during the animation fails the range check in
    // onFusionSlotClicked, although the figures are still on the page.
    fusionSelection.clear();

    if (ember::Node* result = find(page, "imgResult")) {
        result->setLocalZOrder(10);
        const std::pair<const char*, const char*> titles[] = {{"lblTitle", "success"},
                                                              {"lblAttack", "attack capital"},
                                                              {"lblMaxLevel", "max level"},
                                                              {"lblSkill", "skill"},
                                                              {"lblHp", "HP"}};
        for (const auto& title : titles) Title::setKey(find(result, title.first), title.second);
        // One pass fills the Before labels with the old rank, the next the After labels with the
        // new one. For a base HP of 101, going from rank 1 to 2 shows 121 and 141.
        for (int r : {rank, rank + 1}) {
            const char* side = r == rank ? "Before" : "After";
            setLabel(find(result, std::string("lblMaxLevel") + side), std::to_string(maxLevel(r)));
            setLabel(find(result, std::string("lblHp") + side), std::to_string(heroHp(type, level, r)));
            const float attack = GameManager::getInstance()->getUnitAttack(type, level) * (1.0f + 0.2f * r);
            setLabel(find(result, std::string("lblAttack") + side), std::to_string(static_cast<int>(attack)));
            setLabel(find(result, std::string("lblSkill") + side),
                     ember::StringUtils::formatString("%d%%", skillChance(r)));
        }
        result->setScale(0.5f);
        // The board, the OK button, the fused card and its glow all wait the same 3 seconds, so a
        // change to one delay has to be made to all. The fade and the scaling are separate actions
        // and run side by side.
        result->runAction(after(3.0f, ember::FadeIn::create(0.1f)));
        result->runAction(after(3.0f, ember::EaseBackOut::create(ember::ScaleTo::create(0.3f, 1.0f))));
    }
    // Saved after the new hero was added and before the animation ends, so the stored inventory
    // does not depend on the player waiting for the OK.
    saveInventoryString();
    std::vector<int> fields = {10};
    BuggyServerManager::getInstance()->saveUserData(fields);

    // The OK comes below the result board, over everything; the Fusion button and the word of
    // what it does have done their work, and the result board would lie over that word.
    if (auto* ok = bind(page, "btnOk", [this](ember::Ref*) { onFusionResultClosed(); })) {
        Title::setKey(find(ok, "lbl"), "ok");
        ok->setLocalZOrder(11);
        // The OK button slides to a point 230 below the Fusion button. Without that button the
        // target is its own position, and it stays where it is.
        const ember::Vec2 to = fuse ? fuse->getPosition() + ember::Vec2(0.0f, -230.0f) : ok->getPosition();
        ok->runAction(after(3.0f, ember::EaseBackOut::create(ember::MoveTo::create(0.4f, to))));
    }
    if (fuse) fuse->setVisible(false);
    if (ember::Node* help = find(page, "lblHelp")) help->setVisible(false);
    // The dimmed page under the result takes no touches.
    if (auto* black = dynamic_cast<ember::ui::Widget*>(find(page, "imgBlack"))) {
        black->setTouchEnabled(true);
        black->runAction(ember::FadeIn::create(0.5f));
    }
    ember::Node* middle = find(page, "btnEquip1");
    // The three slots meet at the middle one, or at the window's centre if that button is missing.
    // The fused card below takes its height from the same point.
    const ember::Vec2 centre = middle ? middle->getPosition() : ember::Vec2(winSize.width / 2, winSize.height / 2);
    for (int slot = 0; slot < 3; ++slot) {
        if (ember::Node* button = find(page, ember::StringUtils::formatString("btnEquip%d", slot)))
            button->runAction(ember::MoveTo::create(1.0f, centre));
        if (ember::Node* figure = page->getChildByTag(kSkeletonTag + slot))
            figure->runAction(ember::MoveTo::create(1.0f, centre + ember::Vec2(0, -45)));
    }
    GameManager* game = GameManager::getInstance();
    game->addSparkleSweep(page);
    if (ember::Node* first = find(page, "btnEquip0")) game->runSquashStretch(first);
    if (auto* heroTemplate = dynamic_cast<ember::ui::Widget*>(find(page, "btnTemp"))) {
        ember::ui::Widget* shown = heroTemplate->clone();
        page->addChild(shown);
        shown->setName("fusedHero");
        shown->setVisible(true);
        shown->setOpacity(0);
        // Beside the result board, not under it.
        shown->setPosition(ember::Vec2(330.0f, centre.y));
        shown->setScale(0.5f);
        shown->setColor(GameManager::getRarityColor(rank + 1));
        shown->runAction(after(3.0f, ember::FadeIn::create(0.1f)));
        shown->runAction(after(3.0f, ember::EaseBackOut::create(ember::ScaleTo::create(0.3f, 1.0f))));
        setLabel(find(shown, "lblLevel"), ember::StringUtils::formatString("LV.%d", level + 1));
        if (ember::Node* figure = heroFigure(type)) {
            shown->addChild(figure, 1);
            // The figure is a child of the card, so this is measured in the card's own space and
            // follows its scaling.
            figure->setPosition(ember::Vec2(shown->getContentSize().width / 2, 40));
        }
        // Three long glows, 120 degrees apart, form a star of rays behind the card. All turn at
        // 100 degrees a second, a full turn in 3.6 s, and so keep their spacing.
        for (float rotation : {0.0f, 120.0f, 240.0f}) {
            ember::Sprite* glow = ember::Sprite::create("whiteBigCircle.png");
            if (!glow) break;
            shown->addChild(glow, -1);
            glow->setPosition(ember::Vec2(shown->getContentSize().width / 2, shown->getContentSize().height / 2));
            glow->setScale(7, 2.5f);
            glow->setRotation(rotation);
            glow->setBlendFunc(kAdditive);
            glow->setColor(ember::Color3B(255, 255, 0));
            glow->setOpacity(0);
            // Starts at once while the glow is still transparent, and has no end of its own; it
            // runs for as long as the glow is on the page.
            glow->runAction(ember::RepeatForever::create(ember::RotateBy::create(1.0f, 100)));
            glow->runAction(after(3.0f, ember::FadeIn::create(0.05f)));
        }
    }
}
