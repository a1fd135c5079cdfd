/*
 * Checks how UserDefault keeps keyed values across program starts, with UserDefaultsStore as the
 * file behind it and an older XML file whose entries are moved over on reading. The fixture gives
 * the process its own temporary folder, clears the store's files before each test and imitates a
 * new start by dropping both shared instances. The tests then damage, block or race on the store
 * file and compare values, file contents and stderr lines. Some fork real processes, because a
 * killed writer, lost read rights or a program's end cannot be imitated within the test process.
 */
#include "ember/platform/UserDefault.h"

#include "ember/platform/FileUtils.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/host/HostFiles.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "support/ProgramsTogether.h"
#include "support/TestPaths.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using ember::Data;
using ember::UserDefault;
using ember::host::UserDefaultsStore;
using testing_support::readFile;

namespace fs = std::filesystem;

namespace {

// The length is passed along, so bytes after an embedded zero are kept.
Data dataOf(const std::string& s) {
    Data d;
    d.copy(reinterpret_cast<const unsigned char*>(s.data()), static_cast<ssize_t>(s.size()));
    return d;
}

// Every save puts a new file in place of the old one.
ino_t inodeOf(const std::string& path) {
    // 0 stands for a file that is not there. Comparing two results tells whether a save took place
    // in between, even if the contents are the same.
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Null and empty data both become "", so a test that must tell them apart asks isNull itself.
std::string textOf(const Data& d) {
    return d.isNull() ? "" : std::string(reinterpret_cast<const char*>(d.getBytes()), static_cast<size_t>(d.getSize()));
}

} // namespace

class UserDefaultTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder per process: the legacy path is worked out once, and test runners may run tests side by side.
        base = testing_support::makeTempDir("UserDefaultTest_" + std::to_string(getpid()));
        // Both variables must be set before anything asks for a path, since the legacy path is
        // worked out once and would otherwise point outside the temporary folder.
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
        // writeLegacy opens its file with a plain ofstream, which does not create folders, so this
        // one must exist beforehand.
        fs::create_directories(base + "/cache/skirmora");
    }

    static void TearDownTestSuite() { fs::remove_all(base); }

    // Shared instances left from an earlier test go first, so that neither their values nor a late
    // save of theirs reaches the new test. The files are removed next, and the new instance is
    // taken last, when the folder is empty.
    void SetUp() override {
        UserDefault::destroyInstance();
        UserDefaultsStore::resetStandard();
        ASSERT_EQ(UserDefault::getXMLFilePath(), base + "/cache/skirmora/UserDefault.xml");
        fs::remove(UserDefault::getXMLFilePath());
        storePath = UserDefaultsStore::defaultPath();
        // rfind with position 0 tests for a prefix. The path must lie under the temporary folder
        // before the loop below deletes everything beside the store file; a failed assertion
        // leaves SetUp before that happens.
        ASSERT_EQ(storePath.rfind(base, 0), 0u);
        // Everything the store keeps beside its file goes too.
        for (const auto& entry : fs::directory_iterator(fs::path(storePath).parent_path())) fs::remove_all(entry);
        ud = UserDefault::getInstance();
    }

    void TearDown() override {
        UserDefault::destroyInstance();
        UserDefaultsStore::resetStandard();
        ember::FileUtils::destroyInstance();
    }

    // A new process: nothing in memory, everything from disk.
    void restart() {
        // Both instances have to go: a store left in memory would answer from there, and the file
        // would not be tested. Pointers taken from getInstance before this call are stale, so ud
        // is fetched again.
        UserDefault::destroyInstance();
        UserDefaultsStore::resetStandard();
        ud = UserDefault::getInstance();
    }

    // The store's lines while `work` runs.
    template <typename Work>
    static std::string logOf(Work work) {
        // Google Test allows one stderr capture at a time, so calls to logOf must not be nested,
        // nor placed inside a capture that a test has started itself.
        testing::internal::CaptureStderr();
        work();
        return testing::internal::GetCapturedStderr();
    }

    // Numbers start at 1 and grow by one with each file set aside, so damaged(n + 1) not existing
    // means that nothing more was set aside after the nth.
    std::string damaged(int number) const { return storePath + ".damaged." + std::to_string(number); }

    void writeLegacy(const std::string& body) {
        // The stream is a temporary: it is closed at the end of the statement, so the whole text
        // is in the file when the method returns.
        std::ofstream(UserDefault::getXMLFilePath()) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>" << body;
    }
    std::string legacy() const { return readFile(UserDefault::getXMLFilePath()); }

    static std::string base;
    std::string storePath;
    UserDefault* ud = nullptr;
};

std::string UserDefaultTest::base;

TEST_F(UserDefaultTest, ValuesSurviveARestartWithoutFlush) {
    EXPECT_EQ(ud->getIntegerForKey("gold"), 0);
    EXPECT_EQ(ud->getIntegerForKey("gold", 5), 5);
    ud->setIntegerForKey("gold", 7);
    EXPECT_EQ(ud->getIntegerForKey("gold"), 7);

    ud->setBoolForKey("sound", true);
    ud->setFloatForKey("volume", 0.3f);
    ud->setDoubleForKey("clock", 1234567.891);
    ud->setStringForKey("name", "Ünit <&> \"one\"");
    // The length 3 is given because the data begins with a zero byte, at which a plain C string
    // would end.
    ud->setDataForKey("blob", dataOf(std::string("\0\x01\xff", 3)));
    ud->setDataForKey("nothing", Data());
    // Plain XML text would not bring these two back: a parser turns \r\n and a lone \r into \n,
    // and XML has no way to write a zero character. They test that the store keeps such strings by
    // other means.
    ud->setStringForKey("lines", "a\r\nb\rc");
    ud->setStringForKey("nul", std::string("x\0y", 3));
    restart();
    EXPECT_EQ(ud->getStringForKey("lines"), "a\r\nb\rc");
    EXPECT_EQ(ud->getStringForKey("nul"), std::string("x\0y", 3));
    EXPECT_EQ(ud->getIntegerForKey("gold"), 7);
    EXPECT_TRUE(ud->getBoolForKey("sound"));
    // Compared exactly, without a tolerance: the number written to the file needs enough digits to
    // give back the same float, and the next line asks the same of a double.
    EXPECT_EQ(ud->getFloatForKey("volume", 0), 0.3f);
    EXPECT_EQ(ud->getDoubleForKey("clock", 0), 1234567.891);
    EXPECT_EQ(ud->getStringForKey("name"), "Ünit <&> \"one\"");
    EXPECT_EQ(textOf(ud->getDataForKey("blob")), std::string("\0\x01\xff", 3));
    // A stored null is a value of its own: the key exists, so the getter returns null data and not
    // the default.
    EXPECT_TRUE(ud->getDataForKey("nothing", dataOf("default")).isNull());

    ud->deleteValueForKey("gold");
    restart();
    EXPECT_EQ(ud->getIntegerForKey("gold", -1), -1);
}

TEST_F(UserDefaultTest, GettersConvertWhatTheStoreHolds) {
    ud->setIntegerForKey("int", 42);
    ud->setDoubleForKey("real", 2.75);
    ud->setBoolForKey("bool", true);
    ud->setStringForKey("digits", "19abc");
    ud->setStringForKey("yes", "YES");
    ud->setDataForKey("data", dataOf("d"));

    // Three outcomes are told apart here. A value that converts gives the result, as 2.75 gives
    // the integer 2 and "19abc" gives 19. A string without leading digits, such as "YES", gives 0
    // as a number, not the default -3. Data gives 0 and false to the number and bool getters but
    // the default to the string getter, while an absent key gives the default everywhere.
    struct Case {
        const char* key;
        std::string text;
        int integer;
        double real;
        bool boolean;
    } cases[] = {
        {"int", "42", 42, 42.0, true},           {"real", "2.75", 2, 2.75, true}, {"bool", "1", 1, 1.0, true},
        {"digits", "19abc", 19, 19.0, true},     {"yes", "YES", 0, 0.0, true},    {"data", "fallback", 0, 0.0, false},
        {"absent", "fallback", -3, -3.5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ud->getStringForKey(c.key, "fallback"), c.text) << c.key;
        EXPECT_EQ(ud->getIntegerForKey(c.key, -3), c.integer) << c.key;
        EXPECT_EQ(ud->getDoubleForKey(c.key, -3.5), c.real) << c.key;
        EXPECT_EQ(ud->getBoolForKey(c.key, false), c.boolean) << c.key;
    }
    // Data is not made out of other types: the stored 42 is passed over and the default comes
    // back.
    EXPECT_EQ(textOf(ud->getDataForKey("int", dataOf("fallback"))), "fallback");
}

TEST_F(UserDefaultTest, LegacyEntriesMoveIntoTheStoreOnFirstRead) {
    writeLegacy("<userDefaultRoot><gold>150</gold><other>x</other></userDefaultRoot>");
    // This read does the move. It takes 150 from the XML file, removes that entry, leaves the
    // others and writes the value to the store file, all without a flush. The read after restart
    // can then only be answered by the store.
    EXPECT_EQ(ud->getIntegerForKey("gold", 0), 150);
    EXPECT_EQ(legacy().find("gold"), std::string::npos);
    EXPECT_NE(legacy().find("<other>x</other>"), std::string::npos);
    EXPECT_NE(readFile(storePath).find("gold"), std::string::npos);
    restart();
    EXPECT_EQ(ud->getIntegerForKey("gold", 0), 150);
}

TEST_F(UserDefaultTest, LegacyTextConvertsByType) {
    writeLegacy(
        "<r><flag>TRUE</flag><on>true</on><n>12x</n><f>2.5</f><d>-0.125</d>"
        "<s>a &amp; b</s><blob>QUJD</blob><bad>!!!!</bad><blank></blank></r>");
    // The comparison minds upper and lower case: "TRUE" is not "true", so it counts as false. The
    // default is true here, which shows that the entry itself gave the answer.
    EXPECT_FALSE(ud->getBoolForKey("flag", true));
    EXPECT_TRUE(ud->getBoolForKey("on", false));
    // Reading stops at the first character that is not part of the number, so "12x" gives 12.
    EXPECT_EQ(ud->getIntegerForKey("n", 0), 12);
    EXPECT_EQ(ud->getFloatForKey("f", 0), 2.5f);
    EXPECT_EQ(ud->getDoubleForKey("d", 0), -0.125);
    EXPECT_EQ(ud->getStringForKey("s", ""), "a & b");
    // QUJD is base64 for the three bytes ABC.
    EXPECT_EQ(textOf(ud->getDataForKey("blob", Data())), "ABC");
    // Not base64: no legacy value, and the entry stays.
    EXPECT_EQ(textOf(ud->getDataForKey("bad", dataOf("dflt"))), "dflt");
    EXPECT_NE(legacy().find("bad"), std::string::npos);
    // No text: the entry goes, the store answers.
    EXPECT_EQ(ud->getStringForKey("blank", "dflt"), "dflt");
    EXPECT_EQ(legacy().find("blank"), std::string::npos);
}

TEST_F(UserDefaultTest, WritingOrDeletingAKeyAgainstTheLegacyFile) {
    writeLegacy("<r><gold>150</gold><gems>9</gems></r>");
    // Setting a key also removes its legacy entry. If the entry stayed, a later read could bring
    // 150 back, as happens with gems below.
    ud->setIntegerForKey("gold", 3);
    EXPECT_EQ(legacy().find("gold"), std::string::npos);
    EXPECT_EQ(ud->getIntegerForKey("gold", 0), 3);

    // Deleting leaves the legacy entry, which the next read brings back.
    ud->deleteValueForKey("gems");
    EXPECT_NE(legacy().find("gems"), std::string::npos);
    EXPECT_EQ(ud->getIntegerForKey("gems", 0), 9);
}

TEST_F(UserDefaultTest, EmptyOrBrokenLegacyFiles) {
    // A legacy file with no entries left is deleted by the next read.
    writeLegacy("<r></r>");
    EXPECT_EQ(ud->getIntegerForKey("any", 4), 4);
    EXPECT_FALSE(fs::exists(UserDefault::getXMLFilePath()));

    ud->setIntegerForKey("kept", 8);
    // None of these texts is a complete XML document. Reads must pass over them: a stored key
    // keeps its value, and an element that is never closed does not count as an entry.
    for (const char* content : {"", "no xml here", "<r><unclosed>"}) {
        std::ofstream(UserDefault::getXMLFilePath()) << content;
        EXPECT_EQ(ud->getIntegerForKey("kept", 0), 8) << content;
        EXPECT_EQ(ud->getIntegerForKey("unclosed", 1), 1) << content;
    }
}

TEST_F(UserDefaultTest, ADamagedStoreIsKeptAsideAndTheLastGoodFileTakesOver) {
    ud->setIntegerForKey("gold", 7);
    ud->flush();
    const std::string good = readFile(storePath);
    restart();
    // The restart alone does not settle the backup: the file has to be read whole, and this read
    // makes sure of that before the backup is compared.
    EXPECT_EQ(ud->getIntegerForKey("gold", -1), 7);
    EXPECT_EQ(readFile(storePath + ".backup"), good) << "a file read whole is the last good one";

    // The four damages are a file cut in half, text that is no plist, a key without a value, and a
    // key without a value followed by a complete pair. From the last one b = 1 can still be
    // recovered.
    const std::string damages[] = {good.substr(0, good.size() / 2), "garbage",
                                   "<plist><dict><key>a</key></dict></plist>",
                                   "<plist><dict><key>a</key><key>b</key><integer>1</integer></dict></plist>"};
    int number = 0;
    for (const std::string& damage : damages) {
        ++number;
        std::ofstream(storePath, std::ios::binary | std::ios::trunc) << damage;
        // The read belongs inside the capture, so that the messages are caught whether the store
        // reads its file when it is made or on first use.
        const std::string log = logOf([&] { restart(), ud->getIntegerForKey("gold"); });
        EXPECT_NE(log.find("is damaged; it is kept as " + damaged(number) + " and the store starts from " + storePath +
                           ".backup"),
                  std::string::npos)
            << log;
        // 7 comes from the backup, as none of the damaged files gives a readable value for gold
        // except possibly the cut one, where the same 7 was written.
        EXPECT_EQ(ud->getIntegerForKey("gold", -1), 7) << damage;
        for (int older = 1; older <= number; ++older)
            EXPECT_EQ(readFile(damaged(older)), damages[older - 1]) << "never overwritten: " << older;
        // The flush puts a sound file in place before the next round. After the fourth damage it
        // holds gold from the backup and b from the damaged file, so it no longer equals the first
        // good text.
        ud->flush();
        // The last damage still holds a key of its own that can be read: it is kept.
        if (number < 4) EXPECT_EQ(readFile(storePath), good) << "the damaged file is replaced";
    }
    EXPECT_EQ(ud->getIntegerForKey("b", -1), 1);

    // Both damaged: both stay, the store starts empty.
    std::ofstream(storePath, std::ios::binary | std::ios::trunc) << "main";
    // With the backup spoiled as well there is nothing to fall back on, and gold gives the default
    // -1.
    std::ofstream(storePath + ".backup", std::ios::binary | std::ios::trunc) << "backup";
    const std::string log = logOf([&] { restart(), ud->getIntegerForKey("gold"); });
    EXPECT_NE(log.find("the store starts empty"), std::string::npos) << log;
    EXPECT_EQ(ud->getIntegerForKey("gold", -1), -1);
    // number is 4 after the loop, so the main file is set aside as the fifth. The backup is not
    // renamed but keeps its place and text.
    EXPECT_EQ(readFile(damaged(number + 1)), "main");
    EXPECT_EQ(readFile(storePath + ".backup"), "backup");
    // A store that started empty is still writable: the new value is there after another start.
    ud->setIntegerForKey("gold", 9);
    restart();
    EXPECT_EQ(ud->getIntegerForKey("gold", -1), 9);
}

// The first file written is the backup too: a damage at the next launch finds a good copy.
// A file cut short keeps every key before the cut, over what the backup holds.
TEST_F(UserDefaultTest, TheFirstWriteKeepsABackupAndACutFileKeepsItsReadableKeys) {
    ud->setStringForKey("KEY_SAVED_ID", "1000");
    ud->flush();
    EXPECT_EQ(readFile(storePath + ".backup"), readFile(storePath)) << "from the first write on";

    for (int i = 0; i < 40; ++i) ud->setIntegerForKey(("key" + std::to_string(i)).c_str(), i);
    ud->setStringForKey("KEY_SAVED_ID", "1001");
    ud->flush();
    const std::string whole = readFile(storePath);
    // The seven characters after the match start are "<key>ke", so the cut falls inside the name
    // of key30. That key and those sorted after it are lost.
    const size_t cut = whole.find("<key>key30</key>") + 7;
    std::ofstream(storePath, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
    const std::string log = logOf([&] { restart(), ud->getIntegerForKey("key0"); });
    // Sorted, the keys before key30 are KEY_SAVED_ID and key0 to key29 but key4 to key9.
    EXPECT_NE(log.find("and the 25 keys still readable in it"), std::string::npos) << log;
    EXPECT_EQ(ud->getStringForKey("KEY_SAVED_ID", ""), "1001") << "the cut file's key over the backup's";
    EXPECT_EQ(ud->getIntegerForKey("key29", -1), 29);
    // The default comes back, so the backup does not know key30 either: it still holds the first
    // save, made before the loop, in which KEY_SAVED_ID was "1000". The "1001" above can therefore
    // only come from the cut file.
    EXPECT_EQ(ud->getIntegerForKey("key30", -1), -1);
}

TEST_F(UserDefaultTest, AValueTheStoreCannotHoldIsDroppedAlone) {
    // The elements fall into three groups: numbers whose text is not wholly a number, types the
    // store does not keep, and a string with an encoding attribute. An <integer> of 12abc is
    // refused here, although a stored string "19abc" converts to 19 in a getter.
    struct Case {
        const char* value;
        const char* element;
    } cases[] = {
        {"<integer>12abc</integer>", "integer"},
        {"<integer></integer>", "integer"},
        {"<real>1.5.2</real>", "real"},
        {"<date>2024-01-01T00:00:00Z</date>", "date"},
        {"<array><integer>1</integer></array>", "array"},
        {"<dict><key>x</key><true/></dict>", "dict"},
        {"<string encoding=\"utf-16\">abc</string>", "string"},
    };
    // Counts over all cases, since each one leaves one more numbered file behind.
    int number = 0;
    for (const Case& c : cases) {
        // The odd value sits between two good pairs, so the test sees that reading goes on after
        // it and does not stop there.
        const std::string file = std::string(
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                                     "<dict>\n<key>before</key><integer>1</integer>\n<key>odd</key>") +
                                 c.value + "\n<key>after</key><string>two</string>\n</dict>\n</plist>\n";
        std::ofstream(storePath, std::ios::binary | std::ios::trunc) << file;
        const std::string log = logOf([&] { restart(), ud->getIntegerForKey("before"); });
        EXPECT_NE(
            log.find(storePath + ": the <" + c.element + "> value of key \"odd\" cannot be read; that key is dropped"),
            std::string::npos)
            << log;
        EXPECT_EQ(ud->getIntegerForKey("before", 0), 1) << c.value;
        EXPECT_EQ(ud->getStringForKey("after", ""), "two") << c.value;
        EXPECT_EQ(ud->getStringForKey("odd", "none"), "none") << c.value;
        EXPECT_EQ(readFile(damaged(++number)), file) << "the original is kept: " << c.value;
        ud->flush();
        EXPECT_EQ(readFile(storePath).find("odd"), std::string::npos) << c.value;
        restart();
        EXPECT_EQ(ud->getStringForKey("after", ""), "two") << c.value;
        // Had the rewritten file still held something unreadable, this start would have set aside
        // one more copy.
        EXPECT_FALSE(fs::exists(damaged(number + 1))) << "the rewritten file is clean: " << c.value;
    }
}

TEST_F(UserDefaultTest, AFileThatCannotBeReadIsLeftAsItIs) {
    struct Case {
        const char* name;
        std::function<void()> make;
        int error;
    } cases[] = {
        {"a symbolic link loop", [&] { fs::create_symlink(storePath, storePath); }, ELOOP},
        {"a folder", [&] { fs::create_directory(storePath), std::ofstream(storePath + "/inside") << "x"; }, EISDIR},
    };
    // Each case puts something else than a regular file at storePath, so the path must be free
    // when it begins; remove_all at the end of the loop sees to that.
    for (const Case& c : cases) {
        c.make();
        const std::string log = logOf([&] { restart(), ud->getIntegerForKey("gold"); });
        EXPECT_NE(log.find("cannot read " + storePath + ": " + std::strerror(c.error) +
                           "; it is left as it is and changes are kept in memory only"),
                  std::string::npos)
            << c.name << ": " << log;
        // The value lives in memory only: the getter returns 4, yet the flush must neither replace
        // what stands at the path nor repeat the message.
        ud->setIntegerForKey("gold", 4);
        EXPECT_EQ(ud->getIntegerForKey("gold", 0), 4) << c.name;
        EXPECT_EQ(logOf([&] { ud->flush(); }), "") << "said once: " << c.name;
        restart();
        // Both lines compare with the case's error, so each case also checks that the other kind
        // of entry did not appear. symlink_status looks at the link itself; following a link that
        // points to itself would fail.
        EXPECT_EQ(fs::is_symlink(storePath), c.error == ELOOP) << c.name;
        EXPECT_EQ(fs::is_directory(fs::symlink_status(storePath)), c.error == EISDIR) << c.name;
        EXPECT_FALSE(fs::exists(damaged(1))) << c.name;
        fs::remove_all(storePath);
    }

    // Another user's file: the game runs without the right to read it.
    ud->setIntegerForKey("gold", 7);
    ud->flush();
    const std::string theirs = readFile(storePath);
    ASSERT_EQ(chmod(storePath.c_str(), 0), 0);
    // The instances are dropped before the fork, so that the child has to open the file itself and
    // cannot answer from memory copied from the parent.
    UserDefault::destroyInstance();
    UserDefaultsStore::resetStandard();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // An EXPECT that fails in the child would not reach the parent's results, so the child reports
    // through its exit code: 10 for rights that could not be dropped, 11 for a missing message, 12
    // for a lost value. _exit ends it without running the exit handlers copied from the parent.
    if (child == 0) {
        // Root reads any file; a plain user's rights are the point here.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(10);
        const std::string log = logOf([] { UserDefault::getInstance()->getIntegerForKey("gold"); });
        if (log.find(std::string("cannot read ") + storePath + ": " + std::strerror(EACCES)) == std::string::npos)
            _exit(11);
        UserDefault::getInstance()->setIntegerForKey("gold", 8);
        if (UserDefault::getInstance()->getIntegerForKey("gold", 0) != 8) _exit(12);
        UserDefault::getInstance()->flush();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The mode goes back to 0644 so that the parent can read the file and compare it with the text
    // saved before.
    chmod(storePath.c_str(), 0644);
    EXPECT_EQ(readFile(storePath), theirs);
    EXPECT_FALSE(fs::exists(damaged(1)));
}

TEST_F(UserDefaultTest, KillingAWriterNeverLeavesAHalfWrittenStore) {
    // Padding makes every save long enough to be caught in the middle.
    for (int i = 0; i < 200; ++i)
        ud->setStringForKey(("pad" + std::to_string(i)).c_str(), std::string(100, 'a' + i % 26));
    // The padding must be on disk before the first kill, since the last check of each round looks
    // for pad199 in the file.
    ud->flush();

    for (int round = 0; round < 6; ++round) {
        // Through this pipe the child tells the parent that 20 rounds of saving are done. The
        // parent kills it only after that, so second is known to be at least 20.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            UserDefault* store = UserDefault::getInstance();
            // The loop has no end of its own; the child runs until it is killed. Waiting for 20
            // also gets past the start, where first is back at 1 while second still holds the
            // previous child's count.
            for (int i = 1;; ++i) {
                // "first" is always set before "second": a reader may see first one ahead, never behind.
                store->setIntegerForKey("first", i);
                store->flush();
                store->setIntegerForKey("second", i);
                store->flush();
                if (i == 20) {
                    char c = 1;
                    if (write(ready[1], &c, 1) != 1) _exit(1);
                }
            }
        }
        // With its own copy of the write end closed, the parent's read returns 0 if the child ends
        // early, and the assertion fails instead of waiting for ever.
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // The wait grows from 1 ms in round 0 to 16 ms in round 5, so that the kill falls at
        // different points of a save.
        usleep(1000 + round * 3000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // The child must have been ended by the signal. A normal exit would mean that it stopped
        // writing by itself.
        ASSERT_TRUE(WIFSIGNALED(status));

        restart();
        EXPECT_FALSE(fs::exists(storePath + ".damaged")) << "round " << round;
        int first = ud->getIntegerForKey("first", -1);
        int second = ud->getIntegerForKey("second", -1);
        EXPECT_GE(second, 20);
        // A kill between the two flushes leaves first one ahead, for example 31 and 30. Any other
        // difference would mean that a flushed save was lost or that the order was broken.
        EXPECT_TRUE(first == second || first == second + 1) << first << " " << second;
        EXPECT_EQ(ud->getStringForKey("pad199"), std::string(100, 'a' + 199 % 26));
        int leftovers = 0;
        for (const auto& entry : fs::directory_iterator(fs::path(storePath).parent_path())) {
            const std::string name = entry.path().filename().string();
            // Three names may stay beside each other: the store, its backup and its lock file. Any
            // other name counts as a leftover.
            leftovers += name != "UserDefaults.plist" && name != "UserDefaults.plist.backup" &&
                         name != "UserDefaults.plist.lock";
        }
        EXPECT_EQ(leftovers, 0) << "a killed writer's new file is cleaned up";
    }
}

TEST_F(UserDefaultTest, ChangesAreWrittenOnceAtTheEndOfTheFrameThatMadeThem) {
    ember::host::HeadlessHost host{ember::host::HeadlessHost::Clock::MANUAL};
    ember::host::Host::set(&host);
    // The callback does nothing; the link is there because stepRefreshes runs no refresh while no
    // link is scheduled, and the store's save waits for the end of one.
    ember::host::HostDisplayLink link([](ember::host::HostDisplayLink&) {});
    link.addToRunLoop();

    for (int i = 0; i < 50; ++i) ud->setIntegerForKey(("k" + std::to_string(i)).c_str(), i);
    EXPECT_FALSE(fs::exists(storePath)) << "nothing is written while the frame runs";
    host.stepRefreshes(1);
    // The first refresh writes all fifty changes. The file's inode is kept, since a later save
    // would put a new file with another inode in its place.
    const ino_t first = inodeOf(storePath);
    ASSERT_NE(first, 0u);
    EXPECT_NE(readFile(storePath).find("<key>k49</key><integer>49</integer>"), std::string::npos);

    host.stepRefreshes(3);
    // Neither call changes what the store holds: k7 is already 7, and the deleted key was never
    // there. The refreshes that follow must leave the inode alone.
    ud->setIntegerForKey("k7", 7); // the value it has
    ud->deleteValueForKey("never-set");
    host.stepRefreshes(2);
    EXPECT_EQ(inodeOf(storePath), first) << "frames that change nothing write nothing";

    // Two changes in one frame wait for the same refresh, which writes both; until then the file
    // is the old one.
    ud->setIntegerForKey("k7", 70);
    ud->setIntegerForKey("k8", 80);
    EXPECT_EQ(inodeOf(storePath), first);
    host.stepRefreshes(1);
    const ino_t second = inodeOf(storePath);
    EXPECT_NE(second, first);
    EXPECT_NE(readFile(storePath).find("<key>k8</key><integer>80</integer>"), std::string::npos);

    ud->setIntegerForKey("away", 1);
    // Going to the background saves without a refresh, as a program there may get no further
    // frame.
    host.deliverAppNotification(ember::host::AppNotification::DID_ENTER_BACKGROUND);
    EXPECT_NE(readFile(storePath).find("<key>away</key>"), std::string::npos);

    ud->setIntegerForKey("flushed", 1);
    ud->flush();
    EXPECT_NE(readFile(storePath).find("<key>flushed</key>"), std::string::npos);

    // The link leaves the run loop while the host is still set. Clearing the host afterwards keeps
    // later code from reaching a local object that is about to go.
    link.invalidate();
    ember::host::Host::set(nullptr);

    // A program that ends writes what its last frame changed.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UserDefault::getInstance()->setIntegerForKey("atExit", 5);
        // std::exit runs the exit handlers and static destructors, in which the pending change can
        // be written. _exit, used by the other children, would skip them and lose it.
        std::exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    restart();
    EXPECT_EQ(ud->getIntegerForKey("atExit", -1), 5);
}

TEST_F(UserDefaultTest, OnlyTheLeftoversOfDeadWritersAreCleanedUp) {
    const std::string dir = fs::path(storePath).parent_path().string();
    pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) _exit(0);
    // An ended child keeps its process id until it is waited for. Only after this call does the id
    // belong to no process.
    waitpid(dead, nullptr, 0);
    const std::string prefix = ember::host::atomicWriteTemporaryPrefix(storePath);
    ASSERT_EQ(fs::path(prefix + "x").parent_path().string(), dir);
    // A temporary name is the prefix, the writer's process id, a dash and six characters, such as
    // prefix + "4321-Ab12Cd". Both the store file and its backup have a prefix of their own, and
    // leftovers of both must go.
    const std::string ofTheDead[] = {
        prefix + std::to_string(dead) + "-Ab12Cd",
        ember::host::atomicWriteTemporaryPrefix(storePath + ".backup") + std::to_string(dead) + "-Ef34Gh"};
    // A save in progress in another program, and files of the user's that look alike.
    const std::string kept[] = {prefix + std::to_string(getppid()) + "-Ab12Cd", prefix + "Ab12Cd",
                                prefix + std::to_string(dead) + "-Ab12Cd-mine", storePath + ".abcdef",
                                dir + "/UserDefaults.plist.XXXXXX"};
    // Each kept name fails one condition: the parent process is alive, the second name has no
    // process id, the third goes on after the six characters, and the last two lack the prefix.
    // The text shows afterwards that the files were not rewritten either.
    for (const std::string& path : kept) std::ofstream(path) << "not a leftover";
    for (const std::string& path : ofTheDead) std::ofstream(path) << "half a save";
    restart();
    ud->getIntegerForKey("anything");
    for (const std::string& path : kept) EXPECT_EQ(readFile(path), "not a leftover") << path;
    for (const std::string& path : ofTheDead) EXPECT_FALSE(fs::exists(path)) << path;
}

TEST_F(UserDefaultTest, ProgramsStartedTogetherAllSave) {
    // Each program starts over and over, as several games do on one machine, and saves
    // between starts; a start must never take away another's save in progress.
    constexpr int kPrograms = 3;
    constexpr int kRounds = 100;
    // Each process runs the function with its own index p, and the value returned becomes its exit
    // code, 0 if all 100 saves succeeded.
    const auto statuses = testing_support::runProgramsTogether(kPrograms, [](int p) {
        int failed = 0;
        for (int round = 0; round < kRounds; ++round) {
            // Dropping the instance makes the next call to standard start afresh, so each round
            // counts as a program start, with its cleanup of leftovers, while the other processes
            // may be saving.
            UserDefaultsStore::resetStandard();
            UserDefaultsStore::Object value;
            value.integer = round;
            UserDefaultsStore::standard()->setObject("program" + std::to_string(p), value);
            failed += !UserDefaultsStore::standard()->saveIfChanged();
        }
        return failed > 0 ? 1 : 0;
    });
    for (int status : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save was lost: " << status;
    restart();
    // The last round stores 99 under the program's own key. A program writes the whole store,
    // perhaps with an older count for the others, so the file is sure to hold 99 only for the one
    // that saved last.
    int last = 0;
    for (int p = 0; p < kPrograms; ++p)
        last += ud->getIntegerForKey(("program" + std::to_string(p)).c_str(), 0) == kRounds - 1;
    EXPECT_GE(last, 1) << "the last save is in the file";
    for (const auto& entry : fs::directory_iterator(fs::path(storePath).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".ember-saving-"), std::string::npos) << entry.path();
}

TEST_F(UserDefaultTest, AFailedSaveSaysWhyOnceAndIsTriedAgain) {
    // A regular file stands where the store expects its folder, so opening anything below it fails
    // with ENOTDIR, for root as well.
    const std::string notADirectory = base + "/not-a-directory";
    std::ofstream(notADirectory) << "a file";
    {
        // A store of its own with its own path, so the shared one and its file are not involved.
        UserDefaultsStore store(notADirectory + "/UserDefaults.plist");
        UserDefaultsStore::Object value;
        value.integer = 3;
        store.setObject("gold", value);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(store.synchronize());
        EXPECT_FALSE(store.saveIfChanged());
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string line =
            std::string("could not save ") + notADirectory + "/UserDefaults.plist: " + std::strerror(ENOTDIR);
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // The first and the last match are at the same place, so the two failed attempts wrote the
        // line once.
        EXPECT_EQ(log.find(line), log.rfind(line)) << "one line for a lasting failure";

        // The folder appears: the changes kept in memory are written.
        fs::remove(notADirectory);
        fs::create_directories(notADirectory);
        // The failed saves must not have marked the change as written, or there would be nothing
        // to save here and the file would be missing below.
        EXPECT_TRUE(store.saveIfChanged());
    }
    EXPECT_NE(readFile(notADirectory + "/UserDefaults.plist").find("<key>gold</key>"), std::string::npos);
    fs::remove_all(notADirectory);
}
