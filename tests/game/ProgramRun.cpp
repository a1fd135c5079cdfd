/*
 * Starts the built program as a child process, waits for it and turns what it left in its folder
 * into an Outcome, failing the running test for faults found on the way. start and finish are a
 * pair on the same folder: the first sends the output into files and notes the start time by pid,
 * the second reaps the child, reads those files back and uses that time to pick the run's dumps
 * for the screen check.
 */
#include "ProgramRun.h"

#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace program_run {

namespace {

// When each running child started, so that its own dumps are told from older ones in its folder.
std::map<pid_t, double>& startTimes() {
    static std::map<pid_t, double> times;
    return times;
}

double now() {
    // The wall clock, because the value is handed to another process, and a steady clock's zero
    // means nothing there.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What a player would see as broken on the screens of the dumps the run wrote fails the test;
// the report stays beside them.
void checkScreens(const std::string& dir, double since) {
    const std::string source = EMBER_SOURCE_DIR;
    char sinceText[32];
    // The start is moved back by 50 ms, so 1000.000 is passed as 999.950 and a dump stamped
    // slightly early still counts as this run's.
    std::snprintf(sinceText, sizeof sinceText, "%.3f", since - 0.05);
    const std::string report = dir + "/screen-check.txt";
    // The quotes keep a path with spaces in one piece, -B stops Python from leaving bytecode in
    // the source tree, and 2>&1 puts the tool's own errors into the report too.
    const std::string command = "python3 -B '" + source + "/tools/check-screen' --allow '" + source +
                                "/tests/game/screen-check.allow' --since " + sinceText + " '" + dir + "' > '" +
                                report + "' 2>&1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "tools/check-screen on " << dir << ":\n" << readFile(report);
}

// What a player's terminal may show when nothing is wrong, each with why it is there.
const struct {
    const char* line;
    const char* why;
} kPlayerLines[] = {
    {R"(skirmora \S+: a \d+x\d+ (offscreen screen|window) showing the design 2368x1334 as \d+x\d+, files from .+)",
     "the one line of the start: what runs, on what, from which files"},
    {R"(AudioEngine: no audio device could be opened; sound is off, tried again later)",
     "a machine without a sound card (the test machines) is told once"},
    {R"(AudioEngine: the audio device is open; sound is on)", "and once when it comes"},
    {R"(input: .+:\d+: met after \d+ frames)", "the script's own report, which --input asks for"},
};

// Every back key a session presses is judged by the program (one back key closes one layer):
// what it logs fails the test, unless it is a fault the known-faults file lists.
void checkBackKeys(const std::string& dir, const std::string& log) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("monkey: frame ", 0) != 0) continue;
        // The search starts at 8 to pass the colon after "monkey": "monkey: frame 120: KIND WHERE:
        // more" leaves "KIND WHERE: more". The colon ending WHERE is dropped below, so that it
        // compares with the listed patterns.
        std::istringstream words(line.substr(line.find(": ", 8) + 2));
        std::string kind, where;
        words >> kind >> where;
        if (!where.empty() && where.back() == ':') where.pop_back();
        if (!knownFault(kind, where)) ADD_FAILURE() << dir << ": " << line;
    }
}

} // namespace

void expectOnlyPlayerLines(const Outcome& outcome, const std::string& run, const std::vector<std::string>& warnings) {
    std::vector<std::regex> allowed;
    for (const auto& kept : kPlayerLines) allowed.emplace_back(kept.line);
    for (const std::string& warning : warnings) allowed.emplace_back(warning);
    std::istringstream in(outcome.err);
    for (std::string line; std::getline(in, line);) {
        // regex_match needs the whole line to fit, so an allowed text with anything added before
        // or after it still fails.
        const bool needed = std::any_of(allowed.begin(), allowed.end(),
                                        [&](const std::regex& pattern) { return std::regex_match(line, pattern); });
        if (!needed)
            ADD_FAILURE() << run << " printed, without --verbose and with nothing wrong:\n  " << line
                          << "\nA developer's line goes through ember::logDebug, which only --verbose shows; a "
                             "warning or an error belongs here only when something is wrong. The lines a player "
                             "needs are listed in tests/game/ProgramRun.cpp.";
    }
}

bool knownFault(const std::string& kind, const std::string& where) {
    std::istringstream known(readFile(std::string(EMBER_SOURCE_DIR) + "/tests/game/monkey.known"));
    for (std::string line; std::getline(known, line);) {
        if (line.empty() || line[0] == '#' || line.find(" -- ") == std::string::npos) continue;
        std::istringstream words(line.substr(0, line.find(" -- ")));
        std::string ruleKind, pattern;
        words >> ruleKind >> pattern;
        if ((ruleKind == kind || ruleKind == "*") && fnmatch(pattern.c_str(), where.c_str(), 0) == 0) return true;
    }
    return false;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string and no failure, so callers cannot tell it
    // from an empty one.
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Environment localServer(const std::string& home, int port) {
    const std::string ports = std::to_string(port) + "," + std::to_string(port);
    return {{"XDG_DATA_HOME", home}, {"SKIRMORA_SERVER", "http://127.0.0.1"}, {"SKIRMORA_SERVER_PORTS", ports}};
}

ScopedEnvironment::ScopedEnvironment(const Environment& environment) {
    for (const auto& variable : environment) set(variable.first, variable.second);
}

ScopedEnvironment::~ScopedEnvironment() {
    for (auto it = _before.rbegin(); it != _before.rend(); ++it) {
        // A variable that was absent is removed again, not left set to an empty value.
        if (it->second.first)
            setenv(it->first.c_str(), it->second.second.c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
    const bool known =
        std::any_of(_before.begin(), _before.end(), [&](const auto& kept) { return kept.first == name; });
    // Only the first change records the old value. If X is unset, then set to 1 and later to 2,
    // the record still says it was absent, and the destructor removes it.
    if (!known) {
        const char* old = getenv(name.c_str());
        _before.push_back({name, {old != nullptr, old ? old : ""}});
    }
    setenv(name.c_str(), value.c_str(), 1);
}

pid_t start(const std::string& dir, const std::vector<std::string>& args, const Environment& environment) {
    return startProgram(SKIRMORA_PROGRAM, dir, args, environment);
}

pid_t startProgram(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                   const Environment& environment) {
    // These pointers borrow the strings of program and args, which outlive the exec; the list must
    // end in a null pointer for execv.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string out = dir + "/out", err = dir + "/err";
    // Taken before the fork, so nothing the child writes can be older than its recorded start.
    const double started = now();
    pid_t child = fork();
    if (child == 0) {
        // Opened before the chdir below, so a relative dir still resolves from the parent's
        // folder; O_TRUNC drops the output of an earlier run.
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        // The GL driver's JIT code leaks where no suppression can name it.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        setenv("SKIRMORA_DEBUG_LOG", (dir + "/debug.log").c_str(), 1);
        // Set last, so the caller's variables win over the two above. finish reads debug.log from
        // dir, so a run given another SKIRMORA_DEBUG_LOG loses its debug lines there.
        for (const auto& variable : environment) setenv(variable.first.c_str(), variable.second.c_str(), 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the child without running the exit handlers or
        // flushing the buffers it copied from the test process.
        _exit(127);
    }
    startTimes()[child] = started;
    return child;
}

std::string Outcome::why() const {
    std::string lines;
    for (const std::string* text : {&out, &err}) {
        std::istringstream in(*text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("input: ", 0) == 0 && line.find(": met after ") == std::string::npos) lines += line + "\n";
    }
    const size_t tail = 3000;
    // Only the last 3000 bytes are kept: an error output of 5000 starts at byte 2000, perhaps
    // inside a line.
    return lines + "...\n" + (err.size() > tail ? err.substr(err.size() - tail) : err);
}

Outcome finish(const std::string& dir, pid_t child, bool checkScreen) {
    Outcome outcome;
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gets the shell's number for it: signal 11 gives 139.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readFile(dir + "/out");
    outcome.err = readFile(dir + "/err");
    outcome.debug = readFile(dir + "/debug.log");
    auto started = startTimes().find(child);
    if (started != startTimes().end()) {
        if (checkScreen) checkScreens(dir, started->second);
        // The system may give the pid to a later child once this one is reaped, so its entry must
        // not stay.
        startTimes().erase(started);
    }
    // Runs even when checkScreen is false, which turns off the check of the dumps alone.
    checkBackKeys(dir, outcome.err);
    return outcome;
}

} // namespace program_run
