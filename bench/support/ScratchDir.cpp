/*
 * Makes temporary folders and removes them when the process ends. scratchDir() creates a folder
 * and watch() enters it in a fixed argument list shared by two ways out: removeAtExit() deletes
 * the folders one by one, while removeOnSignal() hands the whole list to a child process.
 */
#include "bench/support/ScratchDir.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace benchsupport {

namespace {

// "rm -rf --" and the folders, made before any signal: a handler may only fork and exec.
constexpr int kMostFolders = 64;
// Room for three command words, 64 folders and the null that execv needs at the end.
char* gRemove[3 + kMostFolders + 1] = {const_cast<char*>("/bin/rm"), const_cast<char*>("-rf"), const_cast<char*>("--")};
volatile sig_atomic_t gFolders = 0;

void removeOnSignal(int signal) {
    if (gFolders > 0) {
        const pid_t child = fork();
        if (child == 0) {
            execv(gRemove[0], gRemove);
            _exit(127);
        }
        // Waiting here lets the child finish before the signal ends this process.
        if (child > 0) waitpid(child, nullptr, 0);
    }
    // The handler was reset on entry: the signal now ends the program as it would have.
    raise(signal);
}

void removeAtExit() {
    for (int i = 0; i < gFolders; ++i) {
        std::error_code ignored;
        std::filesystem::remove_all(gRemove[3 + i], ignored);
    }
}

void watch(const std::string& folder) {
    static std::mutex guard;
    const std::lock_guard<std::mutex> lock(guard);
    // The exit hook and the handlers are installed once, with the first folder.
    if (gFolders == 0) {
        std::atexit(removeAtExit);
        struct sigaction action {};
        action.sa_handler = removeOnSignal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            sigaction(signal, &action, nullptr);
    }
    if (gFolders == kMostFolders) {
        std::fprintf(stderr, "bench: more than %d scratch folders; %s stays after the run\n", kMostFolders,
                     folder.c_str());
        return;
    }
    // The list needs a copy that lives as long as the process, as the caller's string does not.
    gRemove[3 + gFolders] = strdup(folder.c_str());
    gRemove[3 + gFolders + 1] = nullptr;
    // The count goes up last, so a signal arriving earlier still finds a terminated list.
    gFolders = gFolders + 1;
}

} // namespace

std::string scratchDir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::fprintf(stderr, "bench: cannot make a folder %s: %s\n", pattern.c_str(), std::strerror(errno));
        return "";
    }
    watch(name.data());
    return name.data();
}

} // namespace benchsupport
