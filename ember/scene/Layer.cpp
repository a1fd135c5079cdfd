/*
 * Connects window-sized nodes to input events and draws the colour variants as a four-corner quad.
 * The enable setters build listeners whose lambdas forward to virtual handlers, and disabling
 * removes them. For colour layers, updateColor fills the corner colours, setContentSize the corner
 * positions, and draw queues a command that later runs onDraw with both. The gradient replaces
 * only the colour step, so its state has to be in place before the base class initialises.
 */
#include "ember/scene/Layer.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <new>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerAcceleration.h"
#include "ember/core/EventListenerKeyboard.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/math/Vec4.h"
#include "ember/platform/Device.h"
#include "ember/renderer/GeometryBuffer.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/SceneRunner.h"

namespace ember {

namespace {

// Output is cut to 63 characters plus the terminator. The format must contain exactly one integer
// conversion, since tag is the only argument passed.
std::string describe(const char* format, int tag) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, tag);
    return buffer;
}

} // namespace

// ---- Layer ----

Layer::Layer() {
    // The anchor sits at the centre but is left out of positioning, so moving the layer places its
    // corner rather than its middle.
    nodeState().ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer::~Layer() = default;

Layer* Layer::create() {
    Layer* layer = new (std::nothrow) Layer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    // Reached with null when allocation failed, which delete accepts, or with a layer whose init
    // returned false.
    delete layer;
    return nullptr;
}

bool Layer::init() {
    // The call is virtual, so for a LayerColor it also moves the quad corners.
    setContentSize(SceneRunner::get()->getWinSize());
    return true;
}

std::string Layer::getDescription() const { return describe("<Layer | Tag = %d>", _tag); }

// Builds the listener from the mode and swallow flag as they are at this moment; later changes to
// either need a rebuild. The lambdas capture this, so the listener must not fire after the layer
// is gone.
void Layer::setTouchEnabled(bool enabled) {
    if (_touchEnabled == enabled) return;
    _touchEnabled = enabled;
    if (enabled) {
        if (_touchListener) return;
        if (_touchMode == TouchMode::ONE_BY_ONE) {
            auto* listener = EventListenerTouchOneByOne::create();
            listener->setSwallowTouches(_swallowsTouches);
            listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
            listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
            listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
            listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
            _touchListener = listener;
        } else {
            // The swallow flag is not passed on in this mode; it matters only to the one-by-one
            // listener.
            auto* listener = EventListenerTouchAllAtOnce::create();
            listener->onTouchesBegan = [this](const std::vector<Touch*>& touches, Event* event) {
                onTouchesBegan(touches, event);
            };
            listener->onTouchesMoved = [this](const std::vector<Touch*>& touches, Event* event) {
                onTouchesMoved(touches, event);
            };
            listener->onTouchesEnded = [this](const std::vector<Touch*>& touches, Event* event) {
                onTouchesEnded(touches, event);
            };
            listener->onTouchesCancelled = [this](const std::vector<Touch*>& touches, Event* event) {
                onTouchesCancelled(touches, event);
            };
            _touchListener = listener;
        }
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else {
        if (_touchListener) _eventDispatcher->removeEventListener(_touchListener);
        // Cleared so that the next enable builds a new listener instead of stopping at the
        // existing-listener check.
        _touchListener = nullptr;
    }
}

void Layer::setTouchMode(TouchMode mode) {
    if (_touchMode == mode) return;
    _touchMode = mode;
    if (_touchEnabled) {
        // The listener type is fixed when it is built, so it has to be replaced. Enabling alone
        // would return early because the flag is already true.
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void Layer::setSwallowsTouches(bool swallowsTouches) {
    if (_swallowsTouches == swallowsTouches) return;
    _swallowsTouches = swallowsTouches;
    // Rebuilds for the same reason as setTouchMode. In ALL_AT_ONCE mode the new value has no
    // effect until the mode changes.
    if (_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

// Switches the device sensor together with the listener. Any old listener is removed before a new
// one is made, so this layer never has two registered.
void Layer::setAccelerometerEnabled(bool enabled) {
    if (enabled == _accelerometerEnabled) return;
    _accelerometerEnabled = enabled;
    Device::setAccelerometerEnabled(enabled);
    if (_accelerationListener) _eventDispatcher->removeEventListener(_accelerationListener);
    _accelerationListener = nullptr;
    if (enabled) {
        _accelerationListener = EventListenerAcceleration::create(
            [this](Acceleration* acceleration, Event* event) { onAcceleration(acceleration, event); });
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_accelerationListener, this);
    }
}

// Works only while the accelerometer is enabled and the layer is running. The interval is not
// stored, so a call made earlier is lost and must be repeated.
void Layer::setAccelerometerInterval(double interval) {
    if (_accelerometerEnabled && _running) Device::setAccelerometerInterval(static_cast<float>(interval));
}

void Layer::setKeyboardEnabled(bool enabled) {
    if (enabled == _keyboardEnabled) return;
    _keyboardEnabled = enabled;
    if (_keyboardListener) _eventDispatcher->removeEventListener(_keyboardListener);
    _keyboardListener = nullptr;
    if (enabled) {
        auto* listener = EventListenerKeyboard::create();
        listener->onKeyPressed = [this](int keyCode, Event* event) { onKeyPressed(keyCode, event); };
        listener->onKeyReleased = [this](int keyCode, Event* event) { onKeyReleased(keyCode, event); };
        _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
        _keyboardListener = listener;
    }
}

// ---- LayerColor ----

LayerColor::LayerColor() = default;

LayerColor::~LayerColor() = default;

LayerColor* LayerColor::create() {
    auto* layer = new (std::nothrow) LayerColor();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

// The result of initWithColor is not checked because it has no failing path; only the allocation
// can fail here.
LayerColor* LayerColor::create(const Color4B& color) {
    auto* layer = new (std::nothrow) LayerColor();
    if (!layer) return nullptr;
    layer->initWithColor(color);
    layer->autorelease();
    return layer;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new (std::nothrow) LayerColor();
    if (!layer) return nullptr;
    layer->initWithColor(color, width, height);
    layer->autorelease();
    return layer;
}

// Starts as black with zero alpha, so a default layer shows nothing until its opacity is raised.
bool LayerColor::init() {
    const Size& size = SceneRunner::get()->getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color) {
    const Size& size = SceneRunner::get()->getWinSize();
    return initWithColor(color, size.width, size.height);
}

// The order matters. Layer::init reaches the overridden setContentSize and fills the corners with
// the window size, so they are zeroed before the requested size is applied. updateColor is virtual
// too: for a gradient it runs the gradient version, which reads fields that must already be set.
bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    Layer::init();
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // Real and displayed values start equal: updateColor reads the displayed ones, while the
    // gradient's getStartColor reports the real one.
    _displayedColor.r = _realColor.r = color.r;
    _displayedColor.g = _realColor.g = color.g;
    _displayedColor.b = _realColor.b = color.b;
    _displayedOpacity = _realOpacity = color.a;
    for (Vec2& vertex : _squareVertices) vertex = Vec2::ZERO;
    updateColor();
    setContentSize(Size(width, height));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgramCache::SHADER_NAME_POSITION_COLOR_NO_MVP));
    return true;
}

std::string LayerColor::getDescription() const { return describe("<LayerColor | Tag = %d>", _tag); }

// Writes only the coordinates that depend on the size; the others stay zero from initialisation. A
// 100 by 50 layer gets (0,0), (100,0), (0,50) and (100,50), the order a triangle strip needs.
void LayerColor::setContentSize(const Size& size) {
    _squareVertices[1].x = size.width;
    _squareVertices[2].y = size.height;
    _squareVertices[3].x = size.width;
    _squareVertices[3].y = size.height;
    Layer::setContentSize(size);
}

void LayerColor::changeWidthAndHeight(float width, float height) { setContentSize(Size(width, height)); }

void LayerColor::changeWidth(float width) { setContentSize(Size(width, nodeState().contentSize.height)); }

void LayerColor::changeHeight(float height) { setContentSize(Size(nodeState().contentSize.width, height)); }

// Scales bytes to the range 0 to 1, so 128 becomes about 0.502. Colour is not multiplied by alpha,
// which fits the non-premultiplied blending chosen in initWithColor.
void LayerColor::updateColor() {
    const Color4F color(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                        _displayedOpacity / 255.0f);
    for (Color4F& corner : _squareColors) corner = color;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    _customCommand.init(nodeState().globalZOrder, transform, flags);
    // The callback captures this and the command is a member, so the layer must stay alive until
    // the renderer has run it.
    _customCommand.func = [this, transform, flags]() { onDraw(transform, flags); };
    renderer->addCommand(&_customCommand);

    // Corners are filled after the command is queued, which relies on the renderer running it
    // later and not inside addCommand.
    for (int i = 0; i < 4; ++i) {
        Vec4 position(_squareVertices[i].x, _squareVertices[i].y, nodeState().positionZ, 1.f);
        modelViewTransform().transformVector(&position);
        // For an affine matrix w stays 1 and the division changes nothing; it matters only with a
        // projective transform.
        _noMVPVertices[i] = Vec3(position.x / position.w, position.y / position.w, position.z / position.w);
    }
}

// Runs when the renderer executes the queued command. The attribute pointers refer to the member
// arrays, so it draws whatever they hold at that moment. Without a program nothing is drawn.
void LayerColor::onDraw(const Mat4& transform, uint32_t flags) {
    GLProgram* program = getGLProgram();
    if (!program) return;
    program->use();
    program->setUniformsForBuiltins(transform);

    glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR);
    const ClientVertexAttribute attributes[] = {
        {GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, false, 0, _noMVPVertices},
        {GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, false, 0, _squareColors},
    };

    glStateBlendFunc(_blendFunc.src, _blendFunc.dst);
    // The strip forms two triangles, corners 0-1-2 and 1-2-3, which together cover the rectangle.
    GeometryBuffer::drawClientArrays(GL_TRIANGLE_STRIP, 0, 4, attributes, 2);

    if (Renderer* renderer = Renderer::getCurrent()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(4);
    }
}

// ---- LayerGradient ----

LayerGradient::~LayerGradient() = default;

LayerGradient* LayerGradient::create() {
    auto* layer = new (std::nothrow) LayerGradient();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

// The default direction points down, which puts the start colour at the top edge and the end
// colour at the bottom.
LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end) {
    return create(start, end, Vec2(0.f, -1.f));
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& vector) {
    auto* layer = new (std::nothrow) LayerGradient();
    if (layer && layer->initWithColor(start, end, vector)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool LayerGradient::init() { return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255)); }

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end) {
    return initWithColor(start, end, Vec2(0.f, -1.f));
}

// Everything updateColor reads is stored before the base call, because that call already runs it.
// The node gets alpha 255 and start.a goes to _startOpacity alone; passing it to both would apply
// it twice, turning 128 into about 0.25 instead of 0.5, and would fade the end colour as well.
bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector) {
    _endColor = Color3B(end.r, end.g, end.b);
    _endOpacity = end.a;
    _startOpacity = start.a;
    _alongVector = vector;
    _compressedInterpolation = true;
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

std::string LayerGradient::getDescription() const { return describe("<LayerGradient | Tag = %d>", _tag); }

void LayerGradient::updateColor() {
    // Fills all corners with the node colour first, so a zero-length direction leaves a flat layer
    // instead of dividing by zero below.
    LayerColor::updateColor();

    const float h = _alongVector.length();
    if (h == 0.f) return;

    const float c = 1.4142135f;
    Vec2 u(_alongVector.x / h, _alongVector.y / h);
    // Stretches the unit direction until |x| + |y| equals the square root of 2, so two opposite
    // corners or edges reach the pure colours. For (0,-1) the corner weights run from 0 to 2.83;
    // without this they run from 0.41 to 2.41, about 15% to 85% of the blend. An exact diagonal is
    // unchanged.
    if (_compressedInterpolation) {
        const float h2 = 1.f / (std::fabs(u.x) + std::fabs(u.y));
        u = u * (h2 * c);
    }

    // The node's opacity multiplies both ends, so fading the layer keeps the ratio between start
    // and end alpha.
    const float opacity = _displayedOpacity / 255.0f;
    const Color4F S(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                    _startOpacity * opacity / 255.0f);
    const Color4F E(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f, _endOpacity * opacity / 255.0f);

    // The divisor is the largest possible weight, twice c: weight 0 gives the end colour and 2.83
    // the start colour.
    auto mix = [&](float weight) {
        const float t = weight / 2.828427f;
        return Color4F(E.r + (S.r - E.r) * t, E.g + (S.g - E.g) * t, E.b + (S.b - E.b) * t, E.a + (S.a - E.a) * t);
    };
    _squareColors[0] = mix(c + u.x + u.y);
    _squareColors[1] = mix(c - u.x + u.y);
    _squareColors[2] = mix(c + u.x - u.y);
    _squareColors[3] = mix(c - u.x - u.y);
}

// The end colour is no part of the node colour, so the corners must be recomputed here.
void LayerGradient::setEndColor(const Color3B& color) {
    _endColor = color;
    updateColor();
}

void LayerGradient::setStartOpacity(uint8_t opacity) {
    _startOpacity = opacity;
    updateColor();
}

void LayerGradient::setEndOpacity(uint8_t opacity) {
    _endOpacity = opacity;
    updateColor();
}

// Only the direction counts, as updateColor normalises it: (0,-5) shades like (0,-1).
void LayerGradient::setVector(const Vec2& vector) {
    _alongVector = vector;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compressed) {
    _compressedInterpolation = compressed;
    updateColor();
}

} // namespace ember
