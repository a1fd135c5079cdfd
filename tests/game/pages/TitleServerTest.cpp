#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/GLView.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/TextField.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/pages/PageLinks.h"
#include "game/pages/Title.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "support/LocalServer.h"

namespace {

ember::UserDefault* store() { return ember::UserDefault::getInstance(); }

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
    void startServer(const std::vector<std::string>& arguments = {}) {
        server = std::make_unique<testing_support::LocalServer>(arguments);
        ASSERT_TRUE(server->isRunning());
        ember::network::HttpClient::getInstance()->setTimeoutForConnect(30);
        ServerSettings settings;
        settings.port0 = server->port();
        settings.port1 = server->port();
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
        page->onRegisterOk(nullptr);
        return waitUntil([page] { return page->registrationState == 5 && !page->getChildByName("namePopup"); });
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
    }
}

TEST_F(TitleServerTest, ANewDeviceOfTheSamePlayerRestoresTheLinkedAccount) {
    startServer();
    game()->playerId = "player-7";
    Title* first = openTitle();
    ASSERT_TRUE(registerAs(first, "Keeper", "pw"));
    const std::string id = store()->getStringForKey("KEY_SAVED_ID", "-1");
    // The check finds no account linked to the player yet, so this one is linked to it.
    ASSERT_TRUE(waitUntil([this] {
        for (const auto& request : server->requests())
            if (request.body.find("playid=player-7") != std::string::npos &&
                request.path.find("saveuser") != std::string::npos)
                return true;
        return false;
    }));

    // A second device: no account of its own, the same player signed in.
    store()->setStringForKey("KEY_SAVED_ID", "-1");
    store()->setStringForKey("KEY_Name", "");
    store()->setStringForKey("KEY_RID", "stale-record");
    store()->setBoolForKey("KEY_ID_EXIST_CHECK_DONE", false);
    game()->savedPlayId.clear();
    BuggyServerManager::getInstance()->rid = "stale-record";
    openTitle();
    ASSERT_TRUE(waitUntil([&] { return store()->getStringForKey("KEY_SAVED_ID", "-1") == id; }));
    EXPECT_TRUE(store()->getBoolForKey("KEY_HERO_INVALIDATE", false));
    // The linked account's data, fetched by its own id: no record id of this device goes with it.
    ASSERT_TRUE(waitUntil([this, &id] {
        for (const auto& request : server->requests())
            if (request.path.find("getuser") != std::string::npos &&
                request.body.find("stale-record") == std::string::npos && request.body.find(id) != std::string::npos)
                return true;
        return false;
    }));
    game()->playerId.clear();
    game()->savedPlayId.clear();
}

} // namespace
