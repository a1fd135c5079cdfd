#pragma once

#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace program_run {

// What one session of tests/game/sessions/ left behind in its folder; its dumps are read once
// and kept while it lives.
struct Played {
    std::string dir;
    Outcome outcome;

    // A dump the session wrote (an empty document, with a failure added, when there is none).
    const rapidjson::Document& dump(const std::string& name) const;
    // Whether the session's log, its debug lines included, holds this text.
    bool logged(const std::string& text) const { return outcome.logged(text); }

private:
    mutable std::map<std::string, std::unique_ptr<rapidjson::Document>> _dumps;
};

// Plays the script `session` of tests/game/sessions/ headless at `size` with seed 1, `args`
// after those, in a folder of its own under the sessions' output (named `folder`, or after the
// script), made anew.
Played play(const std::string& session, const Environment& environment = {}, const std::vector<std::string>& args = {},
            const std::string& folder = "", const std::string& size = "592x333");

// A language the game has texts for: its column of the language table and its number in the
// settings' "SelectedLanguage".
struct Language {
    std::string column;
    int code = 0;
    // "SelectedLanguage" as the settings file holds it.
    std::pair<std::string, std::string> setting() const {
        return {"SelectedLanguage", "<integer>" + std::to_string(code) + "</integer>"};
    }
};
// The eight languages beside English.
const std::vector<Language>& otherLanguages();

// Plays a session's script again on a device set to `language` (its settings are the caller's
// to write; without XDG_DATA_HOME in `environment` a home holding only the language is made):
// the same taps, the screenshots left out and only the frames the dumps look at drawn, a wait
// for a text of the language table waiting for that text in the language. It plays in the
// folder of the session's name (or `folder`) and the language's, and its dumps go through
// the screen check. With SKIRMORA_LANGUAGE_SCREENSHOTS set it takes its screenshots too, for a
// person to look at.
Played playInLanguage(const std::string& session, const Language& language, Environment environment = {},
                      const std::vector<std::string>& args = {}, const std::string& folder = "",
                      const std::string& size = "592x333");

// The box (left, bottom, right, top) of the first dumped node whose path ends so; empty if none.
std::vector<double> boxOf(const rapidjson::Document& dump, const std::string& pathEnd);
// Whether any text of the dump holds these words.
bool showsText(const rapidjson::Document& dump, const std::string& words);

} // namespace program_run
