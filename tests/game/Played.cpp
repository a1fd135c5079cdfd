#include "Played.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace program_run {

const rapidjson::Document& Played::dump(const std::string& name) const {
    std::unique_ptr<rapidjson::Document>& doc = _dumps[name];
    if (doc) return *doc;
    doc = std::make_unique<rapidjson::Document>();
    doc->Parse(readFile(dir + "/" + name).c_str());
    if (doc->HasParseError() || !doc->IsObject()) ADD_FAILURE() << "no dump " << dir << "/" << name;
    return *doc;
}

Played play(const std::string& session, const Environment& environment, const std::vector<std::string>& args,
            const std::string& folder, const std::string& size) {
    Played played;
    played.dir = std::string(SKIRMORA_SESSION_OUTPUT) + "/" + (folder.empty() ? session : folder);
    std::filesystem::remove_all(played.dir);
    std::filesystem::create_directories(played.dir);
    const std::string script = std::string(EMBER_SOURCE_DIR) + "/tests/game/sessions/" + session + ".input";
    // A session looks at a few of its thousands of frames: the others need not reach the GL driver.
    std::vector<std::string> all{"--headless", "--size", size, "--seed", "1", "--draw-every", "8", "--input", script};
    all.insert(all.end(), args.begin(), args.end());
    const auto started = std::chrono::steady_clock::now();
    played.outcome = finish(played.dir, start(played.dir, all, environment));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("session %s: %.1f s\n", session.c_str(), seconds);
    std::printf("session %s: screenshots, dumps and log in %s\n", session.c_str(), played.dir.c_str());
    return played;
}

std::vector<double> boxOf(const rapidjson::Document& dump, const std::string& pathEnd) {
    if (dump.IsObject() && dump.HasMember("nodes"))
        for (const auto& node : dump["nodes"].GetArray()) {
            const std::string path = node["path"].GetString();
            if (path.size() >= pathEnd.size() && path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0)
                return {node["box"][0].GetDouble(), node["box"][1].GetDouble(), node["box"][2].GetDouble(),
                        node["box"][3].GetDouble()};
        }
    return {};
}

bool showsText(const rapidjson::Document& dump, const std::string& words) {
    if (!dump.IsObject() || !dump.HasMember("texts")) return false;
    for (const auto& text : dump["texts"].GetArray())
        if (std::string(text["text"].GetString()).find(words) != std::string::npos) return true;
    return false;
}

} // namespace program_run
