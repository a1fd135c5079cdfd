// The dump's "nodes": what is drawn where, in which order, and what takes touches, so that a
// check outside the program can tell a covered control, a cut text or a flat placeholder.
#include <cxxabi.h>

#include <algorithm>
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
#include "ember/platform/Image.h"
#include "ember/renderer/Texture2D.h"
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
#include "game/shell/PPLabel.h"
#include "game/shell/SessionDump.h"

namespace {

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    Box unite(const Box& other) const {
        if (empty()) return other;
        if (other.empty()) return *this;
        return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1), std::max(y1, other.y1)};
    }
    Box cut(const Box& other) const {
        return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
    }
};

Box worldBox(const ember::Node* node) {
    const ember::Size size = node->getContentSize();
    const ember::Vec2 corners[] = {{0, 0}, {size.width, 0}, {0, size.height}, {size.width, size.height}};
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const ember::Vec2& corner : corners) {
        const ember::Vec2 at = node->convertToWorldSpace(corner);
        box = {std::min(box.x0, at.x), std::min(box.y0, at.y), std::max(box.x1, at.x), std::max(box.y1, at.y)};
    }
    return box;
}

// A glyph label's letters are its children: its box is theirs.
Box textBox(const ember::Node* node) {
    auto* pixel = dynamic_cast<const PPLabel*>(node);
    if (!pixel) return worldBox(node);
    Box box;
    if (pixel->getFontLabel() && pixel->getFontLabel()->isVisible()) box = worldBox(pixel->getFontLabel());
    for (const ember::Sprite* glyph : pixel->getGlyphs())
        if (glyph->isVisible()) box = box.unite(worldBox(glyph));
    return box;
}

// Whether the sprite's frame is one colour: its opaque pixels all within a few levels. The sheet
// is decoded once and each frame measured once.
class FlatFrames {
public:
    bool isFlat(const ember::Sprite* sprite) {
        const ember::Texture2D* texture = sprite->getTexture();
        if (!texture || texture->getPath().empty()) return false;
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
        std::unique_ptr<ember::Image>& image = _images[path];
        if (!image) {
            image = std::make_unique<ember::Image>();
            if (!image->initWithImageFile(path)) image.reset();
        }
        return image.get();
    }

    static bool measure(const ember::Image* image, const ember::Rect& rect, bool rotated) {
        if (!image || image->isCompressed() || !image->getData()) return false;
        const int bytes = image->getBitPerPixel() / 8;
        if (bytes != 3 && bytes != 4) return false;
        const float scale = ember::Director::getInstance()->getContentScaleFactor();
        const int x0 = static_cast<int>(rect.origin.x * scale), y0 = static_cast<int>(rect.origin.y * scale);
        const int w = static_cast<int>((rotated ? rect.size.height : rect.size.width) * scale);
        const int h = static_cast<int>((rotated ? rect.size.width : rect.size.height) * scale);
        int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
        int opaque = 0;
        for (int y = std::max(0, y0); y < std::min(image->getHeight(), y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(image->getWidth(), x0 + w); ++x) {
                const unsigned char* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * bytes;
                if (bytes == 4 && p[3] < 250) continue;
                ++opaque;
                for (int c = 0; c < 3; ++c) low[c] = std::min<int>(low[c], p[c]), high[c] = std::max<int>(high[c], p[c]);
            }
        if (opaque == 0) return false;
        for (int c = 0; c < 3; ++c)
            if (high[c] - low[c] > 6) return false;
        return true;
    }

    std::map<std::string, std::unique_ptr<ember::Image>> _images;
    std::unordered_map<std::string, bool> _frames;
};

FlatFrames& flatFrames() {
    static FlatFrames frames;
    return frames;
}

struct Touching {
    int rank = -1;
    bool swallows = false;
};

class NodeWriter {
public:
    explicit NodeWriter(SessionDump::Writer& out) : _out(out) {
        const ember::Size win = ember::Director::getInstance()->getWinSize();
        _screen = {0, 0, win.width, win.height};
        int rank = 0;
        for (ember::EventListener* listener : ember::EventDispatcher::getCurrent()->touchListenersInOrder()) {
            auto* touch = static_cast<ember::EventListenerTouchOneByOne*>(listener);
            const ember::Node* node = listener->getAssociatedNode();
            if (node && !_touching.count(node)) _touching[node] = {rank, touch->isSwallowTouches()};
            ++rank;
        }
    }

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
        int parent = -1;
        std::string holder;
        int holderId = -1;
        bool clipped = false;
        Box clip;
        bool enabled = true;
    };

    void visit(ember::Node* node, const Context& above, const std::string& parentPath, int index) {
        if (!node->isVisible()) return;
        const std::string path = parentPath + "/" + segment(node, index);
        std::string text;
        if (SessionDump::textOf(node, text)) {
            writeText(node, text, above, path);
            return;
        }
        node->sortAllChildren();
        auto* widget = dynamic_cast<ember::ui::Widget*>(node);
        Context inside = above;
        if (widget) inside.enabled = above.enabled && widget->isEnabled();
        auto touching = _touching.find(node);
        const bool touch = touching != _touching.end() && inside.enabled;
        const bool entry = node->getParent() && _entryParents.count(node->getParent()) > 0;
        const int id = kindOf(node) != "node" || touch || entry ? _next++ : -1;
        if (id >= 0) inside.parent = id;
        if (id >= 0 && (dynamic_cast<ember::ui::Button*>(node) || isPanel(node))) {
            inside.holder = path;
            inside.holderId = id;
        }
        if (auto* layout = dynamic_cast<ember::ui::Layout*>(node); layout && layout->isClippingEnabled()) {
            const Box box = worldBox(node);
            inside.clip = above.clipped ? above.clip.cut(box) : box;
            inside.clipped = true;
        }
        // A scroll view's children are its inner container's: its entries, visited through it.
        auto* scroll = dynamic_cast<ember::ui::ScrollView*>(node);
        const ember::Vector<ember::Node*> none;
        const ember::Vector<ember::Node*>& children = scroll ? none : node->getChildren();
        size_t i = 0;
        for (; i < children.size() && children.at(i)->getLocalZOrder() < 0; ++i)
            visit(children.at(i), inside, path, static_cast<int>(i));
        if (id >= 0)
            writeSelf(node, id, above, touch ? &touching->second : nullptr, entry, path,
                      widget && widget->isTouchEnabled() && !inside.enabled);
        if (auto* button = dynamic_cast<ember::ui::Button*>(node); button && button->getTitleRenderer() &&
                                                                 !button->getTitleText().empty())
            writeText(button->getTitleRenderer(), button->getTitleText(), inside, path + "/@title");
        if (scroll && scroll->getInnerContainer()) {
            _entryParents.insert(scroll->getInnerContainer());
            visit(scroll->getInnerContainer(), inside, path, 0);
        }
        for (; i < children.size(); ++i) visit(children.at(i), inside, path, static_cast<int>(i));
    }

    // An unnamed node is told by its class and its place among its siblings.
    static std::string segment(const ember::Node* node, int index) {
        if (!node->getName().empty()) return node->getName();
        int status = 0;
        char* demangled = abi::__cxa_demangle(typeid(*node).name(), nullptr, nullptr, &status);
        std::string type = status == 0 && demangled ? demangled : "Node";
        std::free(demangled);
        const size_t colons = type.rfind("::");
        if (colons != std::string::npos) type = type.substr(colons + 2);
        return type + "#" + std::to_string(index);
    }

    static bool isPanel(const ember::Node* node) {
        if (dynamic_cast<const ember::ui::ImageView*>(node)) return true;
        auto* layout = dynamic_cast<const ember::ui::Layout*>(node);
        return layout && (!layout->getBackGroundImageFileName().empty() ||
                          layout->getBackGroundColorType() != ember::ui::Layout::BackGroundColorType::NONE);
    }

    static std::string kindOf(const ember::Node* node) {
        if (dynamic_cast<const ember::ui::Button*>(node)) return "button";
        if (dynamic_cast<const ember::ui::ImageView*>(node) || dynamic_cast<const ember::Sprite*>(node))
            return "picture";
        if (isPanel(node)) return "panel";
        if (dynamic_cast<const ember::LayerColor*>(node)) return "fill";
        if (dynamic_cast<const ember::ui::Widget*>(node)) return "widget";
        return "node";
    }

    // The picture a node draws, if it is one.
    static const ember::Sprite* pictureOf(ember::Node* node) {
        if (auto* image = dynamic_cast<ember::ui::ImageView*>(node)) return image->getImageRenderer();
        if (auto* button = dynamic_cast<ember::ui::Button*>(node))
            return dynamic_cast<const ember::Sprite*>(button->getVirtualRenderer());
        if (auto* layout = dynamic_cast<ember::ui::Layout*>(node))
            return layout->getBackGroundImageFileName().empty() ? nullptr : layout->getBackGroundImageRenderer();
        return dynamic_cast<const ember::Sprite*>(node);
    }

    void writeSelf(ember::Node* node, int id, const Context& above,
                   const Touching* touching, bool entry, const std::string& path, bool disabled) {
        const std::string kind = kindOf(node);
        const Box box = worldBox(node);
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
        // What a drag moves, for a player at random.
        if (dynamic_cast<ember::ui::ScrollView*>(node)) {
            _out.Key("scrolls");
            _out.Bool(true);
        }
        if (const ember::Sprite* picture = pictureOf(node)) {
            _out.Key("flat");
            _out.Bool(flatFrames().isFlat(picture));
            if (picture->getTexture() && !picture->getTexture()->getPath().empty()) {
                const std::string& file = picture->getTexture()->getPath();
                _out.Key("texture");
                _out.String(file.substr(file.find_last_of('/') + 1).c_str());
            }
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

    void writeText(const ember::Node* node, const std::string& text, const Context& above, const std::string& path) {
        _out.StartObject();
        writeCommon(_next++, above, path, "text", textBox(node), node);
        _out.Key("text");
        _out.String(text.c_str());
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
        _out.Int(_drawn++);
        if (node->getGlobalZOrder() != 0.0f) {
            _out.Key("globalZ");
            _out.Double(static_cast<double>(node->getGlobalZOrder()));
        }
        _out.Key("opacity");
        _out.Double(node->getDisplayedOpacity() / 255.0);
        if (above.clipped) {
            _out.Key("clip");
            writeBox(above.clip);
        }
    }

    void writeBox(const Box& box) {
        _out.StartArray();
        for (float v : {box.x0, box.y0, box.x1, box.y1}) _out.Double(std::round(v * 10.0f) / 10.0);
        _out.EndArray();
    }

    SessionDump::Writer& _out;
    Box _screen;
    std::unordered_map<const ember::Node*, Touching> _touching;
    std::unordered_set<const ember::Node*> _entryParents;
    int _next = 0;
    int _drawn = 0;
};

} // namespace

void SessionDump::writeNodes(Writer& out) {
    ember::Scene* scene = ember::Director::getInstance()->getRunningScene();
    if (!scene) return;
    NodeWriter(out).writeScene(scene);
}
