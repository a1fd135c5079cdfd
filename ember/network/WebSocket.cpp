/*
 * Runs client WebSocket connections through libwebsockets on one network thread shared by the
 * process's sockets. init queues a connect entry and starts the thread if none runs; send queues
 * copies of messages, which the thread writes when a connection is writable. Library callbacks are
 * matched to a listed socket and change its state; events reach the delegate through post on the
 * main thread, except that a blocking close calls onClose itself. Where locks nest, the order is
 * instance mutex, worker mutex, state lock, close lock. Destroying the last socket stops and joins
 * the thread.
 */
#include "ember/network/WebSocket.h"

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerCustom.h"
#include "ember/core/Log.h"
#include "ember/core/Scheduler.h"
#include "ember/network/Uri.h"
#include "ember/platform/FileUtils.h"

#include <libwebsockets.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <list>
#include <thread>

namespace ember {
namespace network {

// Outside the anonymous namespace: the worker, a friend of WebSocket, holds a list of them.
enum SocketMessageKind { SEND_TEXT = 0, SEND_BINARY = 1, CREATE_CONNECTION = 2 };

// One entry of the worker's list. user is not owned, so a socket's entries are purged when it is
// destroyed; data belongs to the entry and is null for CREATE_CONNECTION.
struct SocketMessage {
    uint32_t id = 0;
    int kind = SEND_TEXT;
    WebSocket::Message* data = nullptr;
    WebSocket* user = nullptr;
};

namespace {

// The largest payload put into one outgoing frame; a longer message goes out as several fragments.
constexpr int64_t FRAGMENT_SIZE = 65536;
constexpr size_t RECEIVE_BUFFER_SIZE = 65536;

// The network thread's callbacks look sockets up while the main thread adds and
// removes them; connecting runs callbacks from inside the lookup, hence recursive.
// Both live for the whole process: a thread still serving at exit may use them.
std::recursive_mutex& instanceMutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

std::vector<WebSocket*>& instances() {
    static auto* list = new std::vector<WebSocket*>;
    return *list;
}

// Set and cleared by the network thread, while other threads read it to wake the service. Null
// before the context exists and once it is given up.
std::atomic<lws_context*> socketContext{nullptr};
std::atomic<uint32_t> messageIdCounter{0};
std::atomic<unsigned> protocolIdCounter{0};

lws_extension extensionTable[] = {
    {"permessage-deflate", lws_extension_callback_pm_deflate, "permessage-deflate; client_max_window_bits"},
    {"deflate-frame", lws_extension_callback_pm_deflate, "deflate_frame"},
    {nullptr, nullptr, nullptr},
};

void discardLibraryLog(int, const char*) {}

// Message does not free what it points to, because the one built in onClientReceivedData borrows
// its bytes from a vector. Queued messages own theirs and are released here. Null is accepted,
// since connect entries carry no message.
void freeMessage(WebSocket::Message* message) {
    if (!message) return;
    delete message->frame;
    delete[] message->bytes;
    delete message;
}

// lws_cancel_service ends a waiting lws_service call, so the next pass sees new entries and
// states. Without a context there is nothing to wake, and entries simply wait in the list.
void wakeService() {
    if (lws_context* context = socketContext.load()) lws_cancel_service(context);
}

} // namespace

int socketProtocolCallback(lws* wsi, int reason, void* user, void* in, size_t len);

namespace {
// Serves the context itself and the sockets that name no subprotocol. The row with a null callback
// ends the table.
lws_protocols defaultProtocols[] = {
    {"", reinterpret_cast<lws_callback_function*>(&socketProtocolCallback), 0, RECEIVE_BUFFER_SIZE, ~0u, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};
} // namespace

// The process's one network thread with its work list.
class SocketWorker {
public:
    void start() { _thread = std::thread(&SocketWorker::threadEntry, this); }

    // The flag is set before the wake-up, so the thread finds it when lws_service returns. The
    // tables are freed after the join, because by then threadEntry has destroyed the context that
    // may refer to them.
    void stop() {
        _quitRequested = true;
        wakeService();
        if (_thread.joinable()) _thread.join();
        std::lock_guard<std::mutex> lock(_mutex);
        for (SocketMessage* entry : _workList) {
            freeMessage(entry->data);
            delete entry;
        }
        _workList.clear();
        for (lws_protocols* table : _retiredTables) freeProtocolTable(table);
        _retiredTables.clear();
    }

    // Takes ownership of data, which is freed once written or when its entry is dropped, purged or
    // left over at stop. Entries are added at the end, so a socket's messages go out in the order
    // they were queued.
    void append(int kind, WebSocket* user, WebSocket::Message* data) {
        auto* entry = new SocketMessage;
        entry->id = ++messageIdCounter;
        entry->kind = kind;
        entry->data = data;
        entry->user = user;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _workList.push_back(entry);
        }
        wakeService();
    }

    // Drops a destroyed socket's entries so nothing refers to it.
    void purge(WebSocket* user) {
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto it = _workList.begin(); it != _workList.end();) {
            if ((*it)->user == user) {
                freeMessage((*it)->data);
                delete *it;
                it = _workList.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A socket's protocol table may still be referred to by its virtual host, which
    // lives as long as the context: freed after the context.
    void retireProtocolTable(lws_protocols* table) {
        std::lock_guard<std::mutex> lock(_mutex);
        _retiredTables.push_back(table);
    }

    // Relies on the zeroed last row to find the end. Names are deleted as arrays allocated by
    // init, so defaultProtocols must not be passed here.
    static void freeProtocolTable(lws_protocols* table) {
        for (lws_protocols* entry = table; entry->callback; ++entry) delete[] entry->name;
        delete[] table;
    }

    // A connection's virtual host, finished with once the connection is gone; destroyed
    // on the next pass, outside the library's callbacks. Network thread only.
    void retireVirtualHost(lws_vhost* host) {
        // Null arrives when the error callback has already handed the host over.
        if (host) _deadHosts.push_back(host);
    }

    std::mutex& mutex() { return _mutex; }
    std::list<SocketMessage*>& workList() { return _workList; }

private:
    void threadEntry() {
        createSocketContext();
        while (!_quitRequested) serviceOnce();
        // The shared pointer is cleared before the context is destroyed, so a wakeService that
        // starts later finds none.
        if (lws_context* context = socketContext.exchange(nullptr)) lws_context_destroy(context);
    }

    void createSocketContext() {
        lws_set_log_level(911, discardLibraryLog);
        lws_context_creation_info info;
        memset(&info, 0, sizeof info);
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = defaultProtocols;
        info.gid = -1;
        info.uid = -1;
        // With explicit virtual hosts the context makes none of its own; createVirtualHost adds
        // one for each connection.
        info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
        socketContext = lws_create_context(&info);
    }

    void serviceOnce() {
        lws_context* context = socketContext.load();
        // Without a context the loop only idles until stop is requested; the pause keeps it from
        // spinning.
        if (!context) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            return;
        }
        for (lws_vhost* host : _deadHosts) lws_vhost_destroy(host);
        _deadHosts.clear();
        // Connect entries are taken out under the list lock, but the connecting waits until it is
        // released: it needs the instance mutex, and init holds that one while append takes the
        // list lock. Nesting them the other way round here could deadlock. Message entries stay
        // for onWritable.
        std::vector<WebSocket*> toConnect;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            for (auto it = _workList.begin(); it != _workList.end();) {
                if ((*it)->kind == CREATE_CONNECTION) {
                    toConnect.push_back((*it)->user);
                    delete *it;
                    it = _workList.erase(it);
                } else {
                    ++it;
                }
            }
        }
        {
            std::lock_guard<std::recursive_mutex> lock(instanceMutex());
            auto& list = instances();
            // A socket may have been destroyed after its entry was taken out, where purge no
            // longer reaches it, so only addresses still listed are used. The mutex stays held,
            // which keeps the socket from being destroyed during the connect.
            for (WebSocket* socket : toConnect)
                if (std::find(list.begin(), list.end(), socket) != list.end()) socket->connectOnNetworkThread();
            askWritableWhereNeeded();
        }
        // This release waits for traffic itself (its time-out is ignored); sends and closes
        // wake it with lws_cancel_service, so no pause between passes is needed.
        lws_service(context, 0);
    }

    // A writeable callback only for sockets with something to write or to close, so
    // an idle connection costs nothing. Instance mutex held.
    void askWritableWhereNeeded() {
        std::vector<WebSocket*> pending;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            for (SocketMessage* entry : _workList) pending.push_back(entry->user);
        }
        for (WebSocket* socket : instances()) {
            if (!socket->_connection) continue;
            bool wanted = std::find(pending.begin(), pending.end(), socket) != pending.end();
            // A closing socket needs the callback even with nothing queued, because onWritable is
            // where the close is started.
            if (!wanted) wanted = socket->getReadyState() == WebSocket::State::CLOSING;
            if (wanted) lws_callback_on_writable(socket->_connection);
        }
    }

    std::mutex _mutex;
    std::list<SocketMessage*> _workList;
    std::vector<lws_protocols*> _retiredTables;
    std::vector<lws_vhost*> _deadHosts;
    std::thread _thread;
    std::atomic<bool> _quitRequested{false};
};

namespace {
// Created by init and taken down with the last socket. Read and changed under instanceMutex().
SocketWorker* socketWorker = nullptr;
}

// Receives the library's events on the network thread. The socket comes from the userdata given at
// connect, not from the unnamed parameter. A nonzero return makes the library end the connection.
int socketProtocolCallback(lws* wsi, int reason, void*, void* in, size_t len) {
    if (!wsi) return 0;
    auto* socket = static_cast<WebSocket*>(lws_wsi_user(wsi));
    if (!socket) return 0;
    std::lock_guard<std::recursive_mutex> lock(instanceMutex());
    auto& list = instances();
    // A destroyed socket, or a new one that took its address, is not this connection's.
    if (std::find(list.begin(), list.end(), socket) == list.end() || socket->_connection != wsi) return 0;
    switch (reason) {
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            socket->onConnectionError();
            socket->_connection = nullptr;
            if (socketWorker) socketWorker->retireVirtualHost(socket->_vhost);
            // This event can arrive inside lws_client_connect_via_info; the cleared pointer keeps
            // connectOnNetworkThread from retiring the same host twice.
            socket->_vhost = nullptr;
            return 0;
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            socket->onConnectionOpened();
            return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE:
            socket->onClientReceivedData(in, len);
            return 0;
        case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER: {
            auto** at = static_cast<unsigned char**>(in);
            // Each added header moves *at forward, while end stays as the limit of the buffer. A
            // header that does not fit ends the handshake with -1.
            unsigned char* end = *at + len;
            for (const auto& [name, value] : socket->_headers)
                if (lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(name.c_str()),
                                                reinterpret_cast<const unsigned char*>(value.data()),
                                                static_cast<int>(value.size()), at, end))
                    return -1;
            return 0;
        }
        case LWS_CALLBACK_CLIENT_WRITEABLE:
            return socket->onWritable();
        // This release reports a client's close before the connection is destroyed.
        case LWS_CALLBACK_CLIENT_CLOSED:
            socket->onConnectionClosed();
            return 0;
        // Calling onConnectionClosed again after LWS_CALLBACK_CLIENT_CLOSED gives the delegate no
        // second onClose. The pointer is dropped here, with the connection about to vanish, and
        // its virtual host can be retired.
        case LWS_CALLBACK_WSI_DESTROY:
            socket->onConnectionClosed();
            socket->_connection = nullptr;
            if (socketWorker) socketWorker->retireVirtualHost(socket->_vhost);
            socket->_vhost = nullptr;
            return 0;
        default:
            return 0;
    }
}

// From here on callbacks can find the socket in the list. Posted events go to the scheduler that
// is current now, even if another one takes over later.
WebSocket::WebSocket()
    : _destroyedFlag(std::make_shared<std::atomic<bool>>(false)), _scheduler(Scheduler::getCurrent()) {
    _fragmentBuffer.reserve(4096);
    {
        std::lock_guard<std::recursive_mutex> lock(instanceMutex());
        instances().push_back(this);
    }
    if (EventDispatcher* dispatcher = EventDispatcher::getCurrent()) {
        auto flag = _destroyedFlag;
        // The flag is captured by value and tested before close, since the socket may be gone when
        // the event arrives.
        _resetListener = dispatcher->addCustomEventListener("director_reset", [this, flag](EventCustom*) {
            if (!*flag) close();
        });
        _resetListener->retain();
    }
}

// Leaves the list first, so neither callbacks nor the connect pass find the socket any more, then
// drops its entries. The last socket also clears socketWorker, so a later init starts a new one.
// An open socket gets no onClose from being destroyed: functions already posted see the flag and
// do nothing.
WebSocket::~WebSocket() {
    SocketWorker* retiring = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(instanceMutex());
        auto& list = instances();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (socketWorker) {
            socketWorker->purge(this);
            if (_protocolTable) socketWorker->retireProtocolTable(_protocolTable);
        } else if (_protocolTable) {
            SocketWorker::freeProtocolTable(_protocolTable);
        }
        _protocolTable = nullptr;
        if (list.empty()) {
            retiring = socketWorker;
            socketWorker = nullptr;
        }
        _destroyedFlag->store(true);
    }
    // Joined without the instance lock: the network thread's callbacks take it.
    if (retiring) {
        retiring->stop();
        delete retiring;
    }
    if (_resetListener) {
        if (EventDispatcher* dispatcher = EventDispatcher::getCurrent())
            dispatcher->removeEventListener(_resetListener);
        _resetListener->release();
    }
}

const char* WebSocket::errorCodeName(ErrorCode code) {
    switch (code) {
        case ErrorCode::TIME_OUT:
            return "TIME_OUT";
        case ErrorCode::CONNECTION_FAILURE:
            return "CONNECTION_FAILURE";
        case ErrorCode::UNKNOWN:
            return "UNKNOWN";
    }
    return "";
}

// All or nothing: the lines are collected in a local list, and _headers is replaced only when
// every line has passed. Call it before init, since the network thread reads _headers during the
// handshake.
bool WebSocket::setHeaderLines(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::string>> headers;
    for (const std::string& line : lines) {
        const size_t colon = line.find(':');
        // A line break inside a value would begin another header, and a colon at index 0 means an
        // empty name.
        if (colon == std::string::npos || colon == 0 || line.find_first_of("\r\n") != std::string::npos) {
            log("WebSocket: a handshake header line must be \"Name: value\" on one line; none are sent");
            return false;
        }
        // The colon stays with the name, as lws_add_http_header_by_name expects. "X-Token:  abc"
        // becomes "x-token:" and "abc"; nothing but spaces after the colon gives an empty value.
        std::string name = line.substr(0, colon + 1);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        const size_t start = line.find_first_not_of(' ', colon + 1);
        headers.emplace_back(name, start == std::string::npos ? "" : line.substr(start));
    }
    _headers = std::move(headers);
    return true;
}

// True means only that the connect was queued; how the attempt ends is reported to the delegate
// later. The delegate is kept by address and must stay valid as long as events can be delivered.
bool WebSocket::init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols,
                     const std::string& caFilePath) {
    _delegate = &delegate;
    _url = url;
    _certificateFile = caFilePath;
    if (_url.empty()) return false;
    if (protocols && !protocols->empty()) {
        size_t count = protocols->size();
        // One row more than there are names, all zeroed, so that the last ends the table. The
        // names "chat" and "news" give three rows and "chat,news" as the offer to the server.
        _protocolTable = new lws_protocols[count + 1];
        memset(_protocolTable, 0, sizeof(lws_protocols) * (count + 1));
        for (size_t i = 0; i < count; ++i) {
            const std::string& name = (*protocols)[i];
            char* copy = new char[name.size() + 1];
            memcpy(copy, name.c_str(), name.size() + 1);
            _protocolTable[i].name = copy;
            _protocolTable[i].callback = reinterpret_cast<lws_callback_function*>(&socketProtocolCallback);
            _protocolTable[i].per_session_data_size = 0;
            _protocolTable[i].rx_buffer_size = RECEIVE_BUFFER_SIZE;
            _protocolTable[i].id = ++protocolIdCounter;
            if (i) _protocolNames += ",";
            _protocolNames += name;
        }
    }
    bool created = false;
    {
        std::lock_guard<std::recursive_mutex> lock(instanceMutex());
        if (!socketWorker) {
            socketWorker = new SocketWorker;
            created = true;
        }
        // Queued before a new thread starts, so its first pass already finds the entry. Holding
        // the instance mutex throughout keeps the worker from being retired in between.
        socketWorker->append(CREATE_CONNECTION, this, nullptr);
        if (created) socketWorker->start();
    }
    return true;
}

void WebSocket::send(const std::string& message) {
    // Before the handshake is done, or once closing has begun, the message is dropped without
    // notice.
    if (getReadyState() != State::OPEN) return;
    auto* data = new Message;
    // The additional byte holds the terminating zero; length leaves it out, so it is not sent.
    data->bytes = new char[message.size() + 1];
    memcpy(data->bytes, message.c_str(), message.size() + 1);
    data->length = static_cast<int64_t>(message.size());
    std::lock_guard<std::recursive_mutex> lock(instanceMutex());
    if (socketWorker)
        socketWorker->append(SEND_TEXT, this, data);
    else
        freeMessage(data);
}

// Waits up to CLOSE_WAIT_MILLISECONDS for an open connection to end, then calls onClose directly.
// Do not call it on the network thread, which has to run to signal the wait, or with the instance
// mutex held. Once any close has been requested, a further call returns at once.
void WebSocket::close() {
    {
        std::lock_guard<std::mutex> lock(_closeLock);
        if (_closeMode != NO_CLOSE) return;
    }
    State state;
    {
        std::lock_guard<std::mutex> lock(_stateLock);
        state = _readyState;
        // Mode and state change together under the state lock. onConnectionClosed takes the same
        // two locks in the same order, so it cannot meet the new state without the mode that tells
        // it to signal this call.
        if (state == State::OPEN) {
            std::lock_guard<std::mutex> closeLock(_closeLock);
            _closeMode = WAITING_SYNC_CLOSE;
        }
        if (state != State::CLOSED) _readyState = State::CLOSING;
    }
    if (state == State::CLOSED) {
        {
            std::lock_guard<std::mutex> lock(_closeLock);
            _closeMode = SYNC_CLOSE_DONE;
        }
        if (_delegate) _delegate->onClose(this);
        return;
    }
    if (state != State::OPEN) {
        // Never opened: the attempt ends on its own and reports its close then.
        {
            std::lock_guard<std::mutex> lock(_closeLock);
            _closeMode = ASYNC_CLOSE;
        }
        wakeService();
        return;
    }
    wakeService();
    bool done;
    {
        std::unique_lock<std::mutex> lock(_closeLock);
        // The predicate tests _closeFinished, so a signal sent before the wait began is not lost
        // and a spurious wake-up does not end it.
        done = _closeSignal.wait_for(lock, std::chrono::milliseconds(CLOSE_WAIT_MILLISECONDS),
                                     [this] { return _closeFinished; });
        // Decided while the lock is still held: after a time-out a late onConnectionClosed finds
        // ASYNC_CLOSE and posts onClose itself, while after SYNC_CLOSE_DONE it leaves the report
        // to this call.
        _closeMode = done ? SYNC_CLOSE_DONE : ASYNC_CLOSE;
    }
    if (!done) {
        log("WebSocket: close of %s goes on in the background", _url.c_str());
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Keep this last: no member is used afterwards, which matters if the delegate destroys the
    // socket in onClose.
    if (_delegate) _delegate->onClose(this);
}

// Starts a close without waiting, as onWritable does after a failed write. The state CLOSING makes
// a later writeable callback end the connection, and onClose is posted after that. The two locks
// are taken one after the other, so the state-before-close order is not reversed.
void WebSocket::requestAsyncClose() {
    {
        std::lock_guard<std::mutex> lock(_closeLock);
        if (_closeMode != NO_CLOSE) return;
        _closeMode = ASYNC_CLOSE;
    }
    {
        std::lock_guard<std::mutex> lock(_stateLock);
        if (_readyState != State::CLOSING && _readyState != State::CLOSED) _readyState = State::CLOSING;
    }
    wakeService();
}

WebSocket::State WebSocket::getReadyState() {
    std::lock_guard<std::mutex> lock(_stateLock);
    return _readyState;
}

// Runs an event on the main thread. The function carries its own share of the flag and tests it
// before _delegate, because no member may be read once the socket is destroyed. Without a
// scheduler the event is dropped.
void WebSocket::post(std::function<void(Delegate*)> event) {
    if (!_scheduler) return;
    auto flag = _destroyedFlag;
    _scheduler->performFunctionInMainThread([this, flag, event] {
        if (*flag || !_delegate) return;
        event(_delegate);
    });
}

// Runs with the instance mutex held by serviceOnce. From the address parsing on, a failure goes
// through onConnectionError.
void WebSocket::connectOnNetworkThread() {
    lws_context* context = socketContext.load();
    if (!context) {
        fprintf(stderr, "WebSocket: Create websocket context failed!\n");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_stateLock);
        // Closed before the attempt began: nothing to connect, only the close to report.
        if (_readyState == State::CLOSING || _readyState == State::CLOSED) {
            _readyState = State::CLOSED;
            post([this](Delegate* delegate) { delegate->onClose(this); });
            return;
        }
        _readyState = State::CONNECTING;
    }
    Uri uri = Uri::parse(_url);
    if (!uri.isValid()) {
        log("WebSocket: cannot parse the address %s", _url.c_str());
        onConnectionError();
        return;
    }
    bool secure = uri.isSecure();
    lws_vhost* vhost = createVirtualHost(_protocolTable ? _protocolTable : defaultProtocols, secure);
    _vhost = vhost;
    if (!vhost) {
        onConnectionError();
        return;
    }
    int port = uri.getPort() ? uri.getPort() : (secure ? 443 : 80);
    std::string path = uri.getPathEtc().empty() ? "/" : uri.getPathEtc();
    std::string host = uri.getHostName();
    std::string origin = uri.getAuthority();

    lws_client_connect_info info;
    memset(&info, 0, sizeof info);
    info.context = context;
    info.address = host.c_str();
    info.port = port;
    info.ssl_connection = secure ? LCCSCF_USE_SSL : 0;
    info.path = path.c_str();
    info.host = host.c_str();
    info.origin = origin.c_str();
    info.protocol = _protocolNames.empty() ? nullptr : _protocolNames.c_str();
    info.ietf_version_or_minus_one = -1;
    info.userdata = this;
    info.vhost = vhost;
    // Set by the library before it runs any callback of this connection.
    info.pwsi = &_connection;
    // This picks the local row whose callback serves the connection, while protocol above is the
    // list offered to the server.
    if (_protocolTable) info.local_protocol_name = _protocolTable[0].name;
    // The error callback may already have run inside this call. The state is then CLOSED and
    // _vhost null, so the lines below neither retire the host nor report the error a second time.
    if (!lws_client_connect_via_info(&info)) {
        _connection = nullptr;
        if (socketWorker) socketWorker->retireVirtualHost(_vhost);
        _vhost = nullptr;
        onConnectionError();
    }
}

// A virtual host of its own lets each connection have its own protocol table, TLS setting and
// certificate file. Null means failure, which the caller reports.
lws_vhost* WebSocket::createVirtualHost(lws_protocols* protocols, bool secure) {
    FileUtils* files = FileUtils::getInstance();
    bool haveCertificate = !_certificateFile.empty() && files && files->isFileExist(_certificateFile);
    if (haveCertificate) _certificateFile = files->fullPathForFilename(_certificateFile);
    lws_context_creation_info info;
    memset(&info, 0, sizeof info);
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols;
    info.gid = -1;
    info.uid = -1;
    // A TLS context loads the system's certificate store, which costs a plain ws://
    // link a fifth of a second (seconds under a sanitizer) for nothing.
    info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
    if (secure) info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    // This release takes the extensions per virtual host.
    info.extensions = extensionTable;
    if (secure && haveCertificate) info.client_ssl_ca_filepath = _certificateFile.c_str();
    return lws_create_vhost(socketContext.load(), &info);
}

void WebSocket::onConnectionOpened() {
    // Requested even if the socket is closing already: a close during the handshake leaves the
    // state CLOSING, and the writeable callback then ends the connection.
    if (_connection) lws_callback_on_writable(_connection);
    std::lock_guard<std::mutex> lock(_stateLock);
    if (_readyState == State::CLOSING || _readyState == State::CLOSED) return;
    _readyState = State::OPEN;
    post([this](Delegate* delegate) { delegate->onOpen(this); });
}

// Handles the socket's oldest message and makes at most one lws_write in a call, as the library
// wants, then asks for another callback if work remains. A return of -1 lets the library close the
// connection.
int WebSocket::onWritable() {
    // What was sent before the close still goes out first (a farewell message is sent
    // and closed at once); the close frame follows it.
    if (getReadyState() == State::CLOSING && !hasPendingWrites()) {
        lws_close_reason(_connection, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        return -1;
    }
    bool more = false;
    {
        std::lock_guard<std::recursive_mutex> instanceLock(instanceMutex());
        if (!socketWorker) return 0;
        std::lock_guard<std::mutex> lock(socketWorker->mutex());
        auto& list = socketWorker->workList();
        auto it = std::find_if(list.begin(), list.end(), [this](SocketMessage* entry) {
            return entry->user == this && entry->kind != CREATE_CONNECTION;
        });
        if (it != list.end()) {
            SocketMessage* entry = *it;
            Message* data = entry->data;
            auto dropEntry = [&] {
                freeMessage(data);
                delete entry;
                it = list.erase(it);
            };
            int64_t remaining = data->length - data->sentBytes;
            int64_t fragment = std::min(remaining, FRAGMENT_SIZE);
            if (!data->frame) {
                auto* frame = new (std::nothrow) OutgoingFrame;
                if (frame) {
                    // lws_write puts the frame header into the LWS_PRE bytes in front of the
                    // payload, so the buffer has to provide them.
                    frame->buffer.assign(LWS_PRE, 0);
                    frame->buffer.insert(frame->buffer.end(), data->bytes + data->sentBytes,
                                         data->bytes + data->sentBytes + fragment);
                    frame->payload = frame->buffer.data() + LWS_PRE;
                    frame->payloadLength = fragment;
                    frame->frameLength = fragment;
                }
                data->frame = frame;
            }
            // No memory for the frame: the message is given up, and those behind it can still go
            // out.
            if (!data->frame) {
                dropEntry();
            } else {
                // A message of 150000 bytes goes out as 65536 bytes of text or binary without FIN,
                // a continuation of 65536 without FIN, and a last continuation of 18928 that ends
                // it. One of exactly 65536 bytes fits a single final frame.
                int kind;
                if (data->sentBytes == 0) {
                    kind = entry->kind == SEND_TEXT ? LWS_WRITE_TEXT : LWS_WRITE_BINARY;
                    if (data->length > FRAGMENT_SIZE) kind |= LWS_WRITE_NO_FIN;
                } else {
                    kind = LWS_WRITE_CONTINUATION;
                    if (remaining > FRAGMENT_SIZE) kind |= LWS_WRITE_NO_FIN;
                }
                OutgoingFrame* frame = data->frame;
                int written = lws_write(_connection, frame->payload, static_cast<size_t>(frame->payloadLength),
                                        static_cast<lws_write_protocol>(kind));
                if (written < 0) {
                    dropEntry();
                    requestAsyncClose();
                } else if (written < frame->payloadLength) {
                    frame->payload += written;
                    frame->payloadLength -= written;
                } else if (remaining > frame->frameLength) {
                    // The entry keeps its place in the list, and with frame null the next call
                    // builds the following fragment from sentBytes.
                    data->sentBytes += frame->frameLength;
                    delete frame;
                    data->frame = nullptr;
                } else {
                    if (remaining != frame->frameLength) requestAsyncClose();
                    dropEntry();
                }
            }
        }
        more = std::any_of(list.begin(), list.end(), [this](SocketMessage* entry) { return entry->user == this; });
    }
    // While closing, another callback is needed even with nothing left to send, so that the check
    // at the top can start the close.
    if (_connection && (more || getReadyState() == State::CLOSING)) lws_callback_on_writable(_connection);
    return 0;
}

bool WebSocket::hasPendingWrites() {
    std::lock_guard<std::recursive_mutex> instanceLock(instanceMutex());
    if (!socketWorker) return false;
    std::lock_guard<std::mutex> lock(socketWorker->mutex());
    const auto& list = socketWorker->workList();
    return std::any_of(list.begin(), list.end(), [this](SocketMessage* entry) {
        return entry->user == this && entry->kind != CREATE_CONNECTION;
    });
}

// Gathers the pieces of a message until the current frame is complete and is the final one. An
// empty message is delivered too, with length 0.
void WebSocket::onClientReceivedData(void* in, size_t len) {
    if (in && len > 0) {
        const char* bytes = static_cast<const char*>(in);
        _fragmentBuffer.insert(_fragmentBuffer.end(), bytes, bytes + len);
    }
    if (lws_remaining_packet_payload(_connection) > 0 || !lws_is_final_fragment(_connection)) return;
    // The bytes must live until the main thread runs the function, and std::function needs a
    // copyable capture, hence the shared pointer.
    auto received = std::make_shared<std::vector<char>>(std::move(_fragmentBuffer));
    _fragmentBuffer = std::vector<char>();
    _fragmentBuffer.reserve(4096);
    int64_t size = static_cast<int64_t>(received->size());
    bool binary = lws_frame_is_binary(_connection) != 0;
    // The size was taken before this zero is added: "hi" is stored in three bytes and reported
    // with length 2.
    if (!binary) received->push_back('\0');
    post([this, received, size, binary](Delegate* delegate) {
        Message message;
        // Borrowed from received: a delegate that needs the bytes after onMessage must copy them.
        message.bytes = received->data();
        message.length = size;
        message.binary = binary;
        delegate->onMessage(this, message);
    });
}

// Posts onError first and leaves the close report to onConnectionClosed. A socket already CLOSED
// reports nothing, so a repeated call has no effect.
void WebSocket::onConnectionError() {
    {
        std::lock_guard<std::mutex> lock(_stateLock);
        if (_readyState == State::CLOSED) return;
        _readyState = State::CLOSING;
    }
    post([this](Delegate* delegate) { delegate->onError(this, ErrorCode::CONNECTION_FAILURE); });
    // The state lock is released by now; onConnectionClosed takes it again, and std::mutex is not
    // recursive.
    onConnectionClosed();
}

// Decides who reports the end. If a blocking close is waiting, it is only signalled; if one has
// finished, nothing is done; otherwise the state becomes CLOSED and onClose is posted. The first
// check keeps a second close event from posting it again.
void WebSocket::onConnectionClosed() {
    std::lock_guard<std::mutex> lock(_stateLock);
    if (_readyState == State::CLOSED) return;
    {
        std::lock_guard<std::mutex> closeLock(_closeLock);
        if (_closeMode == WAITING_SYNC_CLOSE) {
            // The blocking close reports it; the state stays CLOSING.
            _readyState = State::CLOSING;
            _closeFinished = true;
            _closeSignal.notify_one();
            return;
        }
        if (_closeMode == SYNC_CLOSE_DONE) return;
    }
    _readyState = State::CLOSED;
    post([this](Delegate* delegate) { delegate->onClose(this); });
}

} // namespace network
} // namespace ember
