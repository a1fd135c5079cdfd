/*
 * Exercises the callback forms of the FileUtils operations on real files in a temporary folder. A
 * test queues requests, pumps the main thread until the callbacks have filled its locals, and then
 * checks what they hold. The callbacks capture those locals by reference, so a test has to wait
 * for its last callback before it reads them or returns.
 */
#include "platform/FileUtilsFixture.h"

#include "ember/core/AsyncTaskPool.h"
#include "support/MainThreadPump.h"

#include <thread>

using ember::Data;
using ember::Value;
using ember::ValueMap;
using ember::ValueVector;
using testing_support::pumpMainThreadUntil;

class FileUtilsAsyncTest : public FileUtilsFixture {
protected:
    void SetUp() override {
        testing_support::startMainThread();
        // A fatal failure in the base only returns from the base, so the wrapper is what stops
        // this SetUp as well.
        ASSERT_NO_FATAL_FAILURE(FileUtilsFixture::SetUp());
    }

    void TearDown() override {
        // The pool goes while the FileUtils instance still exists; in the other order a task still
        // queued could reach a destroyed instance.
        ember::AsyncTaskPool::destroyInstance();
        FileUtilsFixture::TearDown();
    }
};

TEST_F(FileUtilsAsyncTest, CallbacksArriveOnTheMainThreadInRequestOrder) {
    put("a.txt", "alpha");
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> arrivals;
    bool threadOk = true;
    auto record = [&](const std::string& what) {
        threadOk = threadOk && std::this_thread::get_id() == mainThread;
        arrivals.push_back(what);
    };

    fu->getStringFromFile("a.txt", [&](std::string s) { record("read:" + s); });
    fu->getStringFromFile("nowhere.txt", [&](std::string s) { record("missing:" + s); });
    fu->isFileExist("a.txt", [&](bool b) { record(std::string("exists:") + (b ? "yes" : "no")); });
    fu->getFileSize("nowhere.txt", [&](int64_t n) { record("size:" + std::to_string(n)); });
    // A relative name that is found nowhere has size 0, while an absolute one skips the search and
    // fails in the size query itself, giving -1.
    fu->getFileSize(dir + "/nowhere.txt", [&](int64_t n) { record("abs-size:" + std::to_string(n)); });
    fu->removeFile("nowhere.txt", [&](bool b) { record(std::string("removed:") + (b ? "yes" : "no")); });
    // Nothing runs inside the calls, not even an operation that fails at once.
    EXPECT_TRUE(arrivals.empty());

    ASSERT_TRUE(pumpMainThreadUntil([&] { return arrivals.size() == 6; }));
    EXPECT_TRUE(threadOk);
    EXPECT_EQ(arrivals, (std::vector<std::string>{"read:alpha", "missing:", "exists:yes", "size:0", "abs-size:-1",
                                                  "removed:no"}));
}

TEST_F(FileUtilsAsyncTest, NamesAreResolvedWhenRequested) {
    put("old/f.txt", "old");
    put("new/f.txt", "new");
    fu->setSearchPaths({"old"});
    std::string got;
    fu->getStringFromFile("f.txt", [&](std::string s) { got = s; });
    // Changed before any callback has been pumped, so reading "old" proves that the path was fixed
    // at the call above. Both files have text, so the wait ends whichever one is read.
    fu->setSearchPaths({"new"});
    ASSERT_TRUE(pumpMainThreadUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "old");
}

TEST_F(FileUtilsAsyncTest, WritesThenReadsAndFileSystemOperations) {
    const std::string out = dir + "/out/";
    int done = 0;
    std::vector<bool> results;
    auto note = [&](bool ok) {
        results.push_back(ok);
        ++done;
    };
    fu->createDirectory(out, note);
    fu->writeStringToFile("text", out + "s.txt", note);
    Data bytes;
    bytes.copy(reinterpret_cast<const unsigned char*>("\x01\x02"), 2);
    fu->writeDataToFile(bytes, out + "d.bin", note);
    ValueMap map;
    map["k"] = Value(3);
    fu->writeValueMapToFile(map, out + "m.plist", note);
    // A vector holding a null Value cannot be written, which accounts for the one false, fifth in
    // the list. The other steps lean on request order: the folder precedes the writes and s.txt
    // precedes its rename.
    fu->writeValueVectorToFile(ValueVector{Value()}, out + "v.plist", note);
    fu->renameFile(out, "s.txt", "t.txt", note);
    fu->renameFile(out + "t.txt", out + "u.txt", note);
    fu->isDirectoryExist(out, note);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return done == 8; }));
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, true, false, true, true, true}));

    std::string text;
    Data data;
    std::vector<std::string> flat, deep;
    int reads = 0;
    fu->getStringFromFile(out + "u.txt", [&](std::string s) { text = s, ++reads; });
    fu->getDataFromFile(out + "d.bin", [&](Data d) { data = std::move(d), ++reads; });
    fu->listFilesAsync(out, [&](std::vector<std::string> v) { flat = v, ++reads; });
    fu->listFilesRecursivelyAsync(dir, [&](std::vector<std::string> v) { deep = v, ++reads; });
    // Appends where the listing above assigns, so an entry reported for the absent folder would
    // push flat past 5.
    fu->listFilesAsync("no-such-dir",
                       [&](std::vector<std::string> v) { flat.insert(flat.end(), v.begin(), v.end()), ++reads; });
    ASSERT_TRUE(pumpMainThreadUntil([&] { return reads == 5; }));
    EXPECT_EQ(text, "text");
    EXPECT_EQ(data.getSize(), 2);
    EXPECT_EQ(flat.size(), 5u); // ".", "..", d.bin, m.plist, u.txt
    EXPECT_GE(deep.size(), 5u);

    bool removed = false;
    fu->removeDirectory(out, [&](bool ok) { removed = ok; });
    ASSERT_TRUE(pumpMainThreadUntil([&] { return removed; }));
    EXPECT_FALSE(std::filesystem::exists(out));
}
