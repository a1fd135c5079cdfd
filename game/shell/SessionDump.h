#pragma once

#include <functional>
#include <string>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace ember {
class Node;
}

// What the screen and the scene show at one frame of a scripted session, as JSON, so that a
// test can assert a page's state from the program's output: the texts and buttons on the
// screen (where to tap them, in design points), and what each registered section adds.
//
//   {"frame": N, "scene": {"children": [names]}, "texts": [{"name", "text", "x", "y"}],
//    "buttons": [{"name", "title", "x", "y", "enabled"}], SECTION: ...}
//
// A text whose font file lacks some of its letters also names them in "missingGlyphs".
// "nodes" lists the drawn texts, pictures, panels, buttons, drawings and touch-taking nodes with
// their world boxes [x0, y0, x1, y1] in design points and drawing order "z", for
// tools/check-screen: a text's letters ("ink"), a picture's opaque part ("solid"), the view that
// clips a node and how far scrolling reaches ("clip", "reach"), frames, lists, and what moves; a
// node that takes touches says so ("touch", its "touchRank" in the dispatch order, "modal" when
// it swallows every touch on the screen).
class SessionDump {
public:
    using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;
    // Writes one JSON value (null when the section has nothing to show).
    using Section = std::function<void(Writer& out)>;

    // A later section of the same key replaces the earlier one.
    static void addSection(const std::string& key, Section section);
    // The running scene's dump as text.
    static std::string describe(long frame);
    // Whether the running scene shows a node of this name, or a text or button title holding
    // `words`, with every node above it visible.
    static bool showsNode(const std::string& name);
    // A visible node of this name on which, and on whose shown parts, no action runs.
    static bool showsStillNode(const std::string& name);
    static bool showsText(const std::string& words);
    // Writes describe(frame), or a text it gave, to `path`; false (logged) when it cannot.
    static bool write(const std::string& path, long frame);
    static bool write(const std::string& path, const std::string& text);
    // The text a node shows, if it is a text node; the dump and its "nodes" read texts alike.
    static bool textOf(const ember::Node* node, std::string& text);
    // The letters of the text that its font file has no glyph for, drawn as its missing-glyph box.
    static std::string missingGlyphs(const ember::Node* node, const std::string& text);

private:
    // "screen" (its size in design points) and "nodes": every drawn node of note in drawing order.
    static void writeNodes(Writer& out);
};
