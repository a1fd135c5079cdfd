/*
 * Exercises one preferences file under several users and awkward file systems: two stores in one
 * process, programs saving at once, symbolic links, folders that refuse writing and folders that
 * vanish. A store answers from memory and reaches the disk on saveIfChanged or synchronize, so
 * most checks open a new store or look at the file to see what was really saved. File modes are
 * checked too, as the file and the store's own folder are kept to their owner.
 */
#include "ember/platform/host/UserDefaultsStore.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ProgramsTogether.h"
#include "support/TestPaths.h"

using ember::host::UserDefaultsStore;
using testing_support::readFile;
namespace fs = std::filesystem;

namespace {

// Sets the number alone and leaves the kind at the object's default.
UserDefaultsStore::Object integer(int64_t value) {
    UserDefaultsStore::Object object;
    object.integer = value;
    return object;
}

// Opens a new store each time, so the answer comes from the file and not from another store's
// memory. A missing key gives -1, which works because the tests store no negative numbers.
int64_t integerIn(const std::string& path, const std::string& key) {
    UserDefaultsStore store(path);
    const UserDefaultsStore::Object* object = store.objectForKey(key);
    return object ? object->integer : -1;
}

// The mask keeps the permission bits and drops the file type. A path that cannot be read gives 0,
// which matches none of the expected modes.
mode_t modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// Two games on one data folder: each keeps its own copy in memory, and neither's keys are lost.
TEST(UserDefaultsStoreSharingTest, TwoStoresOnOneFileKeepEachOthersKeys) {
    const std::string path = testing_support::makeTempDir("store-two") + "/UserDefaults.plist";
    // Both are opened before the file exists, so what one knows of the other's keys can come only
    // from later saves.
    UserDefaultsStore first(path);
    UserDefaultsStore second(path);
    for (int round = 0; round < 6; ++round) {
        first.setObject("first" + std::to_string(round), integer(round));
        second.setObject("second" + std::to_string(round), integer(round));
        // From round 1 on, the key of the round before goes, so at the end second5 alone is left
        // of this store's keys.
        if (round > 0) second.removeObject("second" + std::to_string(round - 1));
        // Each round the other one writes last.
        UserDefaultsStore& early = round % 2 ? first : second;
        // Even rounds let the first store write last, odd rounds the second, so both orders of
        // merging are met.
        UserDefaultsStore& late = round % 2 ? second : first;
        ASSERT_TRUE(early.saveIfChanged());
        ASSERT_TRUE(late.saveIfChanged());
    }
    for (int round = 0; round < 6; ++round) {
        EXPECT_EQ(integerIn(path, "first" + std::to_string(round)), round) << round;
        // Rounds 0 to 4 must give -1: the first store's later saves may not bring back a key the
        // second one removed.
        EXPECT_EQ(integerIn(path, "second" + std::to_string(round)), round == 5 ? 5 : -1) << round;
    }
    EXPECT_NE(second.objectForKey("first5"), nullptr) << "a write reads in what the other wrote";
}

TEST(UserDefaultsStoreSharingTest, ProgramsSavingTogetherLoseNothing) {
    const std::string path = testing_support::makeTempDir("store-programs") + "/UserDefaults.plist";
    constexpr int kPrograms = 3;
    constexpr int kRounds = 40;
    // Each program has its own store and tells of a failed save through its exit status, since its
    // memory is not shared with the test.
    const auto statuses = testing_support::runProgramsTogether(kPrograms, [&](int p) {
        UserDefaultsStore store(path);
        int failed = 0;
        for (int round = 0; round < kRounds; ++round) {
            // Keys such as "p1-7" are unique to a program and a round, so 3 * 40 = 120 of them
            // must be found at the end.
            store.setObject("p" + std::to_string(p) + "-" + std::to_string(round), integer(round));
            failed += !store.saveIfChanged();
        }
        return failed > 0 ? 1 : 0;
    });
    for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    UserDefaultsStore store(path);
    int missing = 0;
    for (int p = 0; p < kPrograms; ++p)
        for (int round = 0; round < kRounds; ++round)
            missing += store.objectForKey("p" + std::to_string(p) + "-" + std::to_string(round)) == nullptr;
    EXPECT_EQ(missing, 0);
}

TEST(UserDefaultsStoreSharingTest, TheFileAndItsFolderArePrivate) {
    const std::string dir = testing_support::makeTempDir("store-private") + "/skirmora";
    const std::string path = dir + "/UserDefaults.plist";
    fs::create_directories(dir);
    {
        UserDefaultsStore store(path);
        store.setObject("secret", integer(1));
        ASSERT_TRUE(store.saveIfChanged());
    }
    // As an earlier version left them: readable by everyone.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    UserDefaultsStore store(path);
    EXPECT_EQ(modeOf(dir), 0700u) << "mended at load";
    EXPECT_EQ(modeOf(path), 0600u) << "mended at load";
    store.setObject("secret", integer(2));
    ASSERT_TRUE(store.saveIfChanged());
    // After two saves the backup and the lock file exist as well, and the backup holds the same
    // kind of content, so all three are held to the owner's mode.
    for (const std::string& file : {path, path + ".backup", path + ".lock"})
        EXPECT_EQ(modeOf(file), 0600u) << file;
}

TEST(UserDefaultsStoreSharingTest, ALinkInTheFilesPlaceIsWrittenThrough) {
    const std::string base = testing_support::makeTempDir("store-link");
    fs::create_directories(base + "/real");
    fs::create_directories(base + "/data");
    // Sets a known mode, so the check at the end can tell that the store left this folder alone.
    ASSERT_EQ(chmod((base + "/real").c_str(), 0755), 0);
    const struct {
        const char* name;
        // A relative target counts from the folder of the link, so ../real leads from base/data to
        // base/real, not from the working directory.
        std::string target;
    } cases[] = {{"absolute", base + "/real/kept.plist"}, {"relative", "../real/kept.plist"}};
    for (const auto& c : cases) {
        const std::string link = base + "/data/UserDefaults.plist";
        // Removes the link and not the file it names. With the target removed too, the store
        // starts on a link that leads to nothing yet.
        fs::remove(link);
        fs::remove(base + "/real/kept.plist");
        fs::create_symlink(c.target, link);
        {
            UserDefaultsStore store(link);
            store.setObject("gold", integer(5));
            ASSERT_TRUE(store.synchronize()) << c.name;
        }
        // Replacing the link by a new file of that name would keep the data readable but leave the
        // real file behind; this check tells the two apart.
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
        EXPECT_NE(readFile(base + "/real/kept.plist").find("<key>gold</key>"), std::string::npos) << c.name;
        EXPECT_EQ(integerIn(link, "gold"), 5) << c.name;
        // The file the link names holds the secret; the folder it lies in is the owner's own.
        EXPECT_EQ(modeOf(base + "/real/kept.plist"), 0600u) << c.name;
        EXPECT_EQ(modeOf(base + "/real"), 0755u) << c.name;
    }
}

TEST(UserDefaultsStoreSharingTest, AFolderThatCannotBeWrittenIsReportedOnce) {
    // The store's own folder locked, and the folder above a store folder not yet made (an
    // XDG_DATA_HOME that cannot be written): either way the locked one is named.
    for (const char* below : {"", "/skirmora"}) {
        SCOPED_TRACE(*below ? "store folder not yet made" : "store folder locked");
        const std::string dir = testing_support::makeTempDir("store-readonly");
        // Readable and enterable, but not writable.
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
        // Giving up root cannot be taken back, so a child process does it and the test program
        // keeps its rights. The child ends with _exit, which skips the test framework's own
        // cleanup, and its codes from 10 to 14 tell which step failed.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Root writes anywhere; a plain user's rights are the point here.
            if (geteuid() == 0 && setuid(65534) != 0) _exit(10);
            testing::internal::CaptureStderr();
            {
                UserDefaultsStore store(dir + below + "/UserDefaults.plist");
                for (int frame = 0; frame < 5; ++frame) {
                    store.setObject("gold", integer(frame));
                    if (store.saveIfChanged()) _exit(11);
                }
                // Failed saves must not cost the value in memory: the last of the five rounds
                // stored 4.
                if (store.objectForKey("gold")->integer != 4) _exit(12);
            }
            const std::string log = testing::internal::GetCapturedStderr();
            const std::string line = "the folder " + dir + " cannot be written: " + std::strerror(EACCES);
            const size_t at = log.find(line);
            if (at == std::string::npos) _exit(13);
            // Searching again from just past the first match finds a repeat; five failed saves
            // have to give one line.
            _exit(log.find(line, at + 1) == std::string::npos ? 0 : 14);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Gives write permission back so that the folder can be cleared away later.
        chmod(dir.c_str(), 0755);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
    }
}

TEST(UserDefaultsStoreSharingTest, AStoreFolderRemovedWhileItRunsIsMadeAgain) {
    const std::string dir = testing_support::makeTempDir("store-gone") + "/skirmora";
    ASSERT_TRUE(fs::create_directories(dir));
    UserDefaultsStore store(dir + "/UserDefaults.plist");
    store.setObject("gold", integer(7));
    ASSERT_TRUE(store.saveIfChanged());
    // The store still runs and has saved here before, so it cannot rely on the folder it found at
    // the start.
    fs::remove_all(dir);
    store.setObject("gold", integer(8));
    EXPECT_TRUE(store.saveIfChanged());
    EXPECT_EQ(integerIn(dir + "/UserDefaults.plist", "gold"), 8);
    // The folder made anew has to be as private as the first.
    EXPECT_EQ(modeOf(dir), 0700u);
}
