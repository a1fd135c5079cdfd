#pragma once

#include <cstdint>

#include "ember/core/BlendProtocol.h"
#include "ember/renderer/QuadCommand.h"
#include "ember/scene/Node.h"

namespace ember {

class TextureAtlas;

// Draws quads of an atlas whose texture is a grid of equal items (the
// characters of a character-map font). Derived classes fill the quads in
// updateAtlasValues; this class does the grid arithmetic, colour and draw.
class AtlasNode : public Node, public TextureProtocol {
public:
    ~AtlasNode() override;

    // Item sizes in points (pixels when ignoreContentScaleFactor is on).
    bool initWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int itemsToRender);

    virtual void updateAtlasValues();

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setQuadsToDraw(int64_t quadsToDraw) { _quadsToDraw = quadsToDraw; }
    int64_t getQuadsToDraw() const { return _quadsToDraw; }

    int getItemsPerRow() const { return _itemsPerRow; }
    int getItemsPerColumn() const { return _itemsPerColumn; }
    int getItemWidth() const { return _itemWidth; }
    int getItemHeight() const { return _itemHeight; }

    // TextureProtocol
    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Node
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void setOpacity(uint8_t opacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void setOpacityModifyRGB(bool value) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }

    // Takes effect at the next calculateMaxItems.
    void setIgnoreContentScaleFactor(bool ignoreContentScaleFactor);
    bool isIgnoreContentScaleFactor() const { return _ignoreContentScaleFactor; }

protected:
    AtlasNode() = default;

    void calculateMaxItems();
    void updateBlendFunc();

    int _itemsPerRow = 0;
    int _itemsPerColumn = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
    Color3B _colorUnmodified = Color3B::BLACK;
    TextureAtlas* _textureAtlas = nullptr;
    bool _isOpacityModifyRGB = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    int64_t _quadsToDraw = 0;
    bool _ignoreContentScaleFactor = false;
    QuadCommand _quadCommand;
};

} // namespace ember
