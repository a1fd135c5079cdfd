#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ember {
namespace network {

struct DownloadTask {
    std::string identifier;
    std::string requestUrl;
    std::string storagePath; // empty for a download into memory
};

struct DownloaderHints {
    uint32_t countOfMaxProcessingTasks = 6;
    uint32_t timeoutInSeconds = 0; // 0: the transport's default
    std::string tempFileNameSuffix = ".tmp";
};

// The owner of a downloader: receives its reports on the main thread.
class DownloaderOwner {
public:
    virtual ~DownloaderOwner() = default;
    // The transfer function copies waiting bytes into a buffer and returns how many it copied.
    virtual void onTaskProgress(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                                int64_t totalBytesExpected,
                                const std::function<int64_t(void* buffer, int64_t length)>& transferDataToBuffer) = 0;
    // Error codes: 0 success, -2 file operation failed, -3 implementation error.
    virtual void onTaskFinish(const DownloadTask& task, int errorCode, int errorCodeInternal,
                              const std::string& errorText, std::vector<unsigned char>& data) = 0;
};

// The received pieces of one in-memory download.
class DownloadTaskWrapper {
public:
    explicit DownloadTaskWrapper(std::shared_ptr<const DownloadTask> task) : _task(std::move(task)) {
        _dataArray.reserve(8);
    }

    void addData(const unsigned char* bytes, size_t length);
    // Copies whole pieces from the front while the next one fits; returns the bytes copied.
    int64_t transferDataToBuffer(void* buffer, int64_t length);
    const DownloadTask& task() const { return *_task; }
    int64_t bytesReceived() const { return _bytesReceived; }
    int64_t totalBytesReceived() const { return _totalBytesReceived; }
    std::vector<unsigned char> takeAllData();

private:
    std::shared_ptr<const DownloadTask> _task;
    std::vector<std::vector<unsigned char>> _dataArray;
    int64_t _bytesReceived = 0;
    int64_t _totalBytesReceived = 0;
};

// Downloads files and memory buffers, at most `countOfMaxProcessingTasks` at a
// time, each on a thread of its own; every report reaches the owner on the
// main thread, and none after `doDestroy`.
class DownloaderAppleImpl {
public:
    DownloaderAppleImpl(DownloaderOwner* outer, const DownloaderHints& hints);
    ~DownloaderAppleImpl();

    void createDataTask(const std::shared_ptr<const DownloadTask>& task);
    void createFileTask(const std::shared_ptr<const DownloadTask>& task);
    // Cancels every task (a file download keeps what it received for a later resume) and stops reporting.
    void doDestroy();

private:
    struct Job;
    void enqueue(const std::shared_ptr<Job>& job);
    void start(const std::shared_ptr<Job>& job);
    void run(std::shared_ptr<Job> job);
    void finished(const std::shared_ptr<Job>& job);
    std::string destinationOf(const std::string& storagePath) const;

    DownloaderOwner* _outer;
    DownloaderHints _hints;
    std::deque<std::shared_ptr<Job>> _taskQueue;
    size_t _running = 0;
    std::vector<std::shared_ptr<Job>> _jobs;
    std::shared_ptr<std::atomic<bool>> _alive;
};

} // namespace network
} // namespace ember
