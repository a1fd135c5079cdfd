#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ember {
namespace network {

struct CookieRecord {
    std::string domain;
    bool includeSubdomains = true;
    std::string path;
    bool secure = false;
    std::string name;
    std::string value;
    std::string expires = "0"; // whole seconds since 1970, "0" for a session cookie
};

// The HTTP client's cookies, written as a Netscape cookie file. Cookies are
// keyed by name, domain and path, and sent only to the hosts, paths and
// schemes they are meant for, and only while they have not expired.
class CookieStore {
public:
    explicit CookieStore(std::string filePath) : _filePath(std::move(filePath)) {}

    // The first unexpired cookie that applies to the URL, or null.
    const CookieRecord* findCookieForUrl(const std::string& url, int64_t now) const;
    // Every unexpired cookie that applies to the URL, as a Cookie header value ("" for none).
    std::string cookieHeaderForUrl(const std::string& url, int64_t now) const;
    // Replaces the cookie of the same name, domain and path, or adds it; an
    // expired cookie removes the stored one instead.
    void storeCookie(const CookieRecord& cookie, int64_t now);
    // Reads one Set-Cookie value received from the URL; false when it is malformed.
    static bool parseSetCookie(const std::string& line, const std::string& url, int64_t now, CookieRecord& cookie);
    bool saveToFile() const;

    const std::vector<CookieRecord>& getRecords() const { return _records; }
    const std::string& getFilePath() const { return _filePath; }

private:
    bool applies(const CookieRecord& cookie, const std::string& url, int64_t now) const;

    std::string _filePath;
    std::vector<CookieRecord> _records;
};

} // namespace network
} // namespace ember
