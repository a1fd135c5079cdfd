#include "HttpServer.h"

#include "Utf8.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace skirmora {

namespace {

constexpr size_t kMaxBody = 4 * 1024 * 1024;

struct RequestState {
    std::string body;
    bool tooLarge = false;
};

MHD_Result accessHandler(void* self, MHD_Connection* connection, const char* url, const char* method,
                         const char* version, const char* uploadData, size_t* uploadSize, void** state) {
    return static_cast<HttpServer*>(self)->handle(connection, url, method, uploadData, uploadSize, state) ? MHD_YES
                                                                                                          : MHD_NO;
}

void completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    delete static_cast<RequestState*>(*state);
    *state = nullptr;
}

void connectionNotified(void* self, MHD_Connection*, void** socketContext, MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) static_cast<HttpServer*>(self)->connectionStarted(socketContext);
}

MHD_Result collectHeader(void* list, MHD_ValueKind, const char* key, const char* value) {
    static_cast<std::vector<std::pair<std::string, std::string>>*>(list)->emplace_back(key, value ? value : "");
    return MHD_YES;
}

// A client that closed its end while its request waited: its request must not be applied.
bool clientHasGone(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return false;
    pollfd watched{info->connect_fd, POLLIN | POLLRDHUP, 0};
    if (poll(&watched, 1, 0) <= 0) return false;
    if (watched.revents & (POLLHUP | POLLERR | POLLRDHUP)) return true;
    char byte;
    return recv(info->connect_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

MHD_Result sendReply(MHD_Connection* connection, const Reply& reply) {
    // Stored texts may hold any bytes; a JSON parser refuses a reply that is not UTF-8.
    const std::string body = reply.contentType == "application/json" ? utf8::withReplacements(reply.body) : reply.body;
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, "Content-Type", reply.contentType.c_str());
    for (const auto& header : reply.headers)
        MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
    MHD_Result result = MHD_queue_response(connection, static_cast<unsigned int>(reply.status), response);
    MHD_destroy_response(response);
    return result;
}

} // namespace

HttpServer::HttpServer(CommitQueue& commands, ScriptedMode& script) : _commands(commands), _script(script) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::connectionStarted(void** socketContext) {
    // Connection numbers tell a test whether requests shared one connection.
    *socketContext = reinterpret_cast<void*>(static_cast<uintptr_t>(++_connections));
}

int HttpServer::handle(void* handle, const char* url, const char* method, const char* uploadData, size_t* uploadSize,
                       void** state) {
    auto* connection = static_cast<MHD_Connection*>(handle);
    if (!*state) {
        *state = new RequestState();
        return 1;
    }
    auto* request = static_cast<RequestState*>(*state);
    if (*uploadSize != 0) {
        if (request->body.size() + *uploadSize > kMaxBody)
            request->tooLarge = true;
        else
            request->body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return 1;
    }

    LoggedRequest logged;
    logged.method = method;
    logged.path = url;
    logged.body = request->body;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &logged.headers);
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info) logged.connection = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info->socket_context));
    _script.logRequest(logged);

    if (request->tooLarge) {
        Reply reply;
        reply.status = 413;
        reply.body = "{\"error\":\"too large\"}";
        return sendReply(connection, reply) == MHD_YES;
    }

    ScriptedMode::Plan plan = _script.planFor(logged.path);
    if (plan.fault == ScriptedMode::Fault::NoAnswer) {
        // Hold the connection without a word until the client gives up or the server stops.
        for (int i = 0; i < 600 && !_stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    }
    if (plan.fault == ScriptedMode::Fault::Delay)
        for (int waited = 0; waited < plan.delayMilliseconds && !_stopping; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

    Reply reply;
    if (plan.canned) {
        reply.body = plan.cannedBody;
        if (logged.path == "/time") reply.contentType = "text/plain";
    } else {
        const char* authorization = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Authorization");
        // The limits on registrations and password tries count by the client's address.
        char peer[INET_ADDRSTRLEN] = "";
        const MHD_ConnectionInfo* client = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        if (client && client->client_addr && client->client_addr->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(client->client_addr)->sin_addr, peer, sizeof peer);
        reply = _commands.submit({logged.method, logged.path, logged.body, authorization ? authorization : "", peer},
                                 [connection] { return clientHasGone(connection); });
    }
    ScriptedMode::applyFault(plan, reply);
    return sendReply(connection, reply) == MHD_YES;
}

bool HttpServer::start(const ServerOptions& options) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    if (inet_pton(AF_INET, options.address.c_str(), &address.sin_addr) != 1) {
        fprintf(stderr, "skirmora-server: bad address %s\n", options.address.c_str());
        return false;
    }
    // poll, not select: descriptors past 1024 are served too.
    unsigned int flags =
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ERROR_LOG;
    bool tls = !options.tlsCertificate.empty();
    if (tls) {
        if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
            fprintf(stderr, "skirmora-server: this HTTP library has no TLS\n");
            return false;
        }
        flags |= MHD_USE_TLS;
    }
    _stopping = false;
    if (tls)
        _daemon = MHD_start_daemon(
            flags, 0, nullptr, nullptr, &accessHandler, this, MHD_OPTION_SOCK_ADDR, &address,
            MHD_OPTION_NOTIFY_COMPLETED, &completed, nullptr, MHD_OPTION_NOTIFY_CONNECTION, &connectionNotified, this,
            MHD_OPTION_CONNECTION_TIMEOUT, options.idleSeconds, MHD_OPTION_CONNECTION_LIMIT, options.maxConnections,
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, options.maxConnectionsPerAddress, MHD_OPTION_HTTPS_MEM_CERT,
            options.tlsCertificate.c_str(), MHD_OPTION_HTTPS_MEM_KEY, options.tlsKey.c_str(), MHD_OPTION_END);
    else
        _daemon = MHD_start_daemon(
            flags, 0, nullptr, nullptr, &accessHandler, this, MHD_OPTION_SOCK_ADDR, &address,
            MHD_OPTION_NOTIFY_COMPLETED, &completed, nullptr, MHD_OPTION_NOTIFY_CONNECTION, &connectionNotified, this,
            MHD_OPTION_CONNECTION_TIMEOUT, options.idleSeconds, MHD_OPTION_CONNECTION_LIMIT, options.maxConnections,
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, options.maxConnectionsPerAddress, MHD_OPTION_END);
    if (!_daemon) return false;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(_daemon, MHD_DAEMON_INFO_BIND_PORT);
    _port = info ? info->port : options.port;
    return true;
}

void HttpServer::stop() {
    _stopping = true;
    if (_daemon) {
        MHD_stop_daemon(_daemon);
        _daemon = nullptr;
    }
}

} // namespace skirmora
