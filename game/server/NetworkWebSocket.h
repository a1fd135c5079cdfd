#pragma once

#include "ember/network/WebSocket.h"

#include <functional>
#include <string>
#include <vector>

// The game's socket: callbacks in place of the delegate, the game's protocol list, and
// texts sent while connecting held back until the socket opens.
class NetworkWebSocket : public ember::network::WebSocket::Delegate {
public:
    static NetworkWebSocket* create(const std::string& url);
    ~NetworkWebSocket() override;

    // The account's secret goes in the handshake's Authorization header, where the relays
    // read who is joining and the peers never see it; the stored one unless set here first.
    void setAccountSecret(const std::string& secret) { _secret = secret; }
    bool connect();
    void send(const std::string& text);
    bool close();

    void setOnMessage(const std::function<void(std::string)>& callback) { _messageCallback = callback; }
    void setOnClose(const std::function<void()>& callback) { _closeCallback = callback; }
    void setOnError(const std::function<void(const ember::network::WebSocket::ErrorCode&)>& callback) {
        _errorCallback = callback;
    }
    void setOnOpen(const std::function<void()>& callback) { _openCallback = callback; }

    void onOpen(ember::network::WebSocket* ws) override;
    void onMessage(ember::network::WebSocket* ws, const ember::network::WebSocket::Message& data) override;
    void onClose(ember::network::WebSocket* ws) override;
    void onError(ember::network::WebSocket* ws, const ember::network::WebSocket::ErrorCode& error) override;

    ember::network::WebSocket* getSocket() const { return _socket; }

private:
    explicit NetworkWebSocket(const std::string& url);

    ember::network::WebSocket* _socket = nullptr;
    std::string _url;
    std::string _secret;
    std::vector<std::string> _pendingMessages;
    std::function<void(std::string)> _messageCallback;
    std::function<void()> _closeCallback;
    std::function<void(const ember::network::WebSocket::ErrorCode&)> _errorCallback;
    std::function<void()> _openCallback;
};
