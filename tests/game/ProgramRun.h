#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// The built program run as a user runs it, its output kept in files of a test's folder.
namespace program_run {

// Variables set in a run's environment, over what it inherits.
using Environment = std::vector<std::pair<std::string, std::string>>;

// What points a run at the local game server on `port` (as both of the game's servers), with
// its settings kept in `home`.
Environment localServer(const std::string& home, int port);

// Sets these variables in this process, so that every program started while it lives inherits
// them; each takes back the value it had (or none) at its end.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Environment& environment);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    // Sets one more, or another value of one already set.
    void set(const std::string& name, const std::string& value);

private:
    // Each variable's value before it was first set here, and whether it had one.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> _before;
};

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
    // The debug lines the run logged, which its terminal (err) leaves out without --verbose.
    std::string debug;
    // Whether a line of either holds this text.
    bool logged(const std::string& text) const {
        return err.find(text) != std::string::npos || debug.find(text) != std::string::npos;
    }
    // Why a failed run failed: the script's own lines of what did not happen, then the end of
    // its error output.
    std::string why() const;
};

// Starts the program with these arguments; stdout and stderr go to `dir`/out and `dir`/err,
// every line of the log, the debug level's among them, to `dir`/debug.log.
// It runs in `dir`, so the files a script names without a folder land there too.
// The variables are set in its environment over what it inherits.
pid_t start(const std::string& dir, const std::vector<std::string>& args, const Environment& environment = {});
// The same with another copy of the program.
pid_t startProgram(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                   const Environment& environment = {});
// Waits for it to end, then runs tools/check-screen on the dumps it wrote (the findings fail
// the test, and stay in `dir`/screen-check.txt), unless a run is not meant to look right.
Outcome finish(const std::string& dir, pid_t child, bool checkScreen = true);
inline Outcome run(const std::string& dir, const std::vector<std::string>& args) {
    return finish(dir, start(dir, args));
}

std::string readFile(const std::string& path);

// The lines of a run's log that a player does not need: a run without --verbose where nothing
// is wrong prints the start line, the script's own reports and what the machine lacks (no
// sound card), the warnings the run is known to meet (`warnings`, patterns of whole lines), and
// nothing else. Any other line fails the test that calls this, named, with where it belongs.
void expectOnlyPlayerLines(const Outcome& outcome, const std::string& run, const std::vector<std::string>& warnings = {});

// Whether tests/game/monkey.known lists this fault (KIND WHERE-PATTERN -- reason): the faults a
// check finds on main that an issue still has to mend.
bool knownFault(const std::string& kind, const std::string& where);

} // namespace program_run
