#pragma once

#include <cstdint>

namespace ember {
namespace experimental {

class AudioFileReader;

// Turns a sound file into interleaved signed 16-bit PCM at the file's own rate
// and channel count (one or two channels).
class AudioDecoder {
public:
    static constexpr uint32_t INVALID_FRAME_INDEX = UINT32_MAX;

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    bool open(const char* path);
    void close();
    bool isOpened() const { return _isOpened; }

    uint32_t read(uint32_t framesToRead, char* pcmBuf);
    // Reads until `framesToRead` frames or the end; the rest of the block is zeroed.
    uint32_t readPadded(uint32_t framesToRead, char* pcmBuf);
    bool seek(uint32_t frameOffset);

    uint32_t getTotalFrames() const { return _totalFrames; }
    uint32_t getBytesPerFrame() const { return _bytesPerFrame; }
    uint32_t getSampleRate() const { return _sampleRate; }
    uint32_t getChannelCount() const { return _channelCount; }

private:
    void resetCounters();

    bool _isOpened = false;
    AudioFileReader* _file = nullptr;
    uint32_t _totalFrames = 0;
    uint32_t _bytesPerFrame = 0;
    uint32_t _sampleRate = 0;
    uint32_t _channelCount = 0;
};

} // namespace experimental
} // namespace ember
