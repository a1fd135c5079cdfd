/*
 * Declares a scene node that shows one image and keeps its state in three places. What drawing
 * reads sits in the scene graph's store and is reached through spriteState(); the dirty flags sit
 * in nodeState(); the object itself holds the texture rectangle, mesh, flips, stretching and batch
 * links, plus two records allocated on demand. Setting one up takes two steps: the constructor is
 * protected, so outside code goes through the create functions, and the initialisers report
 * success as a bool. Several getters can therefore be asked before their data exists, and they
 * answer with a fallback instead.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ember/core/BlendProtocol.h"
#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec2.h"
#include "ember/renderer/TrianglesCommand.h"
#include "ember/scene/Node.h"
#include "ember/scene/PolygonInfo.h"
#include "ember/scene/SpriteColdState.h"

namespace ember {

// Used below only as pointers, so declarations are enough here; code that calls into these classes
// has to include their headers itself.
class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

// Shows a texture, a rectangle of one or a sprite frame. Draws itself with one
// triangles command, or, inside a batch node, keeps one quad in the batch
// node's atlas and draws nothing itself.
class Sprite : public Node, public TextureProtocol {
public:
    using RenderMode = SpriteRenderMode;

    // Key of the shared 2 x 2 opaque white texture used when none is given.
    static const char* const DEFAULT_TEXTURE_KEY;

    static Sprite* create();
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rect);
    static Sprite* create(const PolygonInfo& info);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    static Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);

    ~Sprite() override;

    // Node overrides
    std::string getDescription() const override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    // Both forms of setScale are overridden, because declaring just one would hide the other on a
    // Sprite. The same goes for the two setPosition forms.
    void setScale(float scaleX, float scaleY) override;
    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    void setPositionZ(float positionZ) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& contentSize) override;
    void setVisible(bool visible) override;
    void setRotation(float rotation) override;
    void setRotationSkewX(float rotationX) override;
    void setRotationSkewY(float rotationY) override;
    void setIgnoreAnchorPointForPosition(bool ignore) override;
    using Node::addChild;
    // Declaring addChild here hides every Node overload of that name. The using line above brings
    // them back, so calls with fewer arguments still compile on a Sprite; draw and visit below
    // need the same treatment.
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;
    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using Node::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateTransform() override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override;
    bool init() override;
    void updateColor() override;

    // Batching
    virtual SpriteBatchNode* getBatchNode() const;
    virtual void setBatchNode(SpriteBatchNode* batchNode);

    // Texture, rectangle and frame
    virtual void setTexture(const std::string& filename);
    // Overload resolution picks this form for a plain nullptr, while a string literal goes to the
    // filename form.
    void setTexture(Texture2D* texture) override;
    Texture2D* getTexture() const override;
    virtual void setTextureRect(const Rect& rect);
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setVertexRect(const Rect& rect);
    virtual void setCenterRectNormalized(const Rect& rect);
    virtual Rect getCenterRectNormalized() const;
    virtual void setCenterRect(const Rect& rect);
    virtual Rect getCenterRect() const;
    virtual void setSpriteFrame(const std::string& spriteFrameName);
    virtual void setSpriteFrame(SpriteFrame* newFrame);
    // Forwards to the virtual setSpriteFrame, so a subclass that overrides that one method changes
    // both. The reverse does not hold: an override of this method is not reached by direct calls
    // to setSpriteFrame.
    virtual void setDisplayFrame(SpriteFrame* newFrame) { setSpriteFrame(newFrame); }
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    virtual SpriteFrame* getSpriteFrame() const;
    virtual SpriteFrame* getDisplayFrame() const { return getSpriteFrame(); }
    virtual SpriteFrame* displayFrame() const { return getSpriteFrame(); }
    virtual void setDisplayFrameWithAnimationName(const std::string& animationName, int64_t frameIndex);

    // Dirty mark and blending
    virtual bool isDirty() const { return nodeState().spriteDirty; }
    // Writes this sprite's own flag only. Children are untouched, and so is spriteRecursiveDirty,
    // the separate flag that markDirtyRecursively tests.
    virtual void setDirty(bool dirty) { nodeState().spriteDirty = dirty; }
    // Only stores the value in the draw state: it raises no dirty flag and does not call
    // updateBlendFunc.
    void setBlendFunc(const BlendFunc& blendFunc) override { spriteState().blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return spriteState().blendFunc; }

    // Initialisers
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithPolygon(const PolygonInfo& info);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFile(const std::string& filename, const Rect& rect);

    // Flipping and stretching
    void setFlippedX(bool flippedX);
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flippedY);
    bool isFlippedY() const { return _flippedY; }
    void setStretchEnabled(bool enabled);
    bool isStretchEnabled() const { return _stretching; }

    // Read by the batch node and the progress timer; the atlas index is
    // written by the batch node.
    TexturedQuad getQuad() const { return spriteState().quad; }
    // Stays -1 until an index is set, so test for that before using the result as a position in
    // the atlas.
    int64_t getAtlasIndex() const { return _atlasIndex; }
    // Records the number and nothing more; no quad is moved in the atlas, so the caller must keep
    // the two in step.
    void setAtlasIndex(int64_t atlasIndex) { _atlasIndex = atlasIndex; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    // Copies the bare pointer and takes no reference, so the atlas has to outlive its use here or
    // be reset to null first.
    void setTextureAtlas(TextureAtlas* textureAtlas) { _textureAtlas = textureAtlas; }
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    const Vec2& getOffsetPosition() const { return _quadOffset; }
    const Vec2& getQuadOffset() const { return _quadOffset; }
    const Vec2& getFrameOffset() const { return _frameOffset; }
    // Falls back to the shared identity matrix while no batch matrix has been made. Don't hold on
    // to the returned reference: one taken before the matrix exists goes on naming the identity
    // after the sprite gets its own.
    const Mat4& getTransformToBatch() const { return _transformToBatch ? *_transformToBatch : Mat4::IDENTITY; }
    bool isShouldBeHidden() const { return spriteState().shouldBeHidden; }
    RenderMode getRenderMode() const { return spriteState().renderMode; }
    const Vec2& getStretchFactor() const { return _stretchFactor; }
    const Size& getUntrimmedContentSize() const { return _untrimmedContentSize; }
    const PolygonInfo& getPolygonInfo() const { return _mesh; }
    bool isInsideBounds() const { return spriteState().insideBounds; }
    const std::string& getResourceName() const;
    // Gives 0 when there is no cold record, so 0 alone does not tell a missing record from one
    // that holds 0. Asking does not create the record.
    int getResourceType() const { return _spriteCold ? _spriteCold->fileType : 0; }
    // Only while in SLICE9; null otherwise.
    const TexturedVertex* getSliceVertices() const { return _spriteCold ? _spriteCold->sliceVertices : nullptr; }
    const unsigned short* getSliceIndices() const { return _spriteCold ? _spriteCold->sliceIndices : nullptr; }

    // Nine cells in a 3 x 3 layout share the corners of a 4 x 4 grid, which makes 16 vertices.
    static constexpr int kSliceVertexCount = 16;
    // Each of the nine cells takes two triangles of three indices: 9 * 2 * 3 = 54.
    static constexpr int kSliceIndexCount = 54;

protected:
    Sprite();

    virtual void setTextureCoords(const Rect& rect);
    virtual void setTextureCoords(const Rect& rect, TexturedQuad* outQuad);
    virtual void setVertexCoords(const Rect& rect, TexturedQuad* outQuad);
    virtual void updateBlendFunc();
    virtual void setReorderChildDirtyRecursively();
    virtual void setDirtyRecursively(bool value);
    virtual void flipX();
    virtual void flipY();

    void updateStretchFactor();
    void updatePoly();
    void copyCornerQuadToSliceVertices(int cell, const TexturedQuad& quad);
    // The inline test keeps repeated calls cheap: the first goes on to the full marking, and later
    // ones return at once while the flag is up. A raised flag must therefore mean that the marking
    // below this sprite is already done, since a second call will not reach a child that missed
    // it. Calling setDirty(false) does not lower this flag.
    void markDirtyRecursively() {
        if (!nodeState().spriteRecursiveDirty) markDirtyRecursivelyFromClean();
    }
    // Expects spriteRecursiveDirty to be down. Call markDirtyRecursively instead unless that has
    // just been checked.
    void markDirtyRecursivelyFromClean();
    // The draw, with the program state the caller found. ownQuad: the sprite is of this very class,
    // whose quad is its mesh whenever it draws a quad.
    void drawWith(Renderer* renderer, const Mat4& transform, uint32_t flags, GLProgramState* programState,
                  bool ownQuad);
    Texture2D* defaultTexture() const;
    // The sprite's cold record, made on first use.
    SpriteColdState& spriteCold();
    const Rect& centerRectNormalized() const;

    // What drawing reads every frame, in the node's slot of the scene graph's store.
    SpriteState& spriteState() const { return _store.block->sprites[_store.index]; }

    bool _opacityModifyRGB = false;
    bool _flippedX = false;
    bool _flippedY = false;
    bool _rectRotated = false;
    SpriteBatchNode* _batchNode = nullptr;
    TextureAtlas* _textureAtlas = nullptr;
    // Starts at -1, which no atlas slot can have, because 0 would be a usable index.
    int64_t _atlasIndex = -1;
    Rect _rect;
    Vec2 _quadOffset;
    PolygonInfo _mesh;

    SpriteFrame* _spriteFrame = nullptr;
    // A factor of 1 on both axes leaves sizes unchanged, so the default of stretching enabled has
    // no effect until the factor changes.
    Vec2 _stretchFactor{1.f, 1.f};
    Size _untrimmedContentSize;
    Vec2 _frameOffset;
    // Null until spriteCold() first needs it, which spares plain sprites the memory. Code that
    // only reads should test the pointer and supply a default, as getResourceType does, rather
    // than call spriteCold() and allocate.
    std::unique_ptr<SpriteColdState> _spriteCold;
    // Made when the sprite joins a batch node.
    std::unique_ptr<Mat4> _transformToBatch;
    bool _stretching = true;

private:
    // A copy would carry the same batch node, atlas and frame pointers and the same atlas index,
    // leaving two sprites claiming one quad.
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;
};

} // namespace ember
