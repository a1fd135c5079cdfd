/*
 * Performs HTTP requests, one at a time, on a libcurl easy handle and gathers each answer in the
 * object's own fields. startRequest blocks until the transfer ends: it clears the last result,
 * sets the options, and lets curl feed onHeader and onData, which fill the headers, cookie lines
 * and body. A failed transfer ends in connError, a status outside 200 to 299 in responseError, and
 * finish is set last in both cases. The handle lives as long as the object, so requests made in
 * turn can share connections, but two threads must not use one object at once.
 */
#include "ember/network/HttpAsynConnection.h"

#include "ember/core/Log.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <mutex>

namespace ember {
namespace network {

namespace {

// However many connections are constructed, and on whichever threads, the library is set up once;
// a second caller waits until the first is done.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trimWhitespace(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    // Text of nothing but whitespace, such as the line that ends a header block, gives an empty
    // string.
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The casts keep tolower defined for bytes above 127, which may be negative as plain char.
    for (size_t i = 0; i < a.size(); ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The anchor file is DER; the TLS library takes PEM text.
bool derToPem(const std::vector<unsigned char>& der, std::string& pem) {
    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a separate cursor.
    const unsigned char* cursor = der.data();
    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    if (!certificate) return false;
    BIO* bio = BIO_new(BIO_s_mem());
    bool written = bio && PEM_write_bio_X509(bio, certificate) == 1;
    if (written) {
        char* text = nullptr;
        // The text belongs to the BIO and goes away with it, so it is copied into pem before
        // BIO_free.
        long length = BIO_get_mem_data(bio, &text);
        pem.assign(text, static_cast<size_t>(length));
    }
    // BIO_free accepts null, so a failed BIO_new needs no branch; the certificate is freed on this
    // path either way.
    BIO_free(bio);
    X509_free(certificate);
    return written;
}

} // namespace

HttpAsynConnection::HttpAsynConnection() {
    globalInit();
    _handle = curl_easy_init();
}

HttpAsynConnection::~HttpAsynConnection() {
    // Closes the connections the handle kept open for reuse.
    if (_handle) curl_easy_cleanup(static_cast<CURL*>(_handle));
}

// The text comes from this table, not from the server's status line. A code without an entry gets
// the name of its class: 299 gives "Success" and 418 "Client Error". Everything outside 100 to 499
// falls through to "Server Error", even 0 or 600.
std::string HttpAsynConnection::statusText(long code) {
    switch (code) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non-Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        default:
            if (code >= 100 && code < 200) return "Informational";
            if (code >= 200 && code < 300) return "Success";
            if (code >= 300 && code < 400) return "Redirection";
            if (code >= 400 && code < 500) return "Client Error";
            return "Server Error";
    }
}

// curl passes one complete header line per call, without a terminating zero, so the string is
// built from the length. Returning another count than the one received would abort the transfer.
size_t HttpAsynConnection::onHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<HttpAsynConnection*>(self)->didReceiveHeaderLine(std::string(data, size * count));
    return size * count;
}

size_t HttpAsynConnection::onData(char* data, size_t size, size_t count, void* self) {
    auto* connection = static_cast<HttpAsynConnection*>(self);
    // The body arrives in chunks of varying size, so each is appended to what is already there.
    connection->responseData.insert(connection->responseData.end(), data, data + size * count);
    return size * count;
}

void HttpAsynConnection::didReceiveHeaderLine(const std::string& raw) {
    std::string line = trimWhitespace(raw);
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new response (after a redirect or an interim answer) starts anew.
        responseHeader.clear();
        setCookieLines.clear();
        responseData.clear();
        return;
    }
    size_t colon = line.find(':');
    // The blank line that closes a header block has no colon and ends here.
    if (line.empty() || colon == std::string::npos) return;
    std::string name = line.substr(0, colon);
    std::string value = trimWhitespace(line.substr(colon + 1));
    // Cookie lines are also kept one by one, because an Expires date contains a comma and the
    // joined form below could not be split again reliably.
    if (equalsIgnoringCase(name, "Set-Cookie")) setCookieLines.push_back(value);
    // Repeated fields are joined under the name first seen: "Vary: a" and then "vary: b" become
    // one entry "Vary" with "a, b". The list stays in order of arrival.
    for (auto& field : responseHeader) {
        if (equalsIgnoringCase(field.first, name)) {
            field.second += ", " + value;
            return;
        }
    }
    responseHeader.emplace_back(name, value);
}

// Loads the certificate file named by sslFile, converts it to PEM and gives it to curl from
// memory. It returns false if the file cannot be opened or parsed, or if curl refuses the data. It
// must run after curl_easy_reset, which would wipe these options.
bool HttpAsynConnection::setTrustAnchor() {
    CURL* curl = static_cast<CURL*>(_handle);
    // Read at each request: a certificate replaced under the same name is the one to trust.
    FILE* fp = fopen(sslFile.c_str(), "rb");
    if (!fp) return false;
    std::vector<unsigned char> der;
    unsigned char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, fp)) > 0) der.insert(der.end(), buffer, buffer + got);
    fclose(fp);
    std::string pem;
    if (!derToPem(der, pem)) return false;
    // The copy flag is needed because pem is a local string and is gone before the transfer
    // starts.
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    // The anchor alone is trusted: the system roots are left out.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    return curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
}

void HttpAsynConnection::startRequest(const UrlRequest& request) {
    // The object is reused, so every result field is cleared first; otherwise a failed request
    // could show the answer of the one before.
    finish = false;
    responseData.clear();
    responseHeader.clear();
    setCookieLines.clear();
    responseCode = 0;
    statusString.clear();
    hasResponseError = false;
    hasConnError = false;
    responseError = Error();
    connError = Error();

    CURL* curl = static_cast<CURL*>(_handle);
    // curl_easy_init may have failed in the constructor. That is reported like any other
    // connection error, with finish set, so callers need no separate check.
    if (!curl) {
        hasConnError = true;
        connError.localizedDescription = "The connection could not be created.";
        finish = true;
        return;
    }
    // Reset keeps the live connections, so the next request to the same server reuses them.
    curl_easy_reset(curl);
    // The buffer lies on this function's stack and curl keeps only its address, which is one
    // reason for the reset at the end.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Seconds become whole milliseconds: 1.5 gives 1500. A result of 0 means no time limit to
    // curl.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutInterval * 1000.0));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpAsynConnection::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpAsynConnection::onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);

    if (!sslFile.empty() && !setTrustAnchor())
        log("HttpAsynConnection: cannot load the anchor certificate %s", sslFile.c_str());

    // An empty body counts as none, so a POST without data takes the last branch below and sends
    // only the method name.
    bool sendsBody = request.body && !request.body->empty();
    if (request.method == "POST" && sendsBody) {
        // The explicit size lets the body contain zero bytes; without it curl would measure the
        // data as a C string. curl does not copy the data, so the request's body must stay
        // unchanged until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    } else if (request.method == "PUT" && sendsBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
        // Setting post fields makes the request a POST; this replaces the method name and keeps
        // the body.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (!request.method.empty() && request.method != "GET") {
        // An empty method counts as GET, which is curl's default after the reset.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    curl_slist* headers = nullptr;
    // A body is sent at once rather than after an interim "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    // curl leaves out a field that has nothing after the colon, so a header with an empty value is
    // not sent.
    for (const auto& field : request.headers)
        headers = curl_slist_append(headers, (field.first + ":" + field.second).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!request.cookie.empty()) curl_easy_setopt(curl, CURLOPT_COOKIE, request.cookie.c_str());

    srcURL = request.url;
    CURLcode result = curl_easy_perform(curl);
    // curl only borrows the list, so it may be freed no earlier than after the transfer.
    curl_slist_free_all(headers);

    if (result != CURLE_OK) {
        hasConnError = true;
        connError.code = result;
        // curl does not fill the buffer for every error; the general text for the code stands in
        // when it is empty.
        connError.localizedDescription = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
        // A transfer may break off halfway, and what had arrived by then must not pass for an
        // answer.
        responseData.clear();
        responseHeader.clear();
    } else {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
        statusString = statusText(responseCode);
        // The transfer itself worked, so headers and body are kept and the caller can still read
        // the server's error page. The code is that of the last response, after redirects.
        if (responseCode < 200 || responseCode > 299) {
            hasResponseError = true;
            responseError.code = responseCode;
            responseError.localizedDescription = "Bad HTTP Response Code";
        }
    }
    // The handle must not keep pointers into this request's buffers.
    curl_easy_reset(curl);
    finish = true;
}

} // namespace network
} // namespace ember
