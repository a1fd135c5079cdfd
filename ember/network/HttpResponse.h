#pragma once

#include <string>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/network/HttpRequest.h"

namespace ember {
namespace network {

// The answer to one request. The client creates it on the main thread when the
// request is sent, the network thread fills it, and it is handed back to the
// main thread; its reference count is only ever touched on the main thread.
class HttpResponse : public Ref {
public:
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _request; }

    bool isSucceed() const { return _succeed; }
    void setSucceed(bool succeed) { _succeed = succeed; }

    std::vector<char>* getResponseData() { return &_responseData; }
    void setResponseData(const std::vector<char>& data) { _responseData = data; }

    std::vector<char>* getResponseHeader() { return &_responseHeader; }
    void setResponseHeader(const std::vector<char>& header) { _responseHeader = header; }

    long getResponseCode() const { return _responseCode; }
    void setResponseCode(long code) { _responseCode = code; }

    const char* getErrorBuffer() const { return _errorBuffer.c_str(); }
    void setErrorBuffer(const char* text) { _errorBuffer = text ? text : ""; }

private:
    HttpRequest* _request;
    bool _succeed = false;
    std::vector<char> _responseData;
    std::vector<char> _responseHeader;
    long _responseCode = 0;
    std::string _errorBuffer;
};

} // namespace network
} // namespace ember
