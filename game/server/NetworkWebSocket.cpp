#include "game/server/NetworkWebSocket.h"

#include "game/server/BuggyServerManager.h"
#include "ember/core/Log.h"
#include "ember/platform/UserDefault.h"

using ember::network::WebSocket;

NetworkWebSocket* NetworkWebSocket::create(const std::string& url) { return new NetworkWebSocket(url); }

NetworkWebSocket::NetworkWebSocket(const std::string& url)
    : _url(url), _secret(ember::UserDefault::getInstance()->getStringForKey(BuggyServerManager::kSecretKey, "")) {}

NetworkWebSocket::~NetworkWebSocket() {
    if (!_socket) return;
    _socket->close();
    // The wrapper owns its socket: deleting it drops the events still queued for this
    // wrapper, which would otherwise reach it after it is gone.
    delete _socket;
    _socket = nullptr;
}

bool NetworkWebSocket::connect() {
    if (_socket) {
        _socket->close();
        delete _socket;
    }
    _socket = new WebSocket();
    // The empty first name is part of the header the servers expect: ",echo-protocol".
    std::vector<std::string> protocols = {"", "echo-protocol"};
    if (!_secret.empty()) _socket->setHeaderLines({"Authorization: Bearer " + _secret});
    return _socket->init(*this, _url, &protocols, "");
}

void NetworkWebSocket::send(const std::string& text) {
    if (!_socket) return;
    switch (_socket->getReadyState()) {
        case WebSocket::State::OPEN:
            // Open on the worker but not yet told here: the held texts must leave first.
            if (_pendingMessages.empty())
                _socket->send(text);
            else
                _pendingMessages.push_back(text);
            break;
        case WebSocket::State::CONNECTING:
            _pendingMessages.push_back(text);
            break;
        default:
            break;
    }
}

bool NetworkWebSocket::close() {
    if (_socket && _socket->getReadyState() == WebSocket::State::OPEN) _socket->close();
    return true;
}

void NetworkWebSocket::onOpen(WebSocket*) {
    // A close on this thread since the worker posted the open has been reported already.
    if (!_socket || _socket->getReadyState() != WebSocket::State::OPEN) {
        ember::logDebug("NetworkWebSocket: the open of a link closed since is not reported");
        _pendingMessages.clear();
        return;
    }
    std::vector<std::string> pending;
    pending.swap(_pendingMessages);
    for (const std::string& text : pending) send(text);
    if (_openCallback) _openCallback();
}

void NetworkWebSocket::onMessage(WebSocket*, const WebSocket::Message& data) {
    if (_messageCallback) _messageCallback(std::string(data.bytes, static_cast<size_t>(data.length)));
}

void NetworkWebSocket::onClose(WebSocket*) {
    if (_closeCallback) _closeCallback();
}

void NetworkWebSocket::onError(WebSocket*, const WebSocket::ErrorCode& error) {
    if (_errorCallback) _errorCallback(error);
}
