// Feeds arbitrary bytes to the audio file layer and decodes what it accepts the way the audio
// cache (the decoder on a file: its length, the frames past it, the whole sound, a misaligned
// block) and the effect loaders (raw PCM for .wav, decoded 16-bit for other extensions) do.
#include "ember/audio/AudioDecoder.h"
#include "ember/audio/AudioFileReader.h"
#include "ember/audio/CDSoundEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzScratch.h"

using ember::experimental::AudioDecoder;
using ember::experimental::AudioFileReader;

namespace {

void readFromMemory(const uint8_t* data, size_t size) {
    AudioFileReader reader;
    if (reader.openMemory(data, size) != AudioFileReader::kNoErr) return;
    AudioFileReader::DataFormat format;
    if (reader.getDataFormat(format) != AudioFileReader::kNoErr || format.channelsPerFrame == 0 ||
        format.channelsPerFrame > 2)
        return;
    int64_t frames = 0;
    reader.getLengthFrames(frames);

    std::vector<int16_t> block(4410 * 2);
    uint32_t read = 0;
    // Bounded: a header may promise any length.
    for (int pass = 0; pass < 64; ++pass) {
        if (reader.readFrames(block.data(), 4410, read) != AudioFileReader::kNoErr || read == 0) break;
    }
    if (frames > 0) {
        reader.seekFrame(frames / 2);
        reader.readFrames(block.data(), 100, read);
        reader.seekFrame(frames);
        reader.readFrames(block.data(), 100, read);
    }
    reader.seekFrame(0);
    std::vector<unsigned char> raw(4096);
    size_t got = 0;
    reader.readRawBytes(raw.data(), raw.size(), got);
}

void decodeAsTheCacheDoes(const std::string& path) {
    AudioDecoder decoder;
    if (!decoder.open(path.c_str())) return;
    const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
    if (decoder.getChannelCount() < 1 || decoder.getChannelCount() > 2 || bytesPerFrame != 2 * decoder.getChannelCount())
        std::abort();
    // A block of at most 4096 frames, with a byte in front for the misaligned reads.
    std::vector<char> block(4096 * size_t(bytesPerFrame) + 1);
    const uint32_t frames = std::min<uint32_t>(decoder.getTotalFrames(), 4096);
    // The frames past the reported length, bounded.
    if (decoder.seek(decoder.getTotalFrames()))
        for (int pass = 0; pass < 16 && decoder.read(frames, block.data()) > 0; ++pass) {
        }
    if (!decoder.seek(0)) return;
    for (int pass = 0; pass < 16; ++pass)
        if (decoder.readPadded(frames, block.data()) < frames) break;
    decoder.seek(0);
    decoder.read(frames, block.data() + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readFromMemory(data, size);
    static const std::string wav = fuzz_support::scratchPath(".wav");
    static const std::string caf = fuzz_support::scratchPath(".caf");
    if (!fuzz_support::writeScratch(wav, data, size) || !fuzz_support::writeScratch(caf, data, size)) return 0;
    decodeAsTheCacheDoes(wav);
    for (const std::string* path : {&wav, &caf}) {
        int bytes = 0, format = 0, rate = 0;
        void* pcm = ember::getOpenALAudioData(*path, &bytes, &format, &rate);
        if (pcm && (bytes <= 0 || rate <= 0)) std::abort();
        free(pcm);
    }
    return 0;
}
