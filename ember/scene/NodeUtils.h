#pragma once

#include "ember/core/Geometry.h"

namespace ember {
class Node;
class Sprite;
namespace utils {

// World-space box of the node and its visible descendants with a non-empty size.
Rect getCascadeBoundingBox(Node* node);

// A sprite for an image given as Base64 text. The cached form keeps the texture
// in the director's texture cache under key; the other makes an uncached texture
// with nearest-neighbour filtering. Null when the text is not an image.
Sprite* createSpriteFromBase64Cached(const char* base64String, const char* key);
Sprite* createSpriteFromBase64(const char* base64String);

} // namespace utils
} // namespace ember
