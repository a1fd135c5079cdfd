// Feeds arbitrary bytes to the audio file layer and decodes what it accepts
// the way the audio cache and the effect loaders do.
#include "ember/audio/AudioFileReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using ember::experimental::AudioFileReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AudioFileReader reader;
    if (reader.openMemory(data, size) != AudioFileReader::kNoErr) return 0;
    AudioFileReader::DataFormat format;
    if (reader.getDataFormat(format) != AudioFileReader::kNoErr || format.channelsPerFrame == 0 ||
        format.channelsPerFrame > 2)
        return 0;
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
    return 0;
}
