#include <benchmark/benchmark.h>

#include "ember/audio/AudioCache.h"
#include "ember/audio/AudioEngine.h"
#include "ember/audio/AudioEngineImpl.h"
#include "ember/director/Director.h"
#include "ember/core/Scheduler.h"
#include "bench/support/ScratchDir.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using ember::experimental::AudioEngine;
using Clock = std::chrono::steady_clock;

namespace {

std::string& workDir() {
    static std::string dir = benchsupport::scratchDir("audio-bench");
    return dir;
}

std::string mixPath() { return workDir() + "/mix.wav"; }

// OpenAL reads its configuration once, on first use: the wave writer lets the
// underrun check look at what was actually mixed.
void routeMixToWaveFile() {
    std::string conf = workDir() + "/alsoft.conf";
    std::ofstream(conf) << "drivers=wave\n[wave]\nfile=" << mixPath() << "\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
}

// A 16-bit sine sound, made once per name.
std::string sine(const std::string& name, int major, int sub, int64_t frames, int rate, int channels) {
    std::string path = workDir() + "/" + name;
    if (std::filesystem::exists(path)) return path;
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    info.samplerate = rate;
    info.channels = channels;
    info.format = major | sub;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return std::string();
    std::vector<short> block(4096 * (size_t)channels);
    for (int64_t written = 0; written < frames;) {
        int64_t n = std::min<int64_t>(4096, frames - written);
        for (int64_t i = 0; i < n; ++i) {
            double v = 0.5 * std::sin(2.0 * M_PI * 440.0 * double(written + i) / rate);
            for (int c = 0; c < channels; ++c) block[(size_t)(i * channels + c)] = (short)std::lround(v * 32767.0);
        }
        sf_writef_short(f, block.data(), n);
        written += n;
    }
    sf_close(f);
    return path;
}

std::string shortWav() { return sine("short.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 22050, 44100, 1); }
std::string shortMp3() { return sine("short.mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, 22050, 44100, 1); }
// Just under the whole-decode limit (1014300 bytes of PCM): decoded into one block, players
// start once the first 0.3 s are in while the rest still decodes.
std::string longWav() { return sine("long.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 507150, 44100, 1); }
std::string longMp3() { return sine("long.mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, 507150, 44100, 1); }
// 6 s at 48 kHz stereo, 1152000 bytes of PCM: streamed.
constexpr double kStreamSeconds = 6.0;
std::string streamedWav() { return sine("streamed.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 288000, 48000, 2); }

ember::Scheduler* scheduler() { return ember::Director::getInstance()->getScheduler(); }

// One director frame: the scheduler runs, then the thread sleeps out the frame.
void frame(double interval) {
    auto start = Clock::now();
    scheduler()->update((float)std::max(interval, 1.0 / 60.0));
    std::this_thread::sleep_until(start + std::chrono::duration<double>(interval));
}

bool pumpUntil(const std::function<bool()>& done, double interval, double timeout) {
    auto deadline = Clock::now() + std::chrono::duration<double>(timeout);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        frame(interval);
    }
    return true;
}

bool isPlaying(int id) { return AudioEngine::getState(id) == AudioEngine::AudioIdState::PLAYING; }

void freshBackEnd() {
    AudioEngine::end();
    AudioEngine::ensureBackEnd();
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

} // namespace

// play2d to the PLAYING state. Arg 0: 0 = WAV, 1 = MP3; arg 1: 1 = cold (fresh back end,
// so the file is decoded), 0 = warm (cache already READY); arg 2: 0 = 60 Hz director
// frames, 1 = the scheduler pumped every millisecond (latency without the frame wait).
static void BM_PlayToPlaying(benchmark::State& state) {
    const std::string path = state.range(0) == 0 ? shortWav() : shortMp3();
    const bool cold = state.range(1) == 1;
    const double interval = state.range(2) == 0 ? 1.0 / 60.0 : 0.001;
    if (path.empty()) {
        state.SkipWithError("could not write the sound");
        return;
    }
    freshBackEnd();
    if (!cold) {
        int id = AudioEngine::play2d(path);
        pumpUntil([id] { return isPlaying(id); }, 0.001, 5.0);
        AudioEngine::stop(id);
    }
    for (auto _ : state) {
        if (cold) freshBackEnd();
        auto start = Clock::now();
        int id = AudioEngine::play2d(path);
        bool ok = pumpUntil([id] { return isPlaying(id); }, interval, 5.0);
        auto end = Clock::now();
        if (!ok) {
            state.SkipWithError("sound did not reach PLAYING");
            break;
        }
        state.SetIterationTime(seconds(start, end));
        AudioEngine::stop(id);
        pumpUntil([] { return AudioEngine::getLiveCount() == 0; }, 0.001, 1.0);
    }
    AudioEngine::end();
}
BENCHMARK(BM_PlayToPlaying)
    ->ArgNames({"mp3", "cold", "busyPump"})
    ->ArgsProduct({{0, 1}, {1, 0}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Main-thread time of stop while the long file is still decoding. Arg 0: 0 = WAV, 1 = MP3;
// arg 1: 0 = stop as soon as a worker has started the decode, 1 = stop as soon as the sound
// is PLAYING. stillDecoding is the share of stops that found the decode unfinished.
static void BM_StopWhileDecoding(benchmark::State& state) {
    const std::string path = state.range(0) == 0 ? longWav() : longMp3();
    const bool afterPlaying = state.range(1) == 1;
    if (path.empty()) {
        state.SkipWithError("could not write the sound");
        return;
    }
    int stillDecoding = 0;
    int runs = 0;
    for (auto _ : state) {
        freshBackEnd();
        int id = AudioEngine::play2d(path);
        ember::experimental::AudioCache* cache = AudioEngine::getBackEnd()->getCache(path);
        if (afterPlaying && !pumpUntil([id] { return isPlaying(id); }, 0.001, 5.0)) {
            state.SkipWithError("sound did not reach PLAYING");
            break;
        }
        // A stop before the worker picks the decode up returns at once; wait for the decode to start.
        while (!afterPlaying && cache && cache->getState() == ember::experimental::AudioCache::LoadState::WAITING)
            std::this_thread::yield();
        if (cache && !cache->isLoadingFinished()) ++stillDecoding;
        ++runs;
        auto start = Clock::now();
        AudioEngine::stop(id);
        state.SetIterationTime(seconds(start, Clock::now()));
    }
    AudioEngine::end();
    state.counters["stillDecoding"] = runs ? double(stillDecoding) / runs : 0.0;
}
BENCHMARK(BM_StopWhileDecoding)
    ->ArgNames({"mp3", "afterPlaying"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

namespace {

struct GapReport {
    int gaps = 0;
    double longestGap = 0.0;
    double heard = 0.0;
};

// Silent runs of at least 1 ms between the first and the last loud frame of the mix.
GapReport findGaps() {
    GapReport report;
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    SNDFILE* f = sf_open(mixPath().c_str(), SFM_READ, &info);
    if (!f) return report;
    std::vector<float> mix((size_t)info.frames * (size_t)info.channels);
    sf_count_t frames = sf_readf_float(f, mix.data(), info.frames);
    sf_close(f);
    const int ch = info.channels;
    auto loud = [&](sf_count_t i, float threshold) {
        for (int c = 0; c < ch; ++c)
            if (std::fabs(mix[(size_t)(i * ch + c)]) > threshold) return true;
        return false;
    };
    sf_count_t first = 0, last = frames - 1;
    while (first < frames && !loud(first, 0.03f)) ++first;
    while (last > first && !loud(last, 0.03f)) --last;
    if (first >= last) return report;
    report.heard = double(last - first) / info.samplerate;
    const sf_count_t minGap = info.samplerate / 1000;
    sf_count_t run = 0;
    for (sf_count_t i = first; i <= last; ++i) {
        if (!loud(i, 0.001f)) {
            ++run;
            continue;
        }
        if (run >= minGap) {
            ++report.gaps;
            report.longestGap = std::max(report.longestGap, double(run) / info.samplerate);
        }
        run = 0;
    }
    return report;
}

} // namespace

// A streamed file played to its end while the main thread is busy for 20 ms between pumps.
static void BM_StreamUnderrunUnderBusyMainThread(benchmark::State& state) {
    const std::string path = streamedWav();
    GapReport report;
    for (auto _ : state) {
        freshBackEnd();
        int id = AudioEngine::play2d(path);
        bool ended = pumpUntil(
            [id] {
                auto until = Clock::now() + std::chrono::milliseconds(20);
                while (Clock::now() < until) {
                }
                return !AudioEngine::isLive(id);
            },
            0.0, kStreamSeconds + 5.0);
        AudioEngine::end(); // closes the wave file
        if (!ended) {
            state.SkipWithError("streamed sound did not end");
            break;
        }
        report = findGaps();
    }
    state.counters["gaps"] = report.gaps;
    state.counters["longestGapMs"] = report.longestGap * 1000.0;
    state.counters["heardS"] = report.heard;
    state.counters["fileS"] = kStreamSeconds;
}
BENCHMARK(BM_StreamUnderrunUnderBusyMainThread)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    routeMixToWaveFile();
    ember::Director::getInstance();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AudioEngine::end();
    return 0;
}
