/*
 * Carries a two-player battle over a WebSocket to a relay. onMessage() handles room frames at once
 * and puts the opponent's battle messages into incoming for the battle to take. The send methods
 * mostly fill outgoing, which update() sends as one batch per interval while it also watches the
 * link with pings. The flag connected gates this sending. It is cleared before this side closes
 * the socket, so onClose() treats only a close that finds it set as a lost link.
 */
#include "game/server/MultiplayManager.h"
#include "game/server/SplitText.h"

#include "ember/core/Log.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameManager.h"
#include "game/server/MultiplayBattle.h"
#include "game/server/NetworkWebSocket.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

using ember::log;
using ember::logDebug;

namespace {

MultiplayMessage record(const char* code, const std::string& subject = "") {
    MultiplayMessage message;
    message.code = code;
    message.subject = subject;
    return message;
}

// An order to a group of units towards a position.
MultiplayMessage towards(const char* code, const std::string& units, int32_t x, int32_t y, int32_t frameStamp) {
    MultiplayMessage message = record(code, units);
    message.value1 = x;
    message.value2 = y;
    message.frameStamp = frameStamp;
    return message;
}

// An order to a group of units onto one target (a unit, a mine, a tree).
MultiplayMessage onto(const char* code, const std::string& units, int32_t targetId, int32_t frameStamp) {
    // The target goes into value0, whereas towards() puts its position into value1 and value2.
    MultiplayMessage message = record(code, units);
    message.value0 = targetId;
    message.frameStamp = frameStamp;
    return message;
}

// A report on one unit: its id as the subject, then the caller's values.
MultiplayMessage aboutUnit(const char* code, int32_t unitId, int32_t value1, int32_t value2, int32_t value3,
                           int32_t value4, int32_t frameStamp) {
    MultiplayMessage message = record(code, std::to_string(unitId));
    message.value1 = value1;
    message.value2 = value2;
    message.value3 = value3;
    message.value4 = value4;
    message.frameStamp = frameStamp;
    return message;
}

} // namespace

MultiplayManager* MultiplayManager::getInstance() {
    // The lambda runs once, on the first call, and init() finishes before the pointer is handed
    // out. init() must not call getInstance() itself, because the static is still being
    // initialised then.
    static MultiplayManager* instance = [] {
        auto* manager = new MultiplayManager();
        manager->init();
        return manager;
    }();
    return instance;
}

MultiplayManager::MultiplayManager() {
    const char* url = getenv("SKIRMORA_PVP_SERVER");
    // An empty environment variable counts as unset, so both cases use the built-in server.
    serverUrl = url && *url ? url : "http://127.0.0.1:8105";
    // The clock counts whole seconds, and the silence and ping limits are compared with its
    // differences.
    clock = [] { return static_cast<int64_t>(time(nullptr)); };
}

// Without a battle the frame is 0, so stamps and the limit in impossibleFrame() then count from 0.
int32_t MultiplayManager::battleFrame() const { return battle ? battle->getBattleFrame() : 0; }

void MultiplayManager::connect() {
    // The marks of the previous link are wiped before the new socket exists, so an old loss or
    // broken rule is not charged to the new link. connected stays false until onOpen() runs.
    connected = false;
    linkLost = false;
    quitSent = false;
    opponentBrokeRules = false;
    enemyRace = -1;
    // The old wrapper goes with its socket (its destructor closes it), so none of its late
    // events reach the manager.
    delete socket;
    socket = NetworkWebSocket::create(serverUrl);
    // On failure no callbacks are attached and connected remains false, so update() goes on
    // emptying the queue.
    if (!socket->connect()) {
        log("connection failed");
        return;
    }
    logDebug("connected");
    socket->setOnOpen([this] { onOpen(); });
    socket->setOnMessage([this](std::string text) { onMessage(text); });
    socket->setOnClose([this] { onClose(); });
    socket->setOnError([this](const ember::network::WebSocket::ErrorCode& code) { onError(code); });
}

bool MultiplayManager::isOpening() const {
    ember::network::WebSocket* link = socket ? socket->getSocket() : nullptr;
    if (!link || connected) return false;
    const ember::network::WebSocket::State state = link->getReadyState();
    // Open on the network thread, its open not yet heard here, is still opening.
    return state == ember::network::WebSocket::State::CONNECTING || state == ember::network::WebSocket::State::OPEN;
}

void MultiplayManager::disconnect() {
    // Cleared before the close, so that onClose() takes it for a wanted one and does not end a
    // battle as lost.
    connected = false;
    enemyRace = -1;
    if (socket) socket->close();
}

void MultiplayManager::onOpen() {
    logDebug("INFO : Connection opened");
    connected = true;
    // Silence is counted from the opening; a time left from the former link could trigger a ping
    // at once.
    lastReceiveAt = clock();
    // A ping the last link left unanswered says nothing about this one.
    pongReceived = true;
    justOpened = true;
}

void MultiplayManager::onClose() {
    logDebug("INFO : Connection closed");
    // A close this side did not ask for loses the link: a running battle ends without a winner.
    const bool lost = connected;
    connected = false;
    // Stops here when this side gave up the link itself. The battle has then already been told
    // where that was needed and must not be ended a second time.
    if (!lost) return;
    linkLost = true;
    if (battle) battle->endBattleOnLostLink();
}

void MultiplayManager::onError(const ember::network::WebSocket::ErrorCode& code) {
    log("chat room error: %s", ember::network::WebSocket::errorCodeName(code));
}

// Sorts a frame by its first character: "0" to "3" are room frames whose remainder is the payload,
// and everything else is a batch of battle messages separated by "/". Each non-empty frame,
// whatever its kind, renews lastReceiveAt and so puts off the next ping.
void MultiplayManager::onMessage(const std::string& text) {
    ember::logDebug("Receive : %s", text.c_str());
    if (text.empty()) {
        log("multiplay: empty frame dropped");
        return;
    }
    lastReceiveAt = clock();
    lastFrameKind = text.substr(0, 1);
    frameReceived = true;
    std::string rest = text.substr(1);
    switch (text[0]) {
        case '0': {
            logDebug("join->%s", text.c_str());
            lastPayload = rest;
            roomPayloads.push_back(rest);
            if (text.size() < 2) {
                // A bare "0" carries no opponent. It only tells this side that it is not the first
                // in the room.
                isFirstInRoom = false;
                break;
            }
            std::vector<std::string> fields = splitText(rest, "_");
            // "0abc_1200_77" sets the name abc, trophy 1200 and id 77. enemyRace 0 marks that an
            // opponent is present, which lets sendPing() work outside a battle; -1 means nobody is
            // there. With fewer than three fields the opponent's data stays unchanged.
            if (fields.size() >= 3) {
                enemyName = fields[0];
                enemyTrophy = atoi(fields[1].c_str());
                enemyId = fields[2];
                enemyRace = 0;
                roomChanged = true;
            }
            break;
        }
        case '1':
            ember::logDebug("msg");
            lastPayload = rest;
            roomPayloads.push_back(rest);
            break;
        case '2':
            logDebug("quit->%s", rest.c_str());
            lastPayload = rest;
            roomPayloads.push_back(rest);
            enemyRace = -1;
            roomChanged = true;
            if (battle) {
                // The opponent left the running battle, or the relay says this side's quit did:
                // either ends it at the next tick. Who the opponent was stays known for the result.
                std::lock_guard<std::mutex> lock(incomingLock);
                incoming.push_back(record("2", rest == "lost" ? "lost" : ""));
                break;
            }
            enemyName.clear();
            enemyTrophy = -1;
            break;
        case '3':
            if (!gameStartReceived) {
                gameStartReceived = true;
                // The relay starts both games at once, so everything the opponent sends after
                // its start comes after this frame on the link: what came before is left from
                // earlier battles. A game whose frames stalled gets this frame together with
                // the opponent's first battle messages, which must not be dropped with them.
                std::lock_guard<std::mutex> lock(incomingLock);
                incoming.clear();
                opponentFrame = -1;
                battleMessagesKept = true;
            } else {
                // A further start while the first is still marked only raises this flag. incoming
                // is not cleared again, since it may already hold messages of the battle that the
                // first start opened.
                secondGameStart = true;
            }
            gameStartTime = strtoll(rest.c_str(), nullptr, 10);
            logDebug("game start requested");
            break;
        default: {
            std::string impossible;
            {
                // The lock covers the whole batch, so its messages enter incoming together and in
                // the order they were sent. The inner block ends the lock before refuseOpponent()
                // calls into the battle, which could otherwise block if it took the same lock.
                std::lock_guard<std::mutex> lock(incomingLock);
                std::vector<std::string> parts = splitText(text, "/");
                ember::logDebug("msg received message: %s,%d", text.c_str(), static_cast<int>(parts.size()));
                for (const std::string& part : parts) {
                    if (part.empty()) {
                        logDebug("continue");
                        continue;
                    }
                    MultiplayMessage message;
                    // A piece that cannot be parsed is skipped alone, and the rest of the batch is
                    // still read.
                    if (!MultiplayMessage::parse(part, message)) continue;
                    ember::logDebug("msg.msgType: %s", message.code.c_str());
                    // Checked before the message is used, so an impossible frame never reaches
                    // opponentFrame or incoming. The rest of the batch is dropped, while the
                    // pieces before it have already been handled.
                    if (impossibleFrame(message)) {
                        impossible = part;
                        break;
                    }
                    if (message.code == "o") {
                        sendPingBack();
                    } else if (message.code == "p") {
                        logDebug("ping diff %d", static_cast<int>(clock() - pingSentAt));
                        pongReceived = true;
                    } else if (message.code == "5") {
                        // A frame below the last one reported tells nothing new.
                        opponentFrame = std::max(opponentFrame, message.value0);
                    } else {
                        // Pings, their answers and frame reports are used up above; the remaining
                        // codes wait here for the battle.
                        incoming.push_back(message);
                    }
                }
            }
            if (!impossible.empty()) refuseOpponent(impossible);
        }
    }
}

// The frame stands in value0 for a report ("5") and in frameStamp for the other listed codes.
// Codes that are not listed pass without a check, so a new code that carries a frame has to be
// added here.
bool MultiplayManager::impossibleFrame(const MultiplayMessage& message) const {
    int32_t frame = 0;
    switch (message.code[0]) {
        case '5':
            frame = message.value0;
            break;
        case 't':
        case '9':
        case '6':
        case '8':
        case 'v':
        case '4':
        case 'm':
        case 'h':
        case 'i':
        case 'j':
        case 'b':
        case 'd':
            frame = message.frameStamp;
            break;
        default:
            return false;
    }
    // The furthest accepted frame is this side's own plus both allowances; at frame 500 it is 500
    // + FRAME_LEAD + FRAMES_AHEAD_AT_MOST, and that frame itself still passes. The 64-bit sum
    // cannot overflow near the end of the int32_t range.
    const int64_t furthest = static_cast<int64_t>(battleFrame()) + FRAME_LEAD + FRAMES_AHEAD_AT_MOST;
    return frame < 0 || frame > furthest;
}

void MultiplayManager::refuseOpponent(const std::string& part) {
    log("multiplay: the opponent sent \"%.40s\", a frame no game can have reached; the link is dropped and the "
        "battle ends without a result",
        part.c_str());
    // The flags are set before the close and before the battle is told, so onClose() does not
    // report a lost link as well, and the battle already finds the reason in opponentBrokeRules.
    connected = false;
    linkLost = true;
    opponentBrokeRules = true;
    enemyRace = -1;
    if (socket) socket->close();
    if (battle) battle->endBattleOnBrokenRule();
}

void MultiplayManager::startQuickMatch() {
    logDebug("try quick match;");
    if (connected) {
        logDebug("already open");
        sendQuickMatchRequest();
    } else {
        // Only the link is opened here. A request queued now would be lost, because update()
        // empties outgoing while there is no connection; it has to be sent after onOpen() has set
        // justOpened.
        connect();
    }
}

void MultiplayManager::sendQuickMatchRequest() {
    ember::UserDefault* store = ember::UserDefault::getInstance();
    // Name, trophy and id are joined with "_", the same order in which onMessage() reads an
    // opponent from a "0" frame. Unset values go out as an empty name, 1000 and -1.
    std::string payload = store->getStringForKey("KEY_Name", "") + "_" +
                          std::to_string(store->getIntegerForKey("KEY_MULTIPLAY_TROPHY", 1000)) + "_" +
                          store->getStringForKey("KEY_SAVED_ID", "-1");
    logDebug("send msg: quick match : %d, %s", static_cast<int>(outgoing.size()), payload.c_str());
    outgoing.push_back(record("a", payload));
}

void MultiplayManager::sendRoomMessage(const std::string& kind, const std::string& payload) {
    // Cleared before sending, so a later true means that a frame arrived after this message. The
    // message goes straight to the socket, past outgoing and its interval.
    frameReceived = false;
    if (socket) socket->send(kind + payload);
}

void MultiplayManager::update(float dt) {
    if (!connected) {
        // Messages queued without a link are thrown away, so they cannot reach the opponent of a
        // later connection.
        outgoing.clear();
        return;
    }
    sendTimer += dt;
    if (sendTimer <= BATCH_INTERVAL) return;
    sendTimer = 0;
    int64_t now = clock();
    // An unanswered ping older than LINK_LOST_AFTER ends the link. The method still runs on to its
    // end, but sendQueuedNow() then finds connected false and clears the queue instead of sending
    // it.
    if (!pongReceived && now - pingSentAt > LINK_LOST_AFTER) {
        log("multiplay: no answer to the ping for %d s, the link is lost", static_cast<int>(now - pingSentAt));
        pongReceived = true;
        connected = false;
        linkLost = true;
        enemyRace = -1;
        if (socket) socket->close();
        // No side wins a battle whose link broke.
        if (battle) battle->endBattleOnLostLink();
    }
    if (now - lastReceiveAt > PING_AFTER_SILENCE) {
        sendPing();
        // Counts as if something had been received, so the next ping waits for another full
        // silence and does not go out with every batch.
        lastReceiveAt = now;
    }
    // The batch tells this side's frame as it leaves, so the opponent's lockstep knows how far it may run.
    if (battle && battle->runsLockstep()) sendFrameReport(battleFrame());
    for (const MultiplayMessage& message : outgoing) {
        ember::logDebug("sends %s", message.code.c_str());
        // The loss is timed from the first unanswered ping, not from the latest repeat.
        if (message.code == "o" && pongReceived) {
            pingSentAt = now;
            pongReceived = false;
        }
    }
    sendQueuedNow();
}

// Sends the queue without waiting for the interval; update() uses it for its regular batch too. It
// leaves sendTimer alone and does not start the timing of a ping, which update() does in its loop
// beforehand.
void MultiplayManager::sendQueuedNow() {
    if (!connected) {
        outgoing.clear();
        return;
    }
    std::string batch = MultiplayMessage::writeBatch(outgoing);
    if (!batch.empty()) {
        ember::logDebug("sends msg: %s", batch.c_str());
        if (socket) socket->send(batch);
    }
    outgoing.clear();
}

// Answers to pings stay queued, since without them the opponent would take the link for lost. A
// removed "o" does no harm: its waiting time starts only when update() sends it.
void MultiplayManager::dropBattleMessages() {
    outgoing.erase(std::remove_if(outgoing.begin(), outgoing.end(),
                                  [](const MultiplayMessage& message) { return message.code != "p"; }),
                   outgoing.end());
}

void MultiplayManager::queue(const MultiplayMessage& message, const char* logText) {
    ember::logDebug("%s", logText);
    outgoing.push_back(message);
}

void MultiplayManager::sendPing() {
    // Alone in a room nobody would answer; with an opponent the room's link is checked too.
    if (!battle && enemyRace < 0) return;
    MultiplayMessage message = record("o");
    message.frameStamp = battleFrame();
    queue(message, "send msg: ping");
}

void MultiplayManager::sendPingBack() { queue(record("p"), "send msg: pingBack"); }
void MultiplayManager::sendGameStart() { queue(record("3"), "send msg game start"); }
void MultiplayManager::sendQuit() { queue(record("2"), "send msg quit"); }
// Shares code "2" with sendQuit(), and the subject "lost" alone tells a defeat from leaving.
// onMessage() keeps this difference when it passes a quit on to the battle.
void MultiplayManager::sendLoss() { queue(record("2", "lost"), "send msg lost"); }
void MultiplayManager::sendCloseGame() { queue(record("q"), "send msg: closeGame"); }

void MultiplayManager::sendFrameReport(int32_t frame) { outgoing.push_back(record("5", std::to_string(frame))); }

void MultiplayManager::sendMoveUnit(const std::string& units, int32_t x, int32_t y, int32_t extraDelay) {
    // Orders are stamped FRAME_LEAD frames ahead of the current one, and here the caller's delay
    // comes on top: at frame 500 with a delay of 10 the stamp is 510 + FRAME_LEAD.
    queue(towards("4", units, x, y, extraDelay + battleFrame() + FRAME_LEAD), "send msg: move unit");
}

void MultiplayManager::sendCreateUnit(int32_t unitId, int32_t unitType, int32_t x, int32_t y, int32_t frameStamp) {
    // The caller supplies the finished stamp; no lead is added here.
    queue(MultiplayMessage::unitCreated(unitId, unitType, x, y, frameStamp), "send msg: create unit");
}

void MultiplayManager::sendAttackMove(const std::string& units, int32_t x, int32_t y) {
    queue(towards("m", units, x, y, battleFrame() + FRAME_LEAD), "send msg: move and attack");
}

void MultiplayManager::sendAttackTarget(const std::string& units, int32_t targetId) {
    queue(onto("j", units, targetId, battleFrame() + FRAME_LEAD), "send msg: attackTarget");
}

void MultiplayManager::sendMoveAndAttack(int32_t unitId, int32_t value1, int32_t value2, int32_t value3,
                                         int32_t value4) {
    // A report carries the current frame without FRAME_LEAD, as sendKillUnit(), sendDeadUnit() and
    // sendTreeFelled() do too, while sendWorkerBuilding() adds the lead like an order.
    queue(aboutUnit("t", unitId, value1, value2, value3, value4, battleFrame()), "send msg: move and attack");
}

void MultiplayManager::sendGatherTree(const std::string& units, int32_t treeId) {
    MultiplayMessage message = onto("d", units, treeId, battleFrame() + FRAME_LEAD);
    ember::logDebug("send msg: gather tree %d", message.frameStamp);
    outgoing.push_back(message);
}

void MultiplayManager::sendGatherGold(const std::string& units, int32_t mineId) {
    queue(onto("b", units, mineId, battleFrame() + FRAME_LEAD), "send msg: gather gold");
}

void MultiplayManager::sendWorkerBuilding(int32_t workerId, int32_t value1, int32_t value2, int32_t value3) {
    queue(aboutUnit("6", workerId, value1, value2, value3, 0, battleFrame() + FRAME_LEAD), "send msg: workerBuilding");
}

void MultiplayManager::sendKillUnit(int32_t unitId, int32_t value1, int32_t value2, int32_t value3) {
    queue(aboutUnit("8", unitId, value1, value2, value3, 0, battleFrame()), "send msg: kill unit");
}

void MultiplayManager::sendDeadUnit(int32_t unitId, int32_t value1, int32_t value2, int32_t value3) {
    queue(aboutUnit("v", unitId, value1, value2, value3, 0, battleFrame()), "send msg: dead unit");
}

void MultiplayManager::sendTreeFelled(int32_t treeId, int32_t unitId, int32_t x, int32_t y, int32_t dropOffId) {
    // Uses code "t" as sendMoveAndAttack() does, but with the tree's id as subject. The unit goes
    // into value1, the position into value2 and value3, and the drop-off into value4.
    queue(aboutUnit("t", treeId, unitId, x, y, dropOffId, battleFrame()), "send msg: tree felled");
}
