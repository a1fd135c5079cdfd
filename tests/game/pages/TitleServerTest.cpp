#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BattleFixture.h"
#include "EarlierAnswers.h"
#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/GLView.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/pages/PageLinks.h"
#include "game/pages/Title.h"
#include "game/server/AccountClaims.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "support/LocalServer.h"
#include "support/LoopbackSocket.h"
#include "support/TestPaths.h"
#include "tests/game/SettingsStore.h"

namespace {

using game_test::store;

std::mutex logMutex;
std::string logLines;

void keepLine(const char* line) {
    std::lock_guard<std::mutex> lock(logMutex);
    logLines += line;
    logLines += '\n';
}

// What the program logs from now on.
void keepLog() {
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.clear();
    ember::setLogForwarder(keepLine);
}

std::string logged() {
    std::lock_guard<std::mutex> lock(logMutex);
    return logLines;
}

std::string secret() { return store()->getStringForKey(BuggyServerManager::kSecretKey, ""); }

// The body of one command's reply, asked as another program would ask it, with a secret or none.
std::string ask(int port, const std::string& command, const std::string& body, const std::string& bearer = "") {
    testing_support::LoopbackSocket socket(port);
    std::string request = "POST /qx/" + command +
                          "/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n";
    if (!bearer.empty()) request += "Authorization: Bearer " + bearer + "\r\n";
    if (!socket.send(request + "\r\n" + body)) return "";
    std::string reply;
    while (socket.read(reply, 10.0) == testing_support::LoopbackSocket::Read::Data) {
    }
    const size_t start = reply.find("\r\n\r\n");
    return start == std::string::npos ? "" : reply.substr(start + 4);
}

// The main menu against a real local game server on 127.0.0.1.
class TitleServerTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        view->setDesignResolutionSize(2368.0f, 1334.0f, ember::ResolutionPolicy::EXACT_FIT);
        ember::ui::registerWidgetClasses();
        store()->setIntegerForKey("SelectedLanguage", 0);
        static const bool textsLoaded = (LanguageManager::getInstance()->loadLanguageFile(), true);
        (void)textsLoaded;
        installPageLinks();
        game()->latestVersionCode = -1;
        game()->serverMaintenance = 0;
        game()->versionCode = 308;
    }
    void TearDown() override {
        // Nothing may stay in flight into the next test's server.
        waitUntil([] { return false; }, 0.05);
        GameLinks::get() = GameLinks();
        BattleTest::TearDown();
        server.reset();
    }
    // Server 1 is the same server unless a second one is given.
    void startServer(const std::vector<std::string>& arguments = {}, testing_support::LocalServer* second = nullptr) {
        server = std::make_unique<testing_support::LocalServer>(arguments);
        ASSERT_TRUE(server->isRunning());
        ember::network::HttpClient::getInstance()->setTimeoutForConnect(30);
        ASSERT_NO_FATAL_FAILURE(takeEarlierAnswers());
        ServerSettings settings;
        settings.port0 = server->port();
        settings.port1 = second ? second->port() : server->port();
        BuggyServerManager::setServerSettings(settings);
        BuggyServerManager* client = BuggyServerManager::getInstance();
        client->selectServerUrl();
        client->networkError = false;
        client->userId = "-2";
        client->rid.clear();
        client->resultText.clear();
        client->banned = false;
        client->versionChecked = false;
        client->userDataFieldsArrived = false;
        store()->setStringForKey(BuggyServerManager::kSecretKey, "");
    }
    // Before this test's own requests: what earlier tests left in flight is answered now.
    void takeEarlierAnswers() {
        const std::shared_ptr<bool> taken = markEarlierAnswers(server->port());
        // Behind it may wait a request to a server long gone, up to its connect timeout.
        ASSERT_TRUE(waitUntil([taken] { return *taken; }, 90.0));
    }
    // The main menu now running, once the start-up page has handed over to it.
    Title* runningTitle() {
        Title* page = dynamic_cast<Title*>(ServerPages::get().title);
        return page && page->getParent() == director->getRunningScene() ? page : nullptr;
    }
    // A tap through the view at a point of the design size, as the window delivers it.
    void tap(const ember::Vec2& design) {
        const ember::Size frameSize = view->getFrameSize();
        intptr_t id = 0;
        float x = design.x * frameSize.width / 2368.0f;
        float y = frameSize.height - design.y * frameSize.height / 1334.0f;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
        frame();
    }
    Title* openTitle() {
        Title* page = Title::create();
        EXPECT_NE(page, nullptr);
        ember::Scene* scene = ember::Scene::create();
        scene->addChild(page);
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        frame();
        return page;
    }
    // Frames of 0.1 s (the page's tick) until the condition holds or the wall-clock seconds pass.
    bool waitUntil(const std::function<bool()>& done, double seconds = 20.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            frame(0.1f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // Types into the popup's field; false when it has none of that name.
    static bool fill(ember::Node* popup, const char* name, const std::string& value) {
        auto* field = dynamic_cast<ember::ui::TextField*>(Title::findNode(popup, name));
        if (!field) return false;
        field->setString(value);
        return true;
    }
    // Registers through the name popup, as a player types it.
    bool registerAs(Title* page, const std::string& name, const std::string& password) {
        ember::Node* popup = page->getChildByName("namePopup");
        if (!popup) return false;
        if (!fill(popup, "tfName", name) || !fill(popup, "tfPassword", password) ||
            !fill(popup, "tfConfirm", password)) {
            ADD_FAILURE() << "the name popup lacks a field";
            return false;
        }
        BuggyServerManager* client = BuggyServerManager::getInstance();
        client->userDataFieldsArrived = false;
        page->onRegisterOk(nullptr);
        // The version check and the account's fields follow the registration; past them the
        // test's own values of the account stay.
        return waitUntil([page, client] {
            return page->registrationState == 5 && !page->getChildByName("namePopup") && client->userDataFieldsArrived;
        });
    }

    std::unique_ptr<testing_support::LocalServer> server;
};

TEST_F(TitleServerTest, RegistrationTakesTheNameAndSavesThePassword) {
    startServer();
    Title* page = openTitle();
    ASSERT_TRUE(registerAs(page, "Hero", "secret1"));
    EXPECT_EQ(store()->getStringForKey("KEY_Name"), "Hero");
    const std::string id = store()->getStringForKey("KEY_SAVED_ID", "-1");
    EXPECT_NE(id, "-1");
    bool passwordSaved = false;
    for (const auto& request : server->requests())
        passwordSaved |=
            request.path.find("saveuser") != std::string::npos && request.body.find("password=") != std::string::npos;
    EXPECT_TRUE(passwordSaved) << "the password step follows the accepted name";

    // Another device asks for the same name: refused, and the popup stays for another try.
    store()->setStringForKey("KEY_Name", "");
    store()->setStringForKey("KEY_SAVED_ID", "-1");
    Title* second = openTitle();
    ember::Node* popup = second->getChildByName("namePopup");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(fill(popup, "tfName", "Hero")) << "tfName";
    ASSERT_TRUE(fill(popup, "tfPassword", "other")) << "tfPassword";
    ASSERT_TRUE(fill(popup, "tfConfirm", "other")) << "tfConfirm";
    second->onRegisterOk(nullptr);
    ASSERT_TRUE(waitUntil([second] { return second->registrationState == 5; }));
    EXPECT_NE(second->getChildByName("namePopup"), nullptr);
    EXPECT_EQ(store()->getStringForKey("KEY_Name", ""), "");
}

// An address past the server's registrations: the refusal is not taken for a name. The popup stays with the
// game's own "try again later", and no password is saved for an account that was never made.
TEST_F(TitleServerTest, ARegistrationTheServersLimitsRefuseKeepsThePopupAndSavesNothing) {
    startServer();
    store()->setStringForKey("KEY_Name", "");
    store()->setStringForKey("KEY_SAVED_ID", "-1");
    Title* page = openTitle();
    ember::Node* popup = page->getChildByName("namePopup");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(fill(popup, "tfName", "Late") && fill(popup, "tfPassword", "pw") && fill(popup, "tfConfirm", "pw"));
    // The limit's first pause is a few seconds: the page is up before the address reaches it, and
    // the player's tap follows at once.
    std::string refusal;
    for (int i = 0; i <= 300 && refusal.empty(); ++i) {
        const std::string reply = ask(server->port(), "saveuser", "id=-1&name=Mass" + std::to_string(i));
        if (reply.find("\"result\"") == std::string::npos) refusal = reply;
    }
    ASSERT_NE(refusal.find("too many tries"), std::string::npos) << refusal;
    server->clearLog();
    page->onRegisterOk(nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->registrationState == 5 && !server->requests().empty(); }));
    EXPECT_EQ(page->getChildByName("namePopup"), popup);
    auto* message = dynamic_cast<ember::Label*>(page->getChildByName("lblInstanceMessage"));
    ASSERT_NE(message, nullptr) << "the refusal is shown";
    EXPECT_EQ(message->getString(), LanguageManager::getInstance()->getString("try again later"));
    EXPECT_NE(message->getString(), "try again later") << "the text comes from the language table";
    waitUntil([] { return false; }, 1.0);
    for (const auto& request : server->requests())
        EXPECT_EQ(request.body.find("password="), std::string::npos) << request.path << " " << request.body;
    EXPECT_EQ(store()->getStringForKey("KEY_SAVED_ID", "-1"), "-1");
    EXPECT_EQ(store()->getStringForKey("KEY_Name", ""), "");
}

// A made-up name asks for the password first: without one, or with two that differ, "random"
// says what is missing and sends nothing; with one it registers and saves it.
TEST_F(TitleServerTest, ARandomNameWantsAPasswordFirst) {
    startServer();
    store()->setStringForKey("KEY_Name", "");
    store()->setStringForKey("KEY_SAVED_ID", "-1");
    Title* page = openTitle();
    ember::Node* popup = page->getChildByName("namePopup");
    ASSERT_NE(popup, nullptr);
    LanguageManager* language = LanguageManager::getInstance();
    struct Case {
        const char *password, *confirm, *key;
    };
    for (const Case& c : {Case{"", "", "input password"}, Case{"pw1", "pw2", "password mismatch"}}) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(fill(popup, "tfPassword", c.password) && fill(popup, "tfConfirm", c.confirm));
        if (ember::Node* old = page->getChildByName("lblInstanceMessage")) old->removeFromParent();
        server->clearLog();
        page->onRandomName(nullptr);
        auto* message = dynamic_cast<ember::Label*>(page->getChildByName("lblInstanceMessage"));
        ASSERT_NE(message, nullptr) << "nothing said";
        EXPECT_EQ(message->getString(), language->getString(c.key));
        EXPECT_NE(message->getString(), c.key) << "the text comes from the language table";
        waitUntil([] { return false; }, 1.0);
        EXPECT_TRUE(server->requests().empty()) << server->requests().front().path;
        EXPECT_EQ(page->getChildByName("namePopup"), popup);
        EXPECT_EQ(page->registrationState, 5);
    }
    ASSERT_TRUE(fill(popup, "tfPassword", "pw1") && fill(popup, "tfConfirm", "pw1"));
    page->onRandomName(nullptr);
    ASSERT_TRUE(waitUntil([page] { return page->registrationState == 5 && !page->getChildByName("namePopup"); }));
    EXPECT_NE(store()->getStringForKey("KEY_SAVED_ID", "-1"), "-1");
    EXPECT_EQ(store()->getStringForKey("KEY_Name", "").size(), 15u);
    bool passwordSaved = false;
    for (const auto& request : server->requests())
        passwordSaved |= request.body.find("password=") != std::string::npos;
    EXPECT_TRUE(passwordSaved);
}

TEST_F(TitleServerTest, ARenameCostsAHundredGemsOnlyWhenTheServerTakesIt) {
    startServer();
    Title* page = openTitle();
    ASSERT_TRUE(registerAs(page, "Old", "pw"));
    game()->setGem(150);
    page->onRenameButton();
    ember::Node* popup = page->getChildByName("namePopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(Title::findNode(popup, "btnClose")->isVisible());
    ASSERT_TRUE(fill(popup, "tfName", "New")) << "tfName";
    page->onRegisterOk(nullptr);
    ASSERT_TRUE(waitUntil([page] { return page->renameState == 4; }));
    EXPECT_EQ(store()->getStringForKey("KEY_Name"), "New");
    EXPECT_EQ(game()->getGem(), 50);

    game()->setGem(99);
    page->onRenameButton();
    EXPECT_EQ(page->getChildByName("namePopup"), nullptr) << "too few gems: a toast, no popup";
}

TEST_F(TitleServerTest, ANewerServerVersionBlocksTheMenuAndMaintenanceToo) {
    const struct {
        std::vector<std::string> arguments;
        const char* screen;
    } cases[] = {{{"--version-code", "999"}, "forceUpdate"}, {{"--maintenance", "3"}, "underMaintenance"}};
    for (const auto& c : cases) {
        startServer(c.arguments);
        store()->setStringForKey("KEY_Name", "Tester");
        store()->setStringForKey("KEY_SAVED_ID", "-1");
        game()->latestVersionCode = -1;
        game()->serverMaintenance = 0;
        Title* page = openTitle();
        EXPECT_TRUE(waitUntil([page, &c] { return page->getChildByName(c.screen) != nullptr; })) << c.screen;
        frame(0.1f);
        int screens = 0;
        for (ember::Node* child : page->getChildren()) screens += child->getName() == c.screen;
        EXPECT_EQ(screens, 1) << "made once, however long the value stays";
        // Its cover takes the touches meant for the menu beneath, and its button says what it does.
        ember::Node* screen = page->getChildByName(c.screen);
        auto* cover = screen ? dynamic_cast<ember::ui::Widget*>(Title::findNode(screen, "imgCover")) : nullptr;
        ASSERT_NE(cover, nullptr);
        EXPECT_TRUE(cover->isTouchEnabled() && cover->isSwallowTouches()) << c.screen;
        auto* ok = dynamic_cast<ember::ui::Text*>(Title::findNode(screen, "lbl"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->getString(), LanguageManager::getInstance()->getString("ok")) << c.screen;
    }
}

// A new player has no account for the menu to check the version with at first: the check goes
// once the registration completes, so an outdated build is blocked in its first session too and
// the account's fields follow it.
TEST_F(TitleServerTest, ANewPlayersRegistrationIsFollowedByTheVersionCheck) {
    startServer({"--version-code", "999"});
    Title* page = openTitle();
    ASSERT_NE(page->getChildByName("namePopup"), nullptr);
    waitUntil([] { return false; }, 0.5);
    EXPECT_EQ(page->getChildByName("forceUpdate"), nullptr) << "no version check before an account";
    ASSERT_TRUE(registerAs(page, "Fresh", "pw"));
    EXPECT_TRUE(waitUntil([page] { return page->getChildByName("forceUpdate") != nullptr; }));
    EXPECT_TRUE(waitUntil([this] {
        for (const auto& request : server->requests())
            if (request.path.find("getuser") != std::string::npos && request.body.find("post=1") != std::string::npos)
                return true;
        return false;
    })) << "the account's fields were never asked";
}

// The update screen comes over a popup that is already open: the popup under it takes no tap,
// and the back key neither closes it nor opens the exit popup.
TEST_F(TitleServerTest, TheUpdateScreenStandsOverAnOpenPopupAndTheBackKeyIsInert) {
    startServer({"--version-code", "999"});
    server->setFault("checkVersion", "delay 1500");
    store()->setStringForKey("KEY_Name", "Tester");
    store()->setStringForKey("KEY_SAVED_ID", "-1");
    Title* page = openTitle();
    page->showSettingPopup();
    ember::Node* settings = page->getChildByName("settingPopup");
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([page] { return page->getChildByName("forceUpdate") != nullptr; }));
    ember::Node* screen = page->getChildByName("forceUpdate");
    EXPECT_GT(screen->getLocalZOrder(), settings->getLocalZOrder());
    ember::Node* language = Title::findNode(settings, "btnLanguage");
    ASSERT_NE(language, nullptr);
    tap(language->getParent()->convertToWorldSpace(language->getPosition()));
    frame(0.1f);
    EXPECT_EQ(page->getChildByName("languagePopup"), nullptr) << "the popup under the screen took a tap";
    page->onKeyReleased(6, nullptr);
    EXPECT_EQ(page->getChildByName("settingPopup"), settings) << "the back key closed the popup under the screen";
    page->onKeyReleased(6, nullptr);
    EXPECT_EQ(page->getChildByName("exitPopup"), nullptr);
}

// After a failure the id label says the server is unreachable, until the server answers again.
TEST_F(TitleServerTest, TheGameIdComesBackWithTheNextAnswer) {
    startServer();
    Title* page = openTitle();
    ASSERT_TRUE(registerAs(page, "Back", "pw"));
    const std::string id = "Game ID: " + store()->getStringForKey("KEY_SAVED_ID", "-1");
    ASSERT_EQ(page->gameIdLabel->getString(), id);
    BuggyServerManager* client = BuggyServerManager::getInstance();
    server->kill9();
    client->checkVersion();
    const std::string unreachable = LanguageManager::getInstance()->getString("server unreachable");
    ASSERT_TRUE(waitUntil([&] { return page->gameIdLabel->getString() == unreachable; }));
    ASSERT_TRUE(server->restart());
    ASSERT_TRUE(waitUntil([client] { return client->mayAskNow(); }, 40.0));
    client->checkVersion();
    EXPECT_TRUE(waitUntil([&] { return page->gameIdLabel->getString() == id; }));
}

// The registration popup offers the platform account's name only where there is such an account.
TEST_F(TitleServerTest, TheRegistrationOffersThePlatformNameOnlyWithAPlatformAccount) {
    startServer();
    for (const std::string& playerId : {std::string(), std::string("player-9")}) {
        game()->playerId = playerId;
        Title* page = openTitle();
        ember::Node* apple = Title::findNode(page->getChildByName("namePopup"), "btnApple");
        ASSERT_NE(apple, nullptr);
        EXPECT_EQ(apple->isVisible(), !playerId.empty()) << "player id \"" << playerId << "\"";
    }
    game()->playerId.clear();
}

// The player-service check finds the player's account of another device: this device takes it
// over only with the account's password, and then gets a secret of its own for it.
TEST_F(TitleServerTest, ANewDeviceRestoresThePlayersAccountOnlyWithItsPassword) {
    startServer();
    game()->playerId = "player-7";
    Title* first = openTitle();
    ASSERT_TRUE(registerAs(first, "Keeper", "pw"));
    const std::string id = store()->getStringForKey("KEY_SAVED_ID", "-1");
    const std::string firstSecret = secret();
    // The check finds no account linked to the player yet, so this one is linked to it.
    ASSERT_TRUE(waitUntil([this] {
        for (const auto& request : server->requests())
            if (request.body.find("playid=player-7") != std::string::npos &&
                request.path.find("saveuser") != std::string::npos)
                return true;
        return false;
    }));

    // A second device: no account and no secret of its own, the same player signed in.
    store()->setStringForKey("KEY_SAVED_ID", "-1");
    store()->setStringForKey("KEY_Name", "");
    store()->setStringForKey("KEY_RID", "stale-record");
    store()->setStringForKey(BuggyServerManager::kSecretKey, "");
    store()->setBoolForKey("KEY_ID_EXIST_CHECK_DONE", false);
    game()->savedPlayId.clear();
    BuggyServerManager::getInstance()->rid = "stale-record";
    // What another account took on this device is not the restored account's.
    AccountClaims::keep(AccountClaims::kBaseTour, {1, 1});
    store()->setBoolForKey(BuggyServerManager::kHeroTourPaidKey, true);
    // The replies are logged at the debug level, which a --verbose player sees as well.
    ember::setDebugLogEnabled(true);
    keepLog();
    Title* second = openTitle();
    ASSERT_TRUE(waitUntil([second] { return second->getChildByName("restorePopup") != nullptr; }));
    EXPECT_EQ(store()->getStringForKey("KEY_SAVED_ID", "-1"), "-1") << "the id alone switches nothing";

    // A wrong password: refused by the server, the popup stays and the device has nothing.
    ember::Node* popup = second->getChildByName("restorePopup");
    fill(popup, "tfPassword", "guess");
    second->onRestoreOk(nullptr);
    ASSERT_TRUE(waitUntil([second] { return second->restoreState == 0; }));
    EXPECT_EQ(store()->getStringForKey("KEY_SAVED_ID", "-1"), "-1");
    EXPECT_EQ(secret(), "");
    ASSERT_EQ(second->getChildByName("restorePopup"), popup);

    fill(popup, "tfPassword", "pw");
    second->onRestoreOk(nullptr);
    ASSERT_TRUE(waitUntil([&] { return store()->getStringForKey("KEY_SAVED_ID", "-1") == id; }));
    EXPECT_EQ(store()->getStringForKey("KEY_Name"), "Keeper");
    EXPECT_TRUE(store()->getBoolForKey("KEY_HERO_INVALIDATE", false));
    EXPECT_LT(AccountClaims::known(AccountClaims::kBaseTour).period, 1) << "another account's tour counts here";
    EXPECT_FALSE(store()->getBoolForKey(BuggyServerManager::kHeroTourPaidKey, false));
    const std::string deviceSecret = secret();
    ASSERT_FALSE(deviceSecret.empty());
    EXPECT_NE(deviceSecret, firstSecret);
    // The account's own data, fetched by its own record: nothing of this device's stale one goes with it.
    ASSERT_TRUE(waitUntil([this] {
        for (const auto& request : server->requests())
            if (request.path.find("getuser") != std::string::npos && request.body.find("name=1") != std::string::npos &&
                request.body.find("stale-record") == std::string::npos && request.body.find("_id=") == 0)
                return true;
        return false;
    }));
    // Later commands of this device are the owner's, and so are the first device's.
    for (const std::string& bearer : {deviceSecret, firstSecret})
        EXPECT_NE(ask(server->port(), "saveuser", "id=" + id + "&gold=7", bearer).find("\"result\":\"ok\""),
                  std::string::npos);
    EXPECT_NE(ask(server->port(), "saveuser", "id=" + id + "&gold=7").find("not your account"), std::string::npos);
    // Neither the password nor the secret reached the log.
    ember::setLogForwarder(nullptr);
    ember::setDebugLogEnabled(false);
    const std::string lines = logged();
    EXPECT_NE(lines.find("\"secret\":\"*\""), std::string::npos) << "the reply is logged, its secret hidden";
    for (const std::string& hidden : {deviceSecret, std::string("password=pw"), std::string("password=guess")})
        EXPECT_EQ(lines.find(hidden), std::string::npos) << hidden;
    // A reset leaves the next account on the device nothing of this one's claims.
    AccountClaims::keep(AccountClaims::kRoulette, {AccountClaims::today(), 1});
    second->resetAccount();
    EXPECT_EQ(AccountClaims::known(AccountClaims::kRoulette).period, -1);
    EXPECT_EQ(store()->getStringForKey("KEY_SAVED_ID", "-1"), "-1");
    game()->playerId.clear();
    game()->savedPlayId.clear();
}

// The 1000-gem move from server 0 to server 1: the old server keeps the account scrambled and
// without gems, the player registers anew on server 1, and the gems left arrive there.
TEST_F(TitleServerTest, TheServerMoveChargesAThousandGemsAndTheAccountLivesOnTheNewServer) {
    testing_support::LocalServer newServer;
    ASSERT_TRUE(newServer.isRunning());
    store()->setIntegerForKey("KEY_SERVER", 0);
    startServer({}, &newServer);
    Title* page = openTitle();
    ASSERT_TRUE(registerAs(page, "Mover", "pw"));
    const std::string oldId = store()->getStringForKey("KEY_SAVED_ID", "-1");
    const std::string oldSecret = secret();
    game()->setGem(1500);
    BuggyServerManager::getInstance()->saveUser("gem=1500");
    ASSERT_TRUE(waitUntil([&] {
        return ask(server->port(), "getuserdata", "id=" + oldId + "&gem=1", oldSecret).find("\"gem\":1500") !=
               std::string::npos;
    }));

    page->showServerSelect(0);
    ember::Node* popup = page->getChildByName("serverSelect");
    ASSERT_NE(popup, nullptr);
    page->onServerPicked(Title::findNode(popup, "btn1"));
    page->onMoveServer();
    EXPECT_EQ(game()->getGem(), 500);
    EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER", -1), 1);
    EXPECT_EQ(store()->getStringForKey("KEY_PREVIOUS_ID", ""), oldId);

    // The start-up page hands over to a menu on server 1, which finds no account there.
    Title* moved = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        moved = runningTitle();
        return moved && moved->getChildByName("namePopup");
    }));
    ASSERT_TRUE(registerAs(moved, "Mover", "pw2")) << "the name is free on the new server";
    const std::string newId = store()->getStringForKey("KEY_SAVED_ID", "-1");
    ASSERT_NE(newId, "-1");
    const std::string newData = ask(newServer.port(), "getuserdata", "id=" + newId + "&gem=1&name=1", secret());
    EXPECT_NE(newData.find("\"gem\":500"), std::string::npos) << newData;
    EXPECT_NE(newData.find("\"name\":\"Mover\""), std::string::npos) << newData;
    EXPECT_NE(secret(), oldSecret);

    const std::string oldData =
        ask(server->port(), "getuserdata", "id=" + oldId + "&gem=1&name=1&buildings=1&playid=1", oldSecret);
    EXPECT_NE(oldData.find("\"gem\":0"), std::string::npos) << oldData;
    EXPECT_NE(oldData.find("\"buildings\":\"7/3/14/15\""), std::string::npos) << oldData;
    EXPECT_EQ(oldData.find("\"name\":\"Mover\""), std::string::npos) << "the old account keeps its name: " << oldData;
    // The new server never saw the old server's secret.
    for (const auto& request : newServer.requests())
        if (request.path.find("saveuser") != std::string::npos && request.body.find("name=Mover") != std::string::npos)
            EXPECT_EQ(request.headers.count("Authorization"), 0u) << "the registration carried the old secret";
}

// The keeper bans the account on the server; the menu then shows the notice, which neither a tap
// nor the back key takes away, and nothing under it can be reached.
TEST_F(TitleServerTest, AnAccountTheServerBansSeesTheNoticeAndNoMenu) {
    const std::string db = testing_support::makeTempDir("TitleServerBan") + "/accounts.db";
    startServer({"--db", db});
    ASSERT_TRUE(registerAs(openTitle(), "Outlaw", "pw"));
    const std::string id = store()->getStringForKey("KEY_SAVED_ID", "-1");
    const std::string ownSecret = secret();
    server.reset();

    const struct {
        const char* option;
        bool notice;
    } cases[] = {{"--ban", true}, {"--unban", false}};
    for (const auto& c : cases) {
        startServer({"--db", db, c.option, id});
        store()->setStringForKey(BuggyServerManager::kSecretKey, ownSecret);
        Title* page = openTitle();
        BuggyServerManager* client = BuggyServerManager::getInstance();
        ASSERT_TRUE(waitUntil([client] { return client->userDataFieldsArrived; })) << c.option;
        frame(0.1f);
        ember::Node* notice = page->getChildByName("bannedNotice");
        ASSERT_EQ(notice != nullptr, c.notice) << c.option;
        if (!c.notice) continue;
        auto* description = dynamic_cast<ember::ui::Text*>(Title::findNode(notice, "lblDescription"));
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->getString(), "This account has been suspended.\nID:" + id);
        page->onKeyReleased(6, nullptr);
        EXPECT_EQ(page->getChildByName("bannedNotice"), notice) << "the back key closed the notice";
        ember::Node* play = Title::findNode(page->layoutRoot, "btnPlay");
        ASSERT_NE(play, nullptr);
        tap(play->getParent()->convertToWorldSpace(play->getPosition()));
        frame(0.1f);
        EXPECT_EQ(page->getChildByName("chapterSelect"), nullptr) << "Play was reached under the notice";
        server.reset();
    }
}

} // namespace
