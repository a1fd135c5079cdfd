/*
 * Sends one form-encoded POST over a plain blocking socket and returns the body of the reply. The
 * request asks the server to close afterwards, so the end of the connection marks the end of the
 * answer, and the status line and headers are dropped unread.
 */
#include "support/RawHttpPost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

std::string rawPost(int port, const std::string& command, const std::string& body, const std::string& secret) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "POST /qx/" + command + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        // An empty secret leaves the header out altogether.
        if (!secret.empty()) request += "Authorization: Bearer " + secret + "\r\n";
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body;
        size_t sent = 0;
        while (sent < request.size()) {
            // A send may take only part of the request, so the loop goes on from where it stopped;
            // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that would
            // end the test.
            const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        std::string received;
        char chunk[65536];
        ssize_t n = 0;
        while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) received.append(chunk, static_cast<size_t>(n));
        const size_t head = received.find("\r\n\r\n");
        // n is 0 only when the peer ended the connection. A timeout or an error leaves it at -1,
        // and the partial answer is then given up rather than passed off as whole.
        if (n == 0 && head != std::string::npos) reply = received.substr(head + 4);
    }
    close(fd);
    return reply;
}

} // namespace testing_support
