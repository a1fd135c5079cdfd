/*
 * Writes small sound files on the spot and runs the decoder over them: first good files read back
 * as 16-bit PCM, then files it must refuse, then seeking and bad arguments. Many inputs are ramps
 * whose sample values follow their index, so a value read back tells which frame it came from.
 * Refusals are checked by capturing stderr around the call and searching it for the expected text,
 * including the number in parentheses where one is given.
 */
#include "AudioFixtures.h"
#include "support/FuzzSeeds.h"

#include "ember/audio/AudioDecoder.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstring>
#include <sstream>
#include <vector>

using ember::experimental::AudioDecoder;

namespace {

// Writes a 16-bit WAV at 22050 Hz in which interleaved sample i holds i % 1000. In a mono file
// shorter than 1000 frames, frame n therefore holds n. Zero frames gives a file with a header and
// no samples. Each file is also recorded as a seed for the decoder's fuzz test.
std::string writeChannels(const std::string& name, int channels, int frames) {
    std::string path = audio_test::soundDir() + "/" + name;
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    info.samplerate = 22050;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> data((size_t)frames * channels);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (short)(i % 1000);
    // Counts frames, not samples: 100 frames of 3 channels take 300 shorts from the buffer.
    sf_writef_short(f, data.data(), frames);
    // Closing completes the file on disk, so it has to come before the file is recorded as a seed.
    sf_close(f);
    testing_support::recordFuzzSeedFile("AudioDecoderFuzz", path);
    return path;
}

} // namespace

// Each row pairs a container with its own rate and channel count, so a value carried over from
// another format would show.
TEST(AudioDecoder, OpensFormatsIntoSixteenBitPcm) {
    struct Case {
        std::string path;
        uint32_t rate, channels;
    } cases[] = {
        {audio_test::writeSine("dec-mono.wav", 1000, 44100, 1), 44100, 1},
        {audio_test::writeSine("dec-stereo.wav", 1000, 22050, 2), 22050, 2},
        {audio_test::writeSine("dec-mono.caf", 1000, 48000, 1), 48000, 1},
        {audio_test::writeSine("dec-stereo.flac", 1000, 32000, 2), 32000, 2},
    };
    for (const Case& c : cases) {
        AudioDecoder d;
        ASSERT_TRUE(d.open(c.path.c_str())) << c.path;
        EXPECT_EQ(d.getTotalFrames(), 1000u) << c.path;
        EXPECT_EQ(d.getSampleRate(), c.rate) << c.path;
        EXPECT_EQ(d.getChannelCount(), c.channels) << c.path;
        // Two bytes for each channel: 2 for a mono frame, 4 for a stereo one, whatever the file's
        // own encoding.
        EXPECT_EQ(d.getBytesPerFrame(), 2 * c.channels) << c.path;
        std::vector<char> pcm(1000 * d.getBytesPerFrame());
        EXPECT_EQ(d.read(1000, pcm.data()), 1000u) << c.path;
        // A 0.5 sine reaches about 16384 in 16-bit samples.
        const int16_t* s = reinterpret_cast<const int16_t*>(pcm.data());
        int peak = 0;
        for (size_t i = 0; i < 1000 * c.channels; ++i) peak = std::max(peak, std::abs((int)s[i]));
        EXPECT_NEAR(peak, 16384, 200) << c.path;
    }
}

TEST(AudioDecoder, RefusesBadFilesWithTheirMessages) {
    struct Case {
        const char* path;
        const char* message;
    } cases[] = {
        {"", "Invalid path!"},
        {"/no/such/file.wav",
         "E/AudioDecoder (65): (status != noErr) failed, message: ExtAudioFileOpenURL FAILED, Error = "},
        {nullptr, "Invalid path!"},
    };
    std::string threeChannels = writeChannels("three.wav", 3, 100);
    // The RIFF header announces 0x24 (36) more bytes, but the file stops after 10 bytes in all, in
    // the middle of the WAVE tag.
    std::string truncated = audio_test::writeBytes("truncated.wav", {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A'});
    // A well-formed header with no frames: it must be refused for its frame count, not as a file
    // that failed to open.
    std::string empty = writeChannels("empty.wav", 1, 0);
    for (const Case& c : cases) {
        AudioDecoder d;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(d.open(c.path));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
        EXPECT_FALSE(d.isOpened());
    }
    struct FileCase {
        std::string path;
        const char* message;
    } files[] = {
        {threeChannels,
         "E/AudioDecoder (73): (fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported Format, "
         "channel count is greater than stereo!"},
        {truncated, "ExtAudioFileOpenURL FAILED, Error = "},
        {empty, "Total frames is 0, it's an invalid audio file: "},
    };
    for (const FileCase& c : files) {
        AudioDecoder d;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(d.open(c.path.c_str())) << c.path;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.path;
        // The counts stay zero even for the three-channel file, which is refused only after its
        // channel count is known.
        EXPECT_EQ(d.getTotalFrames(), 0u);
        EXPECT_EQ(d.getChannelCount(), 0u);
    }
}

// A sound that cannot be played is named with why, in the player's words, on a line of its own:
// the platform call that failed is the developer's line, apart from it.
TEST(AudioDecoder, NamesASoundThatCannotBePlayedAndWhy) {
    // A fixed formula rather than a random generator, so the bytes are the same on each run. They
    // begin 0, 221, 187, which matches no known sound header.
    std::vector<unsigned char> noise(400);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>((i * 7919u) >> 3);
    struct Case {
        std::string path;
        const char* why;
    } cases[] = {
        {audio_test::writeBytes("noise.wav", noise),
         "it is in no sound format this game plays (WAV, AIFF, FLAC, Ogg Vorbis, MP3), or damaged"},
        {audio_test::writeBytes("nothing.wav", {}), "it is empty"},
        {audio_test::soundDir() + "/absent.wav", "there is no such file, or it cannot be read"},
    };
    for (const Case& c : cases) {
        AudioDecoder d;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(d.open(c.path.c_str()));
        const std::string said = testing::internal::GetCapturedStderr();
        // Collects the lines that contain the path. Exactly one may, so the platform's error line
        // must leave the path out.
        std::vector<std::string> naming;
        std::istringstream lines(said);
        for (std::string line; std::getline(lines, line);)
            if (line.find(c.path) != std::string::npos) naming.push_back(line);
        ASSERT_EQ(naming.size(), 1u) << said;
        EXPECT_EQ(naming[0], "Sound: " + c.path + " cannot be played: " + c.why + "; it stays silent") << said;
        EXPECT_NE(said.find("E/AudioDecoder (65): (status != noErr) failed, message: ExtAudioFileOpenURL FAILED, "
                            "Error = "),
                  std::string::npos)
            << said;
    }
}

// The file is a mono ramp of 100 frames. Asking for 150 returns the 100 real ones and fills the
// other 50 with silence.
TEST(AudioDecoder, ReadPaddedZeroesPastTheEndAndSeekWorksByFrame) {
    std::string path = writeChannels("pad.wav", 1, 100);
    AudioDecoder d;
    ASSERT_TRUE(d.open(path.c_str()));
    // Filled with 0x55 so that the zeros found after frame 99 must have been written by the
    // decoder.
    std::vector<char> pcm(150 * 2, 0x55);
    EXPECT_EQ(d.readPadded(150, pcm.data()), 100u);
    const int16_t* s = reinterpret_cast<const int16_t*>(pcm.data());
    EXPECT_EQ(s[99], 99);
    for (int i = 100; i < 150; ++i) ASSERT_EQ(s[i], 0) << i;

    ASSERT_TRUE(d.seek(40));
    EXPECT_EQ(d.read(1, pcm.data()), 1u);
    // The pointer still looks into the same buffer, so it shows the newest read: frame 40 of the
    // ramp holds 40.
    EXPECT_EQ(s[0], 40);
    EXPECT_TRUE(d.seek(100)); // the end itself is a position
    EXPECT_EQ(d.read(10, pcm.data()), 0u);
    EXPECT_FALSE(d.seek(AudioDecoder::INVALID_FRAME_INDEX));
}

// Calls the decoder before it is opened, then opened but with bad arguments. A refused read
// returns 0 frames and says why.
TEST(AudioDecoder, ReadArgumentErrors) {
    std::string path = writeChannels("args.wav", 2, 10);
    AudioDecoder d;
    std::vector<char> pcm(64);
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.read(4, pcm.data()), 0u);
    EXPECT_FALSE(d.seek(0));
    std::string notOpen = testing::internal::GetCapturedStderr();
    EXPECT_NE(notOpen.find("E/AudioDecoder (136): (!isOpened()) failed, message: decoder isn't openned"),
              std::string::npos);
    EXPECT_NE(notOpen.find("E/AudioDecoder (179):"), std::string::npos);

    ASSERT_TRUE(d.open(path.c_str()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.read(0, pcm.data()), 0u);
    EXPECT_EQ(d.read(AudioDecoder::INVALID_FRAME_INDEX, pcm.data()), 0u);
    EXPECT_EQ(d.read(4, nullptr), 0u);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("frameToRead is 0"), std::string::npos);
    EXPECT_NE(out.find("frameToRead is INVALID_FRAME_INDEX"), std::string::npos);
    EXPECT_NE(out.find("pcmBuf is nullptr"), std::string::npos);
    // The refused reads did no harm to the open decoder: it still delivers 4 of its 10 frames, 16
    // bytes in stereo.
    EXPECT_EQ(d.read(4, pcm.data()), 4u);
}
