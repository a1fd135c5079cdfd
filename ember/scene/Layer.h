/*
 * Provides a window-sized node that can listen for input, with a one-colour and a gradient variant
 * built on it. Events travel from a listener to virtual handlers that subclasses override, and
 * they arrive only after the matching enable call. The colour variants keep corner positions and
 * colours as members, refreshed by setContentSize and updateColor and read when the queued command
 * runs. Constructors are protected, so objects come from the create functions or from subclasses.
 */
#pragma once

#include <string>
#include <vector>

#include "ember/core/BlendProtocol.h"
#include "ember/core/Types.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/scene/Node.h"

namespace ember {

// Only pointers to these types appear below, so declarations are enough.
class Acceleration;
class Event;
class EventListener;
class Touch;

// The full-window node that screens derive from. It can register touch,
// keyboard and accelerometer listeners bound to overridable handlers; a
// layer's position places its lower-left corner.
class Layer : public Node {
public:
    // Chooses which handlers are called: ALL_AT_ONCE uses the onTouches group with a vector,
    // ONE_BY_ONE the onTouch group with a single touch.
    enum class TouchMode : int {
        ALL_AT_ONCE = 0,
        ONE_BY_ONE = 1,
    };

    static Layer* create();

    ~Layer() override;

    std::string getDescription() const override;
    bool init() override;

    // Empty hooks kept for layers written against the older handler names.
    virtual bool legacyTouchBegan(Touch* touch, Event* event) { return false; }
    virtual void legacyTouchMoved(Touch* touch, Event* event) {}
    virtual void legacyTouchEnded(Touch* touch, Event* event) {}
    virtual void legacyTouchCancelled(Touch* touch, Event* event) {}
    virtual void legacyTouchesBegan(const std::vector<Touch*>& touches, Event* event) {}
    virtual void legacyTouchesMoved(const std::vector<Touch*>& touches, Event* event) {}
    virtual void legacyTouchesEnded(const std::vector<Touch*>& touches, Event* event) {}
    virtual void legacyTouchesCancelled(const std::vector<Touch*>& touches, Event* event) {}

    // The layer claims every touch offered to it.
    virtual bool onTouchBegan(Touch* touch, Event* event) { return true; }
    // Like onTouchBegan, these three are called only in ONE_BY_ONE mode.
    virtual void onTouchMoved(Touch* touch, Event* event) {}
    virtual void onTouchEnded(Touch* touch, Event* event) {}
    virtual void onTouchCancelled(Touch* touch, Event* event) {}
    // The ALL_AT_ONCE handlers, which is the default mode.
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event) {}

    // The acceleration listener calls onAcceleration, not this hook.
    virtual void legacyAccelerationHook(Acceleration* acceleration, Event* event) {}
    virtual void onAcceleration(Acceleration* acceleration, Event* event) {}
    virtual void legacyTouchModeHook() {}

    // Changing the mode while touch is enabled replaces the listener, so a pointer taken from
    // getTouchListener must be fetched again.
    virtual void setTouchMode(TouchMode mode);
    virtual TouchMode getTouchMode() const { return _touchMode; }
    // Matters only in ONE_BY_ONE mode; a change while touch is enabled also replaces the listener.
    virtual void setSwallowsTouches(bool swallowsTouches);
    virtual bool isSwallowsTouches() const { return _swallowsTouches; }

    virtual bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
    virtual void setAccelerometerEnabled(bool enabled);
    // Ignored unless the accelerometer is enabled and the layer is running, so call it after both.
    virtual void setAccelerometerInterval(double interval);

    virtual bool isKeyboardEnabled() const { return _keyboardEnabled; }
    virtual void setKeyboardEnabled(bool enabled);
    virtual void legacyKeyPressed(int keyCode, Event* event) {}
    virtual void legacyKeyReleased(int keyCode, Event* event) {}
    virtual void onKeyPressed(int keyCode, Event* event) {}
    virtual void onKeyReleased(int keyCode, Event* event) {}
    // Keypad and keyboard share one flag and one listener; switching either switches both.
    virtual bool isKeypadEnabled() const { return _keyboardEnabled; }
    virtual void setKeypadEnabled(bool enabled) { setKeyboardEnabled(enabled); }
    virtual void legacyKeypadHook() {}
    virtual void legacyTrailingHook() {}

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    // The listener getters return null while their input is disabled.
    EventListener* getTouchListener() const { return _touchListener; }
    EventListener* getKeyboardListener() const { return _keyboardListener; }
    EventListener* getAccelerationListener() const { return _accelerationListener; }

protected:
    Layer();

    bool _touchEnabled = false;
    bool _accelerometerEnabled = false;
    bool _keyboardEnabled = false;
    // Each listener pointer is set while its listener is registered and reset to null on removal.
    // Nothing here retains them.
    EventListener* _touchListener = nullptr;
    EventListener* _keyboardListener = nullptr;
    EventListener* _accelerationListener = nullptr;
    TouchMode _touchMode = TouchMode::ALL_AT_ONCE;
    bool _swallowsTouches = true;
};

// A layer filled with one colour, drawn as a single quad whose corners are
// transformed on the processor.
class LayerColor : public Layer, public BlendProtocol {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    ~LayerColor() override;

    std::string getDescription() const override;
    // Also moves the quad corners, so the drawn area follows the node size.
    void setContentSize(const Size& size) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    bool init() override;
    // Rewrites the four corner colours from the displayed colour and opacity; call it after
    // changing anything it reads.
    void updateColor() override;

    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    // Read when the queued command runs, so no refresh call is needed. Initialising the layer
    // again overwrites it.
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }

    bool initWithColor(const Color4B& color, float width, float height);
    bool initWithColor(const Color4B& color);

    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);

    // Corners in node space: lower left, lower right, upper left, upper right.
    const Vec2* getSquareVertices() const { return _squareVertices; }
    // Four entries in the same corner order as getSquareVertices.
    const Color4F* getSquareColors() const { return _squareColors; }

protected:
    LayerColor();
    void onDraw(const Mat4& transform, uint32_t flags);

    // Holds only until initWithColor replaces it with non-premultiplied blending.
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Vec2 _squareVertices[4];
    Color4F _squareColors[4];
    // Reused for every draw, so the layer must outlive the queued command.
    CustomCommand _customCommand;
    // Corners after the model-view transform: written by draw, read by onDraw.
    Vec3 _noMVPVertices[4];
};

// A colour layer shaded from its start colour (the node colour) to an end
// colour along a direction.
class LayerGradient : public LayerColor {
public:
    static LayerGradient* create();
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    static LayerGradient* create(const Color4B& start, const Color4B& end, const Vec2& vector);

    ~LayerGradient() override;

    std::string getDescription() const override;
    bool init() override;
    void updateColor() override;

    bool initWithColor(const Color4B& start, const Color4B& end);
    // Sets the end colour, both opacities and the direction, turns compressed interpolation on,
    // and sizes the layer to the window.
    bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector);
    using LayerColor::initWithColor;

    // The start colour is the node colour itself, so setColor changes it too. The getter returns
    // the real colour, not the displayed one.
    void setStartColor(const Color3B& color) { setColor(color); }
    const Color3B& getStartColor() const { return _realColor; }
    void setEndColor(const Color3B& color);
    const Color3B& getEndColor() const { return _endColor; }
    // Separate from the node's opacity, which scales both ends: start opacity 128 at node opacity
    // 128 draws with alpha near 0.25.
    void setStartOpacity(uint8_t opacity);
    uint8_t getStartOpacity() const { return _startOpacity; }
    void setEndOpacity(uint8_t opacity);
    uint8_t getEndOpacity() const { return _endOpacity; }
    void setVector(const Vec2& vector);
    const Vec2& getVector() const { return _alongVector; }
    void setCompressedInterpolation(bool compressed);
    bool isCompressedInterpolation() const { return _compressedInterpolation; }

protected:
    LayerGradient() = default;

    Color3B _endColor;
    uint8_t _startOpacity = 255;
    uint8_t _endOpacity = 255;
    // Points from the start colour towards the end colour; the length is ignored, and zero length
    // gives a flat fill.
    Vec2 _alongVector{0.f, -1.f};
    // When true, the full colour range fits the layer in every direction; when false, only exact
    // diagonals reach both pure colours.
    bool _compressedInterpolation = true;
};

} // namespace ember
