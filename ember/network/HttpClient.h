#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ember {

namespace network {

class CookieStore;
class HttpRequest;
class HttpResponse;

// Performs the program's HTTP requests one after another on one network
// thread and hands every response to its callback on the main thread, in the
// order the requests were sent. Reference counts of requests and responses
// are only changed on the main thread.
class HttpClient {
public:
    static HttpClient* getInstance();

    // Starts the network thread on the first call; never blocks on a running request.
    void send(HttpRequest* request);

    void setTimeoutForConnect(int seconds);
    int getTimeoutForConnect();
    // Keeps cookies across requests in this Netscape cookie file.
    void enableCookies(const char* cookieFile);
    const std::string& getCookieFilename();
    // A DER certificate among the resources to trust as the only anchor.
    void setSSLVerification(const std::string& caFile);
    const std::string& getSSLVerification();

    bool isThreadStarted() const { return _threadStarted; }
    // Blocks until every request sent so far has been answered or has failed, or the seconds pass;
    // true when none is left. The program calls it on its way out, so a last save is not lost.
    bool waitUntilIdle(double seconds);

    virtual ~HttpClient();

private:
    HttpClient();
    void networkThread();
    void processTask(HttpResponse* response, char* messageBuffer);
    void dispatchResponseCallbacks();

    bool _threadStarted = false;
    int _connectTimeout = 30;
    std::mutex _connectTimeoutMutex;
    // Responses made on the main thread when their request is sent, each
    // holding its request; the network thread fills them in order.
    std::vector<HttpResponse*> _pendingRequests;
    std::mutex _requestQueueMutex;
    // The network thread is performing a request (guarded by _requestQueueMutex).
    bool _processing = false;
    std::condition_variable_any _idleCondition;
    std::vector<HttpResponse*> _finishedResponses;
    std::mutex _responseQueueMutex;
    std::string _cookieFilePath;
    std::mutex _cookieFileMutex;
    std::string _anchorCertificateName;
    std::string _anchorCertificatePath;
    std::mutex _anchorCertificateMutex;
    std::unique_ptr<CookieStore> _cookieStore;
    std::mutex _cookieStoreMutex;
    std::condition_variable_any _wakeCondition;
    char _errorScratch[256];
};

} // namespace network
} // namespace ember
