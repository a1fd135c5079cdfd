#pragma once

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ProgramRun.h"
#include "support/BuildPaths.h"
#include "support/LocalServer.h"
#include "support/RawHttpPost.h"

// A device with its own settings folder, pointed at a local server, for the sessions played on it.
// The server's clock runs from one date, so that the hub's days, events and offers are the same
// whatever day the suite runs.
struct LocalDevice {
    testing_support::LocalServer server;
    std::string home;
    program_run::ScopedEnvironment pointed;
    explicit LocalDevice(const std::string& name)
        : server(testing_support::onTheSessionDate()),
          home(std::string(SKIRMORA_SESSION_OUTPUT) + "/" + name),
          pointed(program_run::localServer(home, server.port())) {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
    }
    std::string settingsPath() const { return home + "/skirmora/UserDefaults.plist"; }
    // The server's clock as the game reads it at its start (the version check) and later.
    void setClock(const std::string& now) {
        server.setReply("checkVersion",
                        "{\"iosVersionCode\":\"308\",\"serverMaintenance\":\"0\",\"rewardCode\":\"0_0\","
                        "\"rewardMsg\":\"en_Welcome/ko_Welcome\",\"time\":\"" +
                            now + "\"}");
        server.setReply("time", now);
    }
    // A setting written as the game writes it, before the program starts; one already there
    // is replaced.
    bool set(const std::string& key, const std::string& value) const {
        std::string text = program_run::readFile(settingsPath());
        const std::string start = "<key>" + key + "</key>";
        const size_t old = text.find(start);
        if (old != std::string::npos) text.erase(old, text.find('\n', old) + 1 - old);
        const size_t end = text.rfind("</dict>");
        if (end == std::string::npos) return false;
        text.insert(end, start + value + "\n");
        std::ofstream out(settingsPath(), std::ios::trunc);
        out << text;
        return static_cast<bool>(out);
    }
    bool give(const std::string& key, int value) const {
        return set(key, "<integer>" + std::to_string(value) + "</integer>");
    }
    bool giveText(const std::string& key, const std::string& value) const {
        return set(key, "<string>" + value + "</string>");
    }
    bool giveFlag(const std::string& key) const { return set(key, "<true/>"); }
    // Fields the account has on the server, as a keeper would set them, so that the device's
    // start does not take them back.
    bool grant(const std::string& fields) const {
        const std::string reply = testing_support::rawPost(
            server.port(), "saveuser", "id=" + stored("KEY_SAVED_ID") + "&" + fields, stored("KEY_SERVER_SECRET"));
        return reply.find("ok") != std::string::npos;
    }
    // The account's fields as the server keeps them.
    rapidjson::Document account(const std::string& fields) const {
        const std::string id = stored("KEY_SAVED_ID");
        rapidjson::Document reply;
        reply.Parse(testing_support::rawPost(server.port(), "getuserdata", "id=" + id + "&" + fields,
                                             stored("KEY_SERVER_SECRET"))
                        .c_str());
        if (id.empty() || !reply.IsObject()) ADD_FAILURE() << "no account on the server";
        return reply;
    }
    // A text setting of the device's store, empty when it has none.
    std::string stored(const std::string& key) const {
        const std::string text = program_run::readFile(settingsPath());
        const std::string start = "<key>" + key + "</key><string>";
        const size_t at = text.find(start);
        if (at == std::string::npos) return "";
        const size_t from = at + start.size();
        return text.substr(from, text.find('<', from) - from);
    }
    // Another device of the same account: a settings folder of its own that holds only the
    // account's keys and asks the server for the rest; the sessions after it play there.
    std::string newDevice(const std::string& name) {
        const std::string other = std::string(SKIRMORA_SESSION_OUTPUT) + "/" + name;
        std::filesystem::remove_all(other);
        std::filesystem::create_directories(other + "/skirmora");
        std::string kept;
        std::istringstream lines(program_run::readFile(settingsPath()));
        for (std::string line; std::getline(lines, line);)
            for (const char* key : {"KEY_Name", "KEY_RID", "KEY_SAVED_ID", "KEY_SERVER<", "KEY_SERVER_SECRET",
                                    "KEY_FIRST_LAUNCH", "KEY_ID_EXIST_CHECK_DONE"})
                if (line.rfind(std::string("<key>") + key, 0) == 0) kept += line + "\n";
        std::ofstream out(other + "/skirmora/UserDefaults.plist", std::ios::trunc);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            << kept << "<key>KEY_BATTLE_DATA_INVALIDATE</key><true/>\n</dict>\n</plist>\n";
        pointed.set("XDG_DATA_HOME", other);
        return other;
    }
};
