// Feeds arbitrary form bodies to every command of the local game server. The first byte picks
// the command (its top bit also sends the body as a path); bit 0x40 sends the secret of an
// account the target registered, so the commands that need an owner get past that check.
#include "FormDecoder.h"
#include "GameCommands.h"
#include "GameDatabase.h"

#include <cstdint>
#include <string>

namespace {
const char* const kCommands[] = {"saveuser",       "rename",        "getuserdata",      "checkplayid",   "findmatch",
                                 "findtopplayers", "addshield",     "getarnrank",       "arnsv",         "getp6rank",
                                 "getp12rank",     "p6findmatch",   "p12findmatch",     "p6sv",          "p12sv",
                                 "usmpupload",     "usmpdelete",    "getusmprecent",    "getusmptrophy", "getusmplike",
                                 "getusmpget",     "setusmpresult", "adddefencerecord", "restoreuser",   "unknown"};

// The value of a "key":"value" pair of a reply, empty when absent.
std::string replyText(const std::string& body, const std::string& key) {
    const std::string mark = "\"" + key + "\":\"";
    const size_t at = body.find(mark);
    if (at == std::string::npos) return "";
    const size_t start = at + mark.size();
    const size_t end = body.find('"', start);
    return end == std::string::npos ? "" : body.substr(start, end - start);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static skirmora::GameDatabase* database = [] {
        auto* db = new skirmora::GameDatabase();
        db->open(":memory:");
        return db;
    }();
    static skirmora::GameCommands commands(*database, skirmora::VersionSettings(), [] { return int64_t(1700000000); });
    static const std::string secret =
        replyText(commands.handle({"POST", "/qx/saveuser/", "id=-1&name=Fuzz", ""}).body, "secret");
    if (size == 0) return 0;
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    skirmora::FormDecoder form(body);
    for (const auto& field : form.fields()) skirmora::FormDecoder::decode(skirmora::FormDecoder::encode(field.second));
    const std::string word = kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];
    const std::string authorization = (data[0] & 0x40) && !secret.empty() ? "Bearer " + secret : "";
    commands.handle({"POST", "/qx/" + word + "/", body, authorization});
    if (data[0] & 0x80) commands.handle({"POST", body, body, ""});
    return 0;
}
