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

    HttpRequest* getRequest() const { return _request; }

    bool isCompleted() const { return _completed; }
    void setCompleted(bool succeed) { _completed = succeed; }

    std::vector<char>* getBody() { return &_body; }
    void setBody(const std::vector<char>& data) { _body = data; }

    std::vector<char>* getHeaderText() { return &_headerText; }
    void setHeaderText(const std::vector<char>& header) { _headerText = header; }

    long getStatusCode() const { return _statusCode; }
    void setStatusCode(long code) { _statusCode = code; }

    const char* getErrorText() const { return _errorText.c_str(); }
    void setErrorText(const char* text) { _errorText = text ? text : ""; }

private:
    HttpRequest* _request;
    bool _completed = false;
    std::vector<char> _body;
    std::vector<char> _headerText;
    long _statusCode = 0;
    std::string _errorText;
};

} // namespace network
} // namespace ember
