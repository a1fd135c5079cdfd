#pragma once

#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/Vector.h"
#include "ember/scene/Layer.h"
#include "game/battle/WorldHud.h"
#include "game/server/ServerReplyFields.h"
#include "game/shell/PPLabel.h"

namespace ember {
class DrawNode;
class Scene;
class Sprite;
class EventListenerController;
class EventListenerKeyboard;
class EventListenerTouchAllAtOnce;
namespace ui {
class ScrollView;
class Text;
} // namespace ui
} // namespace ember

class HelloWorld;
class PPLabel;
class TalkBox;
struct UnitRecord;

// The grey of the HUD panels' texts.
inline const ember::Color3B kTextGrey(78, 78, 78);

// The heads-up layer of a battle: resource bar, cost panel, battle time, the right-bottom
// panels, the raid unit bar, popups and the radial command buttons (which it hangs into the
// world so that they move and zoom with the map). Plain public fields, read across the battle.
class HudLayer : public ember::Layer, public WorldHud, public BattleHudServerFields {
public:
    static HudLayer* create();
    ~HudLayer() override;

    void update(float dt) override;
    // Texts over the map fade where units stand under them.
    void fadeWhereUnitsAre(const HelloWorld& world);
    bool init() override;
    void onKeyPressed(int keyCode, ember::Event* event) override;
    void onKeyReleased(int keyCode, ember::Event* event) override;
    virtual void onKeyDown(int keyCode);
    virtual void onKeyUp(int keyCode);

    void addListener();
    void addControllerListener();
    void shutdownHud();
    void clearHudState();
    void showLoading() override;
    void hideLoading() override;
    void updatePvpEnergy(int playerEnergy, int enemyEnergy) override;
    void addToHud(ember::Node* node, int localZOrder) override;
    void addButtonTitle(const std::string& key, ember::Node* button, bool bold, const ember::Color3B& colour,
                        bool systemFont);
    void slideHudOut();
    void slideHudIn();
    void closeTopPopup();
    // Campaign chest: earned over the stage result by winning the chapter's next stage.
    enum ChestReward { CHEST_GOLD, CHEST_LUMBER, CHEST_EVENT_ITEM, CHEST_GEM };
    static int chestRewardFor(int roll);
    bool checkCampaignChest(bool won);
    void openCampaignChest(ember::Ref* sender);
    void showChestRewards();
    void showEventItemIcon(ember::Node* item);
    void closeCampaignChest(ember::Ref* sender);
    // Rating prompt: asked on the way out of a stage result until "never show".
    static bool isRatePromptDue();
    void showRatePrompt();
    void onRatePromptButton(ember::Ref* sender);
    // The store's review page of the game, which "ok" of the rating prompt opens; empty where
    // the game is not sold through a store (a Linux build), and "ok" then only leads on.
    static std::string reviewPageUrl;
    // Writes the running battle into save slot 0-3, replacing what was there.
    void saveGame(int slot);
    // The four battle slots: lists to save into and to continue from, with their prompts.
    void showSaveSlots();
    void showLoadSlots();
    void onSaveSlotTapped(ember::Ref* sender);
    void confirmOverwriteSave();
    void onLoadSlotTapped(ember::Ref* sender);
    void confirmLoadSlot();
    void startSavedBattle();
    // A slot's label: "n. title", cut after at most 6 bytes of the title, never inside a character.
    static std::string slotLabel(int stage, const std::string& title);
    // The stage result popup: five statistics counted up one after another, then "ok".
    void showBattleEndResult(bool won) override;
    void showLostLink(const char* textKey) override;
    void countUpResultStats(float dt);
    // A tap on the result popup while it counts shows every row and its OK at once.
    void finishResultCountUp();
    void onLikeMapClicked(ember::Ref* sender);
    // Raids: the opponent's base and panel, the stars, the raid result and its report.
    void showEnemyInfo();
    void popStar(int index) override;
    void showRaidResult() override;
    void showBattleResult(bool report) override;
    // The server refused the raid's report: its result shows that nothing was won.
    void showRaidNotCounted();
    // The raid's figures as the server credited them.
    void showRaidCredited();
    void onResultOk(ember::Ref* sender);
    // Trophy change of the defender (-100 ... 100) and the loot share of a resource for the stars.
    static int raidTrophyChange(int mine, int theirs, bool won);
    static int raidLoot(int held, int stars);
    // The part of a loot that a stock under its storage cap takes in.
    static int keptUnderCap(int stock, int amount, int cap);
    // Support selection: paid by a rewarded video or a golden ticket.
    void showSupportSelect() override;
    void onSupportVideo(ember::Ref* sender);
    void onSupportTicket(ember::Ref* sender);
    void markSupportReward();
    void completeSupportVideo();
    // Battle menu, options, game speed and the ways out of a battle.
    void bindMenuButtons();
    void pushPopup(ember::Node* popup);
    void showMenu();
    // The battle menu's buttons without their layout file.
    ember::Node* plainMenu();
    // Tells the player the stage's map cannot be read; its OK goes back to the stage list.
    void showMapUnreadable(int stage);
    void closePopupAndResume();
    void showOptions();
    void toggleEffects();
    void toggleMusic();
    void onDoubleSpeed();
    void onTripleSpeed();
    void setGameSpeed(float speed);
    void onStageQuit(ember::Ref* sender);
    void leaveToTitle();
    void leaveBattle();
    void onSurrender();
    // A new scene with the title page (on its world map at a stage; -1 the plain page), or null
    // when no title page is linked.
    static ember::Scene* titleScene(int stage = -1);
    // Dismantle, cancel-building and next-match buttons.
    void showDisassembleButton() override;
    void hideDisassembleButton() override;
    void onDisassembleClicked();
    void showDisassembleConfirm();
    void confirmDisassemble();
    void hideDisassembleConfirm() override;
    void showCancelBuildingButton() override;
    void removeCancelBuildingButton() override { removeChildByName("btnCancelBuilding"); }
    // The cancel button stands beside the outline, on the screen, wherever it is dragged.
    void followPlacementOutline(const ember::Rect& outline) override;
    void onCancelBuilding();
    void onNextMatch(ember::Ref* sender);
    // Stage result: "ok" records the cleared stage and leaves the battle.
    void onStageResultOk(ember::Ref* sender);
    // Raises the clear key of a won stage's difficulty, never lowers it; a campaign NORMAL clear
    // is uploaded when asked.
    static void recordStageClear(int difficulty, int stage, bool campaign, bool upload);
    // The way out of a stage result: on to the story map of stage 12, or to the title page.
    static void leaveStageResult(bool toStory);
    // Radial command buttons, selection buttons and the HUD's messages.
    void setMenuButton(int index, int commandId) override;
    void openRadialMenu(const ember::Vec2& worldPoint) override;
    void keepRadialMenuInView() override;
    // The HUD's controls and panels as drawn on the screen, which menus keep clear of.
    std::vector<ember::Rect> controlRects() const override;
    // The training queues' rows on the screen, of the buildings with a queue or selected: the own
    // side's, and the enemy's as well when asked.
    static std::vector<ember::Rect> queueRowRects(const HelloWorld* world, bool enemiesToo);
    void onMenuButtonClicked(ember::Ref* sender);
    void onSelectAll();
    void onSelectScreen();
    void onToggleDragSelect(ember::Ref* sender);
    void onTogglePanel(ember::Ref* sender);
    PPLabel* showMessage(const std::string& text) override;
    void showCostMessage(const std::string& text, int gold, int lumber, int food) override;
    void hideCostMessage();
    // Control groups.
    void buildShortcutButtons(const ember::Vec2& origin) override;
    void onControlGroupClicked(ember::Ref* sender);
    void deleteControlGroup();
    // Story sequences, the ending conversation and the credits.
    void startStorySequence(int index) override;
    int storySequence() const override { return storyIndex; }
    int storyLine() const override { return tutorialTypedLength; }
    void updateStorySequence(float dt);
    void onStoryTouch();
    void stopStorySequence();
    void stopStoryIfRunning();
    void finishStorySequence();
    void showCinemaBars();
    void hideCinemaBars();
    void showEventOptions(const std::string& textA, const std::string& textB);
    void drawOptionBoxRope(float dt);
    void onTalkBoxResizeDone();
    void showEndingFrame(int ending);
    void showNextEndingLine(float dt);
    void showCredits();
    // The first-stage tutorial: its panel, the typing of its text and the how-to pages.
    void buildTutorialPanel();
    ember::Vec2 tutorialPanelCentre() const;
    // Puts the panel where no radial button of the world lies under it, or hides it meanwhile.
    void placeTutorialPanel();
    void fitTutorialIcon();
    void typeTutorialText(float dt);
    void showTutorialHowTo();
    void animateHowToImage(float dt);
    void onTutorialBuildPressed();
    void beginTutorialStep(int step) override;
    ember::Node* tutorialIcon() const override;
    ember::Vec2 tutorialIconHome() const override;

    ember::Size winSize;
    ember::EventListenerKeyboard* keyboardListener = nullptr;
    ember::EventListenerTouchAllAtOnce* storyTouchListener = nullptr;
    ember::EventListenerController* controllerListener = nullptr;
    TalkBox* talkBox = nullptr;
    ember::ui::Text* arenaCountdownText = nullptr;
    float arenaCountdownSeconds = 4.0f;
    bool inputBlocked = false;
    ember::Vector<ember::Node*> popups;
    int selectedSaveSlot = 0;
    bool battleWon = false;
    ember::Node* resultPopup = nullptr;
    float shownSeconds = 0.0f;
    int shownGoldSpent = 0, shownGoldEarned = 0, shownLumberSpent = 0, shownLumberEarned = 0;
    int shownUnitsTrained = 0, shownEnemiesKilled = 0;
    // Rows of the result popup whose count-up is complete.
    int resultRowsDone = 0;
    int selectedGroup = -1;
    int groupCount = 5;
    std::string groupMembers[5];
    ember::Node* costPanel = nullptr;
    ember::Node* tutorialPanel = nullptr;
    ember::Node* howToPanel = nullptr;
    // The panel is hidden while a radial menu stands under each of its places.
    bool tutorialPanelMadeWay = false;
    // How far the panel stands right of the top's middle.
    float tutorialPanelShift = 0.0f;
    int howToFrameCounter = 0;
    int tutorialTypedLength = 0;
    std::string tutorialText;
    bool supportRewardEarned = false;
    ember::Node* pvpEnergyBar = nullptr;
    ember::Node* pvpEnemyEnergyBar = nullptr;
    float pvpEnergyTotal = 0.0f;
    float pvpEnemyEnergyTotal = 0.0f;
    bool hideLoadingRequested = false;
    int panelRightInset = 100;
    ember::Vector<ember::Node*> slideNodes;
    ember::Vector<ember::Node*> storyNodes[4];
    // Story sequences, the ending conversation and the credits.
    int storyIndex = 0;
    bool storyLineReady = false;
    int storyStep = 0;
    int storyOption = -1;
    ember::Sprite* topBar = nullptr;
    ember::Sprite* bottomBar = nullptr;
    ember::Sprite* optionBox = nullptr;
    bool optionBoxResizing = false;
    std::vector<float> optionRopeMarks;
    int endingIndex = 0;
    int endingCursorY = 0;
    bool storyLeaving = false;
    // Raids: the result is shown, and reported, once.
    bool raidResultShown = false;

    // A bar of the PvP pair that has dropped below 30 % stays red.
    static constexpr float kLowEnergyShare = 0.3f;
    // Hero arenas: the PvP bar and the PvP result.
    void hideForHeroArena() override;
    void showPvpUI(int playerTotal, int enemyTotal) override;
    void stepArenaCountdown(float dt) override;
    float arenaCountdownLeft() const override { return arenaCountdownSeconds; }
    void showPvpResult(bool won);
    void onPvpResultOk(ember::Ref* sender);
    // The trophies one arena battle adds (negative: takes).
    static int pvpTrophyChange(bool won, int trophies, int opponentTrophies);
    // The arena result's change: the server's once it answers, else the game's own reckoning.
    void showArenaTrophyChange(int change);
    void showArenaCredited();
    int arenaOwnChange = 0;
    bool arenaResultWaiting = false;
    // After a network battle the PvP trophies are read from the server, which the relay told the result.
    void recordMultiplayTrophies(bool won);
    ember::ui::Text* pvpCountLabel = nullptr;

protected:
    HudLayer() = default;

private:
    void buildResourceBar();
    void buildCostPanel();
    void buildUnitBar();
    void showEmptyDeck(ember::ui::ScrollView* deck);
    ember::Layer* openPopupFrame(const ember::Size& panelSize);
    void showSlots(bool saving);
    void showSlotPrompt(const std::string& textKey, bool loading);
    bool buildPanels();
    static ember::Node* findNamed(ember::Node* root, const std::string& name);
    // Radial command buttons and control groups.
    void bindPanelSelectButtons(ember::Node* panel, bool withToggle);
    void colourGroupButtons(int selected);
    // The radial's centre, in the world, for buttons fanned out around the world point.
    ember::Vec2 radialMenuCentre(const ember::Vec2& worldPoint);
    // The world point the open radial menu was opened at.
    ember::Vec2 radialMenuPoint;
};
