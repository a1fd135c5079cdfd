/*
 * Checks AudioFileReader against sound files generated on the spot, by libsndfile or by the sox
 * command line tool, in the folder that audio_test::soundDir() names. The tests look at the stored
 * format the reader reports, the 16-bit samples it decodes and the status it gives for a file it
 * refuses. Decoded samples are pulled through readAll block by block and held against either a raw
 * sox decode loaded by readRaw16 or literal values. The tests that call sox fail, rather than
 * skip, where it is not installed.
 */
#include "AudioFixtures.h"
#include "ember/audio/AudioFileReader.h"
#include "support/FuzzSeeds.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using ember::experimental::AudioFileReader;

namespace {

// Writes 200 mono frames of the constant 1000 at 8000 Hz and returns the path, or an empty string
// when libsndfile cannot open a file of that format. The format test expects this rate and channel
// count back, so they have to change together.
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
    // Closing completes the header and the data, so the file may be recorded as a seed and
    // returned only after this.
    sf_close(file);
    testing_support::recordFuzzSeedFile("AudioDecoderFuzz", path);
    return path;
}

} // namespace

// The description the raw PCM loader goes by: only stored linear PCM counts as such, with
// the width it is stored in; a compressed file is no linear PCM whatever it decodes to.
TEST(AudioFileReader, DescribesHowTheSamplesAreStored) {
    // For a file that is not linear PCM the expected bits are 0, not the sample width: the float
    // CAF gives 0 rather than 32, and the FLAC files give 0 rather than 16 or 24. The byte order
    // is still expected for the float CAF.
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
        // Names the file in each failure, since all cases share the same assertions. A failed
        // ASSERT leaves the whole test, so the cases after it do not run.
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

namespace {

// Runs sox with the arguments (paths quoted by the caller); true when it succeeded.
bool sox(const std::string& arguments) { return std::system(("sox -q " + arguments + " 2>/dev/null").c_str()) == 0; }

// Collects the rest of the stream as interleaved samples. readFrames counts in frames, so a block
// needs 1000 * channels samples of room, and 250 stereo frames append 500 samples. A read error
// ends the loop just as the end of the file does and shows only as a short result.
std::vector<int16_t> readAll(AudioFileReader& reader, int channels) {
    std::vector<int16_t> samples;
    std::vector<int16_t> block(size_t(1000) * size_t(channels));
    uint32_t got = 0;
    while (reader.readFrames(block.data(), 1000, got) == AudioFileReader::kNoErr && got > 0)
        samples.insert(samples.end(), block.begin(), block.begin() + long(got) * channels);
    return samples;
}

// Takes the bytes in the host's own order, so it matches the little-endian file sox writes with -L
// on little-endian hosts. An odd last byte is dropped: 7 bytes give 3 samples. A file that cannot
// be opened gives an empty vector.
std::vector<int16_t> readRaw16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Works in int because the magnitude of -32768 is 32768, which does not fit int16_t. No samples
// give 0.
int peakOf(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
}

} // namespace

// Every format decodes at the file's own level, sample for sample as another decoder (sox) has
// it: a quiet file stays quiet and a silent one silent, whether its samples are integers,
// floats or Vorbis.
TEST(AudioFileReader, DecodesAtTheFilesOwnLevel) {
    struct Case {
        const char* name;
        // A printf format with one %s, which takes the quoted output path. Effects follow the
        // path, where sox expects them.
        const char* make; // sox's output options and effects
        int channels;
        // Exclusive bound in 16-bit steps. A gain of -20 dB is a factor of 0.1, so a full-scale
        // sine peaks near 3277; -6 dB gives about 16420 and vol 0.00006 about 2. The lossy files
        // get a wider margin.
        int peakBelow;
        // MP3 decoders disagree on the encoder's delay and padding: only its level is compared.
        bool sampleForSample = true;
    } cases[] = {
        {"quiet.ogg", "-r 44100 -c 1 %s synth 0.5 sine 440 gain -20", 1, 3400},
        {"silent.ogg", "-r 44100 -c 1 %s synth 0.5 sine 440 vol 0.00006", 1, 5},
        {"stereo.ogg", "-r 22050 -c 2 %s synth 0.3 sine 300 sine 500 gain -6", 2, 17500},
        {"float-20dB.wav", "-r 44100 -c 2 -e floating-point -b 32 %s synth 0.5 sine 440 gain -20", 2, 3300},
        {"double-20dB.wav", "-r 8000 -c 1 -e floating-point -b 64 %s synth 0.5 sine 440 gain -20", 1, 3300},
        {"silent-float.wav", "-r 44100 -c 1 -e floating-point -b 32 %s synth 0.5 sine 440 vol 0.00006", 1, 5},
        {"int-20dB.wav", "-r 44100 -c 1 -b 16 %s synth 0.5 sine 440 gain -20", 1, 3300},
        {"int-20dB.flac", "-r 44100 -c 1 -b 16 %s synth 0.5 sine 440 gain -20", 1, 3300},
        {"int-20dB.aiff", "-r 22050 -c 2 -b 24 %s synth 0.3 sine 440 gain -20", 2, 3300},
        {"quiet.mp3", "-r 44100 -c 1 %s synth 0.5 sine 440 gain -20", 1, 3400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = audio_test::soundDir() + "/" + c.name;
        const std::string reference = path + ".raw";
        char make[512];
        std::snprintf(make, sizeof(make), c.make, ("'" + path + "'").c_str());
        // The -n gives sox an empty input, so the sound comes from the synth effect alone.
        ASSERT_TRUE(sox(std::string("-n ") + make)) << make;
        // sox's own decode, undithered.
        ASSERT_TRUE(sox("-D '" + path + "' -t raw -e signed -b 16 -L '" + reference + "'"));
        const std::vector<int16_t> expected = readRaw16(reference);
        // Two empty decodes would agree in every comparison below.
        ASSERT_FALSE(expected.empty());

        AudioFileReader reader;
        ASSERT_EQ(reader.openFile(path), AudioFileReader::kNoErr);
        const std::vector<int16_t> samples = readAll(reader, c.channels);
        // The tolerance is a fiftieth of the reference peak in integer division: a peak of 3277
        // allows 65.
        if (!c.sampleForSample) {
            EXPECT_LT(peakOf(samples), c.peakBelow);
            EXPECT_NEAR(peakOf(samples), peakOf(expected), peakOf(expected) / 50);
            continue;
        }
        // Fatal because the loop below indexes expected by the size of samples.
        ASSERT_EQ(samples.size(), expected.size());
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            // Subtracts in int, as two 16-bit samples can lie up to 65535 apart.
            const int d = std::abs(int(samples[i]) - int(expected[i]));
            if (d > worst) worst = d, worstAt = i;
        }
        EXPECT_LE(worst, 2) << "sample " << worstAt << ": " << samples[worstAt] << " for " << expected[worstAt];
        EXPECT_LT(peakOf(samples), c.peakBelow);
        EXPECT_NEAR(peakOf(samples), peakOf(expected), 2);
    }
}

// Float samples beyond full scale clip to it rather than wrapping round to the other sign.
TEST(AudioFileReader, FloatsBeyondFullScaleClip) {
    const std::string path = audio_test::soundDir() + "/loud-float.wav";
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    const float values[] = {1.5f, -1.5f, 0.5f, -0.25f, 1.0f};
    sf_writef_float(file, values, 5);
    sf_close(file);

    AudioFileReader reader;
    ASSERT_EQ(reader.openFile(path), AudioFileReader::kNoErr);
    const std::vector<int16_t> samples = readAll(reader, 1);
    // The values fit clamping to [-1, 1], then scaling by 32767 and rounding: 0.5 gives 16383.5
    // and so 16384, -0.25 gives -8191.75 and so -8192. The scale is symmetric, so -1.5 ends at
    // -32767, not -32768.
    EXPECT_EQ(samples, (std::vector<int16_t>{32767, -32767, 16384, -8192, 32767}));
}

// A sound format the library does not read is refused, and the refusal says why.
TEST(AudioFileReader, RefusesAFormatItCannotTakeWithAReason) {
    const std::string path = audio_test::soundDir() + "/tone.wv";
    // Needs a sox that can write WavPack; otherwise the test stops here, before the reader is
    // tried.
    ASSERT_TRUE(sox("-n -r 8000 -c 1 '" + path + "' synth 0.1 sine 440"));
    AudioFileReader reader;
    const int status = reader.openFile(path);
    ASSERT_NE(status, AudioFileReader::kNoErr);
    EXPECT_FALSE(reader.isOpen());
    const std::string reason = AudioFileReader::describe(status);
    // The first letter is left out so that both "Format" and "format" match.
    EXPECT_NE(reason.find("ormat"), std::string::npos) << reason;
}
