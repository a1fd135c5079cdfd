/*
 * Opens sound files or memory through libsndfile and hands out interleaved 16-bit samples.
 * openFile first reads the whole file in search of faults the library would pass over; openMemory
 * goes straight to the library, which reads through the mem callbacks with _memory as their
 * cursor. Both store the stream's format and end in finishOpen, which closes a stream without
 * channels or rate. Reads and seeks share the position inside the open handle, so readFrames goes
 * on where the last read or seek left it.
 */
#include "ember/audio/AudioFileReader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <fstream>
#include <iterator>
#include <vector>

namespace ember {
namespace experimental {

namespace {

// Zero, so that openFile's test of the fault falls through to the real open.
constexpr int kNoFault = 0;

sf_count_t memLength(void* user) { return static_cast<AudioFileReader::MemorySource*>(user)->size; }

sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<AudioFileReader::MemorySource*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = m->position;
    else if (whence == SEEK_END)
        base = m->size;
    // The end itself is a valid target; outside 0 to size the cursor stays where it was. With 100
    // bytes, SEEK_END and -20 give 80, while SEEK_END and 1 give -1.
    sf_count_t target = base + offset;
    if (target < 0 || target > m->size) return -1;
    m->position = target;
    return m->position;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<AudioFileReader::MemorySource*>(user);
    if (count <= 0) return 0;
    sf_count_t left = m->size - m->position;
    // A request past the end is shortened: at position 90 of 100, asking for 32 bytes delivers 10,
    // and the next call delivers 0.
    if (count > left) count = left;
    if (count > 0) {
        memcpy(ptr, m->data + m->position, (size_t)count);
        m->position += count;
    }
    return count;
}

sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memTell(void* user) { return static_cast<AudioFileReader::MemorySource*>(user)->position; }

// The length of the MPEG audio frame whose header is at `p`, 0 when it is no frame header.
size_t mpegFrameLength(const unsigned char* p) {
    // A header starts with eleven set bits: the whole first byte and the top three of the second.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;   // 1: III, 2: II, 3: I
    const int bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    // Reserved values and the free-format bitrate (index 0) give no computable length. Refusing
    // them here also keeps the table indexes below in range.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
    // In kbit/s, by version (MPEG 1, then 2 and 2.5 together), layer (I, II, III) and the header's
    // bitrate index.
    static const int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int bitrate = kBitrates[mpeg1 ? 0 : 1][3 - layer] [bitrateIndex] * 1000;
    // MPEG 2 halves the rate and 2.5 quarters it: 44100 becomes 22050 or 11025.
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    if (layer == 3) return size_t((12 * bitrate / rate + padding) * 4);
    // Integer division is intended: MPEG 1 Layer III at 128 kbit/s and 44100 Hz gives 144 * 128000
    // / 44100 = 417 bytes, or 418 with padding.
    return size_t((layer == 1 && !mpeg1 ? 72 : 144) * bitrate / rate + padding);
}

// Whether the bytes are an MPEG audio stream (an ID3 tag or a frame first) whose frames follow
// one another to its end: the decoder would say on the terminal what it skips over.
bool looksLikeMpeg(const std::vector<unsigned char>& bytes) {
    if (bytes.size() >= 3 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') return true;
    return bytes.size() >= 4 && mpegFrameLength(bytes.data()) > 0;
}

// Steps from header to header by the computed lengths, without decoding, and accepts the stream
// when the steps land exactly on the end of the file or on a closing tag.
bool mpegFramesFollow(const std::vector<unsigned char>& bytes) {
    size_t at = 0;
    if (bytes.size() >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
        // The tag's size is four 7-bit bytes; a footer adds ten more.
        for (int i = 6; i < 10; ++i)
            if (bytes[size_t(i)] & 0x80) return false;
        // Size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the first frame is expected at 267, or
        // at 277 with a footer.
        at = 10 + ((size_t(bytes[6]) << 21) | (size_t(bytes[7]) << 14) | (size_t(bytes[8]) << 7) | bytes[9]) +
             ((bytes[5] & 0x10) ? 10 : 0);
    }
    size_t frames = 0;
    while (at + 4 <= bytes.size()) {
        const size_t length = mpegFrameLength(bytes.data() + at);
        if (length == 0) {
            // A closing ID3v1 or APE tag.
            const size_t left = bytes.size() - at;
            // An ID3v1 tag must be exactly the last 128 bytes. For an APE tag the 32 bytes of its
            // header suffice, and what follows its name is not examined.
            const bool tag = (left == 128 && bytes[at] == 'T' && bytes[at + 1] == 'A' && bytes[at + 2] == 'G') ||
                             (left >= 32 && std::memcmp(&bytes[at], "APETAGEX", 8) == 0);
            return frames > 0 && tag;
        }
        at += length;
        ++frames;
    }
    // The last frame ends where the file does: one cut short is a file cut short.
    return frames > 0 && at == bytes.size();
}

uint32_t little32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A RIFF file (WAV) whose chunks, its sound data among them, all lie within it.
bool riffChunksFit(const std::vector<unsigned char>& bytes) {
    // The chunks start after "RIFF", the file size and the form type, four bytes each.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        // Summed in 64 bits, since a claimed size near 4 GB could wrap a 32-bit sum and seem to
        // fit.
        const uint64_t end = uint64_t(at) + 8 + little32(&bytes[at + 4]);
        if (end > bytes.size()) return false;
        // Chunks are padded to even offsets: one at 12 with 5 bytes of data ends at 25, and the
        // next starts at 26. A missing pad byte at the very end of the file is tolerated.
        at = size_t(end + (end & 1));
    }
    return true;
}

// What an open of this file would meet that the library does not tell apart or plays through
// in part: empty, an MPEG stream with bytes between its frames, a file cut short.
int contentFault(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened is left to sf_open, whose error then describes it.
    if (!in) return kNoFault;
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return AudioFileReader::kErrEmpty;
    // The name alone is enough to demand MPEG frames, so a .mp3 file holding something else is
    // reported as a damaged stream.
    const bool mp3 = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".mp3") == 0;
    if ((mp3 || looksLikeMpeg(bytes)) && !mpegFramesFollow(bytes)) return AudioFileReader::kErrDamagedStream;
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && !riffChunksFit(bytes))
        return AudioFileReader::kErrCutShort;
    return kNoFault;
}

// Formats whose samples the library holds as floats.
bool decodesToFloat(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
            return true;
        default:
            return false;
    }
}

int openError() {
    int e = sf_error(nullptr);
    // A failed open must not return 0, which callers take as success.
    return e != 0 ? e : SF_ERR_UNRECOGNISED_FORMAT;
}

} // namespace

AudioFileReader::~AudioFileReader() { close(); }

std::string AudioFileReader::describe(int status) {
    switch (status) {
        case kNoErr:
            return "no error";
        case kErrNotOpen:
            return "not open";
        case kErrBadArgument:
            return "a bad argument";
        case kErrRead:
            return "it cannot be read";
        case kErrEmpty:
            return "it is empty";
        case kErrDamagedStream:
            return "an MPEG stream cut short or with bytes between its frames (damaged), or none at all";
        case kErrCutShort:
            return "its sound data runs past its end (cut short)";
        case SF_ERR_UNRECOGNISED_FORMAT:
            return "it is in no sound format this game plays (WAV, AIFF, FLAC, Ogg Vorbis, MP3), or damaged";
        case SF_ERR_SYSTEM:
            return "there is no such file, or it cannot be read";
        case SF_ERR_MALFORMED_FILE:
            return "it is damaged";
        case SF_ERR_UNSUPPORTED_ENCODING:
            return "its samples are stored in a way this game does not play";
        default: {
            std::string words = sf_error_number(status);
            // The other phrases here have no closing full stop either.
            if (!words.empty() && words.back() == '.') words.pop_back();
            return words;
        }
    }
}

int AudioFileReader::openFile(const std::string& path) {
    // Closing first means that a failed open leaves the reader closed, not still on the previous
    // file.
    close();
    if (const int fault = contentFault(path)) return fault;
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return openError();
    _file = f;
    _format = info.format;
    _channels = info.channels;
    _sampleRate = info.samplerate;
    _frames = info.frames;
    return finishOpen();
}

int AudioFileReader::openMemory(const void* data, size_t size) {
    close();
    if (!data && size) return kErrBadArgument;
    // The library keeps the pointer to _memory for later reads, so it has to be a member and not a
    // local.
    _memory.data = static_cast<const unsigned char*>(data);
    _memory.size = (int64_t)size;
    _memory.position = 0;
    SF_VIRTUAL_IO io = {memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &_memory);
    if (!f) return openError();
    _file = f;
    _format = info.format;
    _channels = info.channels;
    _sampleRate = info.samplerate;
    _frames = info.frames;
    return finishOpen();
}

int AudioFileReader::finishOpen() {
    // A header may claim anything; a reader that cannot describe its stream is no reader.
    if (_channels <= 0 || _sampleRate <= 0) {
        close();
        return SF_ERR_MALFORMED_FILE;
    }
    return kNoErr;
}

void AudioFileReader::close() {
    if (_file) {
        sf_close(static_cast<SNDFILE*>(_file));
        _file = nullptr;
    }
    _format = _channels = _sampleRate = 0;
    _frames = 0;
}

int AudioFileReader::getDataFormat(DataFormat& out) const {
    if (!_file) return kErrNotOpen;
    out = DataFormat();
    out.sampleRate = _sampleRate;
    out.channelsPerFrame = (uint32_t)_channels;
    const int sub = _format & SF_FORMAT_SUBMASK;
    const int major = _format & SF_FORMAT_TYPEMASK;
    // FLAC names the sample width it decodes to; what it stores is no linear PCM.
    switch (major == SF_FORMAT_FLAC ? 0 : sub) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            out.bitsPerChannel = 8;
            out.linearPCM = true;
            break;
        case SF_FORMAT_PCM_16:
            out.bitsPerChannel = 16;
            out.linearPCM = true;
            break;
        case SF_FORMAT_PCM_24:
            out.bitsPerChannel = 24;
            out.linearPCM = true;
            break;
        case SF_FORMAT_PCM_32:
            out.bitsPerChannel = 32;
            out.linearPCM = true;
            break;
        default:
            break;
    }
    out.wavContainer = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
    const int endian = _format & SF_FORMAT_ENDMASK;
    // CAF counts as big-endian unless the file says little; WAV needs an explicit big-endian mark.
    out.bigEndian =
        endian == SF_ENDIAN_BIG || major == SF_FORMAT_AIFF || (major == SF_FORMAT_CAF && endian != SF_ENDIAN_LITTLE);
    if (out.wavContainer && endian != SF_ENDIAN_BIG) out.bigEndian = false;
    return kNoErr;
}

int AudioFileReader::getLengthFrames(int64_t& out) const {
    if (!_file) return kErrNotOpen;
    out = _frames;
    return kNoErr;
}

// `destination` must hold `frames` times the channel count in samples. Fewer frames than asked
// for, even 0, can come with kNoErr, so callers have to look at `read`.
int AudioFileReader::readFrames(int16_t* destination, uint32_t frames, uint32_t& read) {
    read = 0;
    if (!_file) return kErrNotOpen;
    if (!destination) return kErrBadArgument;
    SNDFILE* file = static_cast<SNDFILE*>(_file);
    if (!decodesToFloat(_format)) {
        const sf_count_t n = sf_readf_short(file, destination, frames);
        if (n < 0) return kErrRead;
        read = (uint32_t)n;
        return kNoErr;
    }
    // Float data keeps the file's level (1.0 is full scale; beyond it clips, never wraps round).
    // The library's own float-to-short read of Vorbis does neither.
    const uint32_t chunk = 4096;
    _floats.resize(size_t(chunk) * size_t(_channels));
    while (read < frames) {
        // 10000 frames are read as 4096, 4096 and 1808.
        const uint32_t want = std::min(chunk, frames - read);
        const sf_count_t n = sf_readf_float(file, _floats.data(), want);
        // Frames already converted are still delivered; the error is returned when there are none.
        if (n < 0) return read > 0 ? kNoErr : kErrRead;
        int16_t* out = destination + size_t(read) * size_t(_channels);
        for (size_t i = 0, count = size_t(n) * size_t(_channels); i < count; ++i) {
            // NaN and infinities become silence, since clamping would let a NaN through to the
            // integer conversion. 1.5 ends as 32767 and -1.0 as -32767.
            const float v = std::isfinite(_floats[i]) ? std::clamp(_floats[i], -1.0f, 1.0f) : 0.0f;
            out[i] = int16_t(std::lrint(v * 32767.0f));
        }
        read += uint32_t(n);
        if (uint32_t(n) < want) break;
    }
    return kNoErr;
}

int AudioFileReader::readRawBytes(void* destination, size_t bytes, size_t& read) {
    read = 0;
    if (!_file) return kErrNotOpen;
    if (!destination) return kErrBadArgument;
    // Bypasses decoding but moves the same handle. libsndfile wants whole frames here, such as
    // multiples of 4 bytes for 16-bit stereo.
    sf_count_t n = sf_read_raw(static_cast<SNDFILE*>(_file), destination, (sf_count_t)bytes);
    if (n < 0) return kErrRead;
    read = (size_t)n;
    return kNoErr;
}

int AudioFileReader::seekFrame(int64_t frame) {
    if (!_file) return kErrNotOpen;
    // Seeking exactly to the end is a valid position; past it is not.
    if (frame < 0 || frame > _frames) return kErrBadArgument;
    // The offset counts frames, not samples, so the channel count plays no part.
    if (sf_seek(static_cast<SNDFILE*>(_file), frame, SEEK_SET) < 0) return kErrRead;
    return kNoErr;
}

} // namespace experimental
} // namespace ember
