/*
 * Carries the game's requests to its server, reads the JSON replies and keeps a clock set from the
 * server's date text. sendPost and sendGet build a request and pass it to dispatch, which sends it
 * or, during a pause after failures, has holdBack answer it as failed. Each real answer from the
 * currently chosen server updates reachability before the caller's completion runs. An outage
 * starts a timer that asks for the server time until an answer comes. Completions read their reply
 * through parseResponse or readReply, which also set the shared error fields.
 */
#include "game/server/BuggyServerManager.h"

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/core/Value.h"
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/network/HttpRequest.h"
#include "ember/network/HttpResponse.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameManager.h"
#include "game/server/ReplyMembers.h"

#include <cstdlib>
#include <ctime>
#include <chrono>
#include <new>

using ember::network::HttpClient;
using ember::network::HttpRequest;
using ember::network::HttpResponse;

namespace {

BuggyServerManager* s_instance = nullptr;
ServerSettings s_settings = ServerSettings::fromEnvironment();
std::function<int64_t()> s_localClock = [] { return static_cast<int64_t>(time(nullptr)); };

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// Pauses between tries are measured on the steady clock, so setting the device's date neither
// shortens nor prolongs them. The server time counts on s_localClock instead.
std::function<double()> s_retryClock = steadySeconds;

// A body that carries a password field is never written to the log.
bool carriesPassword(const std::string& body) {
    return body.compare(0, 9, "password=") == 0 || body.find("&password=") != std::string::npos;
}

// The account's secret, as a reply carries it, is never written to the log.
std::string withoutSecret(std::string body) {
    // A body {"secret":"abc","id":1} is logged as {"secret":"*","id":1}. If no quoted value with
    // an end is found, everything after the name is cut off, since it can't be told where the
    // secret stops.
    const std::string name = "\"secret\"";
    size_t at = body.find(name);
    if (at == std::string::npos) return body;
    size_t open = body.find('"', at + name.size());
    size_t close = open == std::string::npos ? std::string::npos : body.find('"', open + 1);
    if (close == std::string::npos) return body.substr(0, at) + name + ":*";
    return body.substr(0, open + 1) + "*" + body.substr(close);
}

int digitsAt(const std::string& text, size_t position, size_t count) {
    // substr throws when the position lies past the end, so short text gives 0 here; a count that
    // runs over the end is merely clipped.
    if (position >= text.size()) return 0;
    return ember::Value(text.substr(position, count)).asInt();
}

// A port of decimal digits only (no sign, no blanks), 1 to 65535; moves `p` past it.
bool readServerPort(const char*& p, int& port) {
    // The loop stops after six digits, so the value can't overflow; a seventh digit left at p is
    // refused below. On failure p may have moved, but port keeps its old value.
    long value = 0;
    const char* start = p;
    while (*p >= '0' && *p <= '9' && p - start < 6) value = value * 10 + (*p++ - '0');
    if (p == start || (*p >= '0' && *p <= '9') || value < 1 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

} // namespace

// The defaults of ServerSettings stand for whatever the environment doesn't give. An address
// without "://" replaces only the host and keeps the default scheme.
ServerSettings ServerSettings::fromEnvironment() {
    ServerSettings settings;
    if (const char* base = getenv("SKIRMORA_SERVER")) {
        std::string text = base;
        size_t scheme = text.find("://");
        if (scheme != std::string::npos) {
            settings.scheme = text.substr(0, scheme);
            text = text.substr(scheme + 3);
        }
        while (!text.empty() && text.back() == '/') text.pop_back();
        if (!text.empty()) settings.host = text;
    }
    if (const char* ports = getenv("SKIRMORA_SERVER_PORTS")) {
        // Both ports are read into copies, so a bad second port leaves the first one unchanged
        // too. A single port replaces port0 and keeps the default port1.
        int first = settings.port0, second = settings.port1;
        const char* p = ports;
        bool ok = readServerPort(p, first);
        if (ok && *p == ',') ok = readServerPort(++p, second);
        if (ok && *p == '\0') {
            settings.port0 = first;
            settings.port1 = second;
        } else {
            ember::log(
                "server: SKIRMORA_SERVER_PORTS wants \"PORT0,PORT1\" (or one port), each 1 to 65535, not "
                "\"%s\"; using %d,%d",
                ports, settings.port0, settings.port1);
        }
    }
    if (const char* anchor = getenv("SKIRMORA_SERVER_CA")) settings.anchorCertificate = anchor;
    return settings;
}

BuggyServerManager* BuggyServerManager::getInstance() {
    if (!s_instance) {
        s_instance = create();
        if (s_instance) {
            // create returns an autoreleased object; without this reference the pool would free it
            // while s_instance still pointed to it.
            s_instance->retain();
            // The shell reads the server time through its registered clock.
            GameManager::getInstance()->setServerClock(s_instance);
        }
    }
    return s_instance;
}

BuggyServerManager* BuggyServerManager::create() {
    auto* manager = new (std::nothrow) BuggyServerManager();
    if (manager && manager->init()) {
        manager->autorelease();
        return manager;
    }
    delete manager;
    return nullptr;
}

// The timer must not call a manager that is gone. The shell's clock is cleared only if it is still
// this one, so that another manager registered since then keeps its place.
BuggyServerManager::~BuggyServerManager() {
    if (ember::Scheduler* scheduler = ember::Scheduler::getCurrent())
        scheduler->unschedule(EMBER_SCHEDULE_SELECTOR(BuggyServerManager::askAgainWhenDue), this);
    GameManager* game = GameManager::getInstance();
    if (game->getServerClock() == this) game->setServerClock(nullptr);
}

ServerPages& ServerPages::get() {
    static ServerPages pages;
    return pages;
}

bool BuggyServerManager::init() {
    if (!Layer::init()) return false;
    // Until the first sync this local time is what parseTime returns for text too short to be a
    // date. getServerTime doesn't use it before timeSynced is set.
    serverTimeAtSync = s_localClock();
    selectServerUrl();
    ember::logDebug("server URL: %s", serverUrl.c_str());
    rid = ember::UserDefault::getInstance()->getStringForKey("KEY_RID", "");
    productCode = "qx";
    if (!s_settings.anchorCertificate.empty())
        HttpClient::getInstance()->setSSLVerification(s_settings.anchorCertificate);
    return true;
}

// This changes no address in use: a manager that already exists keeps its serverUrl until
// selectServerUrl runs again.
void BuggyServerManager::setServerSettings(const ServerSettings& settings) {
    s_settings = settings;
    if (!settings.anchorCertificate.empty()) HttpClient::getInstance()->setSSLVerification(settings.anchorCertificate);
}

const ServerSettings& BuggyServerManager::getServerSettings() { return s_settings; }

int64_t BuggyServerManager::getLocalTime() { return s_localClock(); }

void BuggyServerManager::setRetryClock(std::function<double()> clock) {
    s_retryClock = clock ? std::move(clock) : steadySeconds;
}

void BuggyServerManager::setLocalClock(std::function<int64_t()> clock) {
    s_localClock = clock ? std::move(clock) : [] { return static_cast<int64_t>(time(nullptr)); };
}

// A stored KEY_SERVER of 1 picks port1; any other value, or none, picks port0.
void BuggyServerManager::selectServerUrl() {
    int server = ember::UserDefault::getInstance()->getIntegerForKey("KEY_SERVER", 0);
    int port = server == 1 ? s_settings.port1 : s_settings.port0;
    serverUrl =
        ember::StringUtils::formatString("%s://%s:%d", s_settings.scheme.c_str(), s_settings.host.c_str(), port);
    // Another server: tried at once, whatever the last one did.
    reachability.reset();
    // An unanswered time request to the old server would otherwise keep requestServerTime from
    // asking the new one. The new generation makes dispatch ignore late answers when it judges
    // reachability.
    timeRequestOut = false;
    ++serverGeneration;
}

std::string BuggyServerManager::encodeFormValue(const std::string& value) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // The bytes must be unsigned: a negative char is not a valid argument for isalnum, and c >> 4
    // would index before the digits. "a b/1" becomes "a%20b%2F1", and a UTF-8 letter is encoded
    // byte by byte.
    for (unsigned char c : value) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string BuggyServerManager::formField(const std::string& name, const std::string& value) {
    return name + "=" + encodeFormValue(value);
}

// The body is expected to be form text already encoded, as formField makes it; its length is
// counted up to the first zero byte.
void BuggyServerManager::sendPost(const std::string& command, const std::string& body, Completion completion,
                                  Pace pace, const std::string& tag) {
    auto* request = new HttpRequest();
    request->setMethod(HttpRequest::Method::POST);
    request->setUrl(
        ember::StringUtils::formatString("%s/%s/%s/", serverUrl.c_str(), productCode.c_str(), command.c_str()));
    if (!carriesPassword(body)) ember::logDebug("send post: %s", body.c_str());
    request->setResponseCallback(this, static_cast<ember::network::SEL_HttpResponse>(completion));
    request->setBody(body.c_str(), strlen(body.c_str()));
    if (!tag.empty()) request->setTag(tag);
    // The account's secret goes in a header, so the form bodies stay as the commands frame them.
    std::string secret = ember::UserDefault::getInstance()->getStringForKey(kSecretKey, "");
    if (!secret.empty()) request->setHeaderLines({"Authorization: Bearer " + secret});
    dispatch(request, completion, pace);
    request->release();
}

// The resource is joined straight to serverUrl, so it must begin with a slash. Unlike a post, a
// get carries neither the product code nor the Authorization header.
void BuggyServerManager::sendGet(const std::string& resource, const std::string& tag, Completion completion,
                                 Pace pace) {
    auto* request = new HttpRequest();
    request->setMethod(HttpRequest::Method::GET);
    request->setUrl(serverUrl + resource);
    if (!tag.empty()) request->setTag(tag);
    dispatch(request, completion, pace);
    request->release();
}

// Only BACKS_OFF requests are subject to the pause and announce their own try. A caller that uses
// ALWAYS does both itself if it wants them, as requestServerTime does.
void BuggyServerManager::dispatch(HttpRequest* request, Completion completion, Pace pace) {
    if (pace == Pace::BACKS_OFF) {
        if (!reachability.mayTry(s_retryClock())) {
            holdBack(request, completion);
            return;
        }
        reachability.started();
    }
    // Kept until its answer is read, as a callback target is.
    retain();
    // The generation is copied when the request is sent, so it can be compared with the one
    // current when the answer comes. The completion runs in either case, after reachability has
    // been updated.
    request->setResponseCallback(
        [this, completion, generation = serverGeneration](HttpClient* client, HttpResponse* response) {
            // An answer from the server chosen before says nothing of this one.
            if (generation == serverGeneration) noteReachability(response);
            (this->*completion)(client, response);
            // This must stay last: it may drop the final reference, after which no member can be
            // touched.
            release();
        });
    HttpClient::getInstance()->send(request);
}

void BuggyServerManager::holdBack(HttpRequest* request, Completion completion) {
    ember::logDebug("server %s: %s held back in the pause after %d failed tries", serverUrl.c_str(),
                    request->getUrl().c_str(), reachability.failures());
    // The made-up response looks like a connection that failed, so completions take their usual
    // failure path. It doesn't pass through noteReachability, so a held-back request never counts
    // as another failed try.
    auto* response = new HttpResponse(request);
    response->setCompleted(false);
    response->setStatusCode(0);
    response->setErrorText("not sent: the server could not be reached a moment ago");
    retain();
    // Both are released with the function, run or dropped unrun with the scheduler's queue.
    std::shared_ptr<HttpResponse> answer(response, [](HttpResponse* held) { held->release(); });
    std::shared_ptr<BuggyServerManager> self(this, [](BuggyServerManager* manager) { manager->release(); });
    // On the next frame, as an answer would come: the page that asked has finished asking.
    ember::Director::getInstance()->getScheduler()->performFunctionInMainThread([self, completion, answer]() {
        (self.get()->*completion)(HttpClient::getInstance(), answer.get());
    });
}

bool BuggyServerManager::mayAskNow() const { return reachability.mayTry(s_retryClock()); }

void BuggyServerManager::noteReachability(HttpResponse* response) {
    // A status of 0: no answer came at all, the server could not be reached.
    if (!response->isCompleted() && response->getStatusCode() <= 0) {
        // Only the failure for which failed returns true starts the quarter-second timer; the
        // later ones of the same outage are just logged at debug level.
        if (reachability.failed(s_retryClock())) {
            ember::log("server %s cannot be reached: %s; asking again after pauses of 1 s up to 30 s",
                       serverUrl.c_str(), response->getErrorText());
            if (ember::Scheduler* scheduler = ember::Scheduler::getCurrent())
                scheduler->scheduleForever(EMBER_SCHEDULE_SELECTOR(BuggyServerManager::askAgainWhenDue), this, 0.25f,
                                           false);
        } else {
            ember::logDebug("server %s still cannot be reached: %s", serverUrl.c_str(), response->getErrorText());
        }
        return;
    }
    // Any status above 0 gets here, even an error such as 500, because the server did answer. The
    // count is taken before succeeded is called, so that the message can still tell it.
    const int failures = reachability.failures();
    if (reachability.succeeded()) {
        ember::log("server %s reached again after %d failed tries", serverUrl.c_str(), failures);
        ++reachedAgain;
        if (ember::Scheduler* scheduler = ember::Scheduler::getCurrent())
            scheduler->unschedule(EMBER_SCHEDULE_SELECTOR(BuggyServerManager::askAgainWhenDue), this);
    }
}

// The timer ticks four times a second, but the pause decides when a tick really asks. The time
// request serves as the probe: its answer reaches noteReachability, which stops the timer on
// success.
void BuggyServerManager::askAgainWhenDue(float) {
    if (reachability.failures() > 0 && mayAskNow()) requestServerTime();
}

// Returns null for a failed request, an empty body or broken JSON. Only the first sets
// networkError and requestFailed; broken JSON sets errorText alone, and an empty body leaves the
// error texts as they were. A good reply clears requestFailed but not networkError.
BuggyServerManager::Document BuggyServerManager::parseResponse(HttpResponse* response) {
    ember::logDebug("sm request complete");
    if (!response->isCompleted()) {
        ember::logDebug("sm %s", response->getErrorText());
        errorText = response->getErrorText();
        networkError = true;
        requestFailed = true;
        return nullptr;
    }
    requestFailed = false;
    std::vector<char>* data = response->getBody();
    std::string body(data->begin(), data->end());
    ember::logDebug("server reply: %s", withoutSecret(body).c_str());
    if (body.empty()) {
        ember::log("buffer is empty");
        return nullptr;
    }
    auto document = std::make_unique<rapidjson::Document>();
    document->Parse(body.data(), body.size());
    if (document->HasParseError()) {
        ember::log("sm ** https json parsing error");
        errorText = "https json parsing error";
        return nullptr;
    }
    // The response's own buffer is emptied, so parsing the same response again would find an empty
    // body.
    data->clear();
    ++repliesRead;
    return document;
}

// FindMember may only be called on an object, hence the test before it. A reply with an "error"
// member is logged but still returned, so the caller has to look at that member itself.
BuggyServerManager::Document BuggyServerManager::readReply(HttpResponse* response) {
    Document document = parseResponse(response);
    if (!document) return nullptr;
    if (!document->IsObject()) {
        ember::log("sm the reply is not an object");
        return nullptr;
    }
    auto error = document->FindMember("error");
    if (error != document->MemberEnd())
        ember::log("server data error: %s", error->value.IsString() ? error->value.GetString() : "(not a text)");
    return document;
}

void BuggyServerManager::failReport() {
    networkError = true;
    ember::logDebug("server reply missing");
}

// Unlike failReport, this also marks the request as failed and leaves a code in errorCode.
void BuggyServerManager::failWithCode(int code) {
    networkError = true;
    requestFailed = true;
    errorCode = code;
}

// The document must be an object, as readReply ensures. A missing, empty or non-text secret leaves
// the stored one in place; a new one goes out with the next sendPost, which reads the store each
// time.
void BuggyServerManager::keepSecret(const rapidjson::Document& document) {
    auto secret = document.FindMember("secret");
    if (secret == document.MemberEnd() || !secret->value.IsString() || secret->value.GetStringLength() == 0) return;
    ember::UserDefault::getInstance()->setStringForKey(
        kSecretKey, std::string(secret->value.GetString(), secret->value.GetStringLength()));
}

std::string BuggyServerManager::idForm() { return "id=" + encodeFormValue(userId); }

// With "ab12" stored and the user id "77" this gives "_id=ab12&id=77"; a stored id shorter than
// two characters gives "id=77" alone.
std::string BuggyServerManager::recordAndIdForm() {
    std::string stored = ember::UserDefault::getInstance()->getStringForKey("KEY_RID", "");
    if (stored.size() >= 2) return "_id=" + encodeFormValue(stored) + "&" + idForm();
    return idForm();
}

// Sends one id or the other, never both. With a minimum of 2, "ab12" gives "_id=ab12", while "a"
// falls back to the user id.
std::string BuggyServerManager::recordOrIdForm(const std::string& recordId, size_t minimumLength) {
    if (recordId.size() >= minimumLength) return "_id=" + encodeFormValue(recordId);
    return idForm();
}

// Server clock.

void BuggyServerManager::requestServerTime() {
    // Pages ask each frame until the clock is set: one request answers them all.
    if (timeRequestOut || !reachability.mayTry(s_retryClock())) return;
    reachability.started();
    timeRequestOut = true;
    // From here until a valid date arrives getServerTime returns -1, also when the request fails.
    timeSynced = false;
    // The pause was checked and the try announced above; BACKS_OFF would make dispatch do both a
    // second time.
    sendGet("/time", "Http time from dorevatime", &BuggyServerManager::onServerTimeReceived, Pace::ALWAYS);
}

void BuggyServerManager::onServerTimeReceived(HttpClient*, HttpResponse* response) {
    ember::logDebug("server time reply received");
    // Cleared before the failure check, or one failed request would block every later one.
    timeRequestOut = false;
    if (!response->isCompleted()) {
        ember::logDebug("server time request failed: %s", response->getErrorText());
        return;
    }
    std::vector<char>* data = response->getBody();
    std::string body(data->begin(), data->end());
    ember::logDebug("server time: %s", body.c_str());
    setServerTimeFromText(body);
    HeroPageServerFields* heroPage = ServerPages::get().heroPage;
    if (heroPage && heroPage->waitingForServerTime) heroPage->onServerTimeReceived();
}

// In "2024-03-05 10:20:30" the month stands at position 5 and the day at 8. Only the length is
// checked, not the characters. The local time is noted along with the parsed one, as getServerTime
// counts from the pair.
void BuggyServerManager::setServerTimeFromText(const std::string& text) {
    // Anything but a whole date text leaves the clock as it was.
    if (text.size() != 19) {
        ember::log("sm the server time %s is not a date", text.c_str());
        return;
    }
    serverMonth = digitsAt(text, 5, 2);
    serverDay = digitsAt(text, 8, 2);
    serverTimeAtSync = parseTime(text);
    localTimeAtSync = s_localClock();
    timeSynced = true;
}

// The server's time at the sync plus the local seconds since: synced at 1000 when the local clock
// read 400, a local 460 gives 1060.
int64_t BuggyServerManager::getServerTime() {
    if (!timeSynced) return -1;
    double elapsed = static_cast<double>(s_localClock() - localTimeAtSync);
    return static_cast<int64_t>(elapsed + static_cast<double>(serverTimeAtSync));
}

std::string BuggyServerManager::formatTime(int64_t time) { return ServerClock::formatTime(time); }

// Fields are taken by position and the separators are not looked at. struct tm counts years from
// 1900 and months from 0. timegm reads the parts as UTC, where mktime would shift them by the
// device's time zone.
int64_t BuggyServerManager::parseTime(const std::string& text) {
    if (text.size() <= 18) return serverTimeAtSync;
    struct tm parts = {};
    parts.tm_year = digitsAt(text, 0, 4) - 1900;
    parts.tm_mon = digitsAt(text, 5, 2) - 1;
    parts.tm_mday = digitsAt(text, 8, 2);
    parts.tm_hour = digitsAt(text, 11, 2);
    parts.tm_min = digitsAt(text, 14, 2);
    parts.tm_sec = digitsAt(text, 17, 2);
    parts.tm_isdst = 0;
    return static_cast<int64_t>(timegm(&parts));
}

bool BuggyServerManager::isServerTimeReceived() { return timeSynced; }

// Year, month and day are cut from the formatted time at the positions parseTime uses, so
// formatTime must keep that layout.
int BuggyServerManager::getServerYear() { return digitsAt(formatTime(getServerTime()), 0, 4); }

int BuggyServerManager::getServerMonth() {
    serverMonth = digitsAt(formatTime(getServerTime()), 5, 2);
    return serverMonth;
}

int BuggyServerManager::getServerDay() {
    serverDay = digitsAt(formatTime(getServerTime()), 8, 2);
    return serverDay;
}

// Counts to midnight UTC once the clock is set: one second before it gives 1, and midnight itself
// gives 86400, not 0.
int BuggyServerManager::secondsToNextDay() {
    int64_t now = getServerTime();
    return static_cast<int>(86400 - now % 86400);
}

// The week turns at midnight UTC before Sunday, day 0 in tm_wday. Wednesday 01:00:00 gives 604800
// - 3 * 86400 - 3600 = 342000.
int BuggyServerManager::secondsToNextWeek() {
    time_t now = static_cast<time_t>(getServerTime());
    struct tm parts;
    gmtime_r(&now, &parts);
    return 604800 - parts.tm_wday * 86400 - parts.tm_hour * 3600 - parts.tm_min * 60 - parts.tm_sec;
}

// February has 29 days in 2024 and 2000 but 28 in 1900. A month outside 1 to 12 gives 30 instead
// of reading past the table.
int BuggyServerManager::daysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return 29;
    return month >= 1 && month <= 12 ? days[month - 1] : 30;
}
