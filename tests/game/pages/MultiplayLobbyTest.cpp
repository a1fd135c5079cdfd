#include "game/pages/MultiplayLobby.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PagesFixture.h"
#include "ember/editor-support/skeleton/Animation.h"
#include "ember/editor-support/skeleton/AnimationState.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/server/MultiplayManager.h"
#include "game/server/NetworkWebSocket.h"
#include "game/shell/GameLinks.h"
#include "game/server/BuggyServerManager.h"
#include "support/LocalRelays.h"
#include "support/RawWebSocketPeer.h"

#include <cstdlib>

namespace {

// The other game in the two-game test: this program again, running only the peer test.
const char* const kPeerRelay = "SKIRMORA_LOBBY_PEER_RELAY";
// And the secret of its account, which its relay handshake carries.
const char* const kPeerSecret = "SKIRMORA_LOBBY_PEER_SECRET";

// The other player: a plain game socket of another account that says what the test tells it.
struct Opponent {
    Opponent(const std::string& url, const std::string& secret) : socket(NetworkWebSocket::create(url)) {
        socket->setAccountSecret(secret);
        socket->connect();
        socket->setOnOpen([this] { opened = true; });
        socket->setOnMessage([this](std::string text) { received.push_back(text); });
        socket->setOnClose([this] { closed = true; });
    }
    bool got(const std::string& text) const {
        return std::find(received.begin(), received.end(), text) != received.end();
    }
    std::unique_ptr<NetworkWebSocket> socket;
    bool opened = false;
    bool closed = false;
    std::vector<std::string> received;
};

} // namespace

class MultiplayLobbyTest : public PagesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PagesTest::SetUp());
        ASSERT_TRUE(relays.isRunning());
        manager = MultiplayManager::getInstance();
        manager->serverUrl = relays.pvpUrl();
        manager->battle = nullptr;
        manager->myRace = 0;
        manager->outgoing.clear();
        manager->roomPayloads.clear();
        manager->frameReceived = false;
        manager->justOpened = false;
        ember::UserDefault::getInstance()->setStringForKey("KEY_Name", "Ann");
        ember::UserDefault::getInstance()->setStringForKey(BuggyServerManager::kSecretKey, relays.player("Ann").secret);
        GameLinks::get().startMultiplayBattle = [this](PageBase* page, int stage) {
            EXPECT_EQ(page, title);
            battleStages.push_back(stage);
        };
        GameLinks::get().restartMultiplayMatch = [this](PageBase* page) {
            ++restarts;
            if (openLobby())
                lobby->onStartButton(widget("btnStart"));
            else
                ADD_FAILURE() << "the ready room did not open again";
        };
    }
    void TearDown() override {
        manager->clock = [] { return static_cast<int64_t>(time(nullptr)); };
        manager->disconnect();
        delete manager->socket;
        manager->socket = nullptr;
        PagesTest::TearDown();
    }
    // As the title page opens the ready room.
    MultiplayLobby* openLobby() {
        lobby = MultiplayLobby::create();
        if (!lobby) return nullptr;
        lobby->setName("multiplayLobby");
        title->addPopup(lobby);
        return lobby;
    }
    ember::Node* node(const char* name) { return lobby->getChildByName("multiplayReady")->getChildByName(name); }
    ember::ui::Widget* widget(const char* name) { return dynamic_cast<ember::ui::Widget*>(node(name)); }
    std::string text(const char* name) {
        auto* label = dynamic_cast<ember::ui::Text*>(node(name));
        return label ? label->getString() : "?";
    }
    std::string buttonText(const char* name) {
        auto* label = dynamic_cast<ember::ui::Text*>(node(name)->getChildByName("lbl"));
        return label ? label->getString() : "?";
    }
    // The animation the bubble's emoticon plays, empty for none.
    std::string emoticonShown(const char* bubble) {
        auto* emoticon = dynamic_cast<skel::SkeletonAnimation*>(node(bubble)->getChildByName("emoticon"));
        if (!emoticon || emoticon->getState()->tracksCount < 1 || !emoticon->getState()->tracks[0]) return "";
        return emoticon->getState()->tracks[0]->animation->name;
    }
    bool lobbyOpen() { return title->getChildByName("multiplayLobby") != nullptr; }
    // Plays one side of a match as a player would: race, start, start again once an opponent
    // is there, until the battle begins.
    bool playUntilTheBattle(bool orc) {
        if (orc) lobby->onRaceButton(widget("btnOrcHero"));
        lobby->onStartButton(widget("btnStart"));
        return framesUntil(
            [&] {
                if (!lobby->gameStartSent && manager->enemyRace >= 0 && widget("btnStart")->isEnabled())
                    lobby->onStartButton(widget("btnStart"));
                return !battleStages.empty();
            },
            120.0);
    }
    // Presses start and waits until the relay has put this player alone in a room.
    void searchAlone() {
        lobby->onStartButton(widget("btnStart"));
        ASSERT_TRUE(framesUntil([&] { return manager->isFirstInRoom; }));
    }
    // An opponent that joins the room this player waits in.
    std::unique_ptr<Opponent> joinOpponent() {
        auto opponent =
            std::make_unique<Opponent>(relays.pvpUrl(), relays.player("Bob", "multiplay_trophy=900").secret);
        opponent->socket->send("aBob_900_7");
        EXPECT_TRUE(framesUntil([&] { return opponent->got("1race0") && !text("lblYou").empty(); }));
        return opponent;
    }

    testing_support::LocalRelays relays;
    MultiplayManager* manager = nullptr;
    MultiplayLobby* lobby = nullptr;
    std::vector<int> battleStages;
    int restarts = 0;
};

TEST_F(MultiplayLobbyTest, OpensIdleWithTheOwnRecordAndTheOpponentHidden) {
    ember::UserDefault::getInstance()->setIntegerForKey("KEY_MULTIPLAY_TROPHY", 1234);
    ASSERT_NE(openLobby(), nullptr);
    EXPECT_EQ(text("lblMe"), "Ann");
    EXPECT_EQ(text("lblRecordMe"), "1234");
    EXPECT_EQ(text("lblStatus"), "");
    EXPECT_EQ(buttonText("btnStart"), "Quick Match");
    EXPECT_TRUE(widget("btnStart")->isEnabled());
    for (const char* name : {"lblYou", "lblRecordYou", "btnHumanEnemy", "btnOrcEnemy", "imgSelectedEnemy", "imgEnemy"})
        EXPECT_FALSE(node(name)->isVisible()) << name;
    EXPECT_FALSE(widget("btnEmoticon0")->isEnabled());
    EXPECT_EQ(node("imgHeroBack"), nullptr);
    EXPECT_TRUE(node("imgHeroBackLeather")->isVisible());
    EXPECT_FALSE(node("imgEnemyBackGold")->isVisible());
    EXPECT_EQ(node("imgTalkHero")->getOpacity(), 0);
    EXPECT_FLOAT_EQ(node("imgTalkEnemy")->getScaleX(), -1.0f);
    EXPECT_NE(dynamic_cast<ember::Sprite*>(node("imgHero")), nullptr);
    EXPECT_FLOAT_EQ(node("imgHero")->getScaleX(), 2.0f);
    // The opponent's side says there is none yet.
    EXPECT_TRUE(node("lblWaiting")->isVisible());
    EXPECT_EQ(text("lblWaiting"), "No opponent yet");
}

// The game's own reckoning of its PvP trophies gives way to the server's count, which the room asks
// for as it opens: the relay's results moved it.
TEST_F(MultiplayLobbyTest, TheOwnRecordIsTheServersCount) {
    const testing_support::LocalRelays::Player cid = relays.player("Cid", "multiplay_trophy=1007");
    ember::UserDefault* store = ember::UserDefault::getInstance();
    store->setStringForKey("KEY_RID", cid.rid);
    store->setStringForKey("KEY_SAVED_ID", cid.id);
    store->setStringForKey(BuggyServerManager::kSecretKey, cid.secret);
    store->setIntegerForKey("KEY_MULTIPLAY_TROPHY", 1017);
    BuggyServerManager* server = BuggyServerManager::getInstance();
    const std::string url = server->serverUrl;
    server->serverUrl = relays.server().url();
    ASSERT_NE(openLobby(), nullptr);
    EXPECT_TRUE(framesUntil([&] { return text("lblRecordMe") == "1007"; })) << text("lblRecordMe");
    EXPECT_EQ(store->getIntegerForKey("KEY_MULTIPLAY_TROPHY", 0), 1007);
    server->serverUrl = url;
}

TEST_F(MultiplayLobbyTest, MeetsAnOpponentTradesRacesAndEmoticonsAndCountsDownToTheBattle) {
    ASSERT_NE(openLobby(), nullptr);
    ASSERT_NO_FATAL_FAILURE(searchAlone());
    // Still searching: start stays disabled, the status animates, the opponent's side waits.
    EXPECT_FALSE(widget("btnStart")->isEnabled());
    EXPECT_EQ(text("lblWaiting"), "Waiting for an opponent");
    frames(70);
    EXPECT_EQ(text("lblStatus").rfind("Finding match.", 0), 0u) << text("lblStatus");
    EXPECT_TRUE(lobbyOpen());

    auto opponent = joinOpponent();
    EXPECT_TRUE(opponent->got("0Ann_1000_" + relays.player("Ann").id)) << "the relay's hello of Ann's account";
    EXPECT_EQ(text("lblYou"), "Bob");
    EXPECT_EQ(text("lblRecordYou"), "900");
    EXPECT_TRUE(node("lblYou")->isVisible());
    EXPECT_TRUE(widget("btnStart")->isEnabled());
    EXPECT_EQ(buttonText("btnStart"), "Battle");
    EXPECT_TRUE(widget("btnEmoticon3")->isEnabled());
    EXPECT_TRUE(node("imgEnemy")->isVisible());
    EXPECT_FALSE(node("lblWaiting")->isVisible());

    // The opponent plays orc: mirrored orc figure, the mark on the orc button, the search over.
    opponent->socket->send("1race1");
    ASSERT_TRUE(framesUntil([&] { return manager->enemyRace == 1; }));
    EXPECT_FALSE(lobby->searching);
    EXPECT_EQ(node("imgSelectedEnemy")->getPosition(), node("btnOrcEnemy")->getPosition());
    EXPECT_FLOAT_EQ(node("imgEnemy")->getScaleX(), -2.0f);
    EXPECT_TRUE(node("imgEnemy")->isVisible());

    // Own race change goes to the opponent.
    lobby->onRaceButton(widget("btnOrcHero"));
    EXPECT_EQ(manager->myRace, 1);
    EXPECT_EQ(node("imgSelectedHero")->getPosition(), node("btnOrcHero")->getPosition());
    ASSERT_TRUE(framesUntil([&] { return opponent->got("1race1"); }));

    // Emoticons both ways; an unknown one shows nothing.
    lobby->onEmoticonButton(widget("btnEmoticon3"));
    EXPECT_NE(node("imgTalkHero")->getChildByName("emoticon"), nullptr);
    ASSERT_TRUE(framesUntil([&] { return opponent->got("13"); }));
    opponent->socket->send("17");
    opponent->socket->send("12");
    ASSERT_TRUE(framesUntil([&] { return node("imgTalkEnemy")->getChildByName("emoticon") != nullptr; }));
    EXPECT_FLOAT_EQ(node("imgTalkEnemy")->getScaleX(), -1.5f);
    EXPECT_EQ(emoticonShown("imgTalkEnemy"), "angry");
    EXPECT_EQ(emoticonShown("imgTalkHero"), "sad");

    // Both ready: the relay's game-start frame, three seconds of countdown, the battle.
    opponent->socket->send("3");
    lobby->onStartButton(widget("btnStart"));
    EXPECT_TRUE(lobby->gameStartSent);
    ASSERT_TRUE(framesUntil([&] { return !node("btnStart")->isVisible(); }));
    EXPECT_FALSE(node("btnClose")->isVisible());
    EXPECT_EQ(text("lblStatus"), "Game starts in 2");
    int countdownFrames = 1;
    while (battleStages.empty() && countdownFrames < 400) {
        frame();
        ++countdownFrames;
    }
    EXPECT_EQ(battleStages, std::vector<int>{MultiplayLobby::kMultiplayStage});
    EXPECT_NEAR(countdownFrames, 181, 2);
    EXPECT_EQ(text("lblStatus"), "Game starts in 0");
    frames(5);
    EXPECT_EQ(battleStages.size(), 1u);
    EXPECT_TRUE(manager->connected);
}

TEST_F(MultiplayLobbyTest, TheFirstPlayerClosesTheRoomOnceWhenTheCountdownBegins) {
    ASSERT_NE(openLobby(), nullptr);
    ASSERT_NO_FATAL_FAILURE(searchAlone());
    auto opponent = joinOpponent();
    opponent->socket->send("3");
    lobby->onStartButton(widget("btnStart"));
    // A queued record waits for the next batch: count the times one appears, frame by frame,
    // while the relay's game-start frame arrives and the countdown runs.
    int closes = 0;
    bool queued = false;
    ASSERT_TRUE(framesUntil(
        [&] {
            const bool now = std::any_of(manager->outgoing.begin(), manager->outgoing.end(),
                                         [](const MultiplayMessage& message) { return message.code == "q"; });
            if (now && !queued) ++closes;
            queued = now;
            return !battleStages.empty();
        },
        60.0));
    EXPECT_EQ(battleStages.size(), 1u);
    EXPECT_EQ(closes, 1);
}

TEST_F(MultiplayLobbyTest, TheSecondPlayerNeverClosesTheRoom) {
    auto first = std::make_unique<Opponent>(relays.pvpUrl(), relays.player("Bob", "multiplay_trophy=900").secret);
    first->socket->send("aBob_900_7");
    ASSERT_TRUE(framesUntil([&] { return first->got("0"); }));
    ASSERT_NE(openLobby(), nullptr);
    lobby->onStartButton(widget("btnStart"));
    ASSERT_TRUE(framesUntil([&] { return first->got("1race0") && text("lblYou") == "Bob"; }));
    EXPECT_FALSE(manager->isFirstInRoom);
    first->socket->send("3");
    lobby->onStartButton(widget("btnStart"));
    bool closed = false;
    ASSERT_TRUE(framesUntil(
        [&] {
            for (const auto& message : manager->outgoing) closed = closed || message.code == "q";
            return !battleStages.empty();
        },
        60.0));
    EXPECT_EQ(battleStages.size(), 1u);
    EXPECT_FALSE(closed);
}

TEST_F(MultiplayLobbyTest, TheOpponentLeavingClosesTheRoomAndStartsANewSearch) {
    ASSERT_NE(openLobby(), nullptr);
    MultiplayLobby* first = lobby;
    ASSERT_NO_FATAL_FAILURE(searchAlone());
    auto opponent = joinOpponent();
    opponent->socket->close();
    ASSERT_TRUE(framesUntil([&] { return restarts == 1; }));
    EXPECT_NE(lobby, first);
    EXPECT_EQ(title->getPopupCount(), 1u);
    EXPECT_TRUE(lobby->searching);
    EXPECT_FALSE(widget("btnStart")->isEnabled());
    ASSERT_TRUE(framesUntil([&] { return manager->connected && manager->isFirstInRoom; }));
    // The new room takes the next player.
    auto next = joinOpponent();
    EXPECT_EQ(text("lblYou"), "Bob");
}

TEST_F(MultiplayLobbyTest, AnUnreachableRelayClosesTheRoomAtTheNextDotStep) {
    manager->serverUrl = "http://127.0.0.1:1";
    ASSERT_NE(openLobby(), nullptr);
    lobby->onStartButton(widget("btnStart"));
    EXPECT_FALSE(widget("btnStart")->isEnabled());
    EXPECT_EQ(text("lblStatus"), "Finding match");
    frames(30);
    EXPECT_TRUE(lobbyOpen());
    frames(35);
    EXPECT_FALSE(lobbyOpen());
    EXPECT_EQ(title->getPopupCount(), 0u);
    EXPECT_EQ(restarts, 0);
}

// With an opponent in the room, or in the countdown, a lost link ends the room with a box that
// says so, and no battle is built when the countdown's time is over; the box's OK closes the room.
// The relay closes the link when the opponent's game quits or its link closes in the countdown
// (its battle may be built already); an opponent that falls silent leaves the room's ping
// unanswered.
TEST_F(MultiplayLobbyTest, ALostLinkWithAnOpponentClosesTheRoomWithItsWord) {
    enum class How { OpponentQuitsInTheCountdown, OpponentsLinkClosesInTheCountdown, OpponentSilentInTheRoom };
    int64_t now = time(nullptr);
    manager->clock = [&now] { return now; };
    for (How how : {How::OpponentQuitsInTheCountdown, How::OpponentsLinkClosesInTheCountdown,
                    How::OpponentSilentInTheRoom}) {
        SCOPED_TRACE(static_cast<int>(how));
        battleStages.clear();
        ASSERT_NE(openLobby(), nullptr);
        ASSERT_NO_FATAL_FAILURE(searchAlone());
        auto opponent = joinOpponent();
        if (how == How::OpponentSilentInTheRoom) {
            // Quiet past the ping's time, then past the link check's.
            now += MultiplayManager::PING_AFTER_SILENCE + 1;
            ASSERT_TRUE(framesUntil([&] { return opponent->got("o"); }));
            now += MultiplayManager::LINK_LOST_AFTER + 1;
        } else {
            opponent->socket->send("3");
            lobby->onStartButton(widget("btnStart"));
            ASSERT_TRUE(framesUntil([&] { return text("lblStatus").rfind("Game starts in", 0) == 0; }));
            if (how == How::OpponentQuitsInTheCountdown)
                opponent->socket->send("2");
            else
                opponent->socket->close();
        }
        ASSERT_TRUE(framesUntil([&] { return lobby->getChildByName("lostLinkPopup") != nullptr; }));
        ember::Node* box = lobby->getChildByName("lostLinkPopup");
        auto* description = dynamic_cast<ember::ui::Text*>(box->getChildByName("lblDescription"));
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->getString(), "The link to your opponent is lost. The room is closed.");
        EXPECT_FALSE(box->getChildByName("btnNo")->isVisible());
        EXPECT_FALSE(widget("btnStart")->isEnabled());
        frames(240);
        EXPECT_TRUE(battleStages.empty()) << "a battle was built on a lost link";
        EXPECT_TRUE(lobbyOpen()) << "the box waits for its OK";
        auto* ok = dynamic_cast<ember::ui::Widget*>(box->getChildByName("btnYes"));
        ASSERT_NE(ok, nullptr);
        tapCentreOf(ok);
        EXPECT_FALSE(lobbyOpen());
        EXPECT_EQ(title->getPopupCount(), 0u);
        EXPECT_EQ(restarts, 0);
    }
}

// A link still being opened has not failed: a relay that answers the handshake only seconds later
// (a loaded phone or network) leaves the room searching at every whole second meanwhile, and the
// link, once open, is the room's. Only a link that fails closes the room, at the next whole second.
TEST_F(MultiplayLobbyTest, ALinkStillOpeningKeepsTheRoomAndOneThatFailsClosesIt) {
    testing_support::RawWebSocketPeer slow;
    manager->serverUrl = slow.url();
    ASSERT_NE(openLobby(), nullptr);
    lobby->onStartButton(widget("btnStart"));
    frames(200);
    EXPECT_TRUE(lobbyOpen()) << "closed while its link was being opened";
    EXPECT_TRUE(lobby->searching);
    EXPECT_EQ(text("lblWaiting"), "Waiting for an opponent");
    ASSERT_TRUE(slow.accept());
    ASSERT_TRUE(framesUntil([&] { return manager->connected; }));
    EXPECT_TRUE(lobbyOpen());
    slow.closeConnection();
    ASSERT_TRUE(framesUntil([&] { return !manager->connected; }));
    frames(65);
    EXPECT_FALSE(lobbyOpen());
    EXPECT_EQ(title->getPopupCount(), 0u);
    EXPECT_EQ(restarts, 0);
}

// A game whose frames stall while the relay starts the match gets the start together with the
// opponent's first battle messages (the units its world announces once its countdown is over):
// those are kept for the battle, and only what came before the start is dropped. Here the test
// is the relay.
TEST_F(MultiplayLobbyTest, TheOpponentsFirstBattleMessagesThatCameWithTheStartAreKept) {
    testing_support::RawWebSocketPeer relay;
    manager->serverUrl = relay.url();
    ASSERT_NE(openLobby(), nullptr);
    lobby->onStartButton(widget("btnStart"));
    ASSERT_TRUE(relay.accept());
    ASSERT_TRUE(framesUntil([&] { return manager->connected; }));
    relay.sendFrame(1, true, "0Bob_900_7");
    ASSERT_TRUE(framesUntil([&] { return manager->enemyRace >= 0 && widget("btnStart")->isEnabled(); }));
    lobby->onStartButton(widget("btnStart"));
    ASSERT_TRUE(lobby->gameStartSent);

    auto unit = [](int id, int type, int x, int y) { return MultiplayMessage::unitCreated(id, type, x, y, 0); };
    auto received = [&] {
        std::lock_guard<std::mutex> lock(manager->incomingLock);
        std::vector<std::string> units;
        for (const MultiplayMessage& message : manager->incoming) units.push_back(message.code + message.subject);
        return units;
    };
    // A record an earlier battle left.
    relay.sendFrame(1, true, MultiplayMessage::writeBatch({unit(9, 0, 100, 100)}));
    ASSERT_TRUE(framesUntil([&] { return received().size() == 1; }));
    // The start, then the opponent's units, while this game draws no frame.
    relay.sendFrame(1, true, "3" + std::to_string(std::time(nullptr)));
    relay.sendFrame(1, true, MultiplayMessage::writeBatch({unit(1, 0, 1525, 525), unit(2, 7, 1700, 625)}));
    // A ping after them: the link answers it once it has read, and handed on, all that came before.
    relay.sendFrame(9, true, "after the units");
    testing_support::RawWebSocketPeer::Frame answer;
    do answer = relay.readFrame();
    while (answer.opcode != -1 && !(answer.opcode == 10 && answer.payload == "after the units"));
    ASSERT_EQ(answer.opcode, 10);
    ASSERT_TRUE(framesUntil([&] { return !node("btnStart")->isVisible(); }));
    EXPECT_EQ(received(), (std::vector<std::string>{"91", "92"}));
    // They wait for the battle, which the countdown's end builds on them.
    ASSERT_TRUE(framesUntil([&] { return !battleStages.empty(); }));
    EXPECT_TRUE(manager->battleMessagesKept);
    EXPECT_EQ(received(), (std::vector<std::string>{"91", "92"}));
}

TEST_F(MultiplayLobbyTest, TheCloseButtonLeavesTheRoomAndTellsTheRelay) {
    ASSERT_NE(openLobby(), nullptr);
    ASSERT_NO_FATAL_FAILURE(searchAlone());
    auto opponent = joinOpponent();
    lobby->onCloseButton();
    EXPECT_FALSE(lobbyOpen());
    EXPECT_FALSE(manager->connected);
    EXPECT_TRUE(manager->enemyName.empty());
    ASSERT_TRUE(framesUntil([&] { return opponent->got("2"); }));
}

TEST_F(MultiplayLobbyTest, TwoGamesMeetThroughTheRelayAndStartTheBattleTogether) {
    ASSERT_NE(openLobby(), nullptr);
    lobby->onRaceButton(widget("btnOrcHero"));
    ASSERT_NO_FATAL_FAILURE(searchAlone());
    setenv(kPeerSecret, relays.player("Peer", "multiplay_trophy=1500").secret.c_str(), 1);
    const pid_t peer = startPeerGame(kPeerRelay, relays.pvpUrl(), "MultiplayLobbyTest.DISABLED_PeerGame");
    unsetenv(kPeerSecret);
    ASSERT_NE(peer, 0);
    ASSERT_TRUE(playUntilTheBattle(false));
    EXPECT_EQ(battleStages, std::vector<int>{MultiplayLobby::kMultiplayStage});
    EXPECT_TRUE(manager->isFirstInRoom);
    EXPECT_EQ(manager->enemyName, "Peer");
    EXPECT_EQ(manager->enemyTrophy, 1500);
    EXPECT_EQ(manager->enemyRace, 0);
    EXPECT_EQ(text("lblYou"), "Peer");
    EXPECT_EQ(waitForPeer(peer, 120.0), 0);
}

// The other side of the test above, in its own process (the manager is one per game).
TEST_F(MultiplayLobbyTest, DISABLED_PeerGame) {
    const char* relay = getenv(kPeerRelay);
    ASSERT_NE(relay, nullptr);
    manager->serverUrl = relay;
    const char* secret = getenv(kPeerSecret);
    ASSERT_NE(secret, nullptr);
    ember::UserDefault::getInstance()->setStringForKey("KEY_Name", "Peer");
    ember::UserDefault::getInstance()->setStringForKey(BuggyServerManager::kSecretKey, secret);
    ASSERT_NE(openLobby(), nullptr);
    ASSERT_TRUE(playUntilTheBattle(false));
    EXPECT_EQ(battleStages, std::vector<int>{MultiplayLobby::kMultiplayStage});
    EXPECT_FALSE(manager->isFirstInRoom);
    EXPECT_EQ(manager->enemyName, "Ann");
    EXPECT_EQ(manager->enemyRace, 1);
    EXPECT_EQ(text("lblYou"), "Ann");
    EXPECT_FLOAT_EQ(node("imgEnemy")->getScaleX(), -2.0f);
    EXPECT_EQ(node("imgSelectedEnemy")->getPosition(), node("btnOrcEnemy")->getPosition());
    // In the battle the link stays open until the other game's countdown has ended too: both
    // games then have sent their start, and the relay answers with a second start frame.
    framesUntil([&] { return manager->secondGameStart; }, 60.0);
}
