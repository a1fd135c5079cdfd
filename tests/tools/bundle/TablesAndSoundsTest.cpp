/*
 * Runs the table and sound scripts of the bundle tools on small sources and reads the results back
 * through the engine's own file and audio code. Each suite pairs a test of good input, which
 * checks the output, with a test of bad input, which expects the run to fail and a given piece of
 * text to stand in toolErrors. A bad case therefore passes only when the tool refuses for the
 * expected reason.
 */
#include <gtest/gtest.h>

#include <string>

#include "ember/audio/AudioDecoder.h"
#include "ember/platform/FileUtils.h"
#include "tools/bundle/BundleToolFixture.h"

namespace {

const char* const kHeader = "key,english,french,german,spanish,russian,korean,japanese,pt,turkish\n";

class TablesTest : public bundle_test::BundleToolFixture {
protected:
    // Puts kHeader in front of the rows, so a case spells out only its data lines. Returns whether
    // the tool accepted them.
    bool makeLanguage(const std::string& rows) {
        source("language.csv", std::string(kHeader) + rows);
        return runTool("make_table.py", {"--language", path("language.csv"), path("out/language.csv")});
    }
};

TEST_F(TablesTest, RowsEndWithCrLfAsTheReadersCutThem) {
    ASSERT_TRUE(
        makeLanguage("ok,OK,OK,OK,Aceptar,ОК,확인,OK,OK,Tamam\n"
                     "two lines,a\\nb,a\\nb,a\\nb,a\\nb,a\\nb,a\\nb,a\\nb,a\\nb,a\\nb\n"))
        << toolErrors;
    const std::string text = ember::FileUtils::getInstance()->getStringFromFile(path("out/language.csv"));
    // The source lines end in a bare \n and must come out with \r\n, while the backslash and n
    // inside a cell pass through as two characters.
    EXPECT_EQ(text, std::string("key,english,french,german,spanish,russian,korean,japanese,pt,turkish\r\n"
                                "ok,OK,OK,OK,Aceptar,ОК,확인,OK,OK,Tamam\r\n"
                                "two lines,a\\nb,a\\nb,a\\nb,a\\nb,a\\nb,a\\nb,a\\nb,a\\nb,a\\nb\r\n"));

    // This source already ends its lines in \r\n and must not get a second \r. Without --language,
    // a header other than kHeader is accepted.
    source("castle.csv", "level,resources\r\n0,400000_600000\r\n");
    ASSERT_TRUE(runTool("make_table.py", {path("castle.csv"), path("out/castle.csv")})) << toolErrors;
    EXPECT_EQ(ember::FileUtils::getInstance()->getStringFromFile(path("out/castle.csv")),
              "level,resources\r\n0,400000_600000\r\n");
}

TEST_F(TablesTest, TextsTheReadersCannotHoldAreRefused) {
    struct Case {
        const char* what;
        const char* rows;
        const char* expected;
    };
    // Rows keep ten cells unless the count is the point, so that no other rule refuses them first:
    // a,x,b,c,d,e,f,g,h has 9.
    const Case cases[] = {
        {"a quoted cell", "a,\"x,y\",b,c,d,e,f,g,h,i\n", "no double quotes"},
        {"a backtick", "a,x`y,b,c,d,e,f,g,h,i\n", "no double quotes or backticks"},
        {"two line breaks", "a,x\\ny\\nz,b,c,d,e,f,g,h,i\n", "more than one \\n"},
        {"a missing cell", "a,x,b,c,d,e,f,g,h\n", "9 cells, the header has 10"},
        {"an empty text", "a,x,,c,d,e,f,g,h,i\n", "text is missing"},
        {"a key twice", "a,1,2,3,4,5,6,7,8,9\na,1,2,3,4,5,6,7,8,9\n", "already a row"},
        {"a padded cell", "a, x,b,c,d,e,f,g,h,i\n", "starts or ends with a blank"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(makeLanguage(c.rows)) << c.what;
        EXPECT_NE(toolErrors.find(c.expected), std::string::npos) << c.what << ": " << toolErrors;
    }
    // The row fits its header, three cells each, so the header alone is to blame.
    source("language.csv", "key,english,korean\nok,OK,확인\n");
    EXPECT_FALSE(runTool("make_table.py", {"--language", path("language.csv"), path("out/language.csv")}));
    EXPECT_NE(toolErrors.find("the header must be"), std::string::npos) << toolErrors;
}

using SoundsTest = bundle_test::BundleToolFixture;

TEST_F(SoundsTest, SynthesisedEffectsAndMelodiesDecode) {
    // The melody has four entries at tempo 240, 60 / 240 = 0.25 s each, which makes the 1.0 s
    // expected below.
    source("sounds.txt",
           "hit.wav sox synth 0.2 sine 440 fade 0 0.2 0.1\n"
           "theme.mp3 melody tempo=240 wave=pluck notes=C4,E4,r,G4 bass=C3,G2\n");
    ASSERT_TRUE(runTool("make_sounds.py", {path("sounds.txt"), path("out")})) << toolErrors;
    struct Expected {
        const char* name;
        float seconds;
    };
    // The length check is centred 0.05 s above the nominal value and allows 0.06 s either way:
    // theme.mp3 may last 0.99 to 1.11 s, so a lost note of 0.25 s fails.
    for (const Expected& e : {Expected{"hit.wav", 0.2f}, Expected{"theme.mp3", 1.0f}}) {
        ember::experimental::AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(path(std::string("out/") + e.name).c_str())) << e.name;
        EXPECT_EQ(decoder.getSampleRate(), 22050u) << e.name;
        EXPECT_EQ(decoder.getChannelCount(), 1u) << e.name;
        // An MP3 encoder pads its last frame: up to about 0.1 s more.
        EXPECT_NEAR(decoder.getTotalFrames() / 22050.0f, e.seconds + 0.05f, 0.06f) << e.name;
    }
}

TEST_F(SoundsTest, BadRecipesFail) {
    struct Case {
        const char* what;
        const char* line;
        const char* expected;
    };
    // The last recipe is well formed except for an effect name that sox itself rejects, so it
    // shows that a failure inside sox also fails the run.
    const Case cases[] = {
        {"an unknown kind", "a.wav tone 440\n", "unknown kind"},
        {"another file type", "a.ogg sox synth 0.1 sine 440\n", "want NAME.wav|NAME.mp3"},
        {"a bad note", "a.wav melody notes=H4\n", "not a note"},
        {"a bad effect", "a.wav sox synth 0.1 sine 440 nosucheffect\n", "sox failed"},
    };
    for (const Case& c : cases) {
        source("sounds.txt", c.line);
        EXPECT_FALSE(runTool("make_sounds.py", {path("sounds.txt"), path("out")})) << c.what;
        EXPECT_NE(toolErrors.find(c.expected), std::string::npos) << c.what << ": " << toolErrors;
    }
}

} // namespace
