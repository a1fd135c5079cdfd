#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ember {
namespace network {

// What the client asks one connection to perform.
struct UrlRequest {
    std::string url;
    std::string method; // empty: the transport's default (GET)
    std::vector<std::pair<std::string, std::string>> headers;
    const std::vector<char>* body = nullptr; // sent only when set
    double timeoutInterval = 30.0;
    std::string cookie; // "name=value" to send, empty for none
};

// One HTTP exchange at a time on one reused transport handle, so that
// keep-alive connections to the same server are kept between requests.
// Used by the HTTP client's network thread only.
class HttpAsynConnection {
public:
    struct Error {
        long code = 0;
        std::string localizedDescription;
    };

    HttpAsynConnection();
    ~HttpAsynConnection();
    HttpAsynConnection(const HttpAsynConnection&) = delete;
    HttpAsynConnection& operator=(const HttpAsynConnection&) = delete;

    // Performs the request; `finish` is set when the exchange is over.
    void startRequest(const UrlRequest& request);

    bool finish = false;
    std::string srcURL;
    // Path of a DER certificate to trust as the only anchor; empty for the system roots.
    std::string sslFile;
    std::vector<std::pair<std::string, std::string>> responseHeader;
    std::vector<std::string> setCookieLines;
    std::vector<char> responseData;
    long responseCode = 0;
    std::string statusString;
    bool hasResponseError = false;
    Error responseError;
    bool hasConnError = false;
    Error connError;

    // The platform's standard phrase of a status code ("OK" for 200).
    static std::string statusText(long code);

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onData(char* data, size_t size, size_t count, void* self);
    void didReceiveHeaderLine(const std::string& line);
    bool setTrustAnchor();

    void* _handle;
};

} // namespace network
} // namespace ember
