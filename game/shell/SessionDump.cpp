/*
 * Describes what the running scene shows as JSON text and answers questions about it. One walk
 * over the visible nodes gathers texts and buttons, which are then written with their names and
 * screen positions, followed by sections that other code has registered. The queries use a
 * separate search that stops at the first match. Both treat a hidden node as hiding its whole
 * subtree, and both read labels through the same function. Writing to a path reports failure
 * through its result.
 */
#include "game/shell/SessionDump.h"

#include <cstdio>
#include <map>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontFreeType.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/shell/PPLabel.h"

namespace {

std::map<std::string, SessionDump::Section>& sections() {
    // Built on first use, so a section can be registered at any point of start-up. The map keeps
    // the keys sorted, which fixes their order in the output.
    static std::map<std::string, SessionDump::Section> all;
    return all;
}

void writePoint(SessionDump::Writer& out, const ember::Vec2& at) {
    // Adds two members to the object that is open in the writer, so the caller must have started
    // one.
    out.Key("x");
    out.Double(static_cast<double>(at.x));
    out.Key("y");
    out.Double(static_cast<double>(at.y));
}

ember::Vec2 centreOnScreen(const ember::Node* node) {
    const ember::Size size = node->getContentSize();
    return node->convertToWorldSpace(ember::Vec2(size.width / 2.0f, size.height / 2.0f));
}

// The label that draws a text node's letters from a font file, if any: system fonts fall back
// to whichever font has a letter, pixel letters are pictures.
const ember::Label* fontFileLabel(const ember::Node* node) {
    const ember::Label* label = dynamic_cast<const ember::Label*>(node);
    // A pixel label is not a font label itself, so this replaces the null from the cast above. It
    // stays null while the label has no font label, and the result is then null.
    if (auto* pixel = dynamic_cast<const PPLabel*>(node)) label = pixel->getFontLabel();
    if (auto* text = dynamic_cast<const ember::ui::Text*>(node)) label = text->getLabelRenderer();
    if (!label || label->getLabelType() != ember::Label::LabelType::TTF || !label->getFontAtlas()) return nullptr;
    return label;
}

} // namespace

std::string SessionDump::missingGlyphs(const ember::Node* node, const std::string& text) {
    const ember::Label* label = fontFileLabel(node);
    auto* font = label ? dynamic_cast<const ember::FontFreeType*>(label->getFontAtlas()->getFont()) : nullptr;
    std::u32string letters;
    // An empty result can also mean that no font file is involved or that the text is not valid
    // UTF-8.
    if (!font || !ember::StringUtils::utf8ToUtf32(text, letters)) return "";
    std::u32string missing;
    for (char32_t letter : letters)
        if (letter > U' ' && !font->hasGlyph(letter) && missing.find(letter) == std::u32string::npos) missing += letter;
    std::string out;
    ember::StringUtils::utf32ToUtf8(missing, out);
    return out;
}

namespace {

// Only what is drawn: a hidden node hides what it holds.
void collect(const ember::Node* node, std::vector<const ember::Node*>& texts,
             std::vector<const ember::ui::Button*>& buttons) {
    if (!node->isVisible()) return;
    std::string text;
    if (SessionDump::textOf(node, text)) {
        // An empty label is not listed, but the walk still ends at it.
        if (!text.empty()) texts.push_back(node);
        // A glyph label's own letters and font label are parts of its one text.
        return;
    }
    // The walk goes on below a button, so labels among its children are listed as texts as well.
    if (auto* button = dynamic_cast<const ember::ui::Button*>(node)) buttons.push_back(button);
    for (const ember::Node* child : node->getChildren()) collect(child, texts, buttons);
}

// The first visible node, depth first, that `wanted` accepts.
template <typename Wanted>
bool findShown(const ember::Node* node, const Wanted& wanted) {
    if (!node->isVisible()) return false;
    if (wanted(node)) return true;
    for (const ember::Node* child : node->getChildren())
        if (findShown(child, wanted)) return true;
    return false;
}

// Nothing that is drawn of it moves, fades or turns any more.
bool isStill(const ember::Node* node) {
    // Hidden parts count as still, so an action running on one does not hold up the answer.
    if (!node->isVisible()) return true;
    const ember::ActionManager* actions = node->getActionManager();
    // Only actions on the node and its visible descendants are looked at. A node carried along by
    // a moving parent still counts as still.
    if (actions && actions->getNumberOfRunningActionsInTarget(node) > 0) return false;
    for (const ember::Node* child : node->getChildren())
        if (!isStill(child)) return false;
    return true;
}

bool sceneShows(const std::function<bool(const ember::Node*)>& wanted) {
    const ember::Scene* scene = ember::Director::getInstance()->getRunningScene();
    return scene && findShown(scene, wanted);
}

} // namespace

bool SessionDump::textOf(const ember::Node* node, std::string& text) {
    // The three kinds are tried in turn, and `text` is left untouched when none fits. A button is
    // not among them; callers that want its title must ask for it.
    if (auto* label = dynamic_cast<const PPLabel*>(node)) {
        text = label->getString();
        return true;
    }
    if (auto* label = dynamic_cast<const ember::Label*>(node)) {
        text = label->getString();
        return true;
    }
    if (auto* label = dynamic_cast<const ember::ui::Text*>(node)) {
        text = label->getString();
        return true;
    }
    return false;
}

bool SessionDump::showsNode(const std::string& name) {
    return sceneShows([&](const ember::Node* node) { return node->getName() == name; });
}

bool SessionDump::showsStillNode(const std::string& name) {
    // Both conditions belong to one test, so a moving node of that name does not end the search
    // and a still one further on can match.
    return sceneShows([&](const ember::Node* node) { return node->getName() == name && isStill(node); });
}

bool SessionDump::showsText(const std::string& words) {
    return sceneShows([&](const ember::Node* node) {
        std::string text;
        // Buttons have no text of their own here, so their title is searched instead.
        if (!textOf(node, text)) {
            auto* button = dynamic_cast<const ember::ui::Button*>(node);
            if (!button) return false;
            text = button->getTitleText();
        }
        // Part of a text is enough, and case matters. Empty `words` match the first visible text
        // or button.
        return text.find(words) != std::string::npos;
    });
}

// A key registered again replaces the earlier section.
void SessionDump::addSection(const std::string& key, Section section) { sections()[key] = std::move(section); }

std::string SessionDump::describe(long frame) {
    rapidjson::StringBuffer buffer;
    Writer out(buffer);
    out.SetIndent(' ', 1);
    out.StartObject();
    out.Key("frame");
    out.Int64(frame);
    ember::Scene* scene = ember::Director::getInstance()->getRunningScene();
    // The key is written before the branch, so both branches must supply a value: an object, or
    // null without a scene. The lists below are then empty but still present.
    out.Key("scene");
    std::vector<const ember::Node*> texts;
    std::vector<const ember::ui::Button*> buttons;
    if (scene) {
        out.StartObject();
        out.Key("children");
        out.StartArray();
        for (const ember::Node* child : scene->getChildren()) out.String(child->getName().c_str());
        out.EndArray();
        out.EndObject();
        // The lists hold plain pointers into the scene, so nodes must not be removed before the
        // loops below have used them.
        collect(scene, texts, buttons);
    } else {
        out.Null();
    }
    out.Key("texts");
    out.StartArray();
    for (const ember::Node* node : texts) {
        std::string text;
        textOf(node, text);
        out.StartObject();
        out.Key("name");
        out.String(node->getName().c_str());
        out.Key("text");
        out.String(text.c_str());
        const std::string missing = missingGlyphs(node, text);
        // The key appears only when a letter is missing.
        if (!missing.empty()) {
            out.Key("missingGlyphs");
            out.String(missing.c_str());
        }
        writePoint(out, centreOnScreen(node));
        out.EndObject();
    }
    out.EndArray();
    out.Key("buttons");
    out.StartArray();
    for (const ember::ui::Button* button : buttons) {
        out.StartObject();
        out.Key("name");
        out.String(button->getName().c_str());
        out.Key("title");
        out.String(button->getTitleText().c_str());
        writePoint(out, centreOnScreen(button));
        out.Key("enabled");
        out.Bool(button->isEnabled());
        out.EndObject();
    }
    out.EndArray();
    // The outer object is still open here, so this call and the sections below add members to it.
    writeNodes(out);
    for (const auto& entry : sections()) {
        out.Key(entry.first.c_str());
        // The key is already out, so a section must write exactly one complete value to keep the
        // JSON valid.
        entry.second(out);
    }
    out.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool SessionDump::write(const std::string& path, long frame) { return write(path, describe(frame)); }

bool SessionDump::write(const std::string& path, const std::string& text) {
    // An existing file is emptied at this point, before the new text is written.
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        ember::log("SessionDump: cannot write %s", path.c_str());
        return false;
    }
    // A short write counts as failure, while an empty text passes because 0 equals 0.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing comes first in the condition, so the file is closed after a short write too. An
    // error while the last buffered bytes are flushed also makes the result false.
    return std::fclose(file) == 0 && written;
}
