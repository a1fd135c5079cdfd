/*
 * Plays the server side of one WebSocket connection over plain POSIX sockets, so a test handles
 * the handshake and frames at byte level. The constructor starts listening; accept must succeed
 * before readFrame and sendFrame, because it takes the client socket and answers the upgrade.
 * Bytes from the client pass through readSome into one shared buffer. accept cuts the request head
 * off its front and readFrame cuts off one frame at a time, so bytes that arrive early wait there
 * for the next call.
 */
#include "support/RawWebSocketPeer.h"
#include "support/FuzzSeeds.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace testing_support {

namespace {
int listenOnLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from the zero initialisation, which makes bind pick a free one; getsockname
    // below reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
} // namespace

RawWebSocketPeer::RawWebSocketPeer() { _listener = listenOnLoopback(_port); }

RawWebSocketPeer::~RawWebSocketPeer() {
    closeConnection();
    if (_listener >= 0) ::close(_listener);
}

// Binds a free port and closes it again at once, so nothing listens on the number that is
// returned.
int RawWebSocketPeer::closedPort() {
    int port = 0;
    int fd = listenOnLoopback(port);
    ::close(fd);
    return port;
}

std::string RawWebSocketPeer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

std::string RawWebSocketPeer::header(const std::string& name) const {
    auto it = _headers.find(lower(name));
    return it == _headers.end() ? "" : it->second;
}

// Appends whatever one recv delivers, which may be part of a frame or several frames. A timeout, a
// poll error, an orderly close by the client and a failed recv all give the same false.
bool RawWebSocketPeer::readSome(double seconds) {
    pollfd entry{_client, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
    char chunk[65536];
    ssize_t got = recv(_client, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    _buffer.append(chunk, static_cast<size_t>(got));
    return true;
}

// Each wait here gets the full `seconds` anew, so a client that sends its head in pieces can hold
// the call longer than that; readFrame, in contrast, keeps one deadline.
bool RawWebSocketPeer::accept(const std::string& protocol, double seconds) {
    pollfd entry{_listener, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
    _client = ::accept(_listener, nullptr, nullptr);
    if (_client < 0) return false;
    while (_buffer.find("\r\n\r\n") == std::string::npos)
        if (!readSome(seconds)) return false;
    size_t end = _buffer.find("\r\n\r\n");
    std::string head = _buffer.substr(0, end);
    // Removes the head and its blank line (4 bytes) but keeps what follows, which may already be
    // the start of a frame.
    _buffer.erase(0, end + 4);
    size_t lineEnd = head.find("\r\n");
    _requestLine = head.substr(0, lineEnd);
    size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (position < head.size()) {
        size_t next = head.find("\r\n", position);
        if (next == std::string::npos) next = head.size();
        std::string line = head.substr(position, next - position);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t valueStart = line.find_first_not_of(' ', colon + 1);
            // Names are stored in lower case to match the lookup in header(). Spaces before the
            // value are dropped, and a repeated name keeps its last value.
            _headers[lower(line.substr(0, colon))] = valueStart == std::string::npos ? "" : line.substr(valueStart);
        }
        position = next + 2;
    }
    std::string key = header("Sec-WebSocket-Key") + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
    // The 20 digest bytes become 28 Base64 characters and a terminating null, which the string
    // built from this buffer relies on.
    unsigned char encoded[64];
    EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    std::string reply =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        std::string(reinterpret_cast<char*>(encoded)) + "\r\n";
    if (!protocol.empty()) reply += "Sec-WebSocket-Protocol: " + protocol + "\r\n";
    reply += "\r\n";
    // A partial send counts as a failed handshake.
    return ::send(_client, reply.data(), reply.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(reply.size());
}

RawWebSocketPeer::Frame RawWebSocketPeer::readFrame(double seconds) {
    Frame frame;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Fills the buffer up to `bytes`, counted from the start of the frame, against the one
    // deadline. On failure the bytes read so far stay in the buffer, so a later readFrame can
    // finish the same frame.
    auto need = [&](size_t bytes) {
        while (_buffer.size() < bytes) {
            double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !readSome(left)) return false;
        }
        return true;
    };
    if (!need(2)) return frame;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(_buffer[i]); };
    bool masked = byte(1) & 0x80;
    // Lengths up to 125 stand in these seven bits. 126 announces two more length bytes and 127
    // eight, high byte first: 126, 0x01, 0x00 means 256.
    uint64_t length = byte(1) & 0x7f;
    size_t header = 2;
    if (length == 126) {
        if (!need(4)) return frame;
        length = (uint64_t(byte(2)) << 8) | byte(3);
        header = 4;
    } else if (length == 127) {
        if (!need(10)) return frame;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | byte(2 + i);
        header = 10;
    }
    size_t maskAt = header;
    if (masked) header += 4;
    if (!need(header + length)) return frame;
    // Copied out because the seed recorded at the end needs it after the frame has been erased
    // from the buffer.
    const int byte0 = byte(0);
    frame.fin = byte0 & 0x80;
    frame.opcode = byte0 & 0x0f;
    frame.payload = _buffer.substr(header, length);
    if (masked)
        for (size_t i = 0; i < frame.payload.size(); ++i)
            frame.payload[i] = static_cast<char>(frame.payload[i] ^ _buffer[maskAt + i % 4]);
    _buffer.erase(0, header + length);
    // The client's frame as the relay would read it.
    if (masked) recordRelayFrameSeed(this, byte0, frame.payload);
    return frame;
}

// Sends without a mask, as a server does, and picks the shortest length form: 125 bytes fit the
// second byte, 300 go out as 126, 0x01, 0x2c, and 65536 takes the eight-byte form.
void RawWebSocketPeer::sendFrame(int opcode, bool fin, const std::string& payload) {
    std::string frame;
    frame += static_cast<char>((fin ? 0x80 : 0) | opcode);
    if (payload.size() < 126) {
        frame += static_cast<char>(payload.size());
    } else if (payload.size() < 65536) {
        frame += static_cast<char>(126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xff);
    } else {
        frame += static_cast<char>(127);
        for (int i = 7; i >= 0; --i) frame += static_cast<char>((uint64_t(payload.size()) >> (8 * i)) & 0xff);
    }
    frame += payload;
    ::send(_client, frame.data(), frame.size(), MSG_NOSIGNAL);
}

// May be called repeatedly, and the destructor calls it too: the reset to -1 keeps a descriptor
// from being closed twice.
void RawWebSocketPeer::closeConnection() {
    endRelayFrameSeeds(this);
    if (_client >= 0) ::close(_client);
    _client = -1;
}

} // namespace testing_support
