#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ember {
namespace experimental {

// The audio file service of this target: opens any file libsndfile reads (WAV,
// CAF, AIFF, FLAC, Ogg and, where the library has it, MP3) and delivers
// signed 16-bit interleaved PCM at the file's own rate and channel count.
// Results are status codes: 0 is success, anything else an error number.
class AudioFileReader {
public:
    static constexpr int kNoErr = 0;
    // Errors of this layer, beyond libsndfile's own numbers.
    static constexpr int kErrNotOpen = -50;
    static constexpr int kErrBadArgument = -51;
    static constexpr int kErrRead = -52;
    // The file is empty, an MPEG stream whose frames do not follow one another to its end
    // (damaged), or a file whose chunks run past its end (cut short).
    static constexpr int kErrEmpty = -53;
    static constexpr int kErrDamagedStream = -54;
    static constexpr int kErrCutShort = -55;

    // A status in words, for the log.
    static std::string describe(int status);

    struct DataFormat {
        double sampleRate = 0;
        uint32_t channelsPerFrame = 0;
        uint32_t bitsPerChannel = 0; // of the stored samples; 0 when not linear PCM
        bool linearPCM = false;
        bool bigEndian = false;
        bool wavContainer = false;
    };

    AudioFileReader() = default;
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    int openFile(const std::string& path);
    // Reads from caller-owned memory that must outlive the reader.
    int openMemory(const void* data, size_t size);
    void close();
    bool isOpen() const { return _file != nullptr; }

    int getDataFormat(DataFormat& out) const;
    int getLengthFrames(int64_t& out) const;

    // Up to `frames` frames of 16-bit PCM; `read` receives the frames delivered.
    int readFrames(int16_t* destination, uint32_t frames, uint32_t& read);
    // The stored bytes as they are (for raw PCM loading of WAV files).
    int readRawBytes(void* destination, size_t bytes, size_t& read);
    int seekFrame(int64_t frame);

    struct MemorySource {
        const unsigned char* data = nullptr;
        int64_t size = 0;
        int64_t position = 0;
    };

private:
    int finishOpen();

    void* _file = nullptr; // SNDFILE*
    int _format = 0;
    int _channels = 0;
    int _sampleRate = 0;
    int64_t _frames = 0;
    MemorySource _memory;
    std::vector<float> _floats;
};

} // namespace experimental
} // namespace ember
