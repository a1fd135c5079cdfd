#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/ios/Application.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontFreeType.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Text.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/SessionDump.h"
#include "support/BuildPaths.h"
#include "support/OffscreenStage.h"

namespace {

void selectLanguage(int language) { ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", language); }

class DeviceApplication : public ember::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

} // namespace

class LanguageTableTest : public ShellTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ShellTest::SetUp());
        LanguageManager::getInstance()->loadLanguageText(
            "key,english,korean,french\r\n"
            "hello,Hello,Annyeong,Bonjour\r\n"
            "escapes,one\\ntwo\\nthree,x,y\r\n"
            "quoted,\"1,2\",k,f\r\n"
            "unquoted,1,2,k\r\n"
            "\"multi\r\nline,x\",a,b,c\r\n"
            "short,only english\r\n"
            "backticks,a`b,,\r\n");
    }
    LanguageManager* languages = LanguageManager::getInstance();
};

TEST_F(LanguageTableTest, ChoosesTheColumnOfTheSelectedLanguage) {
    selectLanguage(8);
    EXPECT_EQ(languages->getString("hello"), "Annyeong");
    selectLanguage(0);
    EXPECT_EQ(languages->getString("hello"), "Hello");
    selectLanguage(3); // Italian: no texts, the English column and the other font
    EXPECT_EQ(languages->getString("hello"), "Hello");
    EXPECT_EQ(languages->getFontName(), "Helveticas");
    selectLanguage(2);
    EXPECT_EQ(languages->getString("hello"), "Bonjour");
    EXPECT_EQ(languages->getString("backticks"), ""); // an empty cell: no fall-back
    selectLanguage(8);
    EXPECT_EQ(languages->getFontName(), "BMDOHYEON.ttf");
    EXPECT_EQ(languages->getString("short"), "only english");
    EXPECT_EQ(languages->getString("no such key"), "no such key");
}

TEST_F(LanguageTableTest, ReadsItsTextFormat) {
    selectLanguage(0);
    EXPECT_EQ(languages->getString("escapes"), "one\ntwo\\nthree");
    EXPECT_EQ(languages->getString("quoted"), "1,2");
    EXPECT_EQ(languages->getString("unquoted"), "1");
    selectLanguage(8);
    EXPECT_EQ(languages->getString("unquoted"), "2"); // the later columns shift
    selectLanguage(0);
    // Quotes pair across lines but only guard commas: the key is cut at the line end and
    // keeps a backtick for its comma.
    EXPECT_EQ(languages->getString("line`x"), "a");
    EXPECT_EQ(languages->getString("backticks"), "a,b");
}

TEST_F(LanguageTableTest, UnsetSelectionFollowsTheDevice) {
    ember::host::HeadlessHost host;
    ember::host::Host::set(&host);
    DeviceApplication app;
    selectLanguage(-1);
    const char* old = std::getenv("LANGUAGE");
    const std::string saved = old ? old : "";
    struct Case {
        const char* locale;
        int language;
        const char* text;
    } cases[] = {
        {"pt_BR.UTF-8", 0, "Hello"}, {"ko_KR.UTF-8", 8, "Annyeong"}, {"fr_FR", 2, "Bonjour"}, {"it_IT", 0, "Hello"}};
    for (const Case& c : cases) {
        setenv("LANGUAGE", c.locale, 1);
        EXPECT_EQ(languages->getSelectedLanguage(), c.language) << c.locale;
        EXPECT_EQ(languages->getString("hello"), c.text) << c.locale;
    }
    if (old)
        setenv("LANGUAGE", saved.c_str(), 1);
    else
        unsetenv("LANGUAGE");
    ember::host::Host::set(nullptr);
}

class LanguageWidgetTest : public testing_support::OffscreenStage {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        ember::ui::Text::registerClass();
    }
};

TEST_F(LanguageWidgetTest, OutlineCopiesAreMadeOnceAndOnlyWhereNeeded) {
    LanguageManager* languages = LanguageManager::getInstance();
    ember::ui::Text* text = ember::ui::Text::create("x", "Helveticas", 20);
    text->enableOutline(ember::Color4B(0, 0, 0, 255), 3);
    for (int language : {0, 8}) {
        selectLanguage(language);
        languages->setText(text, "Hi");
        EXPECT_EQ(text->getChildrenCount(), 0u) << language;
    }
    EXPECT_EQ(text->getString(), "Hi");
    selectLanguage(2);
    const int z = text->getLocalZOrder();
    languages->setText(text, "Salut");
    ASSERT_EQ(text->getChildrenCount(), 4u);
    languages->setText(text, "Salut");
    ASSERT_EQ(text->getChildrenCount(), 4u);
    EXPECT_EQ(text->getLocalZOrder(), z + 2);
    const ember::Node* left = text->getChildByTag(0);
    const ember::Node* right = text->getChildByTag(1);
    const ember::Node* up = text->getChildByTag(2);
    const ember::Node* down = text->getChildByTag(3);
    ASSERT_TRUE(left && right && up && down);
    EXPECT_FLOAT_EQ(right->getPositionX() - left->getPositionX(), 2.0f);
    EXPECT_FLOAT_EQ(up->getPositionY() - down->getPositionY(), 2.0f);
    EXPECT_EQ(left->getLocalZOrder(), -1);
    EXPECT_EQ(static_cast<const ember::ui::Text*>(left)->getString(), "Salut");
    EXPECT_EQ(left->getColor(), ember::Color3B(0, 0, 0));
    EXPECT_EQ(languages->getFontName(), "Helveticas");
}

// A button's label that shrinks to fit, in a language whose outline is drawn by copies behind
// it: the copies shrink as the label does, whether the label shrinks before or after its text
// is set, so that no black letters of the full size, cut off by the box, show around it.
TEST_F(LanguageWidgetTest, OutlineCopiesOfAShrinkingLabelShrinkWithIt) {
    LanguageManager* languages = LanguageManager::getInstance();
    selectLanguage(5);
    for (bool shrinkFirst : {false, true}) {
        SCOPED_TRACE(shrinkFirst ? "shrunk, then its text set" : "text set, then shrunk");
        ember::ui::Text* text = ember::ui::Text::create("x", "Helveticas", 56);
        text->ignoreContentAdaptWithSize(false);
        text->setContentSize(ember::Size(230, 90));
        text->enableOutline(ember::Color4B(0, 0, 0, 255), 3);
        if (shrinkFirst) GameManager::getInstance()->shrinkTextToFit(text);
        languages->setText(text, "\u0415\u0436\u0435\u0434\u043D\u0435\u0432\u043D\u043E");
        if (!shrinkFirst) GameManager::getInstance()->shrinkTextToFit(text);
        ASSERT_EQ(text->getChildrenCount(), 4u);
        for (int tag = 0; tag < 4; ++tag) {
            auto* copy = dynamic_cast<ember::ui::Text*>(text->getChildByTag(tag));
            ASSERT_NE(copy, nullptr) << tag;
            EXPECT_EQ(copy->getLabelRenderer()->getOverflow(), ember::Label::Overflow::SHRINK) << tag;
        }
    }
}

// Translations put their conversions where their grammar wants them and may have fewer than
// the values; none of it may read past the values or take the text as a format.
TEST(LanguageFillInTest, FillsConversionsInOrderAndLeavesTheRestAsWritten) {
    struct Case {
        const char* text;
        std::vector<std::string> values;
        const char* filled;
    };
    const Case cases[] = {
        {"Costs %d gold for %s", {"15", "the axe"}, "Costs 15 gold for the axe"},
        {"%s%s", {"a"}, "a%s"},
        {"100%% sure, %d", {"7"}, "100% sure, 7"},
        {"%n %x %", {"1"}, "%n %x %"},
        {"no conversion", {"9"}, "no conversion"},
        {"", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageManager::fillIn(c.text, c.values), c.filled) << c.text;
}

// The layouts' label font draws each language's letters: a language the Korean font lacks some
// of gets the bundle's own file for it, and a change of language in the running game changes
// the font of the labels made after it.
TEST_F(LanguageWidgetTest, EachLanguagesLabelsHaveItsLetters) {
    ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/fonts", true);
    LanguageManager* languages = LanguageManager::getInstance();
    const struct {
        int language;
        const char* text;
        const char* missing;
    } cases[] = {{0, "拠点を攻撃", "拠撃"}, {9, "拠点を攻撃", ""},   {4, "Öffnen", ""}, {11, "Música ligações", ""},
                 // The language popup names Korean and Japanese in the layouts' font in every language.
                 {15, "Düşman İşçi 한국어 日本語", ""}, {8, "플레이 확인", ""}};
    for (const auto& sample : cases) {
        selectLanguage(sample.language);
        languages->useLanguageFonts();
        ember::Label* label = ember::Label::createWithTTF(sample.text, "BMDOHYEON.ttf", 30);
        ASSERT_NE(label, nullptr) << sample.language;
        EXPECT_EQ(SessionDump::missingGlyphs(label, sample.text), sample.missing) << sample.language;
    }
    // A story message's pixel font lacks Hangul and kana: in those languages it takes the labels' font.
    ember::Node* layer = ember::Node::create();
    for (const auto& message : {std::make_pair(8, "상점을 발견했습니다!"), std::make_pair(9, "ショップを見つけた!"),
                                std::make_pair(7, "Вы нашли магазин!")}) {
        selectLanguage(message.first);
        languages->useLanguageFonts();
        GameManager::getInstance()->showMessage(message.second, layer);
        const ember::Node* shown = layer->getChildByTag(9900);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(SessionDump::missingGlyphs(shown, message.second), "") << message.first;
    }
    selectLanguage(0);
    languages->useLanguageFonts();
}

// A Turkish word draws all its letters from one font: ş, ğ and İ look as bold as the letters
// beside them. Each letter the Turkish labels draw is, pixel for pixel, DejaVu Sans Bold's.
TEST_F(LanguageWidgetTest, TurkishWordsDrawEveryLetterFromOneFont) {
    ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/fonts", true);
    selectLanguage(15);
    LanguageManager::getInstance()->useLanguageFonts();
    const std::string word = "Düşman İşçi ağaç Savaş";
    ember::Label* label = ember::Label::createWithTTF(word, "BMDOHYEON.ttf", 40);
    ASSERT_TRUE(label && label->getFontAtlas());
    auto* drawn = dynamic_cast<ember::FontFreeType*>(label->getFontAtlas()->getFont());
    ember::FontFreeType* bold = ember::FontFreeType::create("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                                            40, ember::GlyphCollection::DYNAMIC, nullptr);
    ASSERT_TRUE(drawn && bold);
    // The picture of one letter in one font: its size, place and pixels.
    auto image = [](ember::FontFreeType* font, char32_t letter) {
        long width = 0, height = 0;
        ember::Rect rect;
        int advance = 0;
        const unsigned char* pixels = font->getGlyphBitmap(letter, width, height, rect, advance);
        std::string picture = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(advance) +
                              "@" + std::to_string(static_cast<int>(rect.origin.y)) + ":";
        if (pixels) picture.append(reinterpret_cast<const char*>(pixels), static_cast<size_t>(width * height));
        return picture;
    };
    std::u32string letters;
    ASSERT_TRUE(ember::StringUtils::utf8ToUtf32(word, letters));
    for (char32_t letter : letters)
        if (letter != U' ') EXPECT_EQ(image(drawn, letter), image(bold, letter)) << "letter " << static_cast<int>(letter);
    selectLanguage(0);
    LanguageManager::getInstance()->useLanguageFonts();
}

// The rows of the bundled language table, their cells unquoted: the key, English and eight more.
std::vector<std::vector<std::string>> languageTableRows() {
    std::ifstream file(std::string(EMBER_SOURCE_DIR) + "/content/language/language.csv", std::ios::binary);
    std::stringstream whole;
    whole << file.rdbuf();
    const std::string table = whole.str();
    EXPECT_FALSE(table.empty());
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < table.size(); ++i) {
        const char c = table[i];
        if (quoted) {
            if (c == '"' && i + 1 < table.size() && table[i + 1] == '"') cell += table[++i];
            else if (c == '"') quoted = false;
            else cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(cell);
            cell.clear();
        } else if (c == '\n') {
            rows.back().push_back(cell);
            cell.clear();
            rows.emplace_back();
        } else if (c != '\r') {
            cell += c;
        }
    }
    return rows;
}

// Each language calls one thing by one word in every text that speaks of it (Turkish "elmas" is
// the diamond, not the gems; Russian "ID игры" beside "игровой ID"): a text naming the thing in
// English holds that language's word.
TEST(LanguageTableWords, EachLanguageCallsGemsAndTheGameIdByOneWord) {
    const std::vector<std::vector<std::string>> rows = languageTableRows();
    ASSERT_GT(rows.size(), 1u);
    // The word of each column after English, without its first letter, which a sentence may capitalise.
    const struct {
        const char* english;
        std::vector<std::string> words;
        int leastTexts;
    } things[] = {
        {"\\bgems?\\b", {"emme", "delstein", "ema", "амоцвет", "보석", "宝石", "ema", "ücevher"}, 10},
        {"\\bgame id\\b",
         {"D de jeu", "piel-ID", "D de juego", "гров", "게임 ID", "ゲームID", "D de jogo", "yun kimliğ"},
         5},
    };
    for (const auto& thing : things) {
        const std::regex named(thing.english, std::regex::icase);
        int texts = 0;
        for (const auto& row : rows) {
            if (row.size() < 10 || row[0] == "key" || !std::regex_search(row[1], named)) continue;
            ++texts;
            for (size_t column = 0; column < 8; ++column)
                EXPECT_NE(row[column + 2].find(thing.words[column]), std::string::npos)
                    << row[0] << " in column " << column + 2 << ": " << row[column + 2];
        }
        EXPECT_GE(texts, thing.leastTexts) << thing.english;
    }
}

// Every stage of the three chapters has a briefing of its own in each of the nine languages, and
// the orc chapter's story intro has every line in all nine.
TEST(LanguageTableWords, EachStageHasABriefingOfItsOwnAndTheOrcIntroEveryLineInNineLanguages) {
    const std::vector<std::vector<std::string>> rows = languageTableRows();
    std::map<std::string, std::vector<std::string>> byKey;
    for (const auto& row : rows)
        if (!row.empty()) byKey[row[0]] = row;
    std::vector<std::set<std::string>> briefings(9);
    for (int chapter = 0; chapter < 3; ++chapter)
        for (int stage = 0; stage < 12; ++stage) {
            const std::string key = "stage title story " + std::to_string(chapter) + "_" + std::to_string(stage);
            const auto row = byKey.find(key);
            ASSERT_NE(row, byKey.end()) << key;
            ASSERT_GE(row->second.size(), 10u) << key;
            for (size_t column = 0; column < 9; ++column) {
                EXPECT_FALSE(row->second[column + 1].empty()) << key << " in column " << column + 1;
                EXPECT_TRUE(briefings[column].insert(row->second[column + 1]).second)
                    << key << " repeats another stage's briefing in column " << column + 1;
            }
        }
    int lines = 0;
    for (const auto& [key, row] : byKey) {
        if (key.rfind("event1_", 0) != 0) continue;
        ++lines;
        ASSERT_GE(row.size(), 10u) << key;
        for (size_t column = 1; column < 10; ++column) EXPECT_FALSE(row[column].empty()) << key << " in column " << column;
    }
    EXPECT_GE(lines, 10);
}
