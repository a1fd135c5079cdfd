#pragma once

#include <functional>
#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "game/server/ServerReplyFields.h"
#include "game/shell/PageBase.h"

class BuggyServerManager;

namespace ember {
class EventListenerKeyboard;
class Event;
class Ref;
class Sprite;
class Label;
class Layer;
namespace ui {
class ImageView;
class Text;
class Widget;
} // namespace ui
} // namespace ember

class PPLabel;

// The main menu: the page the start-up page hands over to and every way back from a battle,
// the base, the editor or the credits returns to. Its 0.1 s tick polls the fields that the
// game server's replies write (TitleServerFields) and drives the update, maintenance,
// registration, rename, account-check and banned screens from them.
class Title : public PageBase, public TitleServerFields {
public:
    static Title* create();
    ~Title() override;

    bool init() override;
    void onTick(float dt);
    void onKeyReleased(int keyCode, ember::Event* event) override;

    // Page services.
    void requestPlayIdCheck();
    // The player's account of another device, found by the player-service check: taken over
    // on this device only with its password.
    void showRestoreAccount(const std::string& id);
    void onRestoreOk(ember::Ref* sender);
    // The name popup's way to play without an account, shown while the server cannot be reached.
    bool showOfflineWay();
    void playOffline();
    void grantGoldenTicketForVideo();
    void onEnterBackground();
    PPLabel* addButtonLabel(ember::Node* button, const std::string& key, const ember::Color3B& colour, bool bold);
    // The main buttons, in the system font, when the page's layout cannot be read.
    void addPlainButtons();
    static void fadeInLabel(PPLabel* label, float delay, float duration);
    static std::string leagueName(int index);
    // The day the colosseum counts its free entry by.
    static int colosseumDay();
    // The day's free entry is still to be had.
    static bool colosseumEntryFree();
    static std::string randomNameWord();
    static std::string makeRandomName();
    void addLightRays(ember::Node* node);
    void reopenColosseum();
    // A bar that slides over the page's top for a while: the game id steps out of its way.
    void keepGameIdClearOf(ember::Node* bar, float seconds);

    // Chapter and stage selection.
    void showChapterSelect();
    void showStageSelect(int chapter);
    void onChapterButton(ember::Ref* sender);
    void cycleDifficulty();
    void showCollection();
    static void animatePopupOpen(ember::Node* background);
    static PPLabel* replaceTextWithPixelLabel(ember::ui::Text* text);
    // The player comes back from a hero arena: the stage list of the stage to play next.
    void tryPlaySelectedStage();

    // Main-menu entries.
    void openMapEditor();
    void openUploadedMaps();
    void tryOpenHeroPage();
    void openEventPopup();
    void onServerButton();
    void openChatRoom();
    void openCommunity();
    void openSocialPage();
    void tryOpenColosseum();
    void openMultiplayLobby();
    void openVideoChannel();
    void enterBase(ember::Ref* sender);
    void showEventPopup();
    void showHeroPage();
    void refreshHeroData();
    void checkMonthlyAttendance();
    void releasePopups();
    void startMultiplayBattle(int map);
    // The downloaded custom map (GameManager's map text) played from the uploaded maps' list.
    void playDownloadedMap();
    void restartMultiplayMatch();
    void showExitPopup();

    // Settings, language and system popups.
    void showSettingPopup();
    void toggleMusic();
    void toggleSound();
    void refreshSoundButtons();
    void onRenameButton();
    void showLanguagePopup();
    void selectLanguage(ember::Ref* sender);
    void applyLanguage();
    void showNetworkResetWarning();
    void resetAccount();
    void showCommunityPopup();
    void openCommunityInvitation();
    void openCommunityChannel();
    void openPrivacyPolicy();
    void openStorePage();
    void exitFromMaintenance();
    void setSettingLog(const std::string& text);

    // Registration, rename and server popups.
    void showRegisterName();
    void onRegisterOk(ember::Ref* sender);
    void onRandomName(ember::Ref* sender);
    void onGameCenterName(ember::Ref* sender);
    void submitName(const std::string& name);
    void setTitleBackText(ember::ui::ImageView* titleBack, const std::string& key);
    void showServerSelect(int unused = 0);
    void onServerPicked(ember::Ref* sender);
    void onMoveServer();
    void restartToIntro();

    // Load slots and stage videos.
    void showLoadSlots();
    void onLoadSlot(ember::Ref* sender);
    void confirmLoadSlot();
    void loadSavedBattle();
    void openStageVideo(ember::Ref* sender);
    // A load slot's title: the stage number and the first bytes of its title, cut at a character.
    static std::string slotTitle(int stage);

    // Stage buttons, campaign chests and the world map.
    void onStageButton(ember::Ref* sender);
    void showStageVideoPrompt(ember::Ref* sender);
    void showCampaignChestShop();
    void buyCampaignChest();
    void resetCampaignChestStage();
    void showCampaignChest();
    void openCampaignChest(ember::Ref* sender);
    void revealCampaignChestRewards();
    void refreshPlayRedDot();
    void showWorldMap(int stage);
    void playWorldMapStage(ember::Ref* sender);
    // Back to the stage list the map was opened from, or that chapter's list after a battle.
    void closeWorldMap();
    // The world map closes as its X does; every other layer as the page's stack closes it.
    bool closeTopLayer() override;

    // Colosseum.
    void showColosseum();
    void closeColosseum();
    void updateColosseum(float dt);
    std::string currentLeagueName();
    void playColosseum(ember::Ref* sender);
    void watchTicketVideo();
    void showColosseumReward();

    // Notice and post box.
    void showNoticePopup();
    void onRewardCodePost();
    void onGemPost(ember::Ref* sender);
    void onUnitPost(ember::Ref* sender);
    ember::ui::Widget* showGemRewardBox(int gems, const std::string& message);
    ember::ui::Widget* showUnitRewardBox(const std::string& heroes, const std::string& message);
    void claimRewardCode();
    void claimGemPost();
    void claimUnitPost();
    void flyRewardGems();
    void onRewardGemArrived(ember::Node* icon);

    // Looks a node up by name under `root`, nearest level first.
    static ember::Node* findNode(ember::Node* root, const std::string& name);
    // Sets a layout text (a `ui::Text`) by language key; a missing node is skipped.
    static void setKey(ember::Node* text, const std::string& key);
    // A button that starts a request stays disabled for a second, so a double tap sends one.
    static void guardButton(ember::Ref* sender);

    static constexpr int kChapterCount = 3;
    static constexpr int kStagesPerChapter = 12;
    static constexpr int kBlockingScreenZOrder = 999;
    // Gems a new name costs.
    static constexpr int kRenamePrice = 100;

    ember::Size winSize;
    bool versionInfoSeen = false;
    int selectedServer = 0;
    ember::Sprite* titleLogo = nullptr;
    float titleLogoScale = 1.45f;
    std::string postText;
    int rewardGem = 0;
    ember::EventListenerKeyboard* keyboardListener = nullptr;
    bool rankRequested = false;
    bool rankShown = false;
    bool ticketCountChanged = false;
    bool leaving = false;
    ember::Node* layoutRoot = nullptr;
    bool ticketReceived = false;
    std::string pendingName;
    bool passwordStepPending = false;
    ember::Label* gameIdLabel = nullptr;
    ember::Label* versionLabel = nullptr;
    int selectedChapter = -1;
    int difficulty = 0;
    bool monthlyEventChecked = false;
    bool monthlyEventLoadingHidden = false;
    bool renameMode = false;
    int selectedLoadSlot = 0;
    std::string restoreId;

private:
    Title();
    // The steps every way out of the page shares before it builds the next scene.
    void leavePage(int gameMode);
    // Unregisters the page: no reply, key or menu entry reaches it any more.
    void forgetPage();
    void handleRegistrationState();
    // The toast key for a registration or rename the server refused, empty when it took the name.
    static std::string nameRefusal(const BuggyServerManager& server);
    // The ranking rows and the player's own row, once per popup.
    void buildColosseumRanking(ember::Node* popup);
    // The league line: its name, and the place in it of a player ranked.
    void showLeague(ember::Node* popup, bool ranked);
    // A gift's claim: the save that marks it collected, paid by `pay` only once the server has
    // recorded it; `refused` puts the gift back on offer, `takenBefore` drops one the account
    // collected on another device. The page is null when it was left meanwhile.
    void sendClaim(const std::string& fields, std::function<void(Title*)> pay, std::function<void(Title*)> refused,
                   std::function<void(Title*)> takenBefore);
    // A post the account collected elsewhere leaves the box, unpaid.
    static void dropTakenPost(Title* page, const std::string& boxName, const std::string& record);
    // Closes the claimed gift's box and offers its post row again.
    void withdrawClaim(const std::string& boxName, const std::string& record);
    // The gems fly to the counter when the page still shows their box; else they are counted.
    static void payRewardGems(Title* page, int gems);
    // The kept post text without the record, and the same made the kept one.
    static std::string postsLeftAfter(const std::string& record);
    static void forgetCollectedPost(const std::string& record);
    // The hero inventory's string with the post's heroes added; `keep` stores it as the inventory.
    static std::string inventoryWith(const std::string& heroes, bool keep);
    // The season reward of a place, paid into the store and the gems.
    static void paySeasonReward(int rank, int total);
    void showSeasonResult(int rank, int total);
    void handleRenameReply();
    void showBannedNotice();
    // The name popup's lower row: the way to an account the player has and the way to play offline.
    void arrangeNameWays(ember::Node* popup);
    void showBlockingScreen(const std::string& name, bool maintenance);
    // The update or maintenance screen is up: nothing but its own button answers.
    bool blockingScreenShown();
    void refreshChestTimers();
    void handlePlayIdCheck();
    void handleRestoreReply();
    // The server is reachable: clock synchronised and the last request did not fail.
    bool isOnline();
    // An account exists; else the registration popup opens instead.
    bool hasAccount();
    void toast(const std::string& key);
    ember::Node* loadPopup(const std::string& file, const std::string& name, int zOrder, bool push);
    // Binds a widget found under `root`; logs a layout that lacks it.
    ember::ui::Widget* bindClick(ember::Node* root, const std::string& name, std::function<void(ember::Ref*)> click);
    ember::ui::Widget* bindClose(ember::Node* root, const std::string& name);
    // Opens an outside link of the build's settings; logs one that cannot be opened.
    void openLink(const std::string& link);

    // An entry whose page is not part of the game yet: a toast and a log line.
    void notYetOpen(const char* entry);
    // A layer pushed as a popup: a dimmer that closes it and a panel that keeps touches.
    ember::Layer* addDimmedPanel();

    // The top-left label: the language's game id line, or that the game is offline.
    void showGameId();

    bool _bannedShown = false;
    // The label says the game is offline, not the id: the server client cannot reach its server.
    bool _shownOffline = false;
    // The server client's count of servers found again, as this page last saw it.
    int _reachedAgainSeen = 0;
    // Found again after it could not be reached: the id shows again, and a device with an
    // account reads it as at the start.
    void onServerReachedAgain();
    // A gift's claim is waiting for its save's answer: a second tap claims nothing.
    bool _claimInFlight = false;
    bool _enteringBase = false;
};
