#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ember/core/Ref.h"

namespace ember {
namespace network {

class HttpClient;
class HttpResponse;

typedef void (Ref::*SEL_HttpResponse)(HttpClient* client, HttpResponse* response);
#define httpresponse_selector(_SELECTOR) static_cast<::ember::network::SEL_HttpResponse>(&_SELECTOR)

typedef std::function<void(HttpClient* client, HttpResponse* response)> ccHttpRequestCallback;

// One request as the caller fills it and hands it to the HTTP client. Its
// fields are read by the network thread while the request is in flight, so a
// caller must not change it after `send`.
class HttpRequest : public Ref {
public:
    enum class Type : int { GET = 0, POST = 1, PUT = 2, DELETE = 3, UNSET = 4 };

    HttpRequest() = default;
    ~HttpRequest() override;

    void setRequestType(Type type) { _requestType = type; }
    Type getRequestType() const { return _requestType; }

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    void setRequestData(const char* buffer, size_t length) { _requestData.assign(buffer, buffer + length); }
    const std::vector<char>& getRequestData() const { return _requestData; }

    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    // Retains the new receiver before the old one is released, so giving the
    // same receiver again is safe even when this request holds its last reference.
    void setResponseCallback(Ref* target, SEL_HttpResponse selector);
    void setResponseCallback(const ccHttpRequestCallback& callback) { _callback = callback; }

    Ref* getTarget() const { return _target; }
    SEL_HttpResponse getSelector() const { return _selector; }
    const ccHttpRequestCallback& getCallback() const { return _callback; }

    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

private:
    Type _requestType = Type::UNSET;
    std::string _url;
    std::vector<char> _requestData;
    std::string _tag;
    Ref* _target = nullptr;
    SEL_HttpResponse _selector = nullptr;
    ccHttpRequestCallback _callback;
    std::vector<std::string> _headers;
};

} // namespace network
} // namespace ember
