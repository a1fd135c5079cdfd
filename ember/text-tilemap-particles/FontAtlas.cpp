#include "ember/text-tilemap-particles/FontAtlas.h"

#include "ember/core/Director.h"
#include "ember/core/EventDispatcher.h"
#include "ember/renderer/Texture2D.h"
#include "ember/text-tilemap-particles/Font.h"

namespace ember {

const char* FontAtlas::CMD_PURGE_FONTATLAS = "__em_PURGE_FONTATLAS";
const char* FontAtlas::CMD_RESET_FONTATLAS = "__em_RESET_FONTATLAS";

FontAtlas::FontAtlas(Font* font) : _font(font) { safeRetain(_font); }

FontAtlas::~FontAtlas() {
    releaseTextures();
    safeRelease(_font);
}

void FontAtlas::addTexture(Texture2D* texture, int slot) {
    texture->retain();
    auto it = _atlasTextures.find(slot);
    if (it != _atlasTextures.end()) {
        it->second->release();
        it->second = texture;
    } else {
        _atlasTextures.emplace(slot, texture);
    }
}

Texture2D* FontAtlas::getTexture(int slot) const {
    auto it = _atlasTextures.find(slot);
    return it == _atlasTextures.end() ? nullptr : it->second;
}

void FontAtlas::releaseTextures() {
    for (auto& entry : _atlasTextures) entry.second->release();
    _atlasTextures.clear();
}

void FontAtlas::purgeTexturesAtlas() {
    releaseTextures();
    if (!_font || !_font->isTrueType()) return;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!dispatcher) return;
    dispatcher->dispatchCustomEvent(CMD_PURGE_FONTATLAS, this);
    dispatcher->dispatchCustomEvent(CMD_RESET_FONTATLAS, this);
}

} // namespace ember
