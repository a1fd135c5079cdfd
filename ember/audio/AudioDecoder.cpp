/*
 * Decodes a sound file through AudioFileReader into 16-bit PCM blocks supplied by the caller.
 * open() creates the reader and takes the rate, channel count and length from it; read(),
 * readPadded() and seek() then share that reader and its position. Before a successful open() a
 * read gives 0 frames and a seek gives false. The reader is owned here until close(), the next
 * open() or the destructor.
 */
#include "ember/audio/AudioDecoder.h"

#include "ember/audio/AudioFileReader.h"
#include "ember/audio/AudioLog.h"
#include "ember/core/Log.h"

#include <cstring>
#include <new>

#define DEC_LOGE(line, ...) ::ember::experimental::audioLog('E', "AudioDecoder", line, __VA_ARGS__)

namespace ember {
namespace experimental {

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder() { close(); }

// With these at 0 the getters describe an empty file, and readPadded() has no frame size to clear
// a block with.
void AudioDecoder::resetCounters() { _totalFrames = _bytesPerFrame = _sampleRate = _channelCount = 0; }

// A null or empty path is refused before close(), so a file that was open stays open; a later
// failure leaves the decoder without a file.
bool AudioDecoder::open(const char* path) {
    if (path == nullptr || strlen(path) == 0) {
        DEC_LOGE(57, "(path == nullptr || strlen(path) == 0) failed, message: Invalid path!");
        return false;
    }
    close();
    _file = new (std::nothrow) AudioFileReader();
    if (_file == nullptr) {
        DEC_LOGE(62, "(fileURL == nullptr) failed, message: Converting path to CFURLRef failed!");
        return false;
    }
    // Each failed step breaks out to the one cleanup below, which also zeroes figures already
    // taken from the format.
    bool ok = false;
    do {
        int status = _file->openFile(path);
        if (status != AudioFileReader::kNoErr) {
            DEC_LOGE(65, "(status != noErr) failed, message: ExtAudioFileOpenURL FAILED, Error = %d\n", status);
            // A sound that cannot be read stays silent; its file is named once, however often it plays.
            logFileFault(path, "Sound: %s cannot be played: %s; it stays silent", path,
                         AudioFileReader::describe(status).c_str());
            break;
        }
        AudioFileReader::DataFormat format;
        status = _file->getDataFormat(format);
        if (status != AudioFileReader::kNoErr) {
            DEC_LOGE(72,
                     "(status != noErr) failed, message: "
                     "ExtAudioFileGetProperty(kExtAudioFileProperty_FileDataFormat) FAILED, Error = %d\n",
                     status);
            break;
        }
        if (format.channelsPerFrame > 2) {
            DEC_LOGE(73,
                     "(fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported Format, channel count "
                     "is greater than stereo!");
            break;
        }
        // The reader always delivers 16-bit interleaved PCM at the file's rate.
        _sampleRate = (uint32_t)format.sampleRate;
        _channelCount = format.channelsPerFrame;
        // Two bytes per channel: a mono frame takes 2 bytes, a stereo frame 4. The byte offsets in
        // the read methods are built from this.
        _bytesPerFrame = 2 * format.channelsPerFrame;
        int64_t frames = 0;
        status = _file->getLengthFrames(frames);
        if (status != AudioFileReader::kNoErr) {
            DEC_LOGE(98,
                     "(status != noErr) failed, message: "
                     "ExtAudioFileGetProperty(kExtAudioFileProperty_FileLengthFrames) FAILED, Error = %d\n",
                     status);
            break;
        }
        if (frames <= 0) {
            DEC_LOGE(99, "(totalFrames <= 0) failed, message: Total frames is 0, it's an invalid audio file: %s\n",
                     path);
            break;
        }
        // Longer files than a 32-bit frame count can address cannot be addressed by the players either.
        _totalFrames = frames > (int64_t)(INVALID_FRAME_INDEX - 1) ? INVALID_FRAME_INDEX - 1 : (uint32_t)frames;
        _isOpened = true;
        ok = true;
    } while (false);

    if (!ok) {
        delete _file;
        _file = nullptr;
        resetCounters();
    }
    return ok;
}

void AudioDecoder::close() {
    if (_file) {
        delete _file;
        _file = nullptr;
        resetCounters();
    }
}

// Returns the frames delivered, which may be fewer than asked for. The result 0 covers the end of
// the file, a refused call and a reader error alike.
uint32_t AudioDecoder::read(uint32_t framesToRead, char* pcmBuf) {
    if (!isOpened() || !_file) {
        DEC_LOGE(136, "(!isOpened()) failed, message: decoder isn't openned");
        return 0;
    }
    if (framesToRead == INVALID_FRAME_INDEX) {
        DEC_LOGE(137, "(framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is INVALID_FRAME_INDEX");
        return 0;
    }
    if (framesToRead == 0) {
        DEC_LOGE(138, "(framesToRead == 0) failed, message: frameToRead is 0");
        return 0;
    }
    if (pcmBuf == nullptr) {
        DEC_LOGE(139, "(pcmBuf == nullptr) failed, message: pcmBuf is nullptr");
        return 0;
    }
    uint32_t got = 0;
    // The destination is a byte block; go through an aligned view only when needed.
    if (reinterpret_cast<uintptr_t>(pcmBuf) % alignof(int16_t) == 0) {
        if (_file->readFrames(reinterpret_cast<int16_t*>(pcmBuf), framesToRead, got) != AudioFileReader::kNoErr)
            return 0;
        return got;
    }
    // An odd address is served through this aligned buffer. It holds 1024 samples, or 512 stereo
    // frames: 1200 frames go as 512, 512 and 176 when the reader fills each pass. An error on a
    // later pass still returns the frames copied before it.
    int16_t scratch[1024];
    uint32_t framesPerPass = 1024 / (_channelCount ? _channelCount : 1);
    uint32_t total = 0;
    while (total < framesToRead) {
        uint32_t want = framesToRead - total < framesPerPass ? framesToRead - total : framesPerPass;
        if (_file->readFrames(scratch, want, got) != AudioFileReader::kNoErr) return total;
        if (got == 0) break;
        memcpy(pcmBuf + (size_t)total * _bytesPerFrame, scratch, (size_t)got * _bytesPerFrame);
        total += got;
    }
    return total;
}

// Repeats read() because one call may deliver less than asked, and returns only the real frames.
// Asked for 4410 stereo frames with 1000 left, it returns 1000 and zeroes the other 3410, which
// are 13640 bytes.
uint32_t AudioDecoder::readPadded(uint32_t framesToRead, char* pcmBuf) {
    uint32_t done = 0;
    while (done < framesToRead) {
        uint32_t n = read(framesToRead - done, pcmBuf + (size_t)done * _bytesPerFrame);
        if (n == 0) break;
        done += n;
    }
    if (done < framesToRead && pcmBuf && _bytesPerFrame)
        memset(pcmBuf + (size_t)done * _bytesPerFrame, 0, (size_t)(framesToRead - done) * _bytesPerFrame);
    return done;
}

// The offset counts frames, not bytes, and is not compared with _totalFrames here; the reader's
// answer decides.
bool AudioDecoder::seek(uint32_t frameOffset) {
    if (!isOpened() || !_file) {
        DEC_LOGE(179, "(!isOpened()) failed, message: decoder isn't openned");
        return false;
    }
    if (frameOffset == INVALID_FRAME_INDEX) {
        DEC_LOGE(180, "(frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is INVALID_FRAME_INDEX");
        return false;
    }
    return _file->seekFrame(frameOffset) == AudioFileReader::kNoErr;
}

} // namespace experimental
} // namespace ember
