#include "ember/network/HttpClient.h"

#include "ember/core/Log.h"
#include "ember/core/Scheduler.h"
#include "ember/network/CookieStore.h"
#include "ember/network/HttpAsynConnection.h"
#include "ember/network/HttpRequest.h"
#include "ember/network/HttpResponse.h"
#include "ember/platform/FileUtils.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

namespace ember {
namespace network {

namespace {
HttpClient* s_httpClient = nullptr;

const char* methodText(HttpRequest::Method type) {
    switch (type) {
        case HttpRequest::Method::GET:
            return "GET";
        case HttpRequest::Method::POST:
            return "POST";
        case HttpRequest::Method::PUT:
            return "PUT";
        case HttpRequest::Method::DELETE:
            return "DELETE";
        default:
            return "";
    }
}

void copyMessage(char* buffer, const std::string& text) {
    strncpy(buffer, text.c_str(), 255);
    buffer[255] = '\0';
}
} // namespace

HttpClient* HttpClient::getInstance() {
    if (!s_httpClient) s_httpClient = new (std::nothrow) HttpClient();
    return s_httpClient;
}

HttpClient::HttpClient() { memset(_errorScratch, 0, sizeof _errorScratch); }

HttpClient::~HttpClient() {
    std::lock_guard<std::mutex> lock(_cookieStoreMutex);
    if (_cookieStore && !_cookieFilePath.empty()) _cookieStore->saveToFile();
}

void HttpClient::setTimeoutForConnect(int seconds) {
    std::lock_guard<std::mutex> lock(_connectTimeoutMutex);
    _connectTimeout = seconds;
}

int HttpClient::getTimeoutForConnect() {
    std::lock_guard<std::mutex> lock(_connectTimeoutMutex);
    return _connectTimeout;
}

void HttpClient::enableCookies(const char* cookieFile) {
    std::string path = cookieFile ? cookieFile : "";
    {
        std::lock_guard<std::mutex> lock(_cookieFileMutex);
        _cookieFilePath = path;
    }
    std::lock_guard<std::mutex> lock(_cookieStoreMutex);
    _cookieStore.reset(path.empty() ? nullptr : new CookieStore(path));
}

const std::string& HttpClient::getCookieFilename() {
    std::lock_guard<std::mutex> lock(_cookieFileMutex);
    return _cookieFilePath;
}

void HttpClient::setSSLVerification(const std::string& caFile) {
    // Resolved here on the main thread: the file search is not made for other threads.
    std::string base = caFile.substr(0, caFile.rfind('.'));
    std::string path = caFile.empty() ? "" : FileUtils::getInstance()->fullPathForFilename(base + ".der");
    if (!caFile.empty() && path.empty())
        log("HttpClient: the anchor certificate %s.der is not among the resources", base.c_str());
    std::lock_guard<std::mutex> lock(_anchorCertificateMutex);
    _anchorCertificateName = caFile;
    _anchorCertificatePath = path.empty() && !caFile.empty() ? base + ".der" : path;
}

const std::string& HttpClient::getSSLVerification() {
    std::lock_guard<std::mutex> lock(_anchorCertificateMutex);
    return _anchorCertificateName;
}

void HttpClient::send(HttpRequest* request) {
    if (!_threadStarted) {
        std::thread(&HttpClient::networkThread, this).detach();
        _threadStarted = true;
    }
    if (!request) return;
    // Answers go to the current main loop (a director made again, as each test does, has a new
    // one); asking here brings the engine up when nothing runs yet. Answers whose turn was lost
    // with an earlier loop are delivered now.
    Scheduler* scheduler = Scheduler::getCurrent();
    bool waiting;
    {
        std::lock_guard<std::mutex> lock(_responseQueueMutex);
        waiting = !_finishedResponses.empty();
    }
    if (waiting && scheduler) scheduler->performFunctionInMainThread([this] { dispatchResponseCallbacks(); });
    request->retain();
    // The response is made here, so that its reference to the request is taken on the main thread.
    auto* response = new HttpResponse(request);
    {
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        _pendingRequests.push_back(response);
    }
    _wakeCondition.notify_one();
}

bool HttpClient::waitUntilIdle(double seconds) {
    std::unique_lock<std::mutex> lock(_requestQueueMutex);
    return _idleCondition.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [this] { return _pendingRequests.empty() && !_processing; });
}

void HttpClient::networkThread() {
    for (;;) {
        HttpResponse* response;
        {
            std::unique_lock<std::mutex> lock(_requestQueueMutex);
            _wakeCondition.wait(lock, [this] { return !_pendingRequests.empty(); });
            response = _pendingRequests.front();
            _pendingRequests.erase(_pendingRequests.begin());
            _processing = true;
        }
        processTask(response, _errorScratch);
        {
            std::lock_guard<std::mutex> lock(_responseQueueMutex);
            _finishedResponses.push_back(response);
        }
        // A director torn down meanwhile leaves the answer queued for the next loop that asks.
        Scheduler::performInCurrentMainThread([this] { dispatchResponseCallbacks(); });
        // Idle only once the answer is on its way to the main thread: a frame that waited for
        // idle gets every answer at its next tick.
        {
            std::lock_guard<std::mutex> lock(_requestQueueMutex);
            _processing = false;
        }
        _idleCondition.notify_all();
    }
}

void HttpClient::processTask(HttpResponse* response, char* messageBuffer) {
    // One transport handle for the thread's whole life keeps connections alive between requests.
    static thread_local HttpAsynConnection connection;
    HttpRequest* request = response->getRequest();

    UrlRequest urlRequest;
    urlRequest.url = request->getUrl();
    urlRequest.method = methodText(request->getMethod());
    urlRequest.timeoutInterval = static_cast<double>(getTimeoutForConnect());
    for (const auto& line : request->getHeaderLines()) {
        size_t colon = line.find(':');
        std::string name = colon == std::string::npos ? line : line.substr(0, colon);
        std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
        bool replaced = false;
        for (auto& field : urlRequest.headers) {
            if (field.first == name) {
                field.second = value;
                replaced = true;
            }
        }
        if (!replaced) urlRequest.headers.emplace_back(name, value);
    }
    HttpRequest::Method type = request->getMethod();
    if ((type == HttpRequest::Method::POST || type == HttpRequest::Method::PUT) && !request->getBody().empty())
        urlRequest.body = &request->getBody();

    std::string cookieFile;
    {
        std::lock_guard<std::mutex> lock(_cookieFileMutex);
        cookieFile = _cookieFilePath;
    }
    int64_t now = static_cast<int64_t>(time(nullptr));
    if (!cookieFile.empty()) {
        std::lock_guard<std::mutex> lock(_cookieStoreMutex);
        if (_cookieStore) urlRequest.cookie = _cookieStore->cookieHeaderForUrl(urlRequest.url, now);
    }
    {
        std::lock_guard<std::mutex> lock(_anchorCertificateMutex);
        connection.sslFile = _anchorCertificatePath;
    }

    connection.startRequest(urlRequest);

    if (connection.hasConnError) {
        copyMessage(messageBuffer, connection.connError.localizedDescription);
        response->setStatusCode(-1);
        response->setCompleted(false);
        response->setErrorText(messageBuffer);
        return;
    }
    if (connection.hasResponseError) copyMessage(messageBuffer, connection.responseError.localizedDescription);
    response->setStatusCode(connection.responseCode);

    if (!cookieFile.empty() && !connection.setCookieLines.empty()) {
        std::lock_guard<std::mutex> lock(_cookieStoreMutex);
        if (_cookieStore) {
            for (const auto& line : connection.setCookieLines) {
                CookieRecord cookie;
                if (CookieStore::parseSetCookie(line, urlRequest.url, now, cookie))
                    _cookieStore->storeCookie(cookie, now);
            }
            // Written at once: the client lives until the process ends.
            _cookieStore->saveToFile();
        }
    }

    std::string header = "HTTP/1.1 " + std::to_string(connection.responseCode) + " " + connection.statusString + "\n";
    for (const auto& field : connection.responseHeader) header += field.first + ": " + field.second + "\n";
    header.pop_back();
    response->setHeaderText(std::vector<char>(header.begin(), header.end()));
    response->setBody(connection.responseData);
    response->setCompleted(true);
}

void HttpClient::dispatchResponseCallbacks() {
    // Everything finished so far, in order: a turn lost with a loop that went away must not leave
    // an answer behind for the next request's callback.
    for (;;) {
        HttpResponse* response;
        {
            std::lock_guard<std::mutex> lock(_responseQueueMutex);
            if (_finishedResponses.empty()) return;
            response = _finishedResponses.front();
            _finishedResponses.erase(_finishedResponses.begin());
        }
        HttpRequest* request = response->getRequest();
        if (request->getResponseCallback())
            request->getResponseCallback()(this, response);
        else if (request->getReceiver() && request->getReceiverMethod())
            (request->getReceiver()->*request->getReceiverMethod())(this, response);
        response->release();
        request->release();
    }
}

} // namespace network
} // namespace ember
