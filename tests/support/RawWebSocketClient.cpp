/*
 * Speaks the client side of WebSocket by hand, so a test can send any first byte and see each
 * frame as it came. The constructor does the HTTP upgrade; after that, bytes from the socket
 * gather in _buffer and readFrame cuts whole frames off its front. The two waiting methods are
 * loops over readFrame that share one deadline. Sent frames are also handed to the seed recorder.
 */
#include "support/RawWebSocketClient.h"
#include "support/FuzzSeeds.h"

#include <chrono>
#include <cstdint>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

double secondsLeft(Clock::time_point deadline) {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

Clock::time_point after(double seconds) {
    // The cast is needed because a count of seconds in floating point does not convert to the
    // clock's whole ticks by itself.
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

int RawWebSocketClient::Frame::closeCode() const {
    // The code is the first two payload bytes, high byte first: 0x03 0xE8 is 1000. Other frames,
    // and a close frame without a code, give 0.
    if (opcode != 8 || payload.size() < 2) return 0;
    return (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
}

RawWebSocketClient::RawWebSocketClient(int port, const std::string& from, int receiveBuffer, const std::string& secret)
    : _socket(port, from, receiveBuffer) {
    const std::string upgrade =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Protocol: ,echo-protocol\r\n" +
        (secret.empty() ? std::string() : "Authorization: Bearer " + secret + "\r\n") + "\r\n";
    if (!_socket.send(upgrade)) return;
    auto deadline = after(5.0);
    // A server that closes or stays silent for five seconds leaves the status unset.
    while (_buffer.find("\r\n\r\n") == std::string::npos)
        if (_socket.read(_buffer, secondsLeft(deadline)) != LoopbackSocket::Read::Data) return;
    size_t end = _buffer.find("\r\n\r\n");
    _status = _buffer.substr(0, _buffer.find("\r\n"));
    _open = _buffer.compare(0, 12, "HTTP/1.1 101") == 0;
    // Only the reply's head is removed: the first frames may have arrived in the same read and
    // must stay for readFrame.
    _buffer.erase(0, end + 4);
}

RawWebSocketClient::~RawWebSocketClient() { endRelayFrameSeeds(this); }

// The first byte goes out as given, final flag and opcode together; 0x8a is a final pong. The
// length takes one, three or nine bytes by size: 300 is sent as 0xFE 0x01 0x2C.
void RawWebSocketClient::sendFrame(int firstByte, const std::string& payload) {
    std::string frame;
    frame += static_cast<char>(firstByte);
    if (payload.size() < 126) {
        frame += static_cast<char>(0x80 | payload.size());
    } else if (payload.size() < 65536) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xff);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int i = 7; i >= 0; --i) frame += static_cast<char>((uint64_t(payload.size()) >> (8 * i)) & 0xff);
    }
    // The protocol requires client frames to be masked; a fixed mask keeps the bytes the same on
    // each run.
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    _socket.send(frame);
    recordRelayFrameSeed(this, firstByte, payload);
}

RawWebSocketClient::Frame RawWebSocketClient::readFrame(double seconds) {
    auto deadline = after(seconds);
    // Fills the buffer up to the given size, or gives false once the peer has ended or time is up.
    // Bytes already buffered are enough even after the end, so late frames can still be read.
    auto need = [&](size_t bytes) {
        while (_buffer.size() < bytes) {
            if (_ended || secondsLeft(deadline) <= 0) return false;
            if (_socket.read(_buffer, secondsLeft(deadline)) == LoopbackSocket::Read::Closed) _ended = true;
        }
        return true;
    };
    for (;;) {
        Frame frame;
        if (!need(2)) return frame;
        auto byte = [&](size_t i) { return static_cast<unsigned char>(_buffer[i]); };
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
        // Nothing is erased before the whole frame is here, so a timeout in the middle leaves it
        // intact for the next call.
        if (!need(header + length)) return frame;
        frame.opcode = byte(0) & 0x0f;
        frame.payload = _buffer.substr(header, length);
        _buffer.erase(0, header + length);
        // An answered ping is not returned; the loop goes on to the next frame under the same
        // deadline.
        if (frame.opcode == 9 && answerPings) {
            sendFrame(0x8a, frame.payload);
            continue;
        }
        return frame;
    }
}

bool RawWebSocketClient::waitForText(const std::string& text, double seconds) {
    auto deadline = after(seconds);
    for (;;) {
        // Frames that do not match are consumed and lost to later reads.
        Frame frame = readFrame(secondsLeft(deadline));
        if (frame.opcode == 1 && frame.payload == text) return true;
        if (frame.opcode == -1 || frame.opcode == 8) return false;
    }
}

RawWebSocketClient::Frame RawWebSocketClient::readUntilClosed(double seconds) {
    auto deadline = after(seconds);
    Frame last;
    for (;;) {
        Frame frame = readFrame(secondsLeft(deadline));
        // Gives the last frame before the connection ended, whose closeCode can then be checked.
        // If time ran out with the connection still open, an empty Frame is returned instead.
        if (frame.opcode == -1) return _ended ? last : Frame();
        last = frame;
    }
}

} // namespace testing_support
