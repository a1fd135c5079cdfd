// Cold launch of the game to the first frame of its first scene (the program run headless
// for one frame), against its floor: decoding the three sprite-sheet images and the sounds
// the launch preloads, measured alone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "ember/audio/AudioDecoder.h"
#include "ember/platform/Image.h"

extern char** environ;

namespace {

const std::string kBundle = EMBER_BUNDLE_DIR;

const char* const kSheets[] = {"SkirmoraNV.png", "effect.png", "SkirmoraNumber.png"};
const char* const kSounds[] = {"att-sound1-2.wav", "att-sound1-3.wav", "att-sound1-4.wav",     "woodHitSmall.wav",
                               "woodHit.wav",      "DdalKack.wav",     "cartoonyNagative.wav", "pencilShort.wav",
                               "helicopter.mp3",   "page-flip-1.wav",  "explosionDoong.wav",   "arrowShoot.mp3",
                               "lobbyTheme.mp3",   "mayday.mp3"};

void BM_LaunchFloor(benchmark::State& state) {
    // Each read below asks for 4096 and the buffer holds 8 bytes for each of them, 32,768 in all;
    // raising the request means raising this too.
    std::vector<char> pcm(4096 * 8);
    for (auto _ : state) {
        for (const char* sheet : kSheets) {
            ember::Image image;
            benchmark::DoNotOptimize(image.initWithImageFile(kBundle + "/res/" + sheet));
        }
        for (const char* sound : kSounds) {
            ember::experimental::AudioDecoder decoder;
            // A sound that does not open is left out of the pass, so the floor then covers fewer
            // files.
            if (!decoder.open((kBundle + "/sounds/" + sound).c_str())) continue;
            // Decodes to the end, overwriting the same buffer, since only the decoding time
            // matters.
            while (decoder.read(4096, pcm.data()) > 0) {
            }
        }
    }
}
BENCHMARK(BM_LaunchFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColdLaunchToFirstFrame(benchmark::State& state) {
    // The final 0 leaves a value that is already set alone, so the caller's environment wins; the
    // child gets both variables through environ.
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    const std::string program = SKIRMORA_BINARY;
    std::vector<std::string> args = {program, "--headless", "--frames", "1", "--size", "1136x640"};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the last
    // spawn; the null after them ends the list.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, program.c_str(), &quiet, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        // Waiting here makes the timed span the child's whole life, from spawn through its one
        // frame to exit.
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
}
// Wall time is used because the work happens in another process, whose CPU time is not this
// thread's.
BENCHMARK(BM_ColdLaunchToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
