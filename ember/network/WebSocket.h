#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct lws;
struct lws_protocols;
struct lws_vhost;

namespace ember {

class EventListenerCustom;
class Scheduler;

namespace network {

class SocketWorker;

// A WebSocket client connection. Every socket of the process shares one network
// thread; every event reaches the delegate on the main thread.
class WebSocket {
public:
    enum class ErrorCode {
        TIME_OUT = 0,
        CONNECTION_FAILURE = 1,
        UNKNOWN = 2,
    };

    enum class State {
        CONNECTING = 0,
        OPEN = 1,
        CLOSING = 2,
        CLOSED = 3,
    };

    // The buffer of one outgoing fragment: the library's reserved space, then the payload.
    struct OutgoingFrame {
        std::vector<unsigned char> buffer;
        unsigned char* payload = nullptr;
        int64_t payloadLength = 0;
        int64_t frameLength = 0;
    };

    struct Message {
        char* bytes = nullptr;
        int64_t length = 0;
        int64_t sentBytes = 0;
        bool binary = false;
        OutgoingFrame* frame = nullptr;
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onOpen(WebSocket* ws) = 0;
        virtual void onMessage(WebSocket* ws, const Message& data) = 0;
        virtual void onClose(WebSocket* ws) = 0;
        virtual void onError(WebSocket* ws, const ErrorCode& error) = 0;
    };

    WebSocket();
    virtual ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Extra "Name: value" lines of the opening handshake (an Authorization header), set before
    // init; a line without a colon, or holding a line break, is refused with a log line.
    bool setHeaderLines(const std::vector<std::string>& lines);
    // False for an empty URL; otherwise the connection starts on the network thread.
    bool init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols = nullptr,
              const std::string& caFilePath = "");
    // Queues a text; dropped unless the socket is open.
    void send(const std::string& message);
    // Waits up to about two seconds for the connection to go, then lets it finish on
    // its own; a socket that never opened is not waited on.
    void close();
    void closeAsync() { requestAsyncClose(); }
    State getReadyState();
    const std::string& getUrl() const { return _url; }
    const std::string& getProtocol() const { return _protocolNames; }

    static const char* errorCodeName(ErrorCode code);
    // How long close() waits for the close handshake.
    static constexpr int CLOSE_WAIT_MILLISECONDS = 2000;

private:
    friend class SocketWorker;
    friend int socketProtocolCallback(lws* wsi, int reason, void* user, void* in, size_t len);

    enum CloseMode { NO_CLOSE = 0, WAITING_SYNC_CLOSE = 1, SYNC_CLOSE_DONE = 2, ASYNC_CLOSE = 3 };

    void connectOnNetworkThread();
    lws_vhost* createVirtualHost(lws_protocols* protocols, bool secure);
    void onConnectionOpened();
    int onWritable();
    bool hasPendingWrites();
    void onClientReceivedData(void* in, size_t len);
    void onConnectionError();
    void onConnectionClosed();
    void post(std::function<void(Delegate*)> event);
    void requestAsyncClose();

    std::mutex _stateLock;
    State _readyState = State::CONNECTING;
    std::string _url;
    std::vector<char> _fragmentBuffer;
    lws* _connection = nullptr;
    lws_vhost* _vhost = nullptr;
    lws_protocols* _protocolTable = nullptr;
    std::string _protocolNames;
    std::shared_ptr<std::atomic<bool>> _destroyedFlag;
    Delegate* _delegate = nullptr;
    std::mutex _closeLock;
    std::condition_variable _closeSignal;
    int _closeMode = NO_CLOSE;
    bool _closeFinished = false;
    std::string _certificateFile;
    // Lower-case "name:" and value pairs, as the handshake writer takes them.
    std::vector<std::pair<std::string, std::string>> _headers;
    EventListenerCustom* _resetListener = nullptr;
    Scheduler* _scheduler = nullptr;
};

} // namespace network
} // namespace ember
