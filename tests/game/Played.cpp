#include "Played.h"

#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace program_run {

const rapidjson::Document& Played::dump(const std::string& name) const {
    std::unique_ptr<rapidjson::Document>& doc = _dumps[name];
    if (doc) return *doc;
    doc = std::make_unique<rapidjson::Document>();
    doc->Parse(readFile(dir + "/" + name).c_str());
    if (doc->HasParseError() || !doc->IsObject()) ADD_FAILURE() << "no dump " << dir << "/" << name;
    return *doc;
}

namespace {

std::string scriptOf(const std::string& session) {
    return std::string(EMBER_SOURCE_DIR) + "/tests/game/sessions/" + session + ".input";
}

std::string freshFolder(const std::string& name) {
    const std::string dir = std::string(SKIRMORA_SESSION_OUTPUT) + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

Played playScript(const std::string& session, const std::string& script, const std::string& dir,
                  const Environment& environment, const std::vector<std::string>& args, const std::string& size,
                  const char* drawEvery) {
    Played played;
    played.dir = dir;
    std::vector<std::string> all{"--headless", "--size", size, "--seed", "1", "--draw-every", drawEvery, "--input", script};
    all.insert(all.end(), args.begin(), args.end());
    const auto started = std::chrono::steady_clock::now();
    played.outcome = finish(played.dir, start(played.dir, all, environment));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("session %s: %.1f s\n", session.c_str(), seconds);
    std::printf("session %s: screenshots, dumps and log in %s\n", session.c_str(), played.dir.c_str());
    return played;
}

// The cells of a row of the language table: quotes pair up, commas between them are the text's.
std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells.emplace_back();
        else if (c != '\r')
            cells.back() += c;
    }
    return cells;
}

// The words a script waits for, as the language shows them: the text of the table's row whose
// English text holds them (or, with its "%d" and "%s" filled, is them), whole where they are
// the whole English text, else its longest part between the filled-in values. Words of no row
// (names, numbers, clocks) are the same in every language.
std::string translated(const std::string& words, const std::string& column) {
    std::ifstream table(std::string(EMBER_SOURCE_DIR) + "/content/language/language.csv");
    std::string line;
    std::getline(table, line);
    const std::vector<std::string> header = cellsOf(line);
    const size_t at = std::find(header.begin(), header.end(), column) - header.begin();
    std::string english, text;
    while (std::getline(table, line)) {
        const std::vector<std::string> cells = cellsOf(line);
        if (cells.size() <= at || cells.size() < 2) continue;
        // The English text as a pattern: its "%d" and "%s" stand for any value.
        std::string pattern;
        bool values = false;
        for (size_t i = 0; i < cells[1].size(); ++i) {
            const char c = cells[1][i];
            if (c == '%' && i + 1 < cells[1].size() && (cells[1][i + 1] == 'd' || cells[1][i + 1] == 's')) {
                pattern += ".*";
                values = true;
                ++i;
            } else {
                pattern += std::strchr(".*+?^$|()[]{}\\", c) ? std::string("\\") + c : std::string(1, c);
            }
        }
        const bool holds = cells[1].find(words) != std::string::npos;
        const bool filled = !holds && values && std::regex_match(words, std::regex(pattern));
        if ((holds || filled) && (english.empty() || cells[1].size() < english.size())) {
            english = cells[1];
            text = cells[at];
        }
    }
    if (english.empty() || text.empty()) return words;
    if (english == words) return text;
    // The start of a text that types itself in: as large a share of the language's text.
    auto letters = [](const std::string& utf8) {
        return std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; });
    };
    if (english.compare(0, words.size(), words) == 0 && text.find('%') == std::string::npos) {
        const auto wanted = (letters(words) * letters(text) + letters(english) - 1) / letters(english);
        size_t end = 0;
        for (long n = 0; end < text.size(); ++end)
            if ((text[end] & 0xC0) != 0x80 && n++ == wanted) break;
        return text.substr(0, end);
    }
    std::string longest, part;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool value = i + 1 < text.size() && text[i] == '%' && (text[i + 1] == 'd' || text[i + 1] == 's');
        const bool lineBreak = i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'n';
        if (i == text.size() || value || lineBreak) {
            if (part.size() > longest.size()) longest = part;
            part.clear();
            if (i < text.size()) ++i;
        } else {
            part += text[i];
        }
    }
    return longest;
}

} // namespace

Played play(const std::string& session, const Environment& environment, const std::vector<std::string>& args,
            const std::string& folder, const std::string& size) {
    // A session looks at a few of its thousands of frames: only those reach the GL driver, where
    // drawing one in eight was half of what a session cost. The others play and lay out alike.
    return playScript(session, scriptOf(session), freshFolder(folder.empty() ? session : folder), environment, args,
                      size, "1000");
}

const std::vector<Language>& otherLanguages() {
    static const std::vector<Language> languages = {{"french", 2}, {"german", 4},   {"spanish", 5}, {"russian", 7},
                                                    {"korean", 8}, {"japanese", 9}, {"pt", 11},     {"turkish", 15}};
    return languages;
}

Played playInLanguage(const std::string& session, const Language& language, Environment environment,
                      const std::vector<std::string>& args, const std::string& folder, const std::string& size) {
    const std::string name = (folder.empty() ? session : folder) + "-" + language.column;
    const std::string dir = freshFolder(name);
    const bool hasHome = std::any_of(environment.begin(), environment.end(),
                                     [](const auto& variable) { return variable.first == "XDG_DATA_HOME"; });
    if (!hasHome) {
        const std::string home = dir + "/home";
        std::filesystem::create_directories(home + "/skirmora");
        std::ofstream(home + "/skirmora/UserDefaults.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>"
            << language.setting().first << "</key>" << language.setting().second << "\n</dict>\n</plist>\n";
        environment.push_back({"XDG_DATA_HOME", home});
    }
    // A person looking over a language's pages asks for its screenshots.
    const bool screenshots = std::getenv("SKIRMORA_LANGUAGE_SCREENSHOTS") != nullptr;
    std::ifstream in(scriptOf(session));
    std::ofstream out(dir + "/" + session + ".input");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string frame, command, seconds, what;
        words >> frame >> command >> seconds >> what;
        if (command == "screenshot" && !screenshots) continue;
        if (command == "wait" && what == "text") {
            std::string rest, word;
            while (words >> word) rest += (rest.empty() ? "" : " ") + word;
            line = frame + " wait " + seconds + " text " + translated(rest, language.column);
        }
        out << line << "\n";
    }
    out.close();
    // Only a dump's frame is drawn: a pass that no one looks at costs its game, not its pictures.
    return playScript(session + " in " + language.column, dir + "/" + session + ".input", dir, environment, args,
                      size, screenshots ? "8" : "1000");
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
