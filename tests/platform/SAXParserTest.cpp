/*
 * Checks the event stream of the SAX parser. A recording delegator turns each callback into a line
 * of text, so that a whole document can be compared with a list of strings. Input comes either
 * from memory with a length or from a file found through the search paths, and the two differ in
 * how they treat empty input.
 */
#include "platform/FileUtilsFixture.h"

#include "ember/platform/SAXParser.h"

using ember::SAXDelegator;
using ember::SAXParser;
using Events = std::vector<std::string>;

namespace {

// Writes each event as one line: "<name a=1 b=2", ">name", "'text'".
class Recorder : public SAXDelegator {
public:
    void startElement(void* ctx, const char* name, const char** atts) override {
        contexts.push_back(ctx);
        std::string line = std::string("<") + name;
        // Attributes arrive as alternating names and values ended by a null pointer. The array
        // itself must not be null, even for an element without attributes, since atts[0] is read
        // at once.
        for (int i = 0; atts[i]; i += 2) line += std::string(" ") + atts[i] + "=" + atts[i + 1];
        events.push_back(line);
    }
    void endElement(void* ctx, const char* name) override { events.push_back(std::string(">") + name); }
    void textHandler(void* ctx, const char* s, int len) override {
        // The text is taken by its length, so it need not end with a NUL.
        events.push_back("'" + std::string(s, static_cast<size_t>(len)) + "'");
    }

    Events events;
    std::vector<void*> contexts;
};

Events parse(const std::string& xml, bool* result = nullptr) {
    Recorder recorder;
    SAXParser parser;
    EXPECT_TRUE(parser.init("UTF-8"));
    parser.setDelegator(&recorder);
    bool ok = parser.parse(xml.data(), xml.size());
    if (result) *result = ok;
    // The context given to the callbacks is the parser itself. Only the address is compared, while
    // the parser is still alive.
    for (void* ctx : recorder.contexts) EXPECT_EQ(ctx, &parser);
    return recorder.events;
}

} // namespace

TEST(SAXParserTest, EventsFollowTheDocument) {
    struct Case {
        const char* xml;
        Events events;
    } cases[] = {
        {"<map/>", {"<map", ">map"}},
        {"<tile x=\"1\" y=\"2\"/>", {"<tile x=1 y=2", ">tile"}},
        {"<a><b k='v'>t</b></a>", {"<a", "<b k=v", "'t'", ">b", ">a"}},
        {"<a t=\"x&amp;y\">p &amp; q &lt;</a>", {"<a t=x&y", "'p & q <'", ">a"}},
        {"<?xml version=\"1.0\"?><?pi data?><!-- note --><a><!--c--></a>", {"<a", ">a"}},
        // Whitespace is kept inside text; runs of nothing but whitespace are no text node.
        {"<a>\n  <b> x\n y </b>\n</a>", {"<a", "<b", "' x\n y '", ">b", ">a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.xml), c.events) << c.xml;
}

// The first 4 bytes are exactly "<a/>", and the broken tag after them must not be read. This
// parser also works without a call to init.
TEST(SAXParserTest, LengthBoundsTheInput) {
    const std::string xml = "<a/><ignored";
    Recorder recorder;
    SAXParser parser;
    parser.setDelegator(&recorder);
    EXPECT_TRUE(parser.parse(xml.data(), 4));
    EXPECT_EQ(recorder.events, (Events{"<a", ">a"}));
}

TEST(SAXParserTest, MalformedInputIsNotReported) {
    // Parsing from memory returns true even for broken or empty text, so callers cannot use the
    // result to detect it. The flag starts as false, so the true must come from the parser.
    for (const char* xml : {"<map><layer>", "<a></b>", "garbage", ""}) {
        bool ok = false;
        parse(xml, &ok);
        EXPECT_TRUE(ok) << xml;
    }
}

class SAXParserFileTest : public FileUtilsFixture {};

// An empty file fails just as a missing one does, although an empty string in memory is accepted.
// Neither failure produces an event.
TEST_F(SAXParserFileTest, FilesAreResolvedAndEmptyOnesFail) {
    put("maps/level.tmx", "<map w=\"3\"/>");
    put("maps/empty.tmx", "");
    fu->setSearchPaths({"maps"});
    struct Case {
        const char* name;
        bool ok;
        Events events;
    } cases[] = {
        {"level.tmx", true, {"<map w=3", ">map"}},
        {"empty.tmx", false, {}},
        {"missing.tmx", false, {}},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        SAXParser parser;
        parser.setDelegator(&recorder);
        // The single string is a file name; the call with a pointer and a size takes the XML
        // itself.
        EXPECT_EQ(parser.parse(std::string(c.name)), c.ok) << c.name;
        EXPECT_EQ(recorder.events, c.events) << c.name;
    }
}
