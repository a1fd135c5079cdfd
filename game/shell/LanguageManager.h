#pragma once

#include <string>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/Types.h"
#include "ember/core/Value.h"

namespace ember {
class Label;
namespace ui {
class Text;
}
} // namespace ember

// Every visible text of the game in all its languages, from the language table, with the
// font that suits the selected language. Language numbers are the engine's (0 English,
// 2 French, 4 German, 5 Spanish, 7 Russian, 8 Korean, 9 Japanese, 11 Portuguese, 15 Turkish
// are those the game has texts for).
class LanguageManager : public ember::Ref {
public:
    static LanguageManager* getInstance();

    void loadLanguageFile();
    // Reads a language table's text into the table (adding to or replacing rows).
    void loadLanguageText(const std::string& text);
    int getSelectedLanguage();
    std::string getString(const std::string& key);
    std::string getFontName();
    // Labels draw the layouts' font file; a language whose letters that file lacks has a font
    // file of the same name in fonts/<its column>/, drawn in its place while it is selected.
    void useLanguageFonts();
    ember::Label* createLabel(const std::string& text, const ember::Color4B& colour, float fontSize);
    ember::Label* createDefaultLabel();
    void setLabelByKey(ember::Label* label, const std::string& key);
    void setTextByKey(ember::ui::Text* text, const std::string& key);
    void setText(ember::ui::Text* text, const std::string& string);

    static const char* columnForLanguage(int language);
    // A language text with its "%s" and "%d" filled in order by the values. The text is never
    // used as a format, so a translation with other or fewer conversions cannot read past them.
    static std::string fillIn(const std::string& text, const std::vector<std::string>& values);
    static constexpr const char* kFileName = "Skirmora Language Sheet - language.csv";

private:
    LanguageManager() = default;

    ember::ValueMap _table;
};
