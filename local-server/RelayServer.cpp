#include "RelayServer.h"

#include <libwebsockets.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace skirmora {

namespace {

int relayCallback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len)
{
    auto* server = static_cast<RelayServer*>(lws_context_user(lws_get_context(wsi)));
    return server ? server->handle(wsi, reason, in, len) : 0;
}

// The game's clients offer an empty name and "echo-protocol".
lws_protocols relayProtocols[] = {
    {"echo-protocol", relayCallback, 0, 65536, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

void quietLog(int, const char*) {}

lws_vhost* makeHost(lws_context* context, const RelayOptions& options, int port, const char* name)
{
    lws_context_creation_info info;
    memset(&info, 0, sizeof info);
    info.vhost_name = name;
    info.iface = options.address.c_str();
    info.port = port;
    info.protocols = relayProtocols;
    info.gid = -1;
    info.uid = -1;
    return lws_create_vhost(context, &info);
}

} // namespace

RelayServer::RelayServer()
    : _pvp([this](int session, const std::string& text) { send(session, text); },
           [] { return static_cast<int64_t>(time(nullptr)); }),
      _chat([this](int session, const std::string& text) { send(session, text); })
{
}

RelayServer::~RelayServer() { stop(); }

bool RelayServer::start(const RelayOptions& options)
{
    lws_set_log_level(LLL_ERR, quietLog);
    lws_context_creation_info info;
    memset(&info, 0, sizeof info);
    info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    _context = lws_create_context(&info);
    if (!_context)
        return false;
    _pvpHost = makeHost(_context, options, options.pvpPort, "pvp");
    _chatHost = makeHost(_context, options, options.chatPort, "chat");
    if (!_pvpHost || !_chatHost) {
        lws_context_destroy(_context);
        _context = nullptr;
        return false;
    }
    _pvpPort = lws_get_vhost_listen_port(_pvpHost);
    _chatPort = lws_get_vhost_listen_port(_chatHost);
    _thread = std::thread(&RelayServer::run, this);
    return true;
}

void RelayServer::stop()
{
    if (!_context)
        return;
    _stopping = true;
    lws_cancel_service(_context);
    if (_thread.joinable())
        _thread.join();
    lws_context_destroy(_context);
    _context = nullptr;
}

void RelayServer::run()
{
    while (!_stopping)
        lws_service(_context, 0);
}

void RelayServer::send(int session, const std::string& text)
{
    auto it = _sessions.find(session);
    if (it == _sessions.end())
        return;
    it->second.outgoing.push_back(text);
    lws_callback_on_writable(it->second.wsi);
}

int RelayServer::handle(lws* wsi, int reason, void* in, size_t len)
{
    switch (reason) {
    case LWS_CALLBACK_ESTABLISHED: {
        int id = _nextSession++;
        Session& session = _sessions[id];
        session.wsi = wsi;
        session.chat = lws_get_vhost(wsi) == _chatHost;
        _sessionOf[wsi] = id;
        return 0;
    }
    case LWS_CALLBACK_RECEIVE: {
        auto found = _sessionOf.find(wsi);
        if (found == _sessionOf.end())
            return 0;
        int id = found->second;
        Session& session = _sessions[id];
        session.assembling.append(static_cast<const char*>(in), len);
        if (lws_remaining_packet_payload(wsi) > 0 || !lws_is_final_fragment(wsi))
            return 0;
        std::string text;
        text.swap(session.assembling);
        if (session.chat)
            _chat.received(id, text);
        else
            _pvp.received(id, text);
        return 0;
    }
    case LWS_CALLBACK_SERVER_WRITEABLE: {
        auto found = _sessionOf.find(wsi);
        if (found == _sessionOf.end())
            return 0;
        Session& session = _sessions[found->second];
        if (session.outgoing.empty())
            return 0;
        const std::string& text = session.outgoing.front();
        std::vector<unsigned char> buffer(LWS_PRE + text.size());
        memcpy(buffer.data() + LWS_PRE, text.data(), text.size());
        if (lws_write(wsi, buffer.data() + LWS_PRE, text.size(), LWS_WRITE_TEXT) < static_cast<int>(text.size()))
            return -1;
        session.outgoing.pop_front();
        if (!session.outgoing.empty())
            lws_callback_on_writable(wsi);
        return 0;
    }
    case LWS_CALLBACK_CLOSED: {
        auto found = _sessionOf.find(wsi);
        if (found == _sessionOf.end())
            return 0;
        int id = found->second;
        bool chat = _sessions[id].chat;
        _sessionOf.erase(found);
        _sessions.erase(id);
        if (chat)
            _chat.closed(id);
        else
            _pvp.closed(id);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace skirmora
