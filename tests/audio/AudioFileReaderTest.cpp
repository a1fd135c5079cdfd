#include "AudioFixtures.h"
#include "ember/audio/AudioFileReader.h"
#include "support/FuzzSeeds.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <vector>

using ember::experimental::AudioFileReader;

namespace {

std::string writeFormat(const std::string& name, int format) {
    const std::string path = audio_test::soundDir() + "/" + name;
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.samplerate = 8000;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return "";
    std::vector<short> samples(200, 1000);
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    testing_support::recordFuzzSeedFile("AudioDecoderFuzz", path);
    return path;
}

} // namespace

// The description the raw PCM loader goes by: only stored linear PCM counts as such, with
// the width it is stored in; a compressed file is no linear PCM whatever it decodes to.
TEST(AudioFileReader, DescribesHowTheSamplesAreStored) {
    struct Case {
        const char* name;
        int format;
        bool linearPCM;
        uint32_t bits;
        bool bigEndian;
        bool wavContainer;
    } cases[] = {
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, true, 8, false, true},
        {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true, 16, false, true},
        {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, true, 24, false, true},
        {"s16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true, 16, true, false},
        {"float.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, false, 0, true, false},
        {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, false, 0, false, true},
        {"s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false, 0, false, false},
        {"s24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeFormat(c.name, c.format);
        ASSERT_FALSE(path.empty());
        AudioFileReader reader;
        ASSERT_EQ(reader.openFile(path), AudioFileReader::kNoErr);
        AudioFileReader::DataFormat format;
        ASSERT_EQ(reader.getDataFormat(format), AudioFileReader::kNoErr);
        EXPECT_EQ(format.linearPCM, c.linearPCM);
        EXPECT_EQ(format.bitsPerChannel, c.bits);
        EXPECT_EQ(format.bigEndian, c.bigEndian);
        EXPECT_EQ(format.wavContainer, c.wavContainer);
        EXPECT_EQ(format.channelsPerFrame, 1u);
        EXPECT_EQ(format.sampleRate, 8000);
    }
}
