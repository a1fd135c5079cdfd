/*
 * Runs the downloader against a local HTTP server and checks what its owner is told. Tasks are
 * queued with createDataTask or createFileTask, and the results reach the owner's callbacks while
 * the test pumps the main thread, so a test that does not pump sees nothing. The owner is declared
 * before the downloader and therefore outlives it. A last test checks the buffering of received
 * pieces without any network.
 */
#include "ember/network/DownloaderAppleImpl.h"

#include "support/LocalServer.h"
#include "support/MainThreadPump.h"
#include "support/TestPaths.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using ember::network::DownloaderAppleImpl;
using ember::network::DownloaderHints;
using ember::network::DownloadTask;
using ember::network::DownloadTaskWrapper;

namespace {

// Holds copies of what onTaskFinish was given by reference, so the test can inspect them after the
// callback has returned.
struct Finish {
    std::string identifier;
    int errorCode;
    std::string errorText;
    std::string data;
};

class Owner : public ember::network::DownloaderOwner {
public:
    void onTaskProgress(const DownloadTask& task, int64_t, int64_t total, int64_t,
                        const std::function<int64_t(void*, int64_t)>& transfer) override {
        progressTotal = total;
    }
    void onTaskFinish(const DownloadTask& task, int errorCode, int, const std::string& errorText,
                      std::vector<unsigned char>& data) override {
        finishes.push_back({task.identifier, errorCode, errorText, std::string(data.begin(), data.end())});
    }
    std::vector<Finish> finishes;
    int64_t progressTotal = 0;
};

// The path matters for file tasks; data tasks leave it empty and get their bytes through
// onTaskFinish.
std::shared_ptr<DownloadTask> task(const std::string& id, const std::string& url, const std::string& path = "") {
    auto t = std::make_shared<DownloadTask>();
    t->identifier = id;
    t->requestUrl = url;
    t->storagePath = path;
    return t;
}

// Gives an empty string when the file cannot be opened, so a search for expected text then fails
// rather than crashes.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Downloader, DownloadsIntoMemoryAndFilesOneAtATime) {
    testing_support::startMainThread();
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    // Slowing the first answer gives the later tasks a chance to overtake it, which the limit of
    // one running task must prevent.
    server.setFault("time", "delay 200");
    std::string dir = testing_support::makeTempDir("Downloader");
    Owner owner;
    DownloaderHints hints;
    hints.countOfMaxProcessingTasks = 1;
    DownloaderAppleImpl downloader(&owner, hints);
    downloader.createDataTask(task("memory", server.url() + "/time"));
    // Nothing in the test creates "sub", so the downloader has to make the missing directory
    // itself.
    downloader.createFileTask(task("file", server.url() + "/checkVersion", dir + "/sub/version.json"));
    downloader.createFileTask(task("missing", server.url() + "/nothing", dir + "/missing.json"));
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return owner.finishes.size() == 3; }));

    ASSERT_EQ(owner.finishes[0].identifier, "memory");
    EXPECT_EQ(owner.finishes[0].errorCode, 0);
    EXPECT_EQ(owner.finishes[0].data.size(), 19u);
    EXPECT_EQ(owner.finishes[1].identifier, "file");
    EXPECT_EQ(owner.finishes[1].errorCode, 0);
    EXPECT_NE(readFile(dir + "/sub/version.json").find("iosVersionCode"), std::string::npos);
    // The temporary name beside the target must be gone once the file is finished.
    EXPECT_FALSE(std::ifstream(dir + "/sub/version.json.tmp").good());
    // An HTTP error status counts as a failed download, and the 404 body must not be left under
    // the target name.
    EXPECT_EQ(owner.finishes[2].errorCode, -3);
    EXPECT_EQ(owner.finishes[2].errorText,
              "Downloader: Failed to download " + server.url() + "/nothing with status code (404)");
    EXPECT_FALSE(std::ifstream(dir + "/missing.json").good());
    // The requests reached the server one after another, in order.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/time");
}

TEST(Downloader, ReportsNothingAfterDestroy) {
    testing_support::startMainThread();
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    // The delay keeps the request unanswered while the downloader is being destroyed.
    server.setFault("time", "delay 300");
    Owner owner;
    {
        DownloaderAppleImpl downloader(&owner, DownloaderHints());
        downloader.createDataTask(task("late", server.url() + "/time"));
        testing_support::pumpMainThread(5);
        downloader.doDestroy();
        // A task created after doDestroy must be dropped silently, with no finish report either.
        downloader.createDataTask(task("after", server.url() + "/time"));
    }
    // Keeps the loop running after the downloader has left its scope, so that a late callback
    // would have the chance to show up.
    testing_support::pumpMainThread(200);
    EXPECT_TRUE(owner.finishes.empty());
}

TEST(DownloadTaskWrapper, TransfersWholePiecesThatFit) {
    DownloadTaskWrapper wrapper(std::make_shared<DownloadTask>());
    wrapper.addData(reinterpret_cast<const unsigned char*>("abc"), 3);
    wrapper.addData(reinterpret_cast<const unsigned char*>("defg"), 4);
    char buffer[8] = {0};
    // Room for 6 takes "abc" but not the 4 bytes of "defg", as 3 + 4 = 7; a piece is not split.
    EXPECT_EQ(wrapper.transferDataToBuffer(buffer, 6), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // bytesReceived counts what still waits for transfer, 7 - 3 = 4, while totalBytesReceived
    // keeps the full 7.
    EXPECT_EQ(wrapper.bytesReceived(), 4);
    EXPECT_EQ(wrapper.totalBytesReceived(), 7);
    // A buffer smaller than the next piece gets 0 bytes and the piece stays queued, as the
    // following call with room for 8 shows.
    EXPECT_EQ(wrapper.transferDataToBuffer(buffer, 3), 0);
    EXPECT_EQ(wrapper.transferDataToBuffer(buffer, 8), 4);
    EXPECT_EQ(wrapper.bytesReceived(), 0);
}

} // namespace
