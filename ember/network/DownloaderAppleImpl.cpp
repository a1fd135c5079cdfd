/*
 * Runs downloads with libcurl, each transfer on its own thread, into memory or into a file. A task
 * becomes a Job, which enqueue starts at once or parks in the queue; run does the transfer and
 * posts its reports to the main thread, where finished joins the thread and starts the next queued
 * job. The job list, queue and running count have no lock, so tasks must be created and doDestroy
 * called on the main thread too. The job's mutex covers the received pieces, and the shared _alive
 * flag tells late posts that the downloader is gone.
 */
#include "ember/network/DownloaderAppleImpl.h"

#include "ember/core/Log.h"
#include "ember/core/Scheduler.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/FileUtils.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace ember {
namespace network {

void DownloadTaskWrapper::addData(const unsigned char* bytes, size_t length) {
    // The bytes are copied because curl's buffer is valid only during the callback.
    _dataArray.emplace_back(bytes, bytes + length);
    _bytesReceived += static_cast<int64_t>(length);
    _totalBytesReceived += static_cast<int64_t>(length);
}

// Pieces are never split. With pieces of 4, 6 and 5 bytes and a length of 10, the first two are
// copied and 5 bytes stay waiting, while the total remains 15. A length of 3 copies nothing and
// returns 0.
int64_t DownloadTaskWrapper::transferDataToBuffer(void* buffer, int64_t length) {
    int64_t copied = 0;
    size_t pieces = 0;
    while (pieces < _dataArray.size() && copied + static_cast<int64_t>(_dataArray[pieces].size()) <= length) {
        memcpy(static_cast<unsigned char*>(buffer) + copied, _dataArray[pieces].data(), _dataArray[pieces].size());
        copied += static_cast<int64_t>(_dataArray[pieces].size());
        ++pieces;
    }
    _dataArray.erase(_dataArray.begin(), _dataArray.begin() + static_cast<long>(pieces));
    _bytesReceived -= copied;
    return copied;
}

// Joins what the progress reports left untaken, in order of arrival. The caller must hold the
// job's mutex, as for the other wrapper calls.
std::vector<unsigned char> DownloadTaskWrapper::takeAllData() {
    std::vector<unsigned char> data;
    data.reserve(static_cast<size_t>(_bytesReceived));
    for (const auto& piece : _dataArray) data.insert(data.end(), piece.begin(), piece.end());
    _dataArray.clear();
    _bytesReceived = 0;
    return data;
}

// One download, owned jointly by the job list, the queue, its thread and the functions posted for
// it, so it lives until the last of them lets go. The cancel flag is atomic because the main
// thread sets it while the transfer thread reads it.
struct DownloaderAppleImpl::Job {
    std::shared_ptr<const DownloadTask> task;
    bool toFile = false;
    DownloadTaskWrapper wrapper;
    std::mutex mutex; // guards the wrapper between the transfer thread and the main thread
    std::atomic<bool> cancelled{false};
    std::thread thread;
    explicit Job(std::shared_ptr<const DownloadTask> t) : task(t), wrapper(t) {}
};

namespace {

// What curl's callbacks receive through their context pointer. It lies on the stack of run and
// borrows the job's members, which is enough because the callbacks run only inside
// curl_easy_perform.
struct Transfer {
    std::mutex* mutex;
    DownloadTaskWrapper* wrapper;
    FILE* file;
    std::atomic<bool>* cancelled;
    std::function<void(int64_t expected)> progress;
};

size_t onData(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    size_t length = size * count;
    // A count below length, as on a full disk, makes curl end the transfer with a write error.
    if (transfer->file) return fwrite(data, 1, length, transfer->file);
    std::lock_guard<std::mutex> lock(*transfer->mutex);
    transfer->wrapper->addData(reinterpret_cast<unsigned char*>(data), length);
    return length;
}

int onProgress(void* context, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    // A nonzero result makes curl abort; this is how a cancelled job leaves curl_easy_perform
    // early.
    if (transfer->cancelled->load()) return 1;
    if (received > 0 && transfer->progress) transfer->progress(expected);
    return 0;
}

// Hands the function to the main thread; when there is no current scheduler it is dropped.
void post(const std::function<void()>& function) {
    if (Scheduler* scheduler = Scheduler::getCurrent()) scheduler->performFunctionInMainThread(function);
}

} // namespace

DownloaderAppleImpl::DownloaderAppleImpl(DownloaderOwner* outer, const DownloaderHints& hints)
    : _outer(outer), _hints(hints), _alive(std::make_shared<std::atomic<bool>>(true)) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

DownloaderAppleImpl::~DownloaderAppleImpl() { doDestroy(); }

void DownloaderAppleImpl::createDataTask(const std::shared_ptr<const DownloadTask>& task) {
    enqueue(std::make_shared<Job>(task));
}

void DownloaderAppleImpl::createFileTask(const std::shared_ptr<const DownloadTask>& task) {
    auto job = std::make_shared<Job>(task);
    job->toFile = true;
    enqueue(job);
}

void DownloaderAppleImpl::enqueue(const std::shared_ptr<Job>& job) {
    // After doDestroy the owner is null, and new tasks are ignored without a report.
    if (!_outer) return;
    _jobs.push_back(job);
    // With a limit of 6 the seventh job waits until finished frees a place; a limit of 0 starts
    // every job at once.
    if (_running < _hints.countOfMaxProcessingTasks || _hints.countOfMaxProcessingTasks == 0)
        start(job);
    else
        _taskQueue.push_back(job);
}

void DownloaderAppleImpl::start(const std::shared_ptr<Job>& job) {
    ++_running;
    job->thread = std::thread(&DownloaderAppleImpl::run, this, job);
}

std::string DownloaderAppleImpl::destinationOf(const std::string& storagePath) const {
    // A file URL names the same file as its path.
    std::string path = storagePath.compare(0, 7, "file://") == 0 ? storagePath.substr(7) : storagePath;
    if (!path.empty() && path[0] == '/') return path;
    return FileUtils::getInstance()->getWritablePath() + path;
}

void DownloaderAppleImpl::run(std::shared_ptr<Job> job) {
    const DownloadTask& task = *job->task;
    // Posted functions hold this copy of the flag, since they may run after the downloader is
    // destroyed and could not read the member then.
    std::shared_ptr<std::atomic<bool>> alive = _alive;
    CURL* curl = curl_easy_init();
    std::string destination;
    std::string resumePath;
    FILE* file = nullptr;
    int errorCode = 0;
    int internalCode = 0;
    std::string errorText;

    if (job->toFile) {
        destination = destinationOf(task.storagePath);
        // Data gathers under the temporary name and gets the final one only after a complete
        // transfer, so a partial download never appears at the destination.
        resumePath = destination + _hints.tempFileNameSuffix;
        // A failure to create the directories needs no check of its own: opening the file then
        // fails and is reported.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(resumePath).parent_path(), ignored);
        // Append mode keeps the bytes of an earlier attempt, which the resume offset below relies
        // on.
        file = fopen(resumePath.c_str(), "ab");
        if (!file) {
            errorCode = -2;
            errorText = "Downloader: cannot write " + resumePath;
        }
    }
    long status = 0;
    if (curl && errorCode == 0) {
        Transfer transfer{&job->mutex, &job->wrapper, file, &job->cancelled, nullptr};
        Job* raw = job.get();
        DownloaderOwner* outer = _outer;
        std::shared_ptr<Job> keep = job;
        if (!job->toFile) {
            transfer.progress = [raw, outer, alive, keep](int64_t expected) {
                post([raw, outer, alive, keep, expected] {
                    if (!alive->load()) return;
                    int64_t waiting, total;
                    {
                        // The lock is released before the owner is called, because the transfer
                        // function given to the owner takes the same mutex and would deadlock.
                        std::lock_guard<std::mutex> lock(raw->mutex);
                        waiting = raw->wrapper.bytesReceived();
                        total = raw->wrapper.totalBytesReceived();
                    }
                    // Several reports can queue up before the main thread runs; an earlier one may
                    // have handed over all the bytes.
                    if (waiting == 0) return;
                    outer->onTaskProgress(*raw->task, waiting, total, expected, [raw](void* buffer, int64_t length) {
                        std::lock_guard<std::mutex> lock(raw->mutex);
                        return raw->wrapper.transferDataToBuffer(buffer, length);
                    });
                });
            };
        }
        curl_easy_setopt(curl, CURLOPT_URL, task.requestUrl.c_str());
        // Keeps curl from using signals for timeouts, which does not work with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        if (_hints.timeoutInSeconds > 0)
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(_hints.timeoutInSeconds));
        if (file) {
            // What an earlier, cancelled download left is resumed.
            long offset = ftell(file);
            if (offset > 0) curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
        }
        CURLcode result = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // A cancelled transfer lands here as well, but its error is never reported, because run
        // returns before the final post.
        if (result != CURLE_OK) {
            errorCode = -3;
            internalCode = result;
            errorText = curl_easy_strerror(result);
        } else if (job->toFile && status >= 400) {
            // To curl a 404 page is a successful transfer, so the status is tested separately; the
            // internal code is then 404 rather than a curl code.
            errorCode = -3;
            internalCode = static_cast<int>(status);
            errorText = StringUtils::formatString("Downloader: Failed to download %s with status code (%d)",
                                                  task.requestUrl.c_str(), static_cast<int>(status));
        }
    } else if (!curl) {
        errorCode = -3;
        errorText = "Downloader: the transfer could not be created";
    }
    if (curl) curl_easy_cleanup(curl);
    if (file) {
        // Closing writes out the buffered bytes, so it has to come before the rename.
        fclose(file);
        if (errorCode == 0 && !job->cancelled) {
            std::error_code error;
            // The outcome of the removal does not matter: rename sets the error anew, and that one
            // decides.
            std::filesystem::remove(destination, error);
            std::filesystem::rename(resumePath, destination, error);
            if (error) {
                errorCode = -2;
                internalCode = error.value();
                errorText = error.message();
            }
        } else if (errorCode != 0 && status >= 400) {
            // An error page is no resume data.
            std::remove(resumePath.c_str());
        }
    }
    // Nothing is posted for a cancelled job, as doDestroy joins its thread and clears the lists
    // itself.
    if (job->cancelled) return;
    post([this, job, alive, errorCode, internalCode, errorText] {
        if (!alive->load() || !_outer) return;
        std::vector<unsigned char> data;
        // For a download into memory, the owner gets here only the bytes it did not already take
        // through progress reports.
        if (!job->toFile && errorCode == 0) {
            std::lock_guard<std::mutex> lock(job->mutex);
            data = job->wrapper.takeAllData();
        }
        _outer->onTaskFinish(*job->task, errorCode, internalCode, errorText, data);
        finished(job);
    });
}

void DownloaderAppleImpl::finished(const std::shared_ptr<Job>& job) {
    // The thread has posted its last report and is ending.
    if (job->thread.joinable()) job->thread.join();
    _jobs.erase(std::remove(_jobs.begin(), _jobs.end(), job), _jobs.end());
    --_running;
    // One job has ended, so at most one is started and the limit holds.
    if (!_taskQueue.empty()) {
        std::shared_ptr<Job> next = _taskQueue.front();
        _taskQueue.pop_front();
        start(next);
    }
}

// Lowers the flag first so that functions already posted do nothing. All jobs are cancelled before
// the first join, which lets the transfers wind down together instead of one after another. Jobs
// still queued have no thread and are skipped by the joinable test. A second call, as from the
// destructor, finds empty lists.
void DownloaderAppleImpl::doDestroy() {
    _alive->store(false);
    _outer = nullptr;
    for (auto& job : _jobs) job->cancelled = true;
    for (auto& job : _jobs)
        if (job->thread.joinable()) job->thread.join();
    _taskQueue.clear();
    _jobs.clear();
    _running = 0;
}

} // namespace network
} // namespace ember
