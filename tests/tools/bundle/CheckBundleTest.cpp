/*
 * Runs the check-bundle tool on a small bundle and tests both its verdict and the wording of its
 * report. SetUp builds the bundle under Res from sources under src by running the real bundle
 * tools. A test then passes check() a list of entries, which is written to assets.txt, and
 * searches the report for messages that must or must not appear. Later tests add C++ sources or
 * layouts for the tool to scan.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/bundle/BundleToolFixture.h"
#include "support/BuildPaths.h"

namespace {

// A small bundle made by the tools: one sheet, its animations, a language table and a skeleton.
class CheckBundleTest : public bundle_test::BundleToolFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BundleToolFixture::SetUp());
        // The later cases depend on these values: a.png is 4 x 4 without an anchor, while c.png is
        // 6 x 2 with the anchor 0.5,0.
        source("src/sheet/frames.txt", "a.png 4x4 rect\nb.png 4x4 rect\nc.png 6x2 anchor=0.5,0 rect\n");
        source("src/anims.txt", "ab 0.1 1 a.png b.png\n");
        // The header names the key and nine languages, and the one row fills all of them, so "ab"
        // is a complete text.
        source("src/language.csv",
               "key,english,french,german,spanish,russian,korean,japanese,pt,turkish\n"
               "ab,ab,ab,ab,ab,ab,ab,ab,ab,ab\n");
        // Provides the animation idle and the skins x and y; the failing cases ask for "run" and
        // "z" because they are not here.
        source("src/one.json", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "part": "p"}],
            "parts": {"p": {"size": [4, 4], "shapes": [{"shape": "box", "box": [0, 0, 1, 1], "color": "ff0000"}]}},
            "skins": {"x": {}, "y": {}}, "animations": {"idle": {}}})");
        // The sheet is packed first because make_animations.py is given the sheet.plist this step
        // writes. The assertions end SetUp at the first tool that fails and show its error text.
        ASSERT_TRUE(
            runTool("pack_sheet.py", {path("src/sheet"), path("Res/res/sheet.png"), path("Res/res/sheet.plist")}))
            << toolErrors;
        ASSERT_TRUE(runTool("make_animations.py",
                            {path("src/anims.txt"), path("Res/res/animations.plist"), path("Res/res/sheet.plist")}))
            << toolErrors;
        ASSERT_TRUE(runTool("make_table.py", {"--language", path("src/language.csv"), path("Res/Language/lang.csv")}))
            << toolErrors;
        ASSERT_TRUE(runTool("make_skeleton.py", {path("src/one.json"), path("Res/skeletons")})) << toolErrors;
    }

    // Runs the check on the list; true when nothing is missing. Its report is kept in `report`.
    bool check(const std::string& list) {
        // Overwrites the list of the previous call, so a test may call check() repeatedly on one
        // bundle.
        source("assets.txt", list);
        const std::string out = path("report.txt");
        // Paths are put between single quotes for the shell and so must not contain one. The
        // redirection 2>&1 comes after the one to the file, which sends error output into the
        // report as well.
        const std::string command = std::string(EMBER_BUNDLE_PYTHON) + " -B '" + EMBER_SOURCE_DIR +
                                    "/tools/check-bundle' '" + path("Res") + "' '" + path("assets.txt") + "' >'" + out +
                                    "' 2>&1";
        const bool ok = std::system(command.c_str()) == 0;
        // Cleared first so that messages of an earlier call cannot satisfy a later expectation if
        // the report cannot be opened.
        report.clear();
        if (FILE* f = std::fopen(out.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) report.append(buffer, n);
            std::fclose(f);
        }
        return ok;
    }

    std::string report;
};

// Takes up the first three lines of a list, which matters where a test expects a line number in
// the report.
const char* const kFolders = "folder res\nfolder Language\nfolder skeletons\n";

TEST_F(CheckBundleTest, ABundleHoldingEveryListedAssetPasses) {
    // The first entry names a frame ahead of the sheet that holds it and carries a trailing
    // comment; the check has to accept both.
    EXPECT_TRUE(check(std::string(kFolders) + "frame b.png   # named before its sheet\n"
                                              "frame a.png 4x4\n"
                                              "frame c.png 6x2 anchor=0.5,0\n"
                                              "sheet sheet.plist\n"
                                              "animations animations.plist\n"
                                              "animation ab\n"
                                              "file sheet.png\n"
                                              "language lang.csv\n"
                                              "text ab\n"
                                              "glyph-texts english\n"
                                              "table lang.csv english korean\n"
                                              "skeleton one idle skins=x,y\n"))
        << report;
    EXPECT_NE(report.find("0 missing"), std::string::npos) << report;
}

TEST_F(CheckBundleTest, EachMissingAssetIsReportedWithItsListLine) {
    struct Case {
        const char* entry;
        const char* expected;
    };
    // Each entry breaks one thing against the bundle made in SetUp. For "frame a.png 5x4" the
    // frame exists but is 4 x 4, and "glyph-frames" fails on 0.png because the sheet holds just
    // a.png, b.png and c.png.
    const Case cases[] = {
        {"file none.png", "no file none.png"},
        {"frame d.png", "no frame d.png"},
        {"frame a.png 5x4", "frame a.png is 4x4, not 5x4"},
        {"frame c.png anchor=0.5,0.5", "frame c.png has the anchor 0.5,0, not the anchor 0.5,0.5"},
        {"frame a.png anchor=0.5,0", "frame a.png has no anchor"},
        {"animation run", "no frame animation run"},
        {"text cd", "no text 'cd'"},
        {"skeleton one run", "has no animation run"},
        {"skeleton one skins=z", "has no skin z"},
        {"skeleton two", "no file two.json"},
        {"table lang.csv italian", "has no column italian"},
        {"glyph-frames", "no pixel-font frame 0.png"},
        {"folder Logo", "no folder Logo"},
        {"nonsense entry", "unknown entry"},
    };
    for (const Case& c : cases) {
        // The lines before the tested entry are valid, so the failure comes from that entry alone.
        EXPECT_FALSE(check(std::string(kFolders) +
                           "sheet sheet.plist\nanimations animations.plist\n"
                           "language lang.csv\n" +
                           c.entry + "\n"))
            << c.entry;
        EXPECT_NE(report.find(c.expected), std::string::npos) << c.entry << ": " << report;
        EXPECT_NE(report.find("assets.txt:7:"), std::string::npos) << c.entry << ": " << report;
    }
}

TEST_F(CheckBundleTest, AnimationsOfMissingFramesAndSheetsWithoutTexturesAreReported) {
    // Removes just the picture; sheet.plist stays, so the sheet itself is still found and its
    // texture is what gets reported.
    std::remove(path("Res/res/sheet.png").c_str());
    EXPECT_FALSE(check(std::string(kFolders) + "sheet sheet.plist\n"));
    EXPECT_NE(report.find("the texture sheet.png of sheet.plist is missing"), std::string::npos) << report;

    // Without the sheet, the animation's frames are nobody's.
    EXPECT_FALSE(check(std::string(kFolders) + "animations animations.plist\n"));
    // sheet.plist is still on disk here, but the list does not name it, so its frames do not count
    // as held by a sheet.
    EXPECT_NE(report.find("shows a.png, which no sheet holds"), std::string::npos) << report;
}

} // namespace

namespace {

// Frame names that the sheet's property list writes as XML entities (the pixel font's
// "<", ">" and "&") are read back as the names themselves, with their sizes.
TEST_F(CheckBundleTest, FramesNamedWithEscapedCharactersAreFound) {
    source("src/marks/frames.txt", "<.png 4x2 rect\n>.png 4x2 rect\n&.png 4x2 rect\n");
    ASSERT_TRUE(runTool("pack_sheet.py", {path("src/marks"), path("Res/res/marks.png"), path("Res/res/marks.plist")}))
        << toolErrors;
    EXPECT_TRUE(check(std::string(kFolders) + "sheet marks.plist\nframe <.png 4x2\nframe >.png 4x2\nframe &.png 4x2\n"))
        << report;
    // The same frame with a wrong height must fail, which shows that the size was really read and
    // not just the name.
    EXPECT_FALSE(check(std::string(kFolders) + "sheet marks.plist\nframe >.png 4x3\n"));
}

// The keys the code asks the language table for, found in the code itself: direct calls,
// calls through a function that hands its key on, and the two texts of a choice.
TEST_F(CheckBundleTest, EveryKeyTheCodeAsksForIsARowWithAllNineTexts) {
    // Written as built, with a row short of a text (the table tool refuses such a source).
    source("Res/Language/lang.csv",
           "key,english,french,german,spanish,russian,korean,japanese,pt,turkish\r\n"
           "ab,ab,ab,ab,ab,ab,ab,ab,ab,ab\r\n"
           "won,Won,Gagné,Gewonnen,Ganado,Победа,승리,勝利,Ganhou,Kazandı\r\n"
           "half,Half,,Halb,Medio,Половина,절반,半分,Meio,Yarım\r\n");
    source("code/Page.cpp",
           "namespace {\n"
           "std::string tr(const std::string& key) { return LanguageManager::getInstance()->getString(key); }\n"
           "}\n"
           "void Page::show(bool won) {\n"
           "    title->setString(LanguageManager::getInstance()->getString(\"ab\"));\n"
           "    // getString(\"commented out\") is no call\n"
           "    text->setString(tr(\"forwarded\"));\n"
           "    text->setString(tr(won ? \"won\" : \"lost\"));\n"
           "    text->setString(tr(\"half\"));\n"
           "    log(\"not a key %d\", 3);\n"
           "}\n");
    // The forwarding tr() of Page.cpp sits in an unnamed namespace and so belongs to that source
    // alone. A tr() call here is a different function, and its text must not be taken for a key.
    source("code/Other.cpp", "void Other::f() { setText(label, tr(\"tr is another function here\")); }\n");
    EXPECT_FALSE(check(std::string(kFolders) + "language lang.csv\ncode-texts " + path("code") + "\n"));
    for (const char* expected : {"no text 'forwarded'", "no text 'lost'", "the text 'half' has no french"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << ": " << report;
    // Keys with complete rows, a call inside a comment, an ordinary string and the unrelated tr()
    // must leave no trace in the report.
    for (const char* absent : {"'ab'", "'won'", "commented", "not a key", "another function"})
        EXPECT_EQ(report.find(absent), std::string::npos) << absent << ": " << report;
    EXPECT_NE(report.find("Page.cpp:7"), std::string::npos) << report;
    // Two absent keys and one empty French text make three; a string wrongly taken for a key would
    // raise the count.
    EXPECT_NE(report.find("3 missing"), std::string::npos) << report;
}

TEST_F(CheckBundleTest, EveryPictureTheCodeNamesIsAFrameOrAFileUnlessItIsOptional) {
    source("code/Look.cpp",
           "void Look::f() {\n"
           "    Sprite::createWithSpriteFrameName(\"a.png\");\n"
           "    Sprite::create(\"sheet.png\");\n"
           "    Sprite::createWithSpriteFrameName(\"gone.png\");\n"
           "    frame = name + \"Dead.png\";\n"
           "    format(\"tree%d.png\", 3);\n"
           "    // \"commented.png\"\n"
           "    lookUp(\"maybe.png\");\n"
           "}\n");
    // optional-frame exempts maybe.png, which neither a sheet nor a file provides.
    EXPECT_FALSE(check(std::string(kFolders) + "sheet sheet.plist\noptional-frame maybe.png\ncode-frames " +
                       path("code") + "\n"));
    EXPECT_NE(report.find("Look.cpp:4: no frame or file gone.png"), std::string::npos) << report;
    for (const char* absent : {"a.png", "sheet.png", "Dead.png", "tree", "commented", "maybe"})
        EXPECT_EQ(report.find(absent), std::string::npos) << absent << ": " << report;
    EXPECT_NE(report.find("1 missing"), std::string::npos) << report;
}

TEST_F(CheckBundleTest, ALayoutButtonWithNothingToShowIsReported) {
    // Builds the XML of one button. The cases below differ just in title, background picture and
    // child nodes, the three things that decide whether the button shows anything.
    auto button = [](const char* name, const char* text, const char* image, const char* children) {
        return std::string("<AbstractNodeData Name=\"") + name + "\" ButtonText=\"" + text +
               "\" ctype=\"ButtonObjectData\">\n<Size X=\"100\" Y=\"100\" />\n"
               "<AnchorPoint ScaleX=\"0.5\" ScaleY=\"0.5\" />\n<Position X=\"0\" Y=\"0\" />\n"
               "<NormalFileData Type=\"Normal\" Path=\"" +
               image + "\" Plist=\"\" />\n" + children + "</AbstractNodeData>\n";
    };
    const std::string icon =
        "<Children>\n<AbstractNodeData Name=\"img\" ctype=\"ImageViewObjectData\">\n"
        "<Size X=\"10\" Y=\"10\" /><FileData Type=\"Normal\" Path=\"icon.png\" />\n"
        "</AbstractNodeData>\n</Children>\n";
    // btnBlank has the box background and nothing else. The others are saved by one thing each: a
    // title, a background that is a picture of its own (btnMove.png), or a child image. The box
    // uiBoxSmall.png does not count as a picture.
    source("layouts/Panel.xml",
           "<GameFile><ObjectData Name=\"Node\"><Children>\n" + button("btnBlank", "", "uiBoxSmall.png", "") +
               button("btnTitled", "Go", "uiBoxSmall.png", "") + button("btnPicture", "", "btnMove.png", "") +
               button("btnIcon", "", "uiBoxSmall.png", icon.c_str()) + "</Children></ObjectData></GameFile>\n");
    EXPECT_FALSE(check("layout-buttons " + path("layouts") + "\n"));
    EXPECT_NE(report.find("button btnBlank has no title and no picture"), std::string::npos) << report;
    // Exactly one finding means that the other three buttons were accepted.
    EXPECT_NE(report.find("1 missing"), std::string::npos) << report;
}

} // namespace
