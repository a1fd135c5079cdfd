/*
 * Turns text keys into the selected language's words and puts them on labels and text widgets with
 * a suitable font. The language table is loaded into one shared map of rows by key, each row
 * holding its cells by language column, so it must be loaded before lookups find anything. A
 * lookup reads the selected language anew, picks its column, and falls back to English and then to
 * the key itself. Labels and widgets already filled do not follow a change of language; their text
 * has to be set again, and the font lookup renewed.
 */
#include "game/shell/LanguageManager.h"

#include <algorithm>

#include "ember/core/Log.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/ios/Application.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Text.h"
#include "game/shell/GameManager.h"

namespace {

const char* const kKoreanFont = "BMDOHYEON.ttf";

// Accepts only the listed engine languages; any other, or no application object, counts as 0,
// English.
int deviceLanguage() {
    ember::Application* app = ember::Application::getInstance();
    const int language = app ? static_cast<int>(app->getCurrentLanguage()) : 0;
    switch (language) {
        case 2:
        case 4:
        case 5:
        case 7:
        case 8:
        case 9:
        case 15:
            return language;
        default:
            return 0;
    }
}

} // namespace

// Created on first use; the extra retain keeps the shared object alive, as nothing here releases
// it.
LanguageManager* LanguageManager::getInstance() {
    static LanguageManager* instance = nullptr;
    if (!instance) {
        instance = new LanguageManager();
        instance->retain();
    }
    return instance;
}

// Copies character by character and looks one ahead. "%dD %dH" with 2 and 7 gives "2D 7H", and
// "%d%%" with 50 gives "50%". Surplus values are ignored, and a placeholder with no value left is
// copied as it stands.
std::string LanguageManager::fillIn(const std::string& text, const std::vector<std::string>& values) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char after = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '%' && after == '%') {
            out += '%';
            ++i;
        } else if (text[i] == '%' && (after == 's' || after == 'd') && next < values.size()) {
            out += values[next++];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The names must equal the header cells of the language table, as getString looks cells up by
// them. useLanguageFonts also takes them as folder names. Unknown numbers read English.
const char* LanguageManager::columnForLanguage(int language) {
    switch (language) {
        case 2:
            return "french";
        case 4:
            return "german";
        case 5:
            return "spanish";
        case 7:
            return "russian";
        case 8:
            return "korean";
        case 9:
            return "japanese";
        case 11:
            return "pt";
        case 15:
            return "turkish";
        default:
            return "english";
    }
}

void LanguageManager::loadLanguageFile() {
    // Texts of a damaged table show their keys; the readable rows are used.
    loadLanguageText(GameManager::readTableFile(kFileName, "LanguageManager"));
}

void LanguageManager::loadLanguageText(const std::string& source) {
    // Quotes pair up across lines; they go, and the commas between a pair become
    // backticks, which the cells turn back into commas.
    std::string text;
    text.reserve(source.size());
    bool quoted = false;
    for (char c : source) {
        // With the quotes gone, the quote handling in splitString has nothing to act on: `k,"a,b"`
        // becomes k,a`b, which splits into two cells, the second restored to "a,b".
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        text += (quoted && c == ',') ? '`' : c;
    }
    const ember::ValueVector rows = GameManager::splitString(text, "\r\n");
    const ember::ValueVector header = GameManager::splitString(rows[0].asString(), ",");
    for (size_t i = 1; i < rows.size(); ++i) {
        const ember::ValueVector cells = GameManager::splitString(rows[i].asString(), ",");
        if (cells.size() > 1) ember::logDebug("%s", cells[1].asString().c_str());
        ember::ValueMap row;
        // Column 0 is the text's key. A row shorter than the header simply lacks the later
        // languages, which getString covers with English.
        for (size_t j = 1; j < cells.size() && j < header.size(); ++j) {
            std::string cell = cells[j].asString();
            std::replace(cell.begin(), cell.end(), '`', ',');
            row[header[j].asString()] = ember::Value(cell);
        }
        _table[cells[0].asString()] = ember::Value(std::move(row));
    }
    ember::logDebug("end language");
}

// -1 marks that no language has been chosen, so the device decides. The setting is read on each
// call, so a change counts from the next lookup.
int LanguageManager::getSelectedLanguage() {
    const int selected = ember::UserDefault::getInstance()->getIntegerForKey("SelectedLanguage", -1);
    return selected >= 0 ? selected : deviceLanguage();
}

// An unknown key comes back unchanged; daysText compares against the key to detect that.
std::string LanguageManager::getString(const std::string& key) {
    auto entry = _table.find(key);
    if (entry == _table.end() || entry->second.getType() != ember::Value::Type::MAP) return key;
    const ember::ValueMap& row = entry->second.asValueMap();
    auto cell = row.find(columnForLanguage(getSelectedLanguage()));
    // A row short of the language's column reads the English text, else the key.
    if (cell == row.end()) cell = row.find("english");
    if (cell == row.end()) return key;
    std::string text = cell->second.asString();
    // A real line break would end the table row, so a cell writes it as a backslash and an n; the
    // first such pair is turned into a break.
    const size_t lineBreak = text.find("\\n");
    if (lineBreak != std::string::npos) text.replace(lineBreak, 2, "\n");
    std::replace(text.begin(), text.end(), '`', ',');
    return text;
}

std::string LanguageManager::getFontName() {
    const int language = getSelectedLanguage();
    return (language == 0 || language == 8) ? kKoreanFont : "Helveticas";
}

void LanguageManager::useLanguageFonts() {
    // Fonts are shared by the name they are looked up by: the file's new name keeps the
    // languages' fonts apart when the player changes the language.
    ember::FileUtils* files = ember::FileUtils::getInstance();
    // For Korean this is "korean/BMDOHYEON.ttf". A language without such a file still hands over a
    // dictionary, an empty one.
    const std::string own = std::string(columnForLanguage(getSelectedLanguage())) + "/" + kKoreanFont;
    ember::ValueMap names;
    if (files->isFileExist(own)) {
        ember::logDebug("fonts: %s for %s", own.c_str(), kKoreanFont);
        names[kKoreanFont] = ember::Value(own);
    }
    files->setFilenameLookupDictionary(names);
}

ember::Label* LanguageManager::createLabel(const std::string& text, const ember::Color4B& colour, float fontSize) {
    ember::Label* label = nullptr;
    if (getSelectedLanguage() == 8)
        label = ember::Label::createWithTTF(text, kKoreanFont, fontSize, ember::Size(0, 0), ember::TextHAlignment::LEFT,
                                            ember::TextVAlignment::TOP);
    // Without its font file (named in the log) the text takes the system font.
    if (!label)
        label = ember::Label::createWithSystemFont(text, getFontName(), fontSize, ember::Size(0, 0),
                                                   ember::TextHAlignment::LEFT, ember::TextVAlignment::TOP);
    if (label) label->setTextColor(colour);
    return label;
}

ember::Label* LanguageManager::createDefaultLabel() { return createLabel("", ember::Color4B(255, 255, 255, 255), 40); }

// A label that already shows the text is left untouched, so repeated calls cost no new layout.
void LanguageManager::setLabelByKey(ember::Label* label, const std::string& key) {
    if (!label) return;
    const std::string text = getString(key);
    if (text != label->getString()) label->setString(text);
}

void LanguageManager::setTextByKey(ember::ui::Text* text, const std::string& key) { setText(text, getString(key)); }

void LanguageManager::setText(ember::ui::Text* text, const std::string& string) {
    if (!text) return;
    text->setString(string);
    text->setFontName(getFontName());
    text->setFontSize(text->getFontSize());
    const int language = getSelectedLanguage();
    // English and Korean stop here, as does a text with neither outline nor children. Children
    // count because they may be copies from an earlier call that must be rebuilt with the new
    // string.
    if ((text->getOutlineSize() <= 0 && text->getChildrenCount() == 0) || language == 0 || language == 8) return;
    // The outline is drawn by four black copies behind the text, offset by half its size.
    text->removeAllChildren();
    const int d = text->getOutlineSize() / 2;
    ember::ui::Widget* copies[4] = {};
    // Copy 3 is cloned from the text, the others each from the one before, all before any is moved
    // or blackened. Order -1 draws them behind the text, and the tags match the indices in
    // `places`.
    copies[3] = text->clone();
    if (!copies[3]) return;
    text->addChild(copies[3], -1, 3);
    ember::ui::Widget* previous = copies[3];
    for (int tag = 0; tag < 3; ++tag) {
        copies[tag] = previous->clone();
        if (!copies[tag]) return;
        text->addChild(copies[tag], -1, tag);
        previous = copies[tag];
    }
    const ember::Size size = copies[3]->getContentSize();
    const ember::Vec2 anchor = copies[3]->getAnchorPoint();
    // Size times anchor is the spot where a copy covers the text exactly. With size 100 by 40,
    // anchor 0.5 and d = 2 that is (50, 20), and the copies go to (48, 20), (52, 20), (50, 22) and
    // (50, 18).
    const float w = size.width * anchor.x;
    const float h = size.height * anchor.y;
    const ember::Vec2 places[4] = {{w - d, h}, {w + d, h}, {w, h + d}, {w, h - d}};
    for (int tag = 0; tag < 4; ++tag) {
        copies[tag]->setPosition(places[tag]);
        copies[tag]->setColor(ember::Color3B(0, 0, 0));
        if (auto* copy = dynamic_cast<ember::ui::Text*>(copies[tag])) copy->setTextColor(ember::Color4B(0, 0, 0, 255));
    }
    text->setLocalZOrder(text->getLocalZOrder() + 1);
}
