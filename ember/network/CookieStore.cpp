/*
 * Decides which stored cookies go with a request, reads new ones from Set-Cookie values and writes
 * the set to disk. A received line goes through parseSetCookie, which fills a record without
 * touching a store, and then through storeCookie, which alone changes _records; both lookups put
 * the records through applies. No clock is read here: the caller passes now, in the same seconds
 * since 1970 as the expiry. Storing does not write the file, so saveToFile has to follow.
 */
#include "ember/network/CookieStore.h"

#include "ember/core/Log.h"
#include "ember/network/Uri.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace ember {
namespace network {

namespace {

std::string lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return text;
}

std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    // Without this test, text of blanks alone would make substr start at npos and throw.
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string withoutLeadingDot(const std::string& domain) {
    return !domain.empty() && domain[0] == '.' ? domain.substr(1) : domain;
}

bool domainMatches(const std::string& host, const CookieRecord& cookie) {
    std::string domain = lower(withoutLeadingDot(cookie.domain));
    std::string name = lower(host);
    if (domain.empty()) return false;
    if (name == domain) return true;
    // Host "a.b.c" matches domain "b.c": the last 3 of 5 characters agree and index 5 - 3 - 1 = 1
    // is a dot. "xb.c" ends alike but has an x at index 0, so it is refused.
    return cookie.includeSubdomains && name.size() > domain.size() &&
           name.compare(name.size() - domain.size(), domain.size(), domain) == 0 &&
           name[name.size() - domain.size() - 1] == '.';
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    std::string path = requestPath.empty() ? "/" : requestPath;
    if (cookiePath.empty() || path == cookiePath) return true;
    if (path.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    // "/shop" covers "/shop/cart", where index 5 is a slash, but not "/shopping", where it is a p.
    // Equal paths returned above, so the index is in range.
    return cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

bool expired(const CookieRecord& cookie, int64_t now) {
    // atoll gives 0 for text without a number, which then counts as a session cookie.
    long long expires = atoll(cookie.expires.c_str());
    return expires != 0 && expires <= now;
}

// The directory of a request path, the default path of its cookies.
std::string defaultPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return "/";
    // "/a/b/c" gives "/a/b"; "/a" has its only slash at 0 and gives "/".
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool CookieStore::applies(const CookieRecord& cookie, const std::string& url, int64_t now) const {
    Uri uri = Uri::parse(url);
    if (!uri.isValid() || expired(cookie, now)) return false;
    if (cookie.secure && uri.getScheme() != "https") return false;
    return domainMatches(uri.getHostName(), cookie) && pathMatches(uri.getPath(), cookie.path);
}

// The pointer leads into _records, so it must not be kept across a storeCookie, which may move or
// erase elements.
const CookieRecord* CookieStore::findCookieForUrl(const std::string& url, int64_t now) const {
    for (const auto& cookie : _records)
        if (applies(cookie, url, now)) return &cookie;
    return nullptr;
}

std::string CookieStore::cookieHeaderForUrl(const std::string& url, int64_t now) const {
    std::string header;
    for (const auto& cookie : _records) {
        if (!applies(cookie, url, now)) continue;
        if (!header.empty()) header += "; ";
        header += cookie.name + "=" + cookie.value;
    }
    return header;
}

void CookieStore::storeCookie(const CookieRecord& cookie, int64_t now) {
    auto same = std::find_if(_records.begin(), _records.end(), [&](const CookieRecord& stored) {
        return stored.name == cookie.name &&
               lower(withoutLeadingDot(stored.domain)) == lower(withoutLeadingDot(cookie.domain)) &&
               stored.path == cookie.path;
    });
    if (expired(cookie, now)) {
        // This is how a server deletes a cookie: it sends the same one again, already expired.
        if (same != _records.end()) _records.erase(same);
        return;
    }
    if (same != _records.end())
        *same = cookie;
    else
        _records.push_back(cookie);
}

bool CookieStore::parseSetCookie(const std::string& line, const std::string& url, int64_t now, CookieRecord& cookie) {
    Uri uri = Uri::parse(url);
    if (!uri.isValid()) return false;
    size_t end = line.find(';');
    std::string pair = trim(line.substr(0, end));
    // Only the first equals sign splits, so "k=a=b" has the value "a=b".
    size_t equals = pair.find('=');
    if (equals == std::string::npos || trim(pair.substr(0, equals)).empty()) return false;
    cookie = CookieRecord();
    cookie.name = trim(pair.substr(0, equals));
    cookie.value = trim(pair.substr(equals + 1));
    // Without a Domain attribute the cookie stays bound to exactly this host; the attribute widens
    // it below.
    cookie.domain = lower(uri.getHostName());
    cookie.includeSubdomains = false;
    cookie.path = defaultPath(uri.getPath());
    bool hasMaxAge = false;
    while (end != std::string::npos) {
        size_t next = line.find(';', end + 1);
        std::string attribute =
            trim(line.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1));
        end = next;
        size_t eq = attribute.find('=');
        // A bare attribute such as Secure has no equals sign; eq is then npos and the whole text
        // becomes the key.
        std::string key = lower(trim(attribute.substr(0, eq)));
        std::string value = eq == std::string::npos ? "" : trim(attribute.substr(eq + 1));
        if (key == "domain" && !value.empty()) {
            std::string domain = lower(withoutLeadingDot(value));
            CookieRecord probe;
            probe.domain = domain;
            probe.includeSubdomains = true;
            // A server may only set cookies for its own domain or a parent of it.
            if (!domainMatches(uri.getHostName(), probe)) return false;
            cookie.domain = domain;
            cookie.includeSubdomains = true;
        } else if (key == "path" && !value.empty() && value[0] == '/') {
            cookie.path = value;
        } else if (key == "secure") {
            cookie.secure = true;
        } else if (key == "max-age" && !value.empty()) {
            // Max-Age wins over Expires in either order: it overwrites an earlier one, and the
            // flag blocks a later one. With now at 1000, 60 gives "1060". Zero or less gives "1",
            // long past, because "0" would mean a session cookie.
            hasMaxAge = true;
            long long seconds = atoll(value.c_str());
            cookie.expires = std::to_string(seconds <= 0 ? 1 : now + seconds);
        } else if (key == "expires" && !hasMaxAge) {
            struct tm parts = {};
            // The format ends before the zone text, and timegm takes the parts as UTC. A date in
            // another form leaves the expiry as it was.
            if (strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S", &parts)) {
                long long when = timegm(&parts);
                cookie.expires = std::to_string(when <= 0 ? 1 : when);
            }
        }
    }
    return true;
}

bool CookieStore::saveToFile() const {
    FILE* fp = fopen(_filePath.c_str(), "w");
    if (!fp) {
        log("CookieStore: cannot write %s", _filePath.c_str());
        return false;
    }
    fputs(
        "# Netscape HTTP Cookie File\n"
        "# The format of the Netscape cookie files that browsers and curl read.\n"
        "# This file was generated by the engine.\n"
        "# Edit at your own risk.\n"
        "\n",
        fp);
    for (const auto& cookie : _records)
        fprintf(fp, "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", cookie.domain.c_str(), cookie.includeSubdomains ? "TRUE" : "FALSE",
                cookie.path.c_str(), cookie.secure ? "TRUE" : "FALSE", cookie.expires.c_str(), cookie.name.c_str(),
                cookie.value.c_str());
    // Buffered text may first fail to reach the disk here, so the result of closing counts.
    return fclose(fp) == 0;
}

} // namespace network
} // namespace ember
