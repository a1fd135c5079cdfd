// Feeds arbitrary form bodies to every command of the local game server.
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
                                 "getusmpget",     "setusmpresult", "adddefencerecord", "unknown"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static skirmora::GameDatabase* database = [] {
        auto* db = new skirmora::GameDatabase();
        db->open(":memory:");
        return db;
    }();
    static skirmora::GameCommands commands(*database, skirmora::VersionSettings(), [] { return int64_t(1700000000); });
    if (size == 0) return 0;
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    skirmora::FormDecoder form(body);
    for (const auto& field : form.fields()) skirmora::FormDecoder::decode(skirmora::FormDecoder::encode(field.second));
    std::string word = kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];
    commands.handle("POST", "/qx/" + word + "/", body);
    if (data[0] & 0x80) commands.handle("POST", body, body);
    return 0;
}
