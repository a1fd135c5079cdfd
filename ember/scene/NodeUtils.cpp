/*
 * Measures a node tree in world space and turns Base64 images into sprites. Both sprite makers
 * decode through imageFromBase64, whose result the caller must release; they differ in whether the
 * texture goes through the texture cache or is made for that one sprite.
 */
#include "ember/scene/NodeUtils.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ember/core/AffineTransform.h"
#include "ember/core/Base64.h"
#include "ember/core/Log.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Node.h"
#include "ember/scene/Sprite.h"

namespace ember {
namespace utils {

Rect getCascadeBoundingBox(Node* node) {
    Rect result;
    bool merged = false;
    // The first box replaces the default Rect instead of merging with it, so the result covers
    // boxes of nodes alone.
    auto take = [&](const Rect& box) {
        if (!merged)
            result = box;
        else
            result.merge(box);
        merged = true;
    };
    for (Node* child : node->getChildren()) {
        // A hidden child drops out with its whole subtree; the visibility of the node first passed
        // in is not tested.
        if (!child->isVisible()) continue;
        Rect box = getCascadeBoundingBox(child);
        if (box.size.width <= 0 || box.size.height <= 0) continue;
        take(box);
    }
    const Size& contentSize = node->getContentSize();
    if (contentSize.width > 0 && contentSize.height > 0) {
        Rect local(0, 0, contentSize.width, contentSize.height);
        take(rectApplyAffineTransform(local, node->getNodeToWorldAffineTransform()));
    }
    return result;
}

namespace {

// The decoded image, or null when the text does not hold one.
Image* imageFromBase64(const char* base64String) {
    if (!base64String) return nullptr;
    unsigned char* decoded = nullptr;
    const int length = base64DecodeToNewBuffer(reinterpret_cast<const unsigned char*>(base64String),
                                               static_cast<unsigned int>(std::strlen(base64String)), &decoded);
    auto* image = new (std::nothrow) Image();
    const bool ok = image && decoded && length > 0 && image->initWithImageData(decoded, length);
    // Freed ahead of the check so that success and failure both give the buffer back; free accepts
    // null.
    std::free(decoded);
    if (!ok) {
        log("utils: the Base64 text does not hold an image");
        if (image) image->release();
        return nullptr;
    }
    return image;
}

} // namespace

Sprite* createSpriteFromBase64Cached(const char* base64String, const char* key) {
    TextureCache* cache = TextureCache::getCurrent();
    if (!cache || !key) return nullptr;
    Texture2D* texture = cache->getTextureForKey(key);
    // On a cache hit the text is never decoded, so the key alone decides which image is shown.
    if (!texture) {
        Image* image = imageFromBase64(base64String);
        if (!image) return nullptr;
        texture = cache->addImage(image, key);
        image->release();
        if (!texture) return nullptr;
    }
    return Sprite::createWithTexture(texture);
}

Sprite* createSpriteFromBase64(const char* base64String) {
    Image* image = imageFromBase64(base64String);
    if (!image) return nullptr;
    auto* texture = new (std::nothrow) Texture2D();
    Sprite* sprite = nullptr;
    if (texture && texture->initWithImage(image)) {
        texture->setAliasTexParameters();
        sprite = Sprite::createWithTexture(texture);
    }
    image->release();
    // Gives up the reference from new on success and failure alike; afterwards the texture lives
    // by other holders' references.
    if (texture) texture->release();
    return sprite;
}

} // namespace utils
} // namespace ember
