/*
 * Runs a chat popup over one web socket. Setup opens the connection, wires its handlers and builds
 * the popup from a layout. Received frames become text in pendingLines, and the next update moves
 * that text into the visible list, with hasNewLines as the signal between the two. Typed text goes
 * the other way, packed into a frame and handed to the socket. Leaving sends a last frame with the
 * player's name, then drops the handlers and deletes the socket; the destructor repeats only the
 * socket part, for a page that goes without being closed.
 */
#include "game/pages/ChatRoom.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "game/pages/Title.h"
#include "game/server/NetworkWebSocket.h"
#include "game/shell/LanguageManager.h"

namespace {

const ember::Color4B kOwnLineColour(150, 163, 83, 255);

std::string playerName() { return ember::UserDefault::getInstance()->getStringForKey("KEY_Name", ""); }

const char* errorName(ember::network::WebSocket::ErrorCode code) {
    switch (code) {
        case ember::network::WebSocket::ErrorCode::TIME_OUT:
            return "TIME_OUT";
        case ember::network::WebSocket::ErrorCode::CONNECTION_FAILURE:
            return "CONNECTION_FAILURE";
        case ember::network::WebSocket::ErrorCode::UNKNOWN:
            return "UNKNOWN";
    }
    return "";
}

// What arrives as one line draws as one: control characters and line or paragraph separators
// become spaces, the bidirectional embeddings, overrides and isolates go, and the text ends after
// `most` characters. A relay already sends lines so; this holds whatever arrives.
std::string oneLine(const std::string& text, size_t most) {
    // The loop walks UTF-8 sequences, not bytes, so the cut at `most` never splits a character:
    // "é" is two bytes but counts once.
    std::string line;
    size_t characters = 0;
    for (size_t at = 0; at < text.size() && characters < most;) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the sequence length: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3, 0xF0
        // gives 4. A stray continuation byte counts as a character of its own, so the loop still
        // moves on.
        size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the text is shortened to what is left, which keeps the
        // reads of the second and third byte inside the string.
        length = std::min(length, text.size() - at);
        const auto second = length == 3 ? static_cast<unsigned char>(text[at + 1]) : 0;
        const auto third = length == 3 ? static_cast<unsigned char>(text[at + 2]) : 0;
        // Three ranges count as control: ASCII below 0x20 and 0x7F, the two-byte codes C2 80 to C2
        // 9F, and the separators E2 80 A8 and E2 80 A9.
        const bool control = lead < 0x20 || lead == 0x7F ||
                             (lead == 0xC2 && length == 2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) ||
                             (lead == 0xE2 && second == 0x80 && (third == 0xA8 || third == 0xA9));
        const bool bidi = lead == 0xE2 && ((second == 0x80 && third >= 0xAA && third <= 0xAE) ||
                                           (second == 0x81 && third >= 0xA6 && third <= 0xA9));
        if (control)
            line += ' ';
        else if (!bidi)
            line.append(text, at, length);
        // A dropped direction mark uses up none of the allowance, while a control character does,
        // since a space takes its place.
        if (!bidi) ++characters;
        at += length;
    }
    return line;
}

bool onlyBlanks(const std::string& text) {
    // The cast matters: isspace is undefined for negative values, which bytes of non-ASCII text
    // can be where char is signed. Empty text counts as blank.
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

ChatRoom* ChatRoom::create() {
    // The page joins the autorelease pool only once init has succeeded. After a failed init it is
    // deleted here, and the destructor then closes the socket that init may already have made.
    auto* page = new (std::nothrow) ChatRoom();
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

ChatRoom::~ChatRoom() { detachSocket(); }

std::string ChatRoom::serverUrl() {
    const char* url = std::getenv("SKIRMORA_CHAT_SERVER");
    // A variable that is set but empty counts as unset.
    return url && *url ? url : "http://127.0.0.1:8104";
}

std::string ChatRoom::frame(int kind, int language, const std::string& payload) {
    // frame(1, 0, "hi") gives "10qx_hi". The payload is appended after formatting, so a percent
    // sign typed by a player stays text. Nothing separates the two numbers: kind 1 with language
    // 12 would read the same as kind 11 with language 2.
    return ember::StringUtils::formatString("%d%d%s_", kind, language, "qx") + payload;
}

bool ChatRoom::init() {
    if (!PageBase::init()) return false;
    socket = NetworkWebSocket::create(serverUrl());
    // A failed connect does not fail the page; the popup is still built, only without handlers on
    // the socket.
    if (socket->connect()) {
        ember::logDebug("connected");
        socket->setOnOpen([this] { onSocketOpen(); });
        socket->setOnMessage([this](const std::string& text) { onSocketMessage(text); });
        socket->setOnClose([] { ember::logDebug("INFO : Connection closed"); });
        socket->setOnError([this](const ember::network::WebSocket::ErrorCode& code) { onSocketError(code); });
    } else {
        ember::log("connection failed");
    }
    visibleSize = ember::Director::getInstance()->getVisibleSize();
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("Chat.lyb");
    if (!popup) {
        ember::log("ChatRoom: Chat.lyb could not be loaded");
        return false;
    }
    addChild(popup, 4);
    popup->setName("chatPopup");
    pushFace(popup);
    const ember::Size size = popup->getContentSize();
    // Half the leftover space goes on each side: a popup 800 wide in a visible width of 1080
    // stands at x = 140.
    popup->setPosition(
        ember::Vec2(visibleSize.width / 2.0f - size.width / 2.0f, visibleSize.height / 2.0f - size.height / 2.0f));
    // Both widgets close the room. A button missing from the layout is passed over, whereas the
    // list, the template and the text field below are required.
    for (const char* name : {"btnClose", "btnBlock"})
        if (auto* button = dynamic_cast<ember::ui::Widget*>(Title::findNode(popup, name)))
            button->addClickEventListener([this](ember::Ref*) { onCloseButton(); });
    Title::setKey(Title::findNode(popup, "lblTitle"), "chat room");
    Title::setKey(Title::findNode(popup, "lblWarning"), "char warning");
    lineList = dynamic_cast<ember::ui::ListView*>(Title::findNode(popup, "lvLines"));
    lineTemplate = dynamic_cast<ember::ui::Text*>(Title::findNode(popup, "lblTemp"));
    inputField = dynamic_cast<ember::ui::TextField*>(Title::findNode(popup, "tfLine"));
    if (!lineList || !lineTemplate || !inputField) {
        ember::log("ChatRoom: Chat.lyb lacks lvLines, lblTemp or tfLine");
        return false;
    }
    lineList->setClippingEnabled(true);
    // The template stands in the list in the layout; outside it, it is never one of the 50
    // lines that the list drops from the top.
    lineTemplate->retain();
    lineTemplate->removeFromParent();
    popup->addChild(lineTemplate);
    // The retain above is balanced only now that the popup is the parent; without it, taking the
    // template out of the list could destroy it.
    lineTemplate->release();
    lineTemplate->setVisible(false);
    inputField->setString("");
    if (auto* send = dynamic_cast<ember::ui::Widget*>(Title::findNode(popup, "btnSend")))
        send->addClickEventListener([this](ember::Ref*) { onSendButton(); });
    addLine("Connecting...");
    // The line just added is the last item. Its pointer is kept so that update can take it out
    // once the connection is open.
    connectingLine = lineList->getItems().empty() ? nullptr : lineList->getItems().back();
    // The page's 0.1 s tick (PageBase) runs update.
    return true;
}

void ChatRoom::update(float dt) {
    PageBase::update(dt);
    if (!hasNewLines) return;
    // Cleared before the work, so the ticks that follow return early until a handler sets it
    // again.
    hasNewLines = false;
    if (connectionOpened && connectingLine && lineList) {
        lineList->removeItem(lineList->getIndex(connectingLine));
        connectingLine = nullptr;
    }
    std::vector<std::string> lines;
    // The swap leaves pendingLines empty, so each line is shown once.
    lines.swap(pendingLines);
    for (const std::string& line : lines) showLine(line, false);
}

void ChatRoom::sendFrame(int kind, const std::string& payload) {
    if (socket) socket->send(frame(kind, LanguageManager::getInstance()->getSelectedLanguage(), payload));
}

void ChatRoom::onSocketOpen() {
    ember::logDebug("INFO : Connection opened");
    connectionOpened = true;
    // Set although no line is waiting: update removes the connecting line only on a tick that
    // finds this flag.
    hasNewLines = true;
    sendFrame(0, playerName());
}

std::string ChatRoom::announcement(const char* key, const std::string& name) const {
    std::string text = LanguageManager::getInstance()->getString(key);
    const size_t mark = text.find("FORMAT");
    // Only the first mark is replaced, and 6 is the length of "FORMAT". "FORMAT joined" with the
    // name Ann becomes "Ann joined"; a text without the mark comes back unchanged, without the
    // name.
    if (mark != std::string::npos) text.replace(mark, 6, name);
    return text;
}

void ChatRoom::onSocketMessage(const std::string& text) {
    ember::logDebug("Receive : %s", text.c_str());
    if (text.empty()) return;
    // The first byte is the kind and the rest is the payload: "1Ann : hi" is a message reading
    // "Ann : hi". For kinds 0 and 2 the payload is the player's name.
    const std::string payload = text.substr(1);
    switch (text[0]) {
        case '0':
            ember::logDebug("join");
            pendingLines.push_back(announcement("chat join format", payload));
            break;
        case '1':
            ember::logDebug("msg");
            pendingLines.push_back(oneLine(payload, kMaxLineCharacters));
            break;
        case '2':
            pendingLines.push_back(announcement("chat quit format", payload));
            ember::logDebug("quit");
            break;
        default:
            // An unknown kind leaves both the queue and the flag untouched.
            return;
    }
    hasNewLines = true;
}

void ChatRoom::onSocketError(ember::network::WebSocket::ErrorCode code) {
    ember::log("chat room error: %s", errorName(code));
    // Shown at once and by key; pendingLines would not do, because update shows its entries as
    // plain text.
    showLine("connection failed", true);
}

void ChatRoom::onSendButton() {
    if (!inputField) return;
    const std::string text = inputField->getString();
    // Blank input is not sent and stays in the field.
    if (text.empty() || onlyBlanks(text)) return;
    // The typed text is not added to the list here; lines of chat enter it only through
    // onSocketMessage.
    sendFrame(1, text);
    inputField->setString("");
}

void ChatRoom::onCloseButton() {
    // Must come before detachSocket, since sendFrame does nothing once the socket is null.
    sendFrame(2, playerName());
    detachSocket();
    close();
}

void ChatRoom::detachSocket() {
    if (!socket) return;
    // The handlers capture this page, so they are cleared before close, which then cannot call
    // back into a page being torn down. The null at the end makes a second call harmless, as when
    // the destructor runs after the close button.
    socket->setOnOpen(nullptr);
    socket->setOnMessage(nullptr);
    socket->setOnClose(nullptr);
    socket->setOnError(nullptr);
    socket->close();
    delete socket;
    socket = nullptr;
}

void ChatRoom::addLine(const std::string& line) { showLine(line, true); }

void ChatRoom::showLine(const std::string& line, bool byKey) {
    if (!lineTemplate || !lineList) return;
    auto* label = dynamic_cast<ember::ui::Text*>(lineTemplate->clone());
    if (!label) return;
    const std::string name = playerName();
    // A line takes the player's colour when it starts with the player's name, as "Ann : hi" does
    // for Ann. With no name stored, every line takes it.
    if (name.empty() || line.compare(0, name.size(), name) == 0) label->setTextColor(kOwnLineColour);
    // The clone comes from a template that init has hidden.
    label->setVisible(true);
    lineList->pushBackCustomItem(label);
    LanguageManager* language = LanguageManager::getInstance();
    if (byKey)
        language->setTextByKey(label, line);
    else
        language->setText(label, line);
    if (lineList->getItems().size() > kMaxLines) {
        // The 51st line pushes out the first. If that is the connecting line, its pointer is
        // cleared before the item goes, or update would later look up a removed widget.
        if (lineList->getItem(0) == connectingLine) connectingLine = nullptr;
        lineList->removeItem(0);
    }
    lineList->scrollToBottom(0.3f, true);
}
