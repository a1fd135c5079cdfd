/*
 * Puts the program into a known state for the shop and event page tests and turns taps on nodes
 * into touches on the view. SetUp keeps the clock and the server flags before it changes them, and
 * TearDown writes them back. A local server exists only after useLocalAccount(), so TearDown and
 * accountField() check for it first.
 */
#include "ShopPagesFixture.h"

#include "ember/network/HttpClient.h"
#include "ember/platform/GLView.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/pages/PageLinks.h"
#include "game/pages/Title.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"

void ShopPagesTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(PagesTest::SetUp());
    // tapAt() repeats these two numbers, so they must change together; EXACT_FIT scales each axis
    // on its own.
    view->setDesignResolutionSize(2368.0f, 1334.0f, ember::ResolutionPolicy::EXACT_FIT);
    for (const char* sheet : {"effect.plist", "battleWorld.plist"})
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    installShopLinks();
    BuggyServerManager* server = BuggyServerManager::getInstance();
    previousClock = GameManager::getInstance()->getServerClock();
    previousSynced = server->timeSynced;
    previousFailed = server->requestFailed;
    // Reads `now` through the fixture, so TearDown has to clear it before the fixture is
    // destroyed.
    BuggyServerManager::setLocalClock([this] { return static_cast<int64_t>(now); });
    GameManager::getInstance()->setServerClock(server);
    server->requestFailed = false;
    // No month until the test sets one: an earlier test's server may have set the clock.
    server->timeSynced = false;
}

void ShopPagesTest::useLocalAccount() {
    localServer = std::make_unique<testing_support::LocalServer>();
    ASSERT_TRUE(localServer->isRunning());
    account = game_test::registerAccount(localServer->port(), "Spinner");
    game_test::useLocalServer(localServer->port());
    game_test::holdAccount(account);
}

long long ShopPagesTest::accountField(const std::string& name) const {
    return localServer ? game_test::accountField(localServer->port(), account, name) : -1;
}

void ShopPagesTest::TearDown() {
    if (localServer) {
        // The later tests of the program find no server, as they found it before.
        ember::network::HttpClient::getInstance()->waitUntilIdle(10.0);
        BuggyServerManager::setServerSettings(ServerSettings());
        BuggyServerManager::getInstance()->selectServerUrl();
        // Stopped last, once pending requests have had time to end and the client's settings are
        // back to their defaults.
        localServer.reset();
    }
    BuggyServerManager::setLocalClock(nullptr);
    BuggyServerManager* server = BuggyServerManager::getInstance();
    server->timeSynced = previousSynced;
    server->requestFailed = previousFailed;
    GameManager::getInstance()->setServerClock(previousClock);
    PagesTest::TearDown();
}

void ShopPagesTest::setServerTime(const std::string& text) {
    BuggyServerManager::getInstance()->setServerTimeFromText(text);
}

testing::AssertionResult ShopPagesTest::tap(ember::Node* node) {
    if (!node) return testing::AssertionFailure() << "no node to tap";
    const ember::Vec2 centre = node->convertToWorldSpace(
        ember::Vec2(node->getContentSize().width / 2.0f, node->getContentSize().height / 2.0f));
    tapAt(centre.x, centre.y);
    return testing::AssertionSuccess();
}

void ShopPagesTest::tapAt(float x, float y) {
    // Design points to the frame's pixels, y down.
    intptr_t id = 1;
    // In a frame of 1184 by 667 pixels, design point (592, 333.5) becomes x 296 and y 667 - 166.75
    // = 500.25.
    float xs[] = {x * static_cast<float>(width()) / 2368.0f};
    float ys[] = {static_cast<float>(height()) - y * static_cast<float>(height()) / 1334.0f};
    view->handleTouchesBegin(1, &id, xs, ys);
    // The frame between press and release lets the page handle them apart; both carry the same id,
    // so they form one touch.
    frame();
    view->handleTouchesEnd(1, &id, xs, ys);
    frame();
}

ember::Node* ShopPagesTest::find(ember::Node* root, const std::string& name) { return Title::findNode(root, name); }

std::string ShopPagesTest::textOf(ember::Node* root, const std::string& name) {
    auto* text = dynamic_cast<ember::ui::Text*>(find(root, name));
    // A missing node, or one that is no Text, gives a readable mismatch instead of a null access.
    return text ? text->getString() : "(none)";
}
