#pragma once

#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/network/WebSocket.h"
#include "game/shell/PageBase.h"

class NetworkWebSocket;

namespace ember {
namespace ui {
class ListView;
class Text;
class TextField;
class Widget;
} // namespace ui
} // namespace ember

// The main menu's chat popup: its own connection to the chat relay, the relayed lines in a
// list of at most 50, and the line the player types. Lines of other players are shown as the
// text they are, never read as keys or formats.
class ChatRoom : public PageBase {
public:
    static ChatRoom* create();
    ~ChatRoom() override;

    bool init() override;
    void update(float dt) override;

    void addLine(const std::string& line);
    void onSocketOpen();
    void onSocketMessage(const std::string& text);
    void onSocketError(ember::network::WebSocket::ErrorCode code);
    void onCloseButton();
    void onSendButton();

    // The relay's URL: SKIRMORA_CHAT_SERVER, else port 8104 of this machine.
    static std::string serverUrl();
    // A client frame: kind, language, the product code, "_", the payload.
    static std::string frame(int kind, int language, const std::string& payload);
    static constexpr size_t kMaxLines = 50;
    // A received line's characters at most: a name, " : " and the relay's 300 characters of text.
    static constexpr size_t kMaxLineCharacters = 340;

    ember::Size visibleSize;
    NetworkWebSocket* socket = nullptr;
    ember::ui::Text* lineTemplate = nullptr;
    ember::ui::ListView* lineList = nullptr;
    ember::ui::TextField* inputField = nullptr;
    bool hasNewLines = false;
    std::vector<std::string> pendingLines;
    // "Connecting..." stands first in the list until the relay answers.
    ember::ui::Widget* connectingLine = nullptr;
    bool connectionOpened = false;

protected:
    // The back key leaves the room as its close button does: the others read that the player left.
    void leave() override { onCloseButton(); }

private:
    ChatRoom() = default;
    void sendFrame(int kind, const std::string& payload);
    // A join or quit line: the language text with the player's name where "FORMAT" stands.
    std::string announcement(const char* key, const std::string& name) const;
    // Shows a line with the plain text, or (for the page's own notes) by its key.
    void showLine(const std::string& line, bool byKey);
    // The socket outlives nothing: its handlers are dropped before it goes.
    void detachSocket();
};
