#pragma once

#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/Vector.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/ItemInventory.h"
#include "game/shell/PageBase.h"

namespace ember {
class DrawNode;
class Event;
class EventListenerController;
class EventListenerKeyboard;
class EventListenerTouchAllAtOnce;
class Label;
namespace ui {
class ScrollView;
class Text;
} // namespace ui
} // namespace ember

class EditorWorld;
class PPLabel;

// The map editor's heads-up page: the palette the pencil places from, the pencil, eraser and
// hand, the menu button and clock, the two popup slots, and the edit menu's save slots.
class EditorHud : public PageBase {
public:
    static EditorHud* create();
    ~EditorHud() override;
    bool init() override;

    PPLabel* addButtonLabel(const std::string& text, ember::ui::Button* button, bool boldGlyphs,
                            const ember::Color3B& colour);
    ember::Sprite* addButtonSprite(const std::string& name, ember::ui::Button* button, int source);
    void onPaletteButton(ember::Ref* button);
    // Flips the side the selected palette entry places between the player's and the enemy's.
    void onPlaceSideButton(ember::Ref* button);
    // The side a palette entry places until the player flips it: orcs, goblins and the undead
    // are the enemy's, the other pieces the player's; -1 for trees and mines, which are nobody's.
    static int defaultPaletteSide(int entry);
    void onToolButton(ember::Ref* button);
    void playPopupAnimation(ember::Node* popup);
    // Records an opened popup in the first free slot (a third is shown but not recorded).
    void recordPopup(ember::Node* popup);
    void closeTopPopup();
    void shutdownHud();
    void disableButton(ember::Ref* button);
    void logSavedMapData(int n);

    // Edit menu and the map slots.
    void showEditMenu();
    void onEditMenuMode(ember::Ref* button);
    void onEditMenuExit();
    // The question whose yes leaves the editor for the menu.
    void askToLeave();
    void swapYesAndNo(ember::Node* box);
    void onMapSlot(ember::Ref* button);
    void saveMapToSlot();
    void loadMapFromSlot();
    void playMapFromSlot();
    void refreshSlotLabels(ember::Node* menu);

    // Upload.
    void showUploadMap();
    void onUploadMap();
    void pollUploadResult(float dt);

    // Tools, selection and the unit detail editor.
    void applyToolAt(const ember::Vec2& position);
    void selectUnitAt(const ember::Vec2& position, bool group);
    void clearSelection();
    void showSelectionCircles();
    void showEditDetail();
    void onEditDetailSide(ember::Ref* button);
    void onEditDetailMode(ember::Ref* button);
    void onEditDetailMinutes(ember::Ref* button);
    void setUnitSide(EnemyBase* unit, int side);
    // Shows on a palette button and on the side button which side the entry places.
    void showPaletteSide(int entry);
    void onDuplicate();
    void openRadialMenu(const ember::Vec2& point);
    void setMenuButton(int, int) {}

    // Story play: the two-option dialog, the reset and the tutorial pages; the A and B presses;
    // the bag and shop lists; item buying; material exchange, the option dialog and the hero
    // tier; the shop keeper, the transport, the title transition and the credits.
    static constexpr int kStoryEventNoOptions = 100;
    // Story popups are added at this local z-order plus their own.
    static constexpr int kStoryPopupZ = 100;
    // The item buy popup's place above the other story popups.
    static constexpr int kItemBuyZ = 20;
    void showDialog(const std::string& title, const std::string& optionA, const std::string& optionB, int tag);
    void showResetAsk();
    void resetStory();
    ember::Label* replaceTextWithLabel(ember::ui::Text* text, float width);
    void addRopeBorder(ember::Node* node);
    void setExpBar(ember::Node* panel, int level, int exp, int expForNextLevel);
    // Hero 0's level and experience gauge at the top of the HUD ("pbExp", "lblLevel").
    void addExpBar();
    void nextTutorialPage(float dt);
    void dropPanels();
    void addListener();
    void onStoryTouch(const ember::Vec2& location);
    void onPressA();
    void onPressB();
    // The back key: B while story play or a popup has the screen, else the edit menu.
    void onBackKey();
    bool storyHoldsScreen() const;
    // The popup's on-screen A and B buttons, where its texts name them, press A and B.
    void bindPressButtons(ember::Node* popup);
    void showTutorialPage();
    void typeTutorialText(float dt);
    void endTutorial();
    void finishTalk();
    void checkTalkAdvance(float dt);
    void showTalkBars();
    void hideTalkBars();
    void startStoryEvent(int event, ember::Node* speaker);
    void onTalkFinished(int event, int option);
    // The A and B buttons of a talk's two options, beside its box while they are offered.
    void showTalkChoices();
    void placeTalkChoices(float dt);
    void hideTalkChoices();
    void showMoveQuestion();
    void onMoveAskAnswered(float dt);
    void showContinuePanel(int gemPrice);
    void continueWithGems();
    void offerResultVideo();
    void showInventory(bool withShop);
    void refreshInventoryRows();
    void selectInventoryEntry(ember::Node* entry);
    void selectShopItem(ember::Node* entry);
    int getSlotCategory(int index);
    // The sell option of a bag slot: its unit price, count and what they make together.
    std::string sellOption(int index);
    void equipSlotItem(int index);
    std::string describeItem(const std::string& name);
    void showItemBuyPopup(ember::Node* source, const std::string& itemName);
    ember::Node* createItemIcon(const std::string& itemName);
    ember::Node* addItemIcon(const std::string& itemName, ember::Node* parent);
    void buyItem();
    void confirmItemBuy();
    void showExchangeShop();
    void showExchangePanel(ember::Node* material);
    void refreshExchangePanel();
    void showThreeOptionDialog(const std::string& title, const std::string& option0, const std::string& option1,
                               const std::string& option2);
    void applyItemOption(ember::Node* option);
    void applyBagAction(ember::Node* option);
    void closeOptionDialog();
    void endBagChoice();
    void showTierPanel();
    void checkTierUpgrade();
    void tickTierUpgrade(float dt);
    void showPeterShop();
    void selectShopOption(int plan);
    void onShopOptionClick(ember::Ref* label);
    void applyShopOption(ember::Node* label);
    void showMoveToNpc();
    void tickMoveToNpc(float dt);
    void playTitleTransition();
    void restartEditorScene();
    void showCredits();

    static std::string slotDataKey(int slot);
    static std::string slotNameKey(int slot);
    static ember::Node* findNode(ember::Node* root, const std::string& name);

    ember::Size winSize;
    EditorWorld* editorWorld = nullptr;
    ember::Label* messageLabel = nullptr;
    ember::DrawNode* drawNode = nullptr;
    PPLabel* clockLabel = nullptr;
    ember::EventListenerKeyboard* keyboardListener = nullptr;
    ember::EventListenerTouchAllAtOnce* touchListener = nullptr;
    ember::Node* firstPopup = nullptr;
    ember::Node* secondPopup = nullptr;
    ember::ui::ScrollView* paletteScroll = nullptr;
    ember::Vector<ember::ui::Button*> paletteButtons;
    int paletteCount = 29;
    int paletteButtonSize = 200;
    int selectedPalette = 1;
    // The side each palette entry places (index = entry, 1 to paletteCount), and the button
    // beside the palette that shows and flips the selected one.
    std::vector<int> paletteSides;
    ember::ui::Button* placeSideButton = nullptr;
    ember::Vector<ember::ui::Button*> toolButtons;
    int currentTool = 0;
    int editMenuMode = 0;
    int selectedSlot = 0;
    int uploadState = 0;
    WorldRef<EnemyBase> selectedUnit;
    WorldRefs<EnemyBase> extraSelectedUnits;
    ember::Vector<ember::Sprite*> selectionCircles;

    // Story play state.
    ItemInventory storyBag;
    ItemInventory* itemInventory = &storyBag;
    ember::Node* dialogNode = nullptr;
    ember::Node* tutorialBox = nullptr;
    int tutorialPage = 0;
    int tutorialId = 0;
    ember::Vector<ember::Node*> panelList;
    int storyEvent = -1;
    bool talkAdvance = false;
    int talkOptionState = 0;
    int talkOption = -1;
    bool talkShown = false;
    ember::Node* topTalkBar = nullptr;
    ember::Node* bottomTalkBar = nullptr;
    ember::Node* talkNode = nullptr;
    ember::Node* talkChoices = nullptr;
    int typedLength = 0;
    std::string tutorialText;
    ember::Node* tutorialNode = nullptr;
    ember::Node* movePopup = nullptr;
    ember::Node* itemBuyPopup = nullptr;
    ember::Node* moveQuestion = nullptr;
    ember::Node* optionDialog = nullptr;
    ember::Node* highlightedOption = nullptr;
    ember::Node* optionCursor = nullptr;
    ember::Node* tierPanel = nullptr;
    int tierProgress = 0;
    // The panel of the running tier upgrade, held while it runs: a B press may close it.
    ember::Node* tierUpgradePanel = nullptr;
    ember::Node* continuePanel = nullptr;
    ember::Node* shopPopup = nullptr;
    ember::Node* shopHighlight = nullptr;
    ember::Node* exchangePanel = nullptr;
    ember::Node* exchangeSelection = nullptr;
    std::string exchangeTarget;
    std::string exchangeSource;
    int exchangeLevel = 0;
    int exchangeRatio = 7;
    ember::Node* shopList = nullptr;
    ember::Node* inventoryPanel = nullptr;
    ember::Node* listSelection = nullptr;
    ember::Node* npcNode = nullptr;
    ember::Node* npcMarker = nullptr;

    // ---- Keys and controllers, the weapon and experience hooks, the mission result panel ----
    // The keys act only while the world is in its key state, which the editor never enters.
    void onKeyPressed(int keyCode, ember::Event* event) override;
    void onKeyReleased(int keyCode, ember::Event* event) override;
    virtual void onKeyDown(int keyCode);
    virtual void onKeyUp(int keyCode);
    void addControllerListener();
    ember::EventListenerController* controllerListener = nullptr;
    // Hooks the world calls when the hero changes weapon; this HUD draws no weapon.
    void showWeapon(int) {}
    void showAmmo(int, int) {}
    void showLoadedAmmo(int, int) {}
    // The hero's experience as the world last reported it, shown on the HUD's experience bar.
    void showHeroExp(int level, int exp, int need) {
        shownHeroLevel = level;
        shownHeroExp = exp;
        shownHeroNeed = need;
        setExpBar(this, level, exp, need);
    }
    int shownHeroLevel = 0;
    int shownHeroExp = 0;
    int shownHeroNeed = 0;

    void showMissionResult(bool won);
    void countUpMissionResult(float dt);
    // OK on the result: the panel goes and the world plays on from where the mission ended.
    void closeMissionResult();
    // The gems a continue panel asks; false when its price text is not a whole number.
    static bool continuePriceOf(ember::Node* panel, int& price);
    // A save slot's label: the server's date, the device's while the server gave none.
    static std::string saveDateText();
    ember::Node* resultPanel = nullptr;
    float shownTime = 0.0f;
    int shownGoldUsed = 0;
    int shownGoldEarned = 0;
    int shownLumberUsed = 0;
    int shownLumberEarned = 0;
    int shownProduced = 0;
    int shownKilled = 0;
    // The row the count-up is on; 5 once every row is complete.
    int resultRow = 0;
    // ---- end ----

private:
    EditorHud() = default;
    ember::Node* loadPopup(const std::string& file, const std::string& name, int zOrder, bool centreVertically);
    void centreOnScreen(ember::Node* popup);
    void toast(const std::string& key);
    void colourButtons(const ember::Vector<ember::ui::Button*>& buttons, int selectedTag);
    void colourEditMenuTabs(ember::Node* menu);
    void colourSideButtons(ember::Node* popup, int side);
    void showModeButtons(ember::Node* popup, EnemyBase* unit);
    // The fewest minutes a unit's detail may set: a castle's waves come a minute apart at least.
    static int leastMinutes(const EnemyBase* unit, int minutes);
    ember::Sprite* addCircleUnder(EnemyBase* unit, const std::string& name);
    void slideSelectionButton(const char* name, bool show);
    ember::ui::Button* selectionButton(const char* name);
    void showSelectionButtons(bool shown);
    // The tools, the palette and its side button: a talk's letterbox bars would stand over them.
    void showEditControls(bool shown);
    // Story play's helpers.
    ember::Node* openStoryPopup(const std::string& file, int zOrder, bool popIn);
    bool touchOnWidget(const ember::Vec2& location) const;
    bool pointAtEntry(const ember::Vec2& location);
    void forgetPopup(ember::Node* popup);
    void blink(ember::Node* node, float seconds, int times);
    void storyToast(const std::string& key);
};
