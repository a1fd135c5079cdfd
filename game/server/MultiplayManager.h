#pragma once

#include "ember/network/WebSocket.h"
#include "ember/scene/Node.h"
#include "game/server/MultiplayMessage.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class MultiplayBattle;
class NetworkWebSocket;

// The game's one PvP client: the link to the relay, the room state the ready room and
// the battle show, the outgoing batch every 0.3 s and the received commands, which wait
// in `incoming` (under `incomingLock`) until the battle reaches their frame. Never added
// to a scene: the ready room and the battle call update once a frame. Main thread only.
class MultiplayManager : public ember::Node {
public:
    static MultiplayManager* getInstance();

    void connect();
    void disconnect();
    // The link is being opened: connected asked for, neither open here nor failed yet.
    bool isOpening() const;
    void onOpen();
    void onMessage(const std::string& text);
    void onClose();
    void onError(const ember::network::WebSocket::ErrorCode& code);

    void startQuickMatch();
    void sendQuickMatchRequest();
    void sendRoomMessage(const std::string& kind, const std::string& payload);
    void update(float dt) override;
    // Sends the queued messages at once: the last reports of a battle that stops calling update.
    void sendQueuedNow();
    // Empties `outgoing` for a new battle but for the answers to the opponent's pings: an
    // opponent whose battle began first pings this game while its ready room still counts down.
    void dropBattleMessages();

    void sendPing();
    void sendPingBack();
    void sendGameStart();
    void sendQuit();
    // This side lost its last building: the battle is lost, as the relay hears it from this game.
    void sendLoss();
    void sendCloseGame();
    // This side's lockstep frame, which the opponent's lockstep waits for ("5").
    void sendFrameReport(int32_t frame);
    void sendMoveUnit(const std::string& units, int32_t x, int32_t y, int32_t extraDelay);
    void sendCreateUnit(int32_t unitId, int32_t unitType, int32_t x, int32_t y, int32_t frameStamp);
    void sendAttackMove(const std::string& units, int32_t x, int32_t y);
    void sendAttackTarget(const std::string& units, int32_t targetId);
    void sendMoveAndAttack(int32_t unitId, int32_t value1, int32_t value2, int32_t value3, int32_t value4);
    void sendGatherTree(const std::string& units, int32_t treeId);
    void sendGatherGold(const std::string& units, int32_t mineId);
    void sendWorkerBuilding(int32_t workerId, int32_t value1, int32_t value2, int32_t value3);
    void sendKillUnit(int32_t unitId, int32_t value1, int32_t value2, int32_t value3);
    void sendDeadUnit(int32_t unitId, int32_t value1, int32_t value2, int32_t value3);
    // A tree felled by a worker of this side: the worker's position and drop-off (-1 for none).
    void sendTreeFelled(int32_t treeId, int32_t unitId, int32_t x, int32_t y, int32_t dropOffId);
    // Returning workers are not transmitted.
    void sendBringBackLumber(const std::string&, int32_t) {}
    void sendBringBackGold(const std::string&, int32_t) {}

    // Seconds of silence before a ping, and without its answer before the link counts as lost.
    static constexpr int64_t PING_AFTER_SILENCE = 5;
    static constexpr int64_t LINK_LOST_AFTER = 15;
    static constexpr float BATCH_INTERVAL = 0.3f;
    // Frames between sending a command and applying it on both sides.
    static constexpr int32_t FRAME_LEAD = 42;
    // The furthest past this side's frame that a received frame may lie. An opponent a lead ahead
    // waits for this side's reports; only one that has heard none runs on, and not for a minute
    // of frames: a frame further on is one no game has reached.
    static constexpr int32_t FRAMES_AHEAD_AT_MOST = 3600;

    NetworkWebSocket* socket = nullptr;
    bool isFirstInRoom = false;
    bool secondGameStart = false;
    int64_t gameStartTime = 0;
    bool frameReceived = false;
    float sendTimer = 0;
    std::string lastFrameKind;
    std::string lastPayload;
    std::vector<std::string> roomPayloads;
    std::vector<MultiplayMessage> outgoing;
    std::vector<MultiplayMessage> incoming;
    std::mutex incomingLock;
    // Set when the relay's first start of a match arrives (what is left of earlier battles is
    // dropped then): the opponent's world may be built first, and its first messages, which
    // arrive before this game's world, belong to the battle about to be built.
    bool battleMessagesKept = false;
    bool connected = false;
    // The open link closed or went silent without this side asking: whatever room or battle
    // it served is over. Cleared by the next connect.
    bool linkLost = false;
    // The link was dropped because the opponent's game sent what no game sends (with linkLost).
    bool opponentBrokeRules = false;
    bool justOpened = false;
    // This side quit its battle and waits for the relay to say whose quit decided it (its own,
    // "2lost", a loss; the opponent's, "2", a win), until quitSentAt + QUIT_ANSWER_SECONDS.
    bool quitSent = false;
    int64_t quitSentAt = 0;
    static constexpr int64_t QUIT_ANSWER_SECONDS = 5;
    int32_t myRace = 0;
    int32_t enemyRace = -1;
    bool roomChanged = false;
    std::string enemyName;
    int32_t enemyTrophy = -1;
    std::string enemyId;
    bool gameStartReceived = false;
    int64_t pingSentAt = 0;
    int64_t lastReceiveAt = 0;
    bool pongReceived = true;
    // The opponent's lockstep frame as it last reported it, -1 before its first report: a game
    // whose opponent reports no frames never waits for it.
    int32_t opponentFrame = -1;

    // The relay: SKIRMORA_PVP_SERVER, else the local one on its default port.
    std::string serverUrl;
    // The running PvP battle, or null.
    MultiplayBattle* battle = nullptr;
    // Time of day in whole seconds; tests drive it.
    std::function<int64_t()> clock;

private:
    MultiplayManager();
    int32_t battleFrame() const;
    void queue(const MultiplayMessage& message, const char* logText);
    // A received frame (a report's or a stamp) that no game can have sent: below 0, or past
    // this side's frame by more than FRAMES_AHEAD_AT_MOST.
    bool impossibleFrame(const MultiplayMessage& message) const;
    // Drops the link over what the opponent sent: the relay then closes the room without a
    // result, and the battle (or the one about to be built) ends without one.
    void refuseOpponent(const std::string& part);
};
