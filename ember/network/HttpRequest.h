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
#define EMBER_HTTP_RESPONSE_SELECTOR(selector) static_cast<::ember::network::SEL_HttpResponse>(&selector)

typedef std::function<void(HttpClient* client, HttpResponse* response)> HttpResponseCallback;

// One request as the caller fills it and hands it to the HTTP client. Its
// fields are read by the network thread while the request is in flight, so a
// caller must not change it after `send`.
class HttpRequest : public Ref {
public:
    enum class Method : int { GET = 0, POST = 1, PUT = 2, DELETE = 3, UNSET = 4 };

    HttpRequest() = default;
    ~HttpRequest() override;

    void setMethod(Method method) { _method = method; }
    Method getMethod() const { return _method; }

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    void setBody(const char* buffer, size_t length) { _body.assign(buffer, buffer + length); }
    const std::vector<char>& getBody() const { return _body; }

    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    // Retains the new receiver before the old one is released, so giving the
    // same receiver again is safe even when this request holds its last reference.
    void setResponseCallback(Ref* target, SEL_HttpResponse selector);
    void setResponseCallback(const HttpResponseCallback& callback) { _responseCallback = callback; }

    Ref* getReceiver() const { return _receiver; }
    SEL_HttpResponse getReceiverMethod() const { return _receiverMethod; }
    const HttpResponseCallback& getResponseCallback() const { return _responseCallback; }

    void setHeaderLines(const std::vector<std::string>& headers) { _headerLines = headers; }
    const std::vector<std::string>& getHeaderLines() const { return _headerLines; }

private:
    Method _method = Method::UNSET;
    std::string _url;
    std::vector<char> _body;
    std::string _tag;
    Ref* _receiver = nullptr;
    SEL_HttpResponse _receiverMethod = nullptr;
    HttpResponseCallback _responseCallback;
    std::vector<std::string> _headerLines;
};

} // namespace network
} // namespace ember
