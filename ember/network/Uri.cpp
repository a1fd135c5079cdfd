/*
 * Splits a URL with three regular expressions applied in turn: first the whole text, then its
 * authority and path, then user, password, host and port. parse stores the raw parts first and
 * builds the combined ones from them afterwards. Percent escapes are left as they stand.
 */
#include "ember/network/Uri.h"

#include <algorithm>
#include <regex>

namespace ember {
namespace network {

namespace {
// Compiled once for the process.
const std::regex& uriExpression() {
    static const std::regex expression("([a-zA-Z][a-zA-Z0-9+.-]*):([^?#]*)(?:\\?([^#]*))?(?:#(.*))?");
    return expression;
}

const std::regex& authorityAndPathExpression() {
    static const std::regex expression("//([^/]*)(/.*)?");
    return expression;
}

const std::regex& authorityExpression() {
    static const std::regex expression("(?:([^@:]*)(?::([^@]*))?@)?(\\[[^\\]]*\\]|[^\\[:]*)(?::(\\d*))?");
    return expression;
}
} // namespace

Uri Uri::parse(const std::string& input) {
    Uri uri;
    if (input.empty()) return uri;
    std::string text = input;
    bool hasScheme = text.find("://") != std::string::npos;
    // Without a scheme, "host:80/x" would match with "host" as its scheme, so a placeholder goes
    // in front. It is not stored, and getScheme stays empty.
    if (!hasScheme) text = "abc://" + text;

    std::smatch match;
    if (!std::regex_match(text, match, uriExpression())) return uri;
    if (hasScheme) {
        uri._scheme = match[1].str();
        std::transform(uri._scheme.begin(), uri._scheme.end(), uri._scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(tolower(c)); });
        uri._secureScheme = uri._scheme == "wss" || uri._scheme == "https";
    }
    std::string hierarchical = match[2].str();
    std::smatch authorityAndPath;
    if (std::regex_match(hierarchical, authorityAndPath, authorityAndPathExpression())) {
        std::string authorityText = authorityAndPath[1].str();
        std::smatch authority;
        // A port that is not made of digits, as in "host:abc", fails here; the scheme stored above
        // is cleared with the rest.
        if (!std::regex_match(authorityText, authority, authorityExpression())) {
            uri.clear();
            return uri;
        }
        std::string port = authority[4].str();
        if (!port.empty()) {
            // More digits than 16 bits hold keep their low 16 bits.
            uint32_t value = 0;
            // "65616" ends as 80 after the cast, since 65616 - 65536 = 80.
            for (char c : port) value = value * 10 + static_cast<uint32_t>(c - '0');
            uri._port = static_cast<uint16_t>(value);
        }
        uri._authorityPresent = true;
        uri._username = authority[1].str();
        uri._password = authority[2].str();
        uri._host = authority[3].str();
        uri._path = authorityAndPath[2].str();
    } else {
        uri._path = hierarchical;
    }
    uri._query = match[3].str();
    uri._fragment = match[4].str();
    uri._valid = true;

    // The authority is put together again from the parts, so an empty password loses its colon:
    // "user:@host" becomes "user@host".
    if (!uri._username.empty() || !uri._password.empty()) {
        uri._authority = uri._username;
        if (!uri._password.empty()) uri._authority += ":" + uri._password;
        uri._authority += "@";
    }
    uri._authority += uri._host;
    if (uri._port != 0) uri._authority += ":" + std::to_string(uri._port);

    uri._pathWithQuery = uri._path;
    if (!uri._query.empty()) uri._pathWithQuery += "?" + uri._query;
    if (!uri._fragment.empty()) uri._pathWithQuery += "#" + uri._fragment;

    // "[::1]" has five characters; the middle three, "::1", are kept.
    if (!uri._host.empty() && uri._host[0] == '[')
        uri._bareHost = uri._host.size() >= 2 ? uri._host.substr(1, uri._host.size() - 2) : "";
    else
        uri._bareHost = uri._host;
    return uri;
}

} // namespace network
} // namespace ember
