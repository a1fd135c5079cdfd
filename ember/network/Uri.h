/*
 * Declares a plain value holding a URL's parts, filled by parse. The string getters return
 * references into the object, so it must outlive their use.
 */
#pragma once

#include <cstdint>
#include <string>

namespace ember {
namespace network {

// A URL split into its parts.
class Uri {
public:
    // An invalid, empty value when the text cannot be parsed.
    static Uri parse(const std::string& text);

    bool isValid() const { return _valid; }
    bool isSecure() const { return _secureScheme; }
    const std::string& getScheme() const { return _scheme; }
    const std::string& getUserName() const { return _username; }
    const std::string& getPassword() const { return _password; }
    const std::string& getHost() const { return _host; }
    // The host without the square brackets of an IPv6 literal: "::1" where getHost gives "[::1]".
    const std::string& getHostName() const { return _bareHost; }
    bool hasAuthority() const { return _authorityPresent; }
    // 0 when the text names no port, so the caller has to choose a default.
    uint16_t getPort() const { return _port; }
    const std::string& getAuthority() const { return _authority; }
    // The path, then "?" with the query and "#" with the fragment, each added only when not empty.
    const std::string& getPathEtc() const { return _pathWithQuery; }
    const std::string& getPath() const { return _path; }
    const std::string& getQuery() const { return _query; }
    const std::string& getFragment() const { return _fragment; }

private:
    void clear() { *this = Uri(); }

    bool _valid = false;
    bool _secureScheme = false;
    std::string _scheme;
    std::string _username;
    std::string _password;
    std::string _host;
    std::string _bareHost;
    bool _authorityPresent = false;
    uint16_t _port = 0;
    std::string _authority;
    std::string _pathWithQuery;
    std::string _path;
    std::string _query;
    std::string _fragment;
};

} // namespace network
} // namespace ember
