/*
 * Makes the sound files the audio tests play, and reads back and measures what OpenAL mixed.
 * During static initialisation OpenAL is pointed at its wave writer, so what a test plays ends up
 * in mix.wav; readMixOutput loads that file as 16-bit samples for the peak and onset searches.
 * Sounds and mix lie in two folders named after the process id, each made on first use and removed
 * at normal exit. Samples are interleaved, so their rate and channel count have to travel with
 * them.
 */
#include "AudioFixtures.h"

#include "support/TestPaths.h"
#include "support/FuzzSeeds.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace audio_test {

namespace {

// Per process: the test runner starts several of these programs at once.
std::string processDir(const char* kind) {
    return testing_support::makeTempDir(std::string(kind) + "-" + std::to_string(getpid()));
}

// Removes the folder when the statics are destroyed. The error_code overload reports file system
// errors without throwing, since an exception leaving a destructor would end the program.
struct RemoveAtExit {
    std::string dir;
    ~RemoveAtExit() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Function statics make the folder on the first call, so this also works from the constructor of
// another static, as in MixOutputSetup.
std::string& confDir() {
    static std::string dir = processDir("audio-mix");
    static RemoveAtExit cleanup{dir};
    return dir;
}

// OpenAL reads its configuration once, on first use: route it to the wave
// writer before any test runs, over the null driver the test runner asks for.
struct MixOutputSetup {
    MixOutputSetup() {
        std::string conf = confDir() + "/alsoft.conf";
        std::ofstream out(conf);
        out << "drivers=wave\n[wave]\nfile=" << confDir() << "/mix.wav\n";
        out.close();
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        // The last argument 1 replaces a value already set. OpenAL Soft puts this variable above
        // the file's drivers entry, so the file alone would not override a driver chosen in the
        // environment.
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
};
MixOutputSetup s_mixOutputSetup;

} // namespace

const std::string& soundDir() {
    static std::string dir = processDir("audio-sounds");
    static RemoveAtExit cleanup{dir};
    return dir;
}

const std::string& mixOutputPath() {
    static std::string path = confDir() + "/mix.wav";
    return path;
}

// Writes the same sine to each channel in blocks of up to 4096 frames, which keeps long sounds out
// of memory. Returns an empty string when the file cannot be opened.
std::string writeSine(const std::string& name, int64_t frames, int rate, int channels, double frequency,
                      double amplitude) {
    std::string path = soundDir() + "/" + name;
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    info.samplerate = rate;
    info.channels = channels;
    int major = SF_FORMAT_WAV;
    // The length check keeps the unsigned size() - 4 from wrapping round on short names.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".caf") == 0)
        major = SF_FORMAT_CAF;
    else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".aiff") == 0)
        major = SF_FORMAT_AIFF;
    else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".flac") == 0)
        major = SF_FORMAT_FLAC;
    info.format = major | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return std::string();
    std::vector<short> block(4096 * (size_t)channels);
    int64_t written = 0;
    while (written < frames) {
        int64_t n = std::min<int64_t>(4096, frames - written);
        for (int64_t i = 0; i < n; ++i) {
            // The phase comes from the frame's index in the whole file, so the wave runs on
            // without a jump where blocks meet. The default amplitude of 0.5 peaks near 16384.
            double v = amplitude * std::sin(2.0 * M_PI * frequency * (double)(written + i) / rate);
            for (int c = 0; c < channels; ++c) block[(size_t)(i * channels + c)] = (short)std::lround(v * 32767.0);
        }
        sf_writef_short(f, block.data(), n);
        written += n;
    }
    sf_close(f);
    testing_support::recordFuzzSeedFile("AudioDecoderFuzz", path);
    return path;
}

std::string writeBytes(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::string path = soundDir() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return std::string();
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    testing_support::recordFuzzSeed("AudioDecoderFuzz", bytes);
    return path;
}

// When the file cannot be opened the result is empty and *rate and *channels stay untouched, so
// callers set them beforehand.
std::vector<int16_t> readMixOutput(int* rate, int* channels) {
    std::vector<int16_t> samples;
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    SNDFILE* f = sf_open(mixOutputPath().c_str(), SFM_READ, &info);
    if (!f) return samples;
    // The mixer writes float samples; scale them to the 16-bit range here.
    std::vector<float> raw((size_t)info.frames * (size_t)info.channels);
    sf_count_t n = sf_readf_float(f, raw.data(), info.frames);
    // Keeps only the frames really read, which may be fewer than the header announces.
    raw.resize((size_t)std::max<sf_count_t>(n, 0) * (size_t)info.channels);
    samples.reserve(raw.size());
    for (float v : raw) samples.push_back((int16_t)std::lround(std::max(-1.0f, std::min(1.0f, v)) * 32767.0f));
    sf_close(f);
    if (rate) *rate = info.samplerate;
    if (channels) *channels = info.channels;
    return samples;
}

// Times become whole frames before they are multiplied by the channels, so the window starts on a
// frame's first channel: 0.5 s at 44100 Hz stereo is frame 22050, index 44100. Negative times
// count as 0 and the end is cut to the data. An empty window gives 0, the same as silence.
int peakBetween(const std::vector<int16_t>& samples, int rate, int channels, double from, double to) {
    if (rate <= 0 || channels <= 0) return 0;
    size_t a = (size_t)std::max(0.0, from * rate) * (size_t)channels;
    size_t b = std::min(samples.size(), (size_t)std::max(0.0, to * rate) * (size_t)channels);
    int peak = 0;
    for (size_t i = a; i < b; ++i) peak = std::max(peak, std::abs((int)samples[i]));
    return peak;
}

// A sample on any channel counts, and dividing its index by the channels gives its frame: index
// 4410 in stereo is frame 2205, 0.05 s at 44100 Hz.
double onsetSeconds(const std::vector<int16_t>& samples, int rate, int channels, int threshold) {
    if (rate <= 0 || channels <= 0) return -1;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs((int)samples[i]) > threshold) return double(i / (size_t)channels) / rate;
    return -1;
}

double lastLoudSeconds(const std::vector<int16_t>& samples, int rate, int channels, int threshold) {
    if (rate <= 0 || channels <= 0) return -1;
    // Counts down from the size and looks at i - 1, as an unsigned index cannot drop below 0 to
    // end the loop.
    for (size_t i = samples.size(); i > 0; --i)
        if (std::abs((int)samples[i - 1]) > threshold) return double((i - 1) / (size_t)channels) / rate;
    return -1;
}

} // namespace audio_test
