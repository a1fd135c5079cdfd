// The dump's "nodes": what is drawn where, in which order, and what takes touches, so that a
// check outside the program can tell a covered control, a cut text or a flat placeholder.
#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/director/Director.h"
#include "ember/platform/Device.h"
#include "ember/platform/FontDefinition.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Texture2D.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/Scale9Sprite.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "game/shell/PPLabel.h"
#include "game/shell/SessionDump.h"

namespace {

// Edges in points, y growing upwards. A default box is empty, and unite() passes over empty boxes,
// so a default one is a neutral start for a union. It also means that a box without width or
// height adds nothing to a union.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    Box unite(const Box& other) const {
        if (empty()) return other;
        if (other.empty()) return *this;
        return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1), std::max(y1, other.y1)};
    }
    // Boxes that do not meet give an inverted result, left as it is: x 0 to 10 cut with x 20 to 30
    // gives x0 = 20, x1 = 10. empty() tells such a result from a real one.
    Box cut(const Box& other) const {
        return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
    }
};

// The world box of a rectangle in the node's own space.
Box worldBox(const ember::Node* node, const Box& local) {
    // All four corners are converted, because a turned or skewed node may have its extremes at any
    // of them: a 10 by 10 square turned by 45 degrees gives a box about 14.1 wide.
    const ember::Vec2 corners[] = {{local.x0, local.y0}, {local.x1, local.y0}, {local.x0, local.y1}, {local.x1, local.y1}};
    // Starts inside out, so that the first corner sets all four edges. A zero start would pull the
    // world's origin into the box.
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const ember::Vec2& corner : corners) {
        const ember::Vec2 at = node->convertToWorldSpace(corner);
        box = {std::min(box.x0, at.x), std::min(box.y0, at.y), std::max(box.x1, at.x), std::max(box.y1, at.y)};
    }
    return box;
}

Box worldBox(const ember::Node* node) {
    const ember::Size size = node->getContentSize();
    return worldBox(node, Box{0, 0, size.width, size.height});
}

// A glyph label's letters are its children: its box is theirs.
Box textBox(const ember::Node* node) {
    // For other nodes the content size is the box. For a glyph label the visible glyphs are united
    // with its font label, if that is shown; with none of them visible the result is the empty box
    // at 0, 0.
    auto* pixel = dynamic_cast<const PPLabel*>(node);
    if (!pixel) return worldBox(node);
    Box box;
    if (pixel->getFontLabel() && pixel->getFontLabel()->isVisible()) box = worldBox(pixel->getFontLabel());
    for (const ember::Sprite* glyph : pixel->getGlyphs())
        if (glyph->isVisible()) box = box.unite(worldBox(glyph));
    return box;
}

// Where a system font's letters lie in its label: the platform lays them out, so they are read
// off the pixels it draws for the text (once for each text, font and area).
// What the platform is asked to draw for a label in the system font: its definition in pixels.
ember::FontDefinition drawnDefinition(const ember::Label* label) {
    // A copy is scaled, so the label keeps its own definition in points. The font size is cut to a
    // whole number: 21 at a scale of 1.5 is 31.5 and becomes 31.
    ember::FontDefinition definition = label->getFontDefinition();
    const float scale = ember::Director::getInstance()->getContentScaleFactor();
    definition._fontSize = static_cast<int32_t>(definition._fontSize * scale);
    definition._dimensions.width *= scale;
    definition._dimensions.height *= scale;
    definition._stroke._strokeSize *= scale;
    return definition;
}

// The lines a label drew, one its area had no room for left out; false for no label.
bool drawnLines(const ember::Node* node, std::vector<std::string>& lines) {
    // A Text widget is not itself a label but holds one as its renderer, so it fails the first
    // cast and the second line supplies its label.
    const ember::Label* label = dynamic_cast<const ember::Label*>(node);
    if (auto* text = dynamic_cast<const ember::ui::Text*>(node)) label = text->getLabelRenderer();
    if (!label || label->getString().empty()) return false;
    // A font file's letters are laid out by the label itself: their lines are read off it.
    if (label->getLabelType() != ember::Label::LabelType::STRING_TEXTURE) {
        lines = label->getDrawnLines();
        return !lines.empty();
    }
    const ember::FontDefinition definition = label->getFontDefinition();
    char key[160];
    // The key holds what decides where lines break: font, size, area, wrapping and overflow.
    // Alignment is left out, as it moves lines without breaking them differently. A new setting
    // that changes the breaks has to be added here, or old lines are returned for it.
    std::snprintf(key, sizeof key, "|%s|%d|%g|%g|%d|%d", definition._fontName.c_str(), definition._fontSize,
                  definition._dimensions.width, definition._dimensions.height, definition._enableWrap ? 1 : 0,
                  definition._overflow);
    // Dumps come often and ask the same texts again.
    static std::unordered_map<std::string, std::vector<std::string>> laidOut;
    const std::string whole = label->getString() + key;
    auto found = laidOut.find(whole);
    // Laying out runs on a miss only, and the result stays for the rest of the run. An empty
    // result is kept and returned with true as well, so writeText then lists no lines for a text
    // that has letters.
    if (found == laidOut.end()) found = laidOut.emplace(whole, label->getDrawnLines()).first;
    lines = found->second;
    return true;
}

// The text without its blanks and line breaks, which a wrap may drop or add.
std::string letters(const std::string& text) {
    // Works byte by byte, which suits UTF-8, since the bytes of a multi-byte letter never equal
    // these three ASCII characters. "a b\nc" becomes "abc", the same as its lines "a b" and "c"
    // joined.
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\t') out += c;
    return out;
}

// Gives the letters' box in the label's own space. False means that the label is not drawn as one
// system font picture or that no inked pixel was found; inkBox then goes on to the line widths.
bool systemFontInk(const ember::Label* label, Box& local) {
    const ember::Sprite* sprite = label->getTextSprite();
    if (label->getLabelType() != ember::Label::LabelType::STRING_TEXTURE || !sprite) return false;
    const ember::FontDefinition definition = drawnDefinition(label);
    // The two alignments are packed into one value, the horizontal one in the low hex digit and
    // the vertical one in the high digit: 1 and 1 give 0x3 | 0x30 = 0x33.
    const int horizontal = definition._alignment == 0 ? 0x1 : definition._alignment == 1 ? 0x3 : 0x2;
    const int vertical = definition._vertAlignment == 0 ? 0x10 : definition._vertAlignment == 1 ? 0x30 : 0x20;
    char key[160];
    // Unlike the key in drawnLines this one holds the alignment and the stroke too, because both
    // move or widen the inked pixels even when the lines stay the same.
    std::snprintf(key, sizeof key, "|%s|%d|%g|%g|%d|%d|%d|%d|%g", definition._fontName.c_str(), definition._fontSize,
                  definition._dimensions.width, definition._dimensions.height, horizontal | vertical,
                  definition._enableWrap ? 1 : 0, definition._overflow, definition._stroke._strokeEnabled ? 1 : 0,
                  definition._stroke._strokeSize);
    // The inked pixels, top left first, and the drawn bitmap's size; none inked is an empty box.
    struct Inked {
        int x0, y0, x1, y1, width, height;
    };
    static std::unordered_map<std::string, Inked> inked;
    const std::string whole = label->getString() + key;
    auto found = inked.find(whole);
    if (found == inked.end()) {
        // All zeros is what stays when the platform returns no usable pixels. It is stored like
        // any other result, so a text that failed is not drawn again at every dump.
        Inked ink{0, 0, 0, 0, 0, 0};
        int width = 0, height = 0;
        bool premultiplied = false;
        const ember::Data pixels = ember::Device::getTextureDataForText(
            label->getString().c_str(), definition, static_cast<ember::Device::TextAlign>(horizontal | vertical), width,
            height, premultiplied);
        // The loop below reads four bytes for each pixel, so a shorter buffer is refused. The cast
        // comes first so that the product is computed in the wider type.
        if (!pixels.isNull() && pixels.getSize() >= static_cast<ssize_t>(width) * height * 4) {
            // The low edges start at the far side and the high ones at -1. If no pixel passes the
            // test they stay crossed, which the check after the lookup takes as no ink.
            ink = {width, height, -1, -1, width, height};
            const unsigned char* rgba = pixels.getBytes();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] > 64) {
                        // Pixels with an alpha of 64 or less are left out, so a faint fringe does
                        // not widen the box. The high edges are one past the last inked pixel, so
                        // x1 - x0 is the width in pixels.
                        ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y);
                        ink.x1 = std::max(ink.x1, x + 1), ink.y1 = std::max(ink.y1, y + 1);
                    }
        }
        found = inked.emplace(whole, ink).first;
    }
    const Inked& ink = found->second;
    if (ink.x1 <= ink.x0 || ink.y1 <= ink.y0 || ink.width <= 0) return false;
    // The sprite stands in the label's own space, its bitmap's rows from the top.
    const ember::Rect at = sprite->getBoundingBox();
    // Points for each bitmap pixel, then rows from the top are turned into heights from the
    // bottom. A 200 by 40 bitmap on a 100 by 20 sprite at 0, 0 has the scale 0.5: ink in columns
    // 20 to 180 and rows 10 to 30 lies at x 10 to 90 and y 5 to 15.
    const float sx = at.size.width / ink.width, sy = at.size.height / ink.height;
    local = {at.getMinX() + ink.x0 * sx, at.getMaxY() - ink.y1 * sy, at.getMinX() + ink.x1 * sx,
             at.getMaxY() - ink.y0 * sy};
    return true;
}

// Where a text's letters lie: a label laid out in a larger area of its own aligns them in it.
Box inkBox(const ember::Node* node, const Box& box) {
    const ember::Label* label = dynamic_cast<const ember::Label*>(node);
    if (auto* text = dynamic_cast<const ember::ui::Text*>(node)) label = text->getLabelRenderer();
    if (!label) return box;
    // The pixels drawn are the closest measure and come first; the label's line widths serve when
    // there are none. A label without line widths keeps the box passed in, as does a node that has
    // no label.
    Box drawn;
    if (systemFontInk(label, drawn)) return worldBox(label, drawn);
    if (label->getLinesWidth().empty()) return box;
    const ember::Size size = label->getContentSize();
    const float drawnHeight = label->getTextDesiredHeight();
    // Spans the leftmost start and the rightmost end over all lines. In an area 200 wide, centred
    // lines of 120 and 80 start at 40 and 60, so the ink runs from 40 to 160.
    Box ink{1e9f, 0, -1e9f, 0};
    for (float width : label->getLinesWidth()) {
        float left = 0;
        if (label->getHorizontalAlignment() == ember::TextHAlignment::CENTER) left = (size.width - width) / 2.0f;
        if (label->getHorizontalAlignment() == ember::TextHAlignment::RIGHT) left = size.width - width;
        ink.x0 = std::min(ink.x0, left);
        ink.x1 = std::max(ink.x1, left + width);
    }
    // Top alignment is the default, and the two cases below override it. With an area 100 high and
    // 40 of text, centring gives y 30 to 70. Text taller than its area is not cut here: 40 in a
    // height of 30 at the top gives y -10 to 30, which shows the overflow.
    ink.y1 = size.height;
    if (label->getVerticalAlignment() == ember::TextVAlignment::CENTER) ink.y1 = (size.height + drawnHeight) / 2.0f;
    if (label->getVerticalAlignment() == ember::TextVAlignment::BOTTOM) ink.y1 = drawnHeight;
    ink.y0 = ink.y1 - drawnHeight;
    return ink.empty() ? box : worldBox(label, ink);
}

// What a sprite's frame shows: whether its opaque pixels are one colour, and the part of it that
// hides what lies under it (its pixels of at least half opacity), as fractions of the frame from
// its bottom left.
struct FrameLook {
    // While this is false, `solid` is just the default whole frame and not a finding; writePicture
    // checks it before using the box.
    bool measured = false;
    bool flat = false;
    Box solid{0, 0, 1, 1};
};

// The sheet is decoded once and each frame measured once.
class FrameLooks {
public:
    // A texture without a path cannot be decoded again from its file, so it gets the default look:
    // not measured and not flat. Other looks are kept by path and rectangle, since many frames may
    // share one sheet.
    FrameLook of(const ember::Sprite* sprite) {
        const ember::Texture2D* texture = sprite->getTexture();
        if (!texture || texture->getPath().empty()) return {};
        const ember::Rect rect = sprite->getTextureRect();
        const std::string key = texture->getPath() + "@" + std::to_string(rect.origin.x) + "," +
                                std::to_string(rect.origin.y) + "," + std::to_string(rect.size.width) + "," +
                                std::to_string(rect.size.height);
        auto found = _frames.find(key);
        if (found != _frames.end()) return found->second;
        return _frames[key] = measure(image(texture->getPath()), rect, sprite->isTextureRectRotated());
    }

private:
    const ember::Image* image(const std::string& path) {
        // A reference to the map's slot, so filling it stores the image. A file that fails to load
        // leaves the slot null; measure() then returns the default look, and the next new frame of
        // that path tries the file again.
        std::unique_ptr<ember::Image>& image = _images[path];
        if (!image) {
            image = std::make_unique<ember::Image>();
            if (!image->initWithImageFile(path)) image.reset();
        }
        return image.get();
    }

    static FrameLook measure(const ember::Image* image, const ember::Rect& rect, bool rotated) {
        FrameLook look;
        // Compressed or absent data, and below it pixels of other than three or four bytes, cannot
        // be read as colours. The look then stays unmeasured and not flat.
        if (!image || image->isCompressed() || !image->getData()) return look;
        const int bytes = image->getBitPerPixel() / 8;
        if (bytes != 3 && bytes != 4) return look;
        const float scale = ember::Director::getInstance()->getContentScaleFactor();
        const int x0 = static_cast<int>(rect.origin.x * scale), y0 = static_cast<int>(rect.origin.y * scale);
        // A turned frame lies in the sheet with its sides swapped: one of 30 by 10 takes up 10
        // columns and 30 rows.
        const int w = static_cast<int>((rotated ? rect.size.height : rect.size.width) * scale);
        const int h = static_cast<int>((rotated ? rect.size.width : rect.size.height) * scale);
        int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
        int opaque = 0;
        int solid[4] = {w, h, -1, -1}; // pixel columns and rows, rows from the top
        // The scan is clamped to the image, so a rectangle reaching past the sheet's edge reads no
        // bytes outside it.
        for (int y = std::max(0, y0); y < std::min(image->getHeight(), y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(image->getWidth(), x0 + w); ++x) {
                const unsigned char* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * bytes;
                const int alpha = bytes == 4 ? p[3] : 255;
                // Two thresholds are at work: half opacity counts as hiding what lies below, while
                // the colour comparison takes only nearly opaque pixels, so soft edges do not
                // spoil a flat frame. Pixels without an alpha byte count as opaque.
                if (alpha >= 128) {
                    solid[0] = std::min(solid[0], x - x0), solid[1] = std::min(solid[1], y - y0);
                    solid[2] = std::max(solid[2], x - x0), solid[3] = std::max(solid[3], y - y0);
                }
                if (alpha < 250) continue;
                ++opaque;
                for (int c = 0; c < 3; ++c) low[c] = std::min<int>(low[c], p[c]), high[c] = std::max<int>(high[c], p[c]);
            }
        // Flat needs at least one nearly opaque pixel and a spread of at most 6 in each channel:
        // reds from 200 to 206 pass, from 200 to 207 do not.
        look.flat = opaque > 0;
        for (int c = 0; c < 3; ++c)
            if (high[c] - low[c] > 6) look.flat = false;
        // A frame stored turned in its sheet keeps the whole box as what it hides.
        look.measured = w > 0 && h > 0 && !rotated;
        // Rows from the top become fractions from the bottom. In a frame of 100 by 50 with solid
        // columns 10 to 89 and rows 5 to 39, x runs from 0.1 to 0.9 and y from 1 - 40/50 = 0.2 to
        // 1 - 5/50 = 0.9. With no pixel of half opacity the box is a single point in the middle,
        // so that it covers nothing.
        if (look.measured)
            look.solid = solid[2] < 0 ? Box{0.5f, 0.5f, 0.5f, 0.5f}
                                      : Box{static_cast<float>(solid[0]) / w, 1.0f - static_cast<float>(solid[3] + 1) / h,
                                            static_cast<float>(solid[2] + 1) / w, 1.0f - static_cast<float>(solid[1]) / h};
        return look;
    }

    // Decoded sheets and measured looks stay in memory for the life of this object. A file that
    // changes under the same path is not read again.
    std::map<std::string, std::unique_ptr<ember::Image>> _images;
    std::unordered_map<std::string, FrameLook> _frames;
};

// One instance, made at first use, serves all dumps, so later dumps reuse what earlier ones
// measured.
FrameLooks& frameLooks() {
    static FrameLooks looks;
    return looks;
}

// Whether the drawn shapes of a drawing, and of the drawings beside it drawn after it, are one
// colour over most of its box, as a player sees a map drawn in one grey: each shape's colour
// is laid on a coarse grid of the box in drawing order; lines and points are too thin to count.
bool isFlatDrawing(const ember::Node* parent, size_t first, const Box& box) {
    // Tells by its sign on which side of the line from a to b the point lies; zero means on the
    // line.
    auto side = [](const ember::Vec2& a, const ember::Vec2& b, float x, float y) {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    };
    // The grid has 48 by 48 = 2304 cells whatever the size of the box, so the cost does not grow
    // with the drawing. A box without width or height, as an empty drawing has, is answered with
    // false before any division by the cell size.
    constexpr int kCells = 48;
    const float cw = (box.x1 - box.x0) / kCells, ch = (box.y1 - box.y0) / kCells;
    if (cw <= 0 || ch <= 0) return false;
    std::vector<std::array<float, 4>> cells(kCells * kCells, {0, 0, 0, 0});
    const ember::Vector<ember::Node*>& siblings = parent->getChildren();
    // `first` is the drawing's own place among its siblings, so this counts on the children
    // already being sorted as visit() leaves them. Earlier siblings lie beneath and are not
    // counted.
    for (size_t i = first; i < siblings.size(); ++i) {
        auto* drawing = dynamic_cast<const ember::DrawNode*>(siblings.at(i));
        if (!drawing || !drawing->isVisible()) continue;
        const ember::TexturedVertex2D* vertices = drawing->getBuffer();
        // Three vertices make one triangle, and vertices left over at the end are skipped. The
        // first vertex's colour stands for the whole triangle.
        for (int t = 0; t + 2 < drawing->getBufferCount(); t += 3) {
            ember::Vec2 p[3];
            for (int k = 0; k < 3; ++k) p[k] = drawing->convertToWorldSpace(vertices[t + k].position);
            const ember::Color4B& colour = vertices[t].color;
            const float alpha = colour.a / 255.0f;
            // Only cells within the triangle's bounds are tested, clamped to the grid. A triangle
            // to the right of the box gets a first column above the last one, so its loop does not
            // run.
            const int cx0 = std::max(0, static_cast<int>((std::min({p[0].x, p[1].x, p[2].x}) - box.x0) / cw));
            const int cx1 = std::min(kCells - 1, static_cast<int>((std::max({p[0].x, p[1].x, p[2].x}) - box.x0) / cw));
            const int cy0 = std::max(0, static_cast<int>((std::min({p[0].y, p[1].y, p[2].y}) - box.y0) / ch));
            const int cy1 = std::min(kCells - 1, static_cast<int>((std::max({p[0].y, p[1].y, p[2].y}) - box.y0) / ch));
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx) {
                    const float x = box.x0 + (cx + 0.5f) * cw, y = box.y0 + (cy + 0.5f) * ch;
                    const float a = side(p[0], p[1], x, y), b = side(p[1], p[2], x, y), c = side(p[2], p[0], x, y);
                    // The cell's centre is outside when the three signs are mixed. Testing for a
                    // mix rather than for one sign accepts triangles of either winding, and a
                    // centre on an edge counts as inside.
                    if ((a < 0 || b < 0 || c < 0) && (a > 0 || b > 0 || c > 0)) continue;
                    std::array<float, 4>& cell = cells[static_cast<size_t>(cy * kCells + cx)];
                    const float rgb[3] = {static_cast<float>(colour.r), static_cast<float>(colour.g),
                                          static_cast<float>(colour.b)};
                    // Lays the new colour over what the cell holds, with the colour already
                    // weighted by its alpha. The fourth value is the coverage: two layers of alpha
                    // 0.5 give 0.5 and then 0.5 + 0.5 * 0.5 = 0.75.
                    for (int k = 0; k < 3; ++k) cell[k] = rgb[k] * alpha + cell[k] * (1.0f - alpha);
                    cell[3] = alpha + cell[3] * (1.0f - alpha);
                }
        }
    }
    // The commonest colour among the cells drawn on, within a few levels.
    std::map<std::array<int, 3>, int> colours;
    int drawn = 0;
    for (const auto& cell : cells) {
        if (cell[3] < 0.5f) continue;
        ++drawn;
        // Dividing by 8 groups near shades: 200 to 207 all fall in step 25, while 208 starts step
        // 26.
        ++colours[{static_cast<int>(cell[0]) / 8, static_cast<int>(cell[1]) / 8, static_cast<int>(cell[2]) / 8}];
    }
    int commonest = 0;
    for (const auto& colour : colours) commonest = std::max(commonest, colour.second);
    // At least a quarter of the grid, 576 cells, must be drawn on, so a small or thin drawing is
    // not called flat. Of those cells 90 percent must share a colour: 900 of 1000.
    return drawn >= kCells * kCells / 4 && commonest >= 0.9 * drawn;
}

// The box of a drawing's shapes, lines and points.
Box drawnBox(const ember::DrawNode* drawing) {
    Box box;
    const std::pair<const ember::TexturedVertex2D*, int> buffers[] = {
        {drawing->getBuffer(), drawing->getBufferCount()},
        {drawing->getLineBuffer(), drawing->getLineBufferCount()},
        {drawing->getPointBuffer(), drawing->getPointBufferCount()}};
    for (const auto& buffer : buffers)
        for (int i = 0; i < buffer.second; ++i) {
            const ember::Vec2 at = drawing->convertToWorldSpace(buffer.first[i].position);
            // Each point gets a width of 0.01, because unite() drops empty boxes and a bare point
            // would be lost.
            box = box.unite(Box{at.x, at.y, at.x + 0.01f, at.y + 0.01f});
        }
    return box;
}

// How a node stands in the touch dispatch: rank 0 is asked first, and a swallowing listener keeps
// the touch from those after it.
struct Touching {
    int rank = -1;
    bool swallows = false;
};

// Writes one dump in a single walk over the scene. The constructor notes the touch order; visit()
// then goes down the tree, passing a Context to the children, and calls writeSelf and writeText at
// the moment a node would be drawn. Ids and drawing order come from counters that are not reset,
// so a new dump needs a new writer.
class NodeWriter {
public:
    explicit NodeWriter(SessionDump::Writer& out) : _out(out) {
        const ember::Size win = ember::Director::getInstance()->getWinSize();
        _screen = {0, 0, win.width, win.height};
        int rank = 0;
        for (ember::EventListener* listener : ember::EventDispatcher::getCurrent()->touchListenersInOrder()) {
            // The cast is unchecked and relies on touchListenersInOrder() returning one-by-one
            // touch listeners.
            auto* touch = static_cast<ember::EventListenerTouchOneByOne*>(listener);
            const ember::Node* node = listener->getAssociatedNode();
            // A node with several listeners keeps its first, the earliest in the order. The rank
            // still goes up for the others and for listeners without a node, so the ranks written
            // may have gaps but compare rightly.
            if (node && !_touching.count(node)) _touching[node] = {rank, touch->isSwallowTouches()};
            ++rank;
        }
    }

    // Adds two keys to an object that the caller has opened and will close.
    void writeScene(ember::Node* scene) {
        _out.Key("screen");
        _out.StartObject();
        _out.Key("width");
        _out.Double(static_cast<double>(_screen.x1));
        _out.Key("height");
        _out.Double(static_cast<double>(_screen.y1));
        _out.EndObject();
        _out.Key("nodes");
        _out.StartArray();
        Context top;
        visit(scene, top, "", 0);
        _out.EndArray();
    }

private:
    // What a node inherits from the nodes above it.
    struct Context {
        // The id of the nearest written node above, or -1 when there is none. Nodes that are
        // passed over without an entry do not break this chain.
        int parent = -1;
        // The path of the nearest button or panel above, which a text names as what it lies on;
        // empty when there is none.
        std::string holder;
        int holderId = -1;
        // `clip` and `reach` mean something only while this is true.
        bool clipped = false;
        Box clip;
        // Where scrolling can bring a clipped node into view: the scrolled content within its view.
        Box reach;
        bool enabled = true;
        // A node above it runs an action (a bar sliding in, written or not): it moves with it.
        bool moving = false;
    };

    // Looks at this node's own actions alone; visit() hands the result down through
    // Context::moving.
    static bool runsActions(const ember::Node* node) {
        const ember::ActionManager* actions = node->getActionManager();
        return actions && actions->getNumberOfRunningActionsInTarget(node) > 0;
    }

    // A hidden node ends the walk for its whole branch, as nothing below it is drawn. `index` is
    // its place among its sorted siblings, used for unnamed path segments and by isFlatDrawing.
    void visit(ember::Node* node, const Context& above, const std::string& parentPath, int index) {
        if (!node->isVisible()) return;
        const std::string path = parentPath + "/" + segment(node, index);
        std::string text;
        if (SessionDump::textOf(node, text)) {
            writeText(node, text, above, path);
            // A text's outline is drawn by copies of it, its children: each is a text on the screen.
            if (!dynamic_cast<const PPLabel*>(node))
                for (const ember::Node* child : node->getChildren()) {
                    std::string copy;
                    if (child->isVisible() && SessionDump::textOf(child, copy))
                        writeText(child, copy, above, path + "/@copy" + std::to_string(child->getTag()));
                }
            return;
        }
        // Must come before the children are read: the loops below take them in drawing order, and
        // both the "z" values and the indices depend on it.
        node->sortAllChildren();
        auto* widget = dynamic_cast<ember::ui::Widget*>(node);
        Context inside = above;
        // A disabled widget disables all that lies below it, so a node with a listener under it is
        // not written as taking touches.
        if (widget) inside.enabled = above.enabled && widget->isEnabled();
        inside.moving = above.moving || runsActions(node);
        auto touching = _touching.find(node);
        const bool touch = touching != _touching.end() && inside.enabled;
        const bool entry = node->getParent() && _entryParents.count(node->getParent()) > 0;
        // The id is taken before the children are visited, so that they can name it as their
        // parent, while "z" is given out on writing. A child drawn behind its parent thus has the
        // higher id but the lower "z". A plain node that takes no touches and is no list entry
        // gets -1 and is not written, though its children are.
        const int id = kindOf(node) != "node" || touch || entry ? _next++ : -1;
        if (id >= 0) inside.parent = id;
        if (id >= 0 && (dynamic_cast<ember::ui::Button*>(node) || isPanel(node))) {
            inside.holder = path;
            inside.holderId = id;
        }
        // A scroll view's children are its inner container's: its entries, visited through it.
        auto* scroll = dynamic_cast<ember::ui::ScrollView*>(node);
        if (auto* layout = dynamic_cast<ember::ui::Layout*>(node); layout && layout->isClippingEnabled()) {
            const Box box = worldBox(node);
            // Nested views narrow each other. The result goes into `inside`, so it holds for what
            // lies in the view; the view's own entry is written with `above` and is not clipped by
            // itself.
            inside.clip = above.clipped ? above.clip.cut(box) : box;
            Box reach = box;
            // A view from y 0 to 100 with content from -300 to 100 reaches from -300 to 100.
            // Within another clipping view this is cut to what the outer one can reach.
            if (scroll && scroll->getInnerContainer()) reach = reach.unite(worldBox(scroll->getInnerContainer()));
            inside.reach = above.clipped ? above.reach.cut(reach) : reach;
            inside.clipped = true;
        }
        const ember::Vector<ember::Node*> none;
        const ember::Vector<ember::Node*>& children = scroll ? none : node->getChildren();
        // Shared by both loops: children with a negative local z order are drawn behind the node
        // and come before writeSelf, and the rest follow from the same place. Writing the node
        // first would give a wrong "z".
        size_t i = 0;
        for (; i < children.size() && children.at(i)->getLocalZOrder() < 0; ++i)
            visit(children.at(i), inside, path, static_cast<int>(i));
        if (id >= 0)
            writeSelf(node, id, above, touch ? &touching->second : nullptr, entry, path,
                      widget && widget->isTouchEnabled() && !inside.enabled, index);
        // The title is written after the button's own entry, since it is drawn over it, and with
        // `inside`, so that the button is its parent and its holder.
        if (auto* button = dynamic_cast<ember::ui::Button*>(node); button && button->getTitleRenderer() &&
                                                                 !button->getTitleText().empty())
            writeText(button->getTitleRenderer(), button->getTitleText(), inside, path + "/@title");
        if (scroll && scroll->getInnerContainer()) {
            // Has to be noted before the visit, because each child of the container looks there to
            // learn that it is a list entry.
            _entryParents.insert(scroll->getInnerContainer());
            visit(scroll->getInnerContainer(), inside, path, 0);
        }
        for (; i < children.size(); ++i) visit(children.at(i), inside, path, static_cast<int>(i));
    }

    // An unnamed node is told by its class and its place among its siblings.
    static std::string segment(const ember::Node* node, int index) {
        if (!node->getName().empty()) return node->getName();
        int status = 0;
        // The demangled name is allocated with malloc, hence the free below, which accepts null
        // too. The third child, an unnamed ember::ui::Layout, becomes "Layout#2".
        char* demangled = abi::__cxa_demangle(typeid(*node).name(), nullptr, nullptr, &status);
        std::string type = status == 0 && demangled ? demangled : "Node";
        std::free(demangled);
        const size_t colons = type.rfind("::");
        if (colons != std::string::npos) type = type.substr(colons + 2);
        return type + "#" + std::to_string(index);
    }

    // A node that draws a frame or a backdrop for what lies on it.
    static bool isFrame(const ember::Node* node) {
        // A plain image is content; one stretched in nine parts serves as a frame. This test must
        // come first, as isPanel() says yes to any ImageView.
        if (auto* image = dynamic_cast<const ember::ui::ImageView*>(node)) return image->isScale9Enabled();
        return !dynamic_cast<const ember::ui::Button*>(node) && isPanel(node);
    }

    static bool isPanel(const ember::Node* node) {
        if (dynamic_cast<const ember::ui::ImageView*>(node)) return true;
        auto* layout = dynamic_cast<const ember::ui::Layout*>(node);
        return layout && (!layout->getBackGroundImageFileName().empty() ||
                          layout->getBackGroundColorType() != ember::ui::Layout::BackGroundColorType::NONE);
    }

    static std::string kindOf(const ember::Node* node) {
        // The order decides: an ImageView would also pass as a panel, and buttons, images and
        // layouts are all widgets, so the wider classes are tested last.
        if (dynamic_cast<const ember::ui::Button*>(node)) return "button";
        if (dynamic_cast<const ember::ui::ImageView*>(node) || dynamic_cast<const ember::Sprite*>(node))
            return "picture";
        if (isPanel(node)) return "panel";
        if (dynamic_cast<const ember::LayerColor*>(node)) return "fill";
        if (dynamic_cast<const ember::DrawNode*>(node)) return "drawing";
        if (dynamic_cast<const ember::ui::Widget*>(node)) return "widget";
        return "node";
    }

    // The picture a node draws, if it is one.
    static const ember::Sprite* pictureOf(ember::Node* node) {
        if (auto* image = dynamic_cast<ember::ui::ImageView*>(node)) return image->getImageRenderer();
        // The button's current renderer may be something other than a sprite; the cast then gives
        // null and no picture is written.
        if (auto* button = dynamic_cast<ember::ui::Button*>(node))
            return dynamic_cast<const ember::Sprite*>(button->getVirtualRenderer());
        if (auto* layout = dynamic_cast<ember::ui::Layout*>(node))
            return layout->getBackGroundImageFileName().empty() ? nullptr : layout->getBackGroundImageRenderer();
        return dynamic_cast<const ember::Sprite*>(node);
    }

    void writeSelf(ember::Node* node, int id, const Context& above, const Touching* touching, bool entry,
                   const std::string& path, bool disabled, int index) {
        const std::string kind = kindOf(node);
        auto* drawing = dynamic_cast<const ember::DrawNode*>(node);
        // A drawing's vertices need not fit its content size, so its box is taken from the
        // vertices themselves.
        const Box box = drawing ? drawnBox(drawing) : worldBox(node);
        _out.StartObject();
        writeCommon(id, above, path, kind, box, node);
        if (touching) {
            _out.Key("touch");
            _out.Bool(true);
            _out.Key("touchRank");
            _out.Int(touching->rank);
            _out.Key("swallows");
            _out.Bool(touching->swallows);
            const float w = _screen.x1, h = _screen.y1;
            // Two percent of slack at each edge: on a screen 1000 wide, a box from 20 to 980 still
            // covers it. Only a covering node that also swallows touches is written as modal.
            const bool covers = box.x0 <= 0.02f * w && box.y0 <= 0.02f * h && box.x1 >= 0.98f * w && box.y1 >= 0.98f * h;
            if (touching->swallows && covers) {
                _out.Key("modal");
                _out.Bool(true);
            }
        }
        if (entry) {
            _out.Key("entry");
            _out.Bool(true);
        }
        if (const ember::Sprite* picture = pictureOf(node)) writePicture(picture);
        if (drawing && node->getParent()) {
            _out.Key("flat");
            _out.Bool(isFlatDrawing(node->getParent(), static_cast<size_t>(index), box));
        }
        if (isFrame(node)) {
            _out.Key("frame");
            _out.Bool(true);
        }
        if (dynamic_cast<const ember::ui::ScrollView*>(node)) {
            _out.Key("list");
            _out.Bool(true);
        }
        if (dynamic_cast<const ember::ui::TextField*>(node)) {
            _out.Key("field");
            _out.Bool(true);
        }
        if (auto* button = dynamic_cast<ember::ui::Button*>(node)) {
            _out.Key("title");
            _out.String(button->getTitleText().c_str());
        }
        if (disabled) {
            _out.Key("disabled");
            _out.Bool(true);
        }
        _out.EndObject();
    }

    // Whether the picture is one colour, what part of it hides what is under it, and its file.
    void writePicture(const ember::Sprite* picture) {
        const FrameLook look = frameLooks().of(picture);
        _out.Key("flat");
        _out.Bool(look.flat);
        // A stretched frame's border keeps its size: only a plain picture scales its clear margins.
        auto* sliced = dynamic_cast<const ember::ui::Scale9Sprite*>(picture);
        // Margins within two percent count as none, and "solid" is then left out, so a reader can
        // take the node's box instead.
        const bool full = look.solid.x0 <= 0.02f && look.solid.y0 <= 0.02f && look.solid.x1 >= 0.98f &&
                          look.solid.y1 >= 0.98f;
        if (look.measured && !full && !(sliced && sliced->isScale9Enabled())) {
            const ember::Size size = picture->getContentSize();
            Box local{look.solid.x0 * size.width, look.solid.y0 * size.height, look.solid.x1 * size.width,
                      look.solid.y1 * size.height};
            // Flipping mirrors the picture inside an unchanged box, so the part is mirrored before
            // it goes to world space: 10 to 60 in a width of 100 becomes 40 to 90.
            if (picture->isFlippedX()) local = {size.width - local.x1, local.y0, size.width - local.x0, local.y1};
            if (picture->isFlippedY()) local = {local.x0, size.height - local.y1, local.x1, size.height - local.y0};
            _out.Key("solid");
            writeBox(worldBox(picture, local));
        }
        if (picture->getBlendFunc().dst == ember::BlendFunc::ADDITIVE.dst) {
            _out.Key("additive");
            _out.Bool(true);
        }
        if (picture->getTexture() && !picture->getTexture()->getPath().empty()) {
            const std::string& file = picture->getTexture()->getPath();
            _out.Key("texture");
            // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name
            // is kept.
            _out.String(file.substr(file.find_last_of('/') + 1).c_str());
        }
    }

    void writeText(const ember::Node* node, const std::string& text, const Context& above, const std::string& path) {
        _out.StartObject();
        const Box box = textBox(node);
        writeCommon(_next++, above, path, "text", box, node);
        _out.Key("text");
        _out.String(text.c_str());
        const Box ink = inkBox(node, box);
        // The letters' box is written only when some edge differs by more than a point, which
        // keeps rounding differences out of the dump.
        if (std::fabs(ink.x0 - box.x0) > 1 || std::fabs(ink.y0 - box.y0) > 1 || std::fabs(ink.x1 - box.x1) > 1 ||
            std::fabs(ink.y1 - box.y1) > 1) {
            _out.Key("ink");
            writeBox(ink);
        }
        const std::string missing = SessionDump::missingGlyphs(node, text);
        if (!missing.empty()) {
            _out.Key("missingGlyphs");
            _out.String(missing.c_str());
        }
        // The lines as drawn, where they are more than one or hold less than the text.
        std::vector<std::string> lines;
        if (drawnLines(node, lines)) {
            std::string drawn;
            for (const std::string& line : lines) drawn += line;
            // Blanks are ignored in the comparison, so a wrap that swallows a space does not count
            // as lost text. A single line that holds all the letters adds nothing and is not
            // written.
            if (lines.size() > 1 || letters(drawn) != letters(text)) {
                _out.Key("lines");
                _out.StartArray();
                for (const std::string& line : lines) _out.String(line.c_str());
                _out.EndArray();
            }
        }
        if (!above.holder.empty()) {
            _out.Key("holder");
            _out.String(above.holder.c_str());
            _out.Key("holderId");
            _out.Int(above.holderId);
        }
        _out.EndObject();
    }

    void writeCommon(int id, const Context& above, const std::string& path, const std::string& kind, const Box& box,
                     const ember::Node* node) {
        _out.Key("id");
        _out.Int(id);
        _out.Key("parent");
        _out.Int(above.parent);
        _out.Key("path");
        _out.String(path.c_str());
        _out.Key("kind");
        _out.String(kind.c_str());
        _out.Key("box");
        writeBox(box);
        // Drawn in this order, later over earlier, unless a global z order lifts a node.
        _out.Key("z");
        // Counts entries as they are written, so the callers must write in drawing order. Texts
        // and other nodes share this one counter.
        _out.Int(_drawn++);
        if (node->getGlobalZOrder() != 0.0f) {
            _out.Key("globalZ");
            _out.Double(static_cast<double>(node->getGlobalZOrder()));
        }
        _out.Key("opacity");
        // The displayed opacity, with what the node takes over from its parents, brought from 0 to
        // 255 down to 0 to 1.
        _out.Double(node->getDisplayedOpacity() / 255.0);
        if (above.moving || runsActions(node)) {
            _out.Key("moving");
            _out.Bool(true);
        }
        if (above.clipped) {
            _out.Key("clip");
            writeBox(above.clip);
            const Box& r = above.reach;
            if (r.x0 != above.clip.x0 || r.y0 != above.clip.y0 || r.x1 != above.clip.x1 || r.y1 != above.clip.y1) {
                _out.Key("reach");
                writeBox(r);
            }
        }
    }

    void writeBox(const Box& box) {
        _out.StartArray();
        // Rounded to tenths, so that tiny float differences do not change the output: 12.34
        // becomes 123.4, then 123, then 12.3.
        for (float v : {box.x0, box.y0, box.x1, box.y1}) _out.Double(std::round(v * 10.0f) / 10.0);
        _out.EndArray();
    }

    SessionDump::Writer& _out;
    Box _screen;
    std::unordered_map<const ember::Node*, Touching> _touching;
    // Inner containers of the scroll views met so far; filled during the walk.
    std::unordered_set<const ember::Node*> _entryParents;
    int _next = 0;
    int _drawn = 0;
};

} // namespace

// With no running scene neither "screen" nor "nodes" is written, so a reader must allow for both
// being absent. The writer is a temporary, so ids and "z" start at 0 in each dump.
void SessionDump::writeNodes(Writer& out) {
    ember::Scene* scene = ember::Director::getInstance()->getRunningScene();
    if (!scene) return;
    NodeWriter(out).writeScene(scene);
}
