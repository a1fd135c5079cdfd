/*
 * Fills a chat room with connections that do not read and has one member talk at them, to build up
 * queues in the server. Each member registers an account over HTTP, then opens a WebSocket by hand
 * on the chat port with the secret it was given. The constructor brings in the talker first and
 * then the listeners; talk() sends prepared frames through the talker, and leave() closes all of
 * them. The sockets are plain blocking descriptors owned by the object, with -1 for a talker that
 * is not there.
 */
#include "bench/server/ChatCrowd.h"

#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Returns a connected loopback socket that the caller must close, or -1. A receiveBuffer of 0
// keeps the system's default size.
int connectTo(int port, int receiveBuffer) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Set before connecting, because the receive window is agreed on while the connection is made.
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // Sends and receives give up after 10 s, so a server that stalls cannot hang the benchmark.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// send may take part of the data, so it goes on from where the last call stopped. False means the
// connection failed or timed out, possibly with some bytes already sent.
bool sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads up to the end of an HTTP head, then its body by Content-Length.
std::string readReply(int fd) {
    std::string in;
    char chunk[4096];
    size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        // A connection that ends early yields what came so far; the caller has to judge it.
        if (n <= 0) return in;
        in.append(chunk, static_cast<size_t>(n));
    }
    const size_t field = in.find("Content-Length: ");
    // 16 is the length of the field name with its colon and space, spelled exactly so. Without the
    // field the body counts as empty.
    const size_t length = field == std::string::npos ? 0 : static_cast<size_t>(atol(in.c_str() + field + 16));
    while (in.size() < end + 4 + length) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        in.append(chunk, static_cast<size_t>(n));
    }
    return in.substr(0, end + 4 + length);
}

// A masked text frame, as a client sends it.
std::string textFrame(const std::string& text) {
    std::string frame(1, static_cast<char>(0x81));
    // Lengths below 126 fit in the second byte. Longer ones put 126 there and the length in two
    // bytes, high byte first: 300 becomes 1 and 44. That form reaches up to 65535 bytes.
    if (text.size() < 126) {
        frame += static_cast<char>(0x80 | text.size());
    } else {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>((text.size() >> 8) & 0xFF);
        frame += static_cast<char>(text.size() & 0xFF);
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    // The key travels in the frame, so the server gets the text back by applying the same XOR.
    for (size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
    return frame;
}

// Empties what has already arrived and returns at once when nothing is left, or when the
// connection has closed.
void drain(int fd) {
    char chunk[65536];
    while (recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
    }
}

} // namespace

ChatCrowd::ChatCrowd(int httpPort, int chatPort, int listeners) : _httpPort(httpPort), _chatPort(chatPort) {
    // The process id in the names keeps repeated runs against one server from asking for the same
    // account.
    const std::string run = std::to_string(getpid());
    _talker = join("talk" + run, 0);
    // No listeners are brought in without a talker, and one that fails to join is left out, so
    // joined() can be below the number asked for.
    for (int i = 0; i < listeners && _talker >= 0; ++i) {
        const int fd = join("hear" + run + "n" + std::to_string(i), 4096);
        if (fd >= 0) _listeners.push_back(fd);
    }
}

ChatCrowd::~ChatCrowd() { leave(); }

// Returns the member's chat socket, now the caller's to close, or -1 if any step failed.
int ChatCrowd::join(const std::string& name, int receiveBuffer) {
    const int http = connectTo(_httpPort, 0);
    if (http < 0) return -1;
    const std::string body = "id=-1&name=" + name;
    sendAll(http,
            "POST /qx/saveuser/ HTTP/1.1\r\nHost: bench\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    const std::string reply = readReply(http);
    close(http);
    rapidjson::Document document;
    document.Parse(reply.substr(reply.find("\r\n\r\n") + 4).c_str());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("secret")) {
        fprintf(stderr, "chat crowd: no account for %s\n", name.c_str());
        return -1;
    }
    const int fd = connectTo(_chatPort, receiveBuffer);
    if (fd < 0) return -1;
    sendAll(fd, std::string("GET / HTTP/1.1\r\nHost: bench\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                            "Authorization: Bearer ") +
                    document["secret"].GetString() + "\r\n\r\n");
    std::string head;
    // Read byte by byte, so that nothing past the end of the head is taken off the socket.
    char byte;
    while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &byte, 1, 0) == 1) head += byte;
    // rfind from position 0 tests for a prefix. After the upgrade is accepted, the first frame
    // names the member.
    if (head.rfind("HTTP/1.1 101", 0) != 0 || !sendAll(fd, textFrame("01qx_" + name))) {
        fprintf(stderr, "chat crowd: %s was not let in: %s\n", name.c_str(), head.substr(0, head.find('\r')).c_str());
        close(fd);
        return -1;
    }
    return fd;
}

bool ChatCrowd::talk(size_t lines, size_t bytes) {
    if (_talker < 0) return false;
    // Masked and framed once, then sent again and again, so the loop costs little besides the
    // sending.
    const std::string line = textFrame("11qx_" + std::string(bytes, 'w'));
    for (size_t i = 0; i < lines; ++i) {
        if (!sendAll(_talker, line)) return false;
        // Without this the talker's own receive buffer would fill and it would become one more
        // slow reader.
        drain(_talker);
    }
    return true;
}

void ChatCrowd::leave() {
    for (int fd : _listeners) close(fd);
    // Clearing the list and resetting the talker makes a second call harmless, and the destructor
    // makes one after an explicit leave().
    _listeners.clear();
    if (_talker >= 0) close(_talker);
    _talker = -1;
}
