#pragma once

#include <cstdint>

#include "ember/core/Types.h"
#include "ember/core/math/Vec2.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/scene/Node.h"

namespace ember {

class Sprite;

// Shows part of a sprite by a percentage: a pie sector swept clockwise from
// 12 o'clock around the midpoint (RADIAL), or a rectangle growing from the
// midpoint (BAR). It draws its own triangles; the sprite is not drawn.
class ProgressTimer : public Node {
public:
    enum class Type : int32_t {
        RADIAL = 0,
        BAR = 1,
    };

    static ProgressTimer* create(Sprite* sprite);

    ~ProgressTimer() override;
    bool initWithSprite(Sprite* sprite);

    Type getType() const { return _type; }
    void setType(Type type);
    float getPercentage() const { return _percentage; }
    // Clamped to 0..100.
    void setPercentage(float percentage);
    Sprite* getSprite() const { return _sprite; }
    void setSprite(Sprite* sprite);
    bool isReverseDirection() const { return _reverseDirection; }
    // In fractions of the sprite; each component clamped to 0..1.
    const Vec2& getMidpoint() const { return _midpoint; }
    void setMidpoint(const Vec2& point);
    const Vec2& getBarChangeRate() const { return _barChangeRate; }

    // The geometry last built; null until the first percentage change.
    int getVertexDataCount() const { return _vertexDataCount; }
    const TexturedVertex2D* getVertexData() const { return _vertexData; }

    // Node
    void setAnchorPoint(const Vec2& anchorPoint) override;
    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    uint8_t getOpacity() const override;
    void setOpacity(uint8_t opacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void updateColor() override;

protected:
    ProgressTimer() = default;

    void onDraw(const Mat4& transform, uint32_t flags);
    Tex2F textureCoordFromAlphaPoint(Vec2 alpha) const;
    Vec2 vertexFromAlphaPoint(Vec2 alpha) const;
    void updateProgress();
    void updateBar();
    void updateRadial();
    Vec2 boundaryTexCoord(char index) const;
    void freeVertexData();

    Type _type = Type::RADIAL;
    Vec2 _midpoint;
    Vec2 _barChangeRate;
    float _percentage = 0.0f;
    Sprite* _sprite = nullptr;
    int _vertexDataCount = 0;
    TexturedVertex2D* _vertexData = nullptr;
    CustomCommand _customCommand;
    bool _reverseDirection = false;
};

} // namespace ember
