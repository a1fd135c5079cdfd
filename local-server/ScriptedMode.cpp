/*
 * Turns small files in a folder into scripted answers and writes requests to a log. planFor maps a
 * path to a fixture name and gathers that name's .reply, .status, .headers and .fault files into a
 * Plan, which applyFault then lays over a reply. The canned body, the delay and the no-answer
 * fault are not acted on here: the caller finds them in the Plan. Planning keeps no state between
 * calls, so the mutex guards only the appending to the log.
 */
#include "ScriptedMode.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace skirmora {

namespace {

// Every member turns into another kind: text into a number, a number into text, and so on.
void swapTypes(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
    if (!value.IsObject()) return;
    // Only the top level is swapped: {"a":"x","b":3,"c":{"d":1}} becomes {"a":7,"b":"7","c":[]},
    // and a null becomes 0.
    for (auto& member : value.GetObject()) {
        rapidjson::Value& v = member.value;
        if (v.IsString())
            v.SetInt(7);
        else if (v.IsNumber() || v.IsBool())
            v.SetString("7", allocator);
        else if (v.IsArray())
            v.SetObject();
        else if (v.IsObject())
            v.SetArray();
        else
            v.SetInt(0);
    }
}

// Passwords are never written to the log: their values become "*".
std::string withoutSecrets(const std::string& body) {
    std::string out;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string field = body.substr(start, end - start);
        size_t equals = field.find('=');
        std::string name = field.substr(0, equals);
        // The name must match exactly and have an equals sign: "name=a&password=b" is logged as
        // "name=a&password=*".
        if (equals != std::string::npos && (name == "password" || name == "confirm")) field = name + "=*";
        out += field;
        if (end < body.size()) out += '&';
        start = end + 1;
    }
    return out;
}

} // namespace

ScriptedMode::ScriptedMode(std::string fixtureFolder, std::string logPath)
    : _folder(std::move(fixtureFolder)), _logPath(std::move(logPath)) {}

void ScriptedMode::logRequest(const LoggedRequest& request) {
    if (_logPath.empty()) return;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("method");
    writer.String(request.method.c_str());
    writer.Key("path");
    writer.String(request.path.c_str());
    writer.Key("connection");
    writer.Uint64(request.connection);
    writer.Key("headers");
    writer.StartObject();
    for (const auto& header : request.headers) {
        writer.Key(header.first.c_str());
        // An account's secret is never written, only that one came.
        bool secret = strcasecmp(header.first.c_str(), "Authorization") == 0;
        writer.String(secret ? (header.second.compare(0, 7, "Bearer ") == 0 ? "Bearer *" : "*")
                             : header.second.c_str());
    }
    writer.EndObject();
    writer.Key("body");
    std::string body = withoutSecrets(request.body);
    // Passed with its length, so a body with a zero byte in it is written whole, the byte escaped
    // by the writer.
    writer.String(body.data(), static_cast<rapidjson::SizeType>(body.size()));
    writer.EndObject();
    // Taken once the line is built, so threads wait for each other only while appending, and their
    // lines do not mix.
    std::lock_guard<std::mutex> lock(_logMutex);
    FILE* fp = fopen(_logPath.c_str(), "a");
    if (!fp) return;
    fprintf(fp, "%s\n", buffer.GetString());
    fclose(fp);
}

// Slashes at the ends are trimmed before other characters become underscores, or they would turn
// into underscores too: "/qx/a.b/c/" gives "a_b_c".
std::string ScriptedMode::fixtureName(const std::string& path) {
    std::string name = path;
    if (name.compare(0, 4, "/qx/") == 0) name = name.substr(4);
    while (!name.empty() && name.front() == '/') name.erase(name.begin());
    while (!name.empty() && name.back() == '/') name.pop_back();
    // Fixture names never leave the folder.
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
    return name;
}

// A file that exists but is empty succeeds with an empty text; on failure the text is left as it
// was.
bool ScriptedMode::readFixture(const std::string& name, std::string& text) const {
    if (_folder.empty() || name.empty()) return false;
    std::ifstream in(_folder + "/" + name, std::ios::binary);
    if (!in) return false;
    std::stringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

ScriptedMode::Plan ScriptedMode::planFor(const std::string& path) const {
    Plan plan;
    std::string name = fixtureName(path);
    plan.canned = readFixture(name + ".reply", plan.cannedBody);
    std::string extra;
    // Text that is no number gives 0, which applyFault takes as "keep the reply's own status".
    if (readFixture(name + ".status", extra)) plan.status = atoi(extra.c_str());
    if (readFixture(name + ".headers", extra)) {
        std::istringstream lines(extra);
        std::string line;
        while (std::getline(lines, line)) {
            // Splits at the first colon and skips the spaces after it, so "X-A:  b:c" gives "X-A"
            // and "b:c"; a line without a colon is passed over.
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            size_t value = line.find_first_not_of(' ', colon + 1);
            plan.headers.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
        }
    }
    std::string fault;
    // The path's own fault file wins over the shared one. Even one with an unknown word does,
    // which leaves Fault::None and so exempts that path from all.fault.
    if (!readFixture(name + ".fault", fault) && !readFixture("all.fault", fault)) return plan;
    std::istringstream words(fault);
    std::string kind;
    words >> kind;
    if (kind == "delay") {
        plan.fault = Fault::Delay;
        // A missing or unreadable number leaves the delay at 0.
        words >> plan.delayMilliseconds;
    } else if (kind == "noanswer") {
        plan.fault = Fault::NoAnswer;
    } else if (kind == "500") {
        plan.fault = Fault::ServerError;
    } else if (kind == "empty") {
        plan.fault = Fault::EmptyBody;
    } else if (kind == "invalidjson") {
        plan.fault = Fault::InvalidJson;
    } else if (kind == "wrongtypes") {
        plan.fault = Fault::WrongTypes;
    }
    return plan;
}

void ScriptedMode::applyFault(const Plan& plan, Reply& reply) {
    // Status and headers go in before the fault, so a server error overrides a planned status: 404
    // with the fault "500" answers 500. Planned headers are added after the reply's own and
    // replace none.
    if (plan.status > 0) reply.status = plan.status;
    reply.headers.insert(reply.headers.end(), plan.headers.begin(), plan.headers.end());
    switch (plan.fault) {
        case Fault::ServerError:
            reply.status = 500;
            reply.contentType = "text/html";
            reply.body =
                "<html><head><title>500 Internal Server Error</title></head>"
                "<body><h1>Internal Server Error</h1></body></html>";
            break;
        case Fault::EmptyBody:
            reply.body.clear();
            break;
        case Fault::InvalidJson:
            reply.body = "{\"result\": \"unterminated";
            break;
        case Fault::WrongTypes: {
            rapidjson::Document document;
            document.Parse(reply.body.c_str());
            // A body that is not JSON is left as it is.
            if (document.HasParseError()) break;
            swapTypes(document, document.GetAllocator());
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            document.Accept(writer);
            reply.body = buffer.GetString();
            break;
        }
        default:
            break;
    }
}

} // namespace skirmora
