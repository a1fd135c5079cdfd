#include "ember/audio/AudioFileReader.h"

#include <sndfile.h>

#include <cstring>

namespace ember {
namespace experimental {

namespace {

sf_count_t memLength(void* user) { return static_cast<AudioFileReader::MemorySource*>(user)->size; }

sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<AudioFileReader::MemorySource*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = m->position;
    else if (whence == SEEK_END)
        base = m->size;
    sf_count_t target = base + offset;
    if (target < 0 || target > m->size) return -1;
    m->position = target;
    return m->position;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<AudioFileReader::MemorySource*>(user);
    if (count <= 0) return 0;
    sf_count_t left = m->size - m->position;
    if (count > left) count = left;
    if (count > 0) {
        memcpy(ptr, m->data + m->position, (size_t)count);
        m->position += count;
    }
    return count;
}

sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memTell(void* user) { return static_cast<AudioFileReader::MemorySource*>(user)->position; }

int openError() {
    int e = sf_error(nullptr);
    return e != 0 ? e : SF_ERR_UNRECOGNISED_FORMAT;
}

} // namespace

AudioFileReader::~AudioFileReader() { close(); }

int AudioFileReader::openFile(const std::string& path) {
    close();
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
    // Float and compressed data come out scaled to the full 16-bit range, not clipped to -1..1.
    sf_command(static_cast<SNDFILE*>(_file), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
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

int AudioFileReader::readFrames(int16_t* destination, uint32_t frames, uint32_t& read) {
    read = 0;
    if (!_file) return kErrNotOpen;
    if (!destination) return kErrBadArgument;
    sf_count_t n = sf_readf_short(static_cast<SNDFILE*>(_file), destination, frames);
    if (n < 0) return kErrRead;
    read = (uint32_t)n;
    return kNoErr;
}

int AudioFileReader::readRawBytes(void* destination, size_t bytes, size_t& read) {
    read = 0;
    if (!_file) return kErrNotOpen;
    if (!destination) return kErrBadArgument;
    sf_count_t n = sf_read_raw(static_cast<SNDFILE*>(_file), destination, (sf_count_t)bytes);
    if (n < 0) return kErrRead;
    read = (size_t)n;
    return kNoErr;
}

int AudioFileReader::seekFrame(int64_t frame) {
    if (!_file) return kErrNotOpen;
    // Seeking exactly to the end is a valid position; past it is not.
    if (frame < 0 || frame > _frames) return kErrBadArgument;
    if (sf_seek(static_cast<SNDFILE*>(_file), frame, SEEK_SET) < 0) return kErrRead;
    return kNoErr;
}

} // namespace experimental
} // namespace ember
