#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "game/server/ServerReplyFields.h"
#include "game/shell/PageBase.h"
#include "game/shell/UnitRecord.h"

namespace ember {
class Node;
class Ref;
namespace ui {
class ImageView;
class ScrollView;
class Text;
class Widget;
} // namespace ui
} // namespace ember

// The hero collection: the deck of up to twelve heroes in fixed slots, the inventory strip,
// the wood and gold chests, the draw rates, the hero detail, the fusion page and the entries
// to the shop and the hero arenas. Its tick runs every frame: chest timers count in seconds
// and the arena replies and free draws it polls must act on the next frame.
class HeroPage : public PageBase, public HeroPageServerFields {
public:
    static HeroPage* create();
    ~HeroPage() override;

    bool init() override;
    void update(float dt) override;

    // Page (HeroPage.cpp).
    void onClose();
    void openShop();
    // Sends the deck and inventory changed since the last send; touches no node.
    void onEnterBackground();
    void onPvpTicketVideoWatched();
    void onServerTimeReceived() override;
    void onNeverShowAlert();
    void onFusionCandidateClicked(ember::Ref* sender);
    void onFusionResultClosed();
    // Empties the four hero lists and both arenas' rankings; the records stay owned by the page.
    void clearLists();

    // Inventory and deck strings (HeroPageStrings.cpp).
    void saveInventoryString();
    void saveDeckString();
    static int encodeLevelAndRank(const UnitRecord& record);
    static std::string formatInventoryString(const std::vector<UnitRecord*>& list);
    static std::string formatDeckString(const std::vector<UnitRecord*>& list);
    // Every item of at least two fields, in order; items whose numbers do not read are skipped.
    static std::vector<UnitRecord> readHeroString(const std::string& text);

    // Chest draws (HeroPageChests.cpp).
    void refreshChests(int64_t now);
    void onChestButtonClicked(ember::Ref* button);
    void askOpenChestWithGems(int price);
    void onOpenChestWithGemsConfirmed();
    void drawFreeChest();
    UnitRecord* drawHero(int firstRank, int lastRank);
    void onDrawWoodAgain();
    void onDrawGoldAgain();
    void onItemGetClosed();
    void showDrawRates();
    static std::vector<int> getDrawableHeroes();
    static int getHeroDrawWeight(int type);
    // The rarity and the hero type a draw value gives (r from 0 to the weights' total - 1).
    static int pickRarity(int firstRank, int lastRank, int r);
    static int pickHeroType(int r);
    static int rarityWeight(int lastRank, int rank);

    // Hero detail (HeroPageDetail.cpp).
    void showHeroDetail(UnitRecord* hero, bool upgraded);
    void onUpgradeClicked();
    void onMoveToDeckClicked();
    void onRemoveFromDeckClicked();
    void onFireClicked();
    void onFireConfirmed();
    static int maxLevel(int rank) { return 10 + 2 * rank; }
    static int skillChance(int rank) { return 10 + 3 * rank; }
    int heroHp(int type, int level, int rank);
    int heroAttack(int type, int level, int rank);

    // Hero lists and sorting (HeroPageLists.cpp).
    void refreshHeroLists();
    void onEquipSlotClicked(ember::Ref* sender);
    void onInventoryHeroClicked(ember::Ref* sender);
    void arrangeByRarity();
    void arrangeBySlot();
    // Three heroes of one type and one rank below epic.
    static bool hasFusableTriple(const std::vector<UnitRecord*>& list);

    // Tutorial (HeroPageTutorial.cpp).
    void showTutorialTalk(const std::string& text);
    void onTutorialTalkTapped();
    // A tap on what the tour points at while its talk is shown: the talk goes as a tap on it.
    bool passTourTalk();
    void addTutorialArrow(ember::Node* target);

    // Fusion page (HeroPageFusion.cpp).
    void showFusionPage(ember::Ref* sender);
    void refreshFusionPage();
    void showFusionResult(ember::Node* page);
    void onFusionSlotClicked(ember::Ref* sender);
    void fuseHeroes(ember::Ref* sender);
    static std::vector<UnitRecord*> findFusionCandidates(const std::vector<UnitRecord*>& inventory);

    // Hero-arena popups (HeroPvp*.cpp).
    void showArenaEntry();
    void onArenaModeButton(ember::Ref* button);
    void showArenaDetail(int arena);
    void onArenaFindMatch(ember::Ref* button);
    void onArenaTicketVideo(ember::Ref* button);
    void showArenaRanker(ember::Ref* button);
    void showArenaReward(const std::string& text);
    // The reward of a finished ranking period of arena 6 or 12, paid once the server records it.
    void claimArenaReward(int arena, const std::string& text);
    // An arena's reward claim is out (6, 12): a second offer meanwhile is not claimed again.
    bool arenaClaimOut[2] = {false, false};

    ember::Size winSize;
    std::vector<UnitRecord*> inventory;
    std::vector<UnitRecord*> deck;
    std::vector<UnitRecord*> fusionCandidates;
    std::vector<UnitRecord*> fusionSelection;
    int freeDrawChest = -1;
    bool serverTimeArrived = false;
    int tutorialStep = 0;
    ember::Node* talkBox = nullptr;
    bool deckChanged = false;
    bool inventoryChanged = false;
    UnitRecord* selectedHero = nullptr;
    bool showArenaDetailOnReply = false;
    int arenaMode = 6;
    bool arenaMatchRequested = false;
    bool ticketVideoWatched = false;
    int gemChestPrice = 0;

    // The layout's root, "heroPage"; null until init loads it.
    ember::Node* layoutRoot() const;
    // A node under `root` by name, nearest level first.
    static ember::Node* find(ember::Node* root, const std::string& name);

    // The back key: the tour's talk goes as a tap on it would; the page itself as its close button.
    bool closeTopLayer() override;

protected:
    void leave() override { onClose(); }

private:
    HeroPage();
    // The record joins the ones the page keeps alive until it goes.
    UnitRecord* keep(UnitRecord* record);
    std::vector<UnitRecord*> keepAll(std::vector<UnitRecord*> records);
    void toast(const std::string& key);
    // A layout text (a ui::Text) shows the text as it stands; a missing node is skipped.
    static void setLabel(ember::Node* node, const std::string& text);
    // The hero's skeleton looping "idle" with its (invisible) shadow; null when it cannot be read.
    static ember::Node* heroFigure(int type);
    ember::Node* loadPopup(const std::string& file, const std::string& name, int zOrder, bool visibleSize);
    ember::ui::Widget* bind(ember::Node* root, const std::string& name, std::function<void(ember::Ref*)> click);
    void centre(ember::Node* node);
    void tickArenaReply(int64_t now);
    void tickArenaDetail(int64_t now);
    void tickArenaRewards();
    void tickTicketRefill(int64_t now);
    void startArenaBattle(int64_t now);
    void revealHero(const UnitRecord& hero, int firstRank);
    void playLevelUpEffect(ember::Node* popup, const ember::Vec2& at);
    void showGemReward();
    void showGemRewardBox();
    // The tour's gems were claimed and the server has not answered the claim yet.
    static constexpr const char* kTourRewardDueKey = "KEY_HERO_TOUR_REWARD_DUE";
    void arrangeStrip(const std::vector<int>& order);
    int drawValue(int total);
    // Strip heroes outside the strip's window are hidden: they cost no drawing.
    void cullStrip();
    // Finds once the layout nodes that the tick and the rebuild touch on every call.
    void findLayoutNodes(ember::Node* root);
    void refreshDeckSlots();
    void refreshStrip();
    // "No heroes waiting here" on a strip that shows none.
    void showEmptyStripWord(bool empty);
    // The word a list shows, from its left end, while it has nothing in it.
    static void showEmptyListWord(ember::Node* parent, ember::ui::ScrollView* list, const char* name,
                                  const char* key, float width, bool empty);

    // A chest button's parts, and what they show, so the tick changes only what changed.
    struct ChestNodes {
        ember::Node* button = nullptr;
        ember::Node* redDot = nullptr;
        ember::ui::Text* label = nullptr;
        ember::ui::ImageView* icon = nullptr;
        ember::ui::Text* timeLeft = nullptr;
        std::string image;
        int64_t shownLeft = INT64_MIN;
    };
    // A shown hero of the strip: its button and figure stay while a rebuild finds the same hero there.
    struct StripItem {
        ember::ui::Widget* button = nullptr;
        ember::ui::Text* level = nullptr;
        ember::Node* figure = nullptr;
        int type = -1, rank = -1, levelShown = -1;
    };
    struct SlotNodes {
        ember::Node* button = nullptr;
        ember::ui::Text* level = nullptr;
        // The hero type whose figure stands in the slot; -1 for none.
        int type = -1;
    };

    std::vector<std::unique_ptr<UnitRecord>> _records;
    bool _ticking = false;
    ChestNodes _chests[2];
    SlotNodes _slots[12];
    ember::ui::ScrollView* _strip = nullptr;
    ember::ui::Widget* _slotTemplate = nullptr;
    std::vector<StripItem> _stripItems;
    // The strip's scroll position when it was last culled; a rebuild culls again.
    float _culledAt = 0.0f;
    bool _cullDue = true;
};
