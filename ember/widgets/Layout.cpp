/*
 * Arranges child widgets, paints an optional background, clips its content and moves directional
 * focus among its children. Setters mostly record a value and raise a dirty flag; visit then fits
 * the renderers, runs doLayout and draws plainly, through a stencil or through a scissor box.
 * Clipping steps are queued as commands during visit and take effect when the renderer runs them.
 * Focus search climbs and descends between nested layouts: _isFocusPassing marks a layout that is
 * being handed the focus, and a depth counter shared by all layouts ends endless bouncing.
 */
#include "ember/renderer/GLStateCache.h"
#include "ember/widgets/Layout.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cfloat>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/ObjectFactory.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/renderer/MatrixStack.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/StencilStateManager.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Layer.h"
#include "ember/widgets/Scale9Sprite.h"

namespace ember {
namespace ui {

namespace {

Ref* createLayoutInstance() { return Layout::create(); }

// Gives -1 for a node that is not a child. nextFocusedWidget builds on that: -1 + 1 makes its
// search start at child 0.
int indexOfChild(const Vector<Node*>& children, const Node* child) {
    for (size_t i = 0; i < children.size(); ++i)
        if (children.at(i) == child) return static_cast<int>(i);
    return -1;
}

// Relies on the four directions lying side by side in the enum, with LEFT the lowest and DOWN the
// highest value. A new direction placed between them would be accepted as well.
bool isDirection(Widget::FocusDirection direction) {
    const int value = static_cast<int>(direction);
    return value >= static_cast<int>(Widget::FocusDirection::LEFT) &&
           value <= static_cast<int>(Widget::FocusDirection::DOWN);
}

// Passing focus between nested layouts can bounce between a parent and a child that
// both decline it; past this depth the focus stays where it is.
constexpr int kMaxFocusDepth = 64;
// Shared by all layouts, because one search runs through many of them; a counter in each layout
// would not see the whole depth.
int s_focusDepth = 0;

// Lowers the counter on every way out of the search, so an early return cannot leave it raised for
// later searches.
struct FocusDepthGuard {
    FocusDepthGuard() { ++s_focusDepth; }
    ~FocusDepthGuard() { --s_focusDepth; }
};

} // namespace

// --- Construction ------------------------------------------------------------

Layout::Layout() : _stencilStateManager(new StencilStateManager()) {}

Layout* Layout::create() {
    auto* layout = new (std::nothrow) Layout();
    if (layout && layout->init()) {
        layout->autorelease();
        return layout;
    }
    delete layout;
    return nullptr;
}

void Layout::registerClass() { ObjectFactory::ClassInfo("Layout", &createLayoutInstance); }

Layout::~Layout() {
    // Balances the retain in setClippingEnabled. The stencil is not a child, so removing the
    // children does not let go of it.
    if (_clippingStencil) _clippingStencil->release();
    _clippingStencil = nullptr;
}

std::string Layout::getDescription() const { return "Layout"; }

bool Layout::init() {
    if (!Widget::init()) return false;
    // A layout is sized by its owner and not by a picture, so the custom size applies. It starts
    // at zero with its anchor at the lower-left corner.
    ignoreContentAdaptWithSize(false);
    setContentSize(Size::ZERO);
    setAnchorPoint(Vec2::ZERO);
    // A default way to pick a child when focus enters. chooseChildSearch swaps it for the nearest
    // or the farthest search according to where the focus comes from.
    onPassFocusToChild = [this](FocusDirection direction, Widget* base) { return nearestChildIndex(direction, base); };
    return true;
}

// --- Children ----------------------------------------------------------------

// The name form keeps the child's tag as well as its name; the tag form would clear the name.
void Layout::addChild(Node* child) { addChild(child, child->getLocalZOrder(), child->getName()); }

void Layout::addChild(Node* child, int localZOrder) { addChild(child, localZOrder, child->getName()); }

void Layout::addChild(Node* child, int localZOrder, int tag) {
    // The parameter is supplied before the child is added, so a layout manager finds one of the
    // right kind on each widget. Plain nodes get none.
    if (auto* widget = dynamic_cast<Widget*>(child)) supplyDefaultLayoutParameter(widget);
    // The child takes over the layout's global order, so that both are sorted into the same place
    // in the render queue.
    child->setGlobalZOrder(nodeState().globalZOrder);
    Widget::addChild(child, localZOrder, tag);
    _doLayoutDirty = true;
}

void Layout::addChild(Node* child, int localZOrder, const std::string& name) {
    if (auto* widget = dynamic_cast<Widget*>(child)) supplyDefaultLayoutParameter(widget);
    child->setGlobalZOrder(nodeState().globalZOrder);
    Widget::addChild(child, localZOrder, name);
    _doLayoutDirty = true;
}

void Layout::removeChild(Node* child, bool cleanup) {
    Widget::removeChild(child, cleanup);
    _doLayoutDirty = true;
}

void Layout::removeAllChildren() {
    Widget::removeAllChildren();
    _doLayoutDirty = true;
}

void Layout::removeAllChildrenWithCleanup(bool cleanup) {
    Widget::removeAllChildrenWithCleanup(cleanup);
    _doLayoutDirty = true;
}

// Gives the widget a parameter of the kind the current layout type needs. One of the right kind is
// kept with its margins; a missing one, or one of another kind, is replaced, because the cast
// yields null in both cases. For other layout types the widget is left as it is.
void Layout::supplyDefaultLayoutParameter(Widget* widget) {
    LayoutParameter* current = widget->getLayoutParameter();
    switch (_layoutType) {
        case Type::VERTICAL:
        case Type::HORIZONTAL:
            if (!dynamic_cast<LinearLayoutParameter*>(current))
                widget->setLayoutParameter(LinearLayoutParameter::create());
            break;
        case Type::RELATIVE:
            if (!dynamic_cast<RelativeLayoutParameter*>(current))
                widget->setLayoutParameter(RelativeLayoutParameter::create());
            break;
        default:
            break;
    }
}

void Layout::setGlobalZOrder(float globalZOrder) {
    ProtectedNode::setGlobalZOrder(globalZOrder);
    // The stencil is outside the child lists, so it has to be told separately; with a different
    // global order it would be drawn apart from the commands around it.
    if (_clippingStencil) _clippingStencil->setGlobalZOrder(globalZOrder);
    for (Node* child : _children) child->setGlobalZOrder(globalZOrder);
}

void Layout::setCameraMask(unsigned short mask, bool applyChildren) {
    ProtectedNode::setCameraMask(mask, applyChildren);
    // Without the same mask, a camera could draw the content but not the stencil shape that limits
    // it.
    if (_clippingStencil) _clippingStencil->setCameraMask(mask, applyChildren);
}

void Layout::onEnter() {
    Widget::onEnter();
    // The stencil has no parent to forward enter and exit, so the layout does it here and in
    // onExit.
    if (_clippingStencil) _clippingStencil->onEnter();
    // The layout may have come under another parent, so both the arrangement and the cached clip
    // box are worked out again.
    _doLayoutDirty = true;
    _clippingRectDirty = true;
}

void Layout::onExit() {
    Widget::onExit();
    if (_clippingStencil) _clippingStencil->onExit();
}

void Layout::onSizeChanged() {
    Widget::onSizeChanged();
    // The stencil polygon is built from the content size and has to be redrawn whenever that
    // changes.
    updateStencilShape();
    _doLayoutDirty = true;
    _clippingRectDirty = true;
    if (_backGroundImage) {
        _backGroundImage->setPosition(nodeState().contentSize.width / 2.f, nodeState().contentSize.height / 2.f);
        // In nine-slice mode the image follows the new size; otherwise it keeps the size of its
        // texture and is just centred again.
        updateBackGroundImageSize();
    }
    if (_colorRender) _colorRender->setContentSize(nodeState().contentSize);
    if (_gradientRender) _gradientRender->setContentSize(nodeState().contentSize);
}

// --- Layout ------------------------------------------------------------------

void Layout::setLayoutType(Type type) {
    _layoutType = type;
    for (Node* child : _children) {
        // Children added under the old type may hold a parameter of the wrong kind, so each widget
        // is checked again.
        if (auto* widget = dynamic_cast<Widget*>(child)) supplyDefaultLayoutParameter(widget);
    }
    _doLayoutDirty = true;
}

void Layout::forceDoLayout() {
    requestDoLayout();
    doLayout();
}

void Layout::doLayout() {
    // Repeated calls cost nothing until something raises the flag again.
    if (!_doLayoutDirty) return;
    // Sorting comes first, since the managers place children in list order.
    sortAllChildren();
    if (LayoutManager* manager = createLayoutManager()) manager->doLayout(this);
    // Cleared last, so that a request raised by the placing itself does not trigger another pass
    // on the next visit.
    _doLayoutDirty = false;
}

// Null means that no manager applies and the children keep the positions they were given.
LayoutManager* Layout::createLayoutManager() {
    switch (_layoutType) {
        case Type::VERTICAL:
            return LinearVerticalLayoutManager::create();
        case Type::HORIZONTAL:
            return LinearHorizontalLayoutManager::create();
        case Type::RELATIVE:
            return RelativeLayoutManager::create();
        default:
            return nullptr;
    }
}

Size Layout::getLayoutContentSize() const { return nodeState().contentSize; }

const Vector<Node*>& Layout::getLayoutElements() const { return _children; }

// --- Background colour -------------------------------------------------------

void Layout::setBackGroundColorType(BackGroundColorType type) {
    if (_colorType == type) return;
    // First takes down the renderer of the old type. From NONE both pointers are cleared by
    // falling through to the GRADIENT case, while SOLID stops after its own renderer.
    switch (_colorType) {
        case BackGroundColorType::NONE:
        case BackGroundColorType::SOLID:
            if (_colorRender) removeProtectedChild(_colorRender, true);
            _colorRender = nullptr;
            if (_colorType == BackGroundColorType::SOLID) break;
            [[fallthrough]];
        case BackGroundColorType::GRADIENT:
            if (_gradientRender) removeProtectedChild(_gradientRender, true);
            _gradientRender = nullptr;
            break;
    }
    // Changed between the two switches: the first one works on the old type, the second on the new
    // one.
    _colorType = type;
    switch (_colorType) {
        case BackGroundColorType::SOLID:
            _colorRender = LayerColor::create();
            _colorRender->setContentSize(nodeState().contentSize);
            _colorRender->setOpacity(_cOpacity);
            _colorRender->setColor(_cColor);
            // Order -2 puts the colour behind the background image, which is added at -1.
            addProtectedChild(_colorRender, -2, -1);
            break;
        case BackGroundColorType::GRADIENT:
            _gradientRender = LayerGradient::create();
            // A new renderer knows nothing of earlier setter calls, so size, opacity, colours and
            // direction are all passed on from the stored fields.
            _gradientRender->setContentSize(nodeState().contentSize);
            _gradientRender->setOpacity(_cOpacity);
            _gradientRender->setStartColor(_gStartColor);
            _gradientRender->setEndColor(_gEndColor);
            _gradientRender->setVector(_alongVector);
            addProtectedChild(_gradientRender, -2, -1);
            break;
        default:
            break;
    }
}

void Layout::setBackGroundColor(const Color3B& color) {
    _cColor = color;
    // Without a renderer the colour is just remembered; setBackGroundColorType applies it when it
    // creates one.
    if (_colorRender) _colorRender->setColor(color);
}

void Layout::setBackGroundColor(const Color3B& startColor, const Color3B& endColor) {
    _gStartColor = startColor;
    _gEndColor = endColor;
    if (_gradientRender) {
        _gradientRender->setStartColor(startColor);
        _gradientRender->setEndColor(endColor);
    }
}

void Layout::setBackGroundColorOpacity(uint8_t opacity) {
    _cOpacity = opacity;
    switch (_colorType) {
        case BackGroundColorType::SOLID:
            if (_colorRender) _colorRender->setOpacity(opacity);
            break;
        case BackGroundColorType::GRADIENT:
            if (_gradientRender) _gradientRender->setOpacity(opacity);
            break;
        default:
            break;
    }
}

void Layout::setBackGroundColorVector(const Vec2& vector) {
    _alongVector = vector;
    if (_gradientRender) _gradientRender->setVector(vector);
}

// --- Background image --------------------------------------------------------

void Layout::createBackGroundImageRenderer() {
    _backGroundImage = Scale9Sprite::create();
    _backGroundImage->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    addProtectedChild(_backGroundImage, -1, -1);
    _backGroundImage->setPosition(nodeState().contentSize.width / 2.f, nodeState().contentSize.height / 2.f);
}

void Layout::updateBackGroundImageSize() {
    if (!_backGroundImage) return;
    // A nine-slice image fills the whole layout, while a simple one is shown at its texture size.
    // In a layout of 300 by 200, a picture of 64 by 64 stays at 64 by 64 unless slicing is on.
    _backGroundImage->setPreferredSize(_backGroundScale9Enabled ? nodeState().contentSize
                                                                : _backGroundImageTextureSize);
}

void Layout::setBackGroundImage(const std::string& fileName, TextureResType texType) {
    // An empty name is ignored and does not remove an existing image.
    // setBackGroundImageScale9Enabled depends on this when it is called before any image is set.
    if (fileName.empty()) return;
    if (!_backGroundImage) {
        createBackGroundImageRenderer();
        _backGroundImage->setRenderingType(_backGroundScale9Enabled ? Scale9Sprite::RenderingType::SLICE
                                                                    : Scale9Sprite::RenderingType::SIMPLE);
    }
    _backGroundImageFileName = fileName;
    _bgImageTexType = texType;
    switch (texType) {
        case TextureResType::LOCAL:
            _backGroundImage->initWithFile(fileName);
            break;
        case TextureResType::PLIST:
            _backGroundImage->initWithSpriteFrameName(fileName);
            break;
        default:
            break;
    }
    // Read straight after loading and before updateBackGroundImageSize stretches the sprite, so
    // that the picture's own size is what gets stored.
    _backGroundImageTextureSize = _backGroundImage->getContentSize();
    _backGroundImage->setPosition(nodeState().contentSize.width / 2.f, nodeState().contentSize.height / 2.f);
    updateBackGroundImageSize();
    // Colour and opacity are applied again after each load, so they hold for the new picture too.
    _backGroundImage->setColor(_backGroundImageColor);
    _backGroundImage->setOpacity(_backGroundImageOpacity);
}

void Layout::setBackGroundImageScale9Enabled(bool enabled) {
    if (_backGroundScale9Enabled == enabled) return;
    _backGroundScale9Enabled = enabled;
    if (!_backGroundImage) {
        createBackGroundImageRenderer();
        // Loads the recorded picture into the new sprite. If there is no name yet, the call
        // returns at once and the sprite stays without a picture.
        setBackGroundImage(_backGroundImageFileName, _bgImageTexType);
    }
    _backGroundImage->setRenderingType(enabled ? Scale9Sprite::RenderingType::SLICE
                                               : Scale9Sprite::RenderingType::SIMPLE);
    updateBackGroundImageSize();
    // Insets set while slicing was off were stored but not passed to the sprite, so they are
    // handed over now.
    setBackGroundImageCapInsets(_backGroundImageCapInsets);
}

void Layout::setBackGroundImageCapInsets(const Rect& capInsets) {
    _backGroundImageCapInsets = capInsets;
    if (_backGroundScale9Enabled && _backGroundImage) _backGroundImage->setCapInsets(capInsets);
}

void Layout::setBackGroundImageColor(const Color3B& color) {
    _backGroundImageColor = color;
    if (_backGroundImage) _backGroundImage->setColor(color);
}

void Layout::setBackGroundImageOpacity(uint8_t opacity) {
    _backGroundImageOpacity = opacity;
    if (_backGroundImage) _backGroundImage->setOpacity(opacity);
}

// --- Clipping ----------------------------------------------------------------

void Layout::setClippingEnabled(bool enabled) {
    if (enabled == _clippingEnabled) return;
    // Set before updateStencilShape is called below, because that method returns early while
    // clipping is off.
    _clippingEnabled = enabled;
    _clippingRectDirty = true;
    // Scissor clipping needs no node of its own; its box is computed when it is needed.
    if (_clippingType != ClippingType::STENCIL) return;
    if (enabled) {
        _clippingStencil = DrawNode::create(2.0f);
        _clippingStencil->setGlobalZOrder(nodeState().globalZOrder);
        // A stencil made while the layout is already running has missed onEnter, so it gets the
        // call here.
        if (_running) _clippingStencil->onEnter();
        // create() returns an autoreleased node, and no parent holds it, so the layout must keep
        // its own reference.
        _clippingStencil->retain();
        updateStencilShape();
    } else if (_clippingStencil) {
        if (_running) _clippingStencil->onExit();
        _clippingStencil->release();
        _clippingStencil = nullptr;
    }
}

void Layout::setClippingType(ClippingType type) {
    if (type == _clippingType) return;
    const bool enabled = _clippingEnabled;
    // Clipping is switched off under the old type and on again under the new one, because
    // setClippingEnabled looks at the current type to decide whether to free or create the
    // stencil. Changing the type first would leave an old stencil behind.
    setClippingEnabled(false);
    _clippingType = type;
    setClippingEnabled(enabled);
}

void Layout::updateStencilShape() {
    if (!_clippingStencil || !_clippingEnabled || _clippingType != ClippingType::STENCIL) return;
    // Without clearing, the polygon of the earlier size would remain, and a layout that shrank
    // would still clip to its larger area.
    _clippingStencil->clear();
    const Vec2 corners[4] = {Vec2(0.f, 0.f), Vec2(nodeState().contentSize.width, 0.f),
                             Vec2(nodeState().contentSize.width, nodeState().contentSize.height),
                             Vec2(0.f, nodeState().contentSize.height)};
    const Color4F green(0.f, 1.f, 0.f, 1.f);
    _clippingStencil->drawPolygon(corners, 4, green, 0.f, green);
}

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // A hidden layout returns before any work; its dirty flags stay raised and are dealt with when
    // it is shown again.
    if (!nodeState().visible) return;
    // Renderers are fitted and children placed before anything is queued, so that this frame is
    // drawn with the new sizes and positions.
    adaptRenderers();
    doLayout();
    if (!_clippingEnabled) {
        Widget::visit(renderer, parentTransform, parentFlags);
        return;
    }
    switch (_clippingType) {
        case ClippingType::STENCIL:
            visitWithStencil(renderer, parentTransform, parentFlags);
            break;
        case ClippingType::SCISSOR:
            visitWithScissor(renderer, parentTransform, parentFlags);
            break;
        default:
            break;
    }
}

void Layout::visitWithStencil(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Must come first, since it updates the model-view transform that is pushed and passed to the
    // children below.
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    MatrixStack* stack = MatrixStack::getCurrent();
    stack->push(MatrixStackType::MODELVIEW, modelViewTransform());

    _groupCommand.init(nodeState().globalZOrder);
    // The renderer is given the address of a command, which is why the commands are fields and not
    // locals: they must still exist when the queue is run.
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    _beforeVisitCmdStencil.init(nodeState().globalZOrder);
    // Runs when the queue is worked through, not here. The layout must therefore live until its
    // commands have been run.
    _beforeVisitCmdStencil.func = [this]() { _stencilStateManager->beginStencilWrite(); };
    renderer->addCommand(&_beforeVisitCmdStencil);
    // The shape is queued between the two state changes, so it goes into the stencil and does not
    // limit itself. Swapping these steps would break the mask.
    if (_clippingStencil) _clippingStencil->visit(renderer, modelViewTransform(), flags);
    _afterDrawStencilCmd.init(nodeState().globalZOrder);
    _afterDrawStencilCmd.func = [this]() { _stencilStateManager->beginClippedContent(); };
    renderer->addCommand(&_afterDrawStencilCmd);

    // Both lists must be sorted for the loops below, which stop at the first child that belongs
    // after the layout's own drawing.
    sortAllChildren();
    sortAllProtectedChildren();
    size_t i = 0;
    for (; i < _children.size() && visitedBeforeDraw(_children.at(i)); ++i)
        _children.at(i)->visit(renderer, modelViewTransform(), flags);
    // i and j carry on after draw() where they stopped. The order is: early children, early
    // protected children, the layout itself, the remaining protected children, then the remaining
    // children on top.
    size_t j = 0;
    for (; j < _protectedChildren.size() && visitedBeforeDraw(_protectedChildren.at(j)); ++j)
        _protectedChildren.at(j)->visit(renderer, modelViewTransform(), flags);
    draw(renderer, modelViewTransform(), flags);
    for (; j < _protectedChildren.size(); ++j) _protectedChildren.at(j)->visit(renderer, modelViewTransform(), flags);
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, modelViewTransform(), flags);

    _afterVisitCmdStencil.init(nodeState().globalZOrder);
    _afterVisitCmdStencil.func = [this]() { _stencilStateManager->endClipping(); };
    renderer->addCommand(&_afterVisitCmdStencil);
    // Group and matrix are closed again to match the pushes above; a return in between would leave
    // later nodes in this group and under this transform.
    renderer->popGroup();
    stack->pop(MatrixStackType::MODELVIEW);
}

void Layout::visitWithScissor(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // The layout's own move counts as well as its parents': the box follows the layout.
    if ((parentFlags & FLAGS_DIRTY_MASK) || nodeState().transformUpdated || nodeState().contentSizeDirty)
        _clippingRectDirty = true;
    // The clip box is set by one command and undone by another, with the whole content queued
    // between them.
    _beforeVisitCmdScissor.init(nodeState().globalZOrder);
    _beforeVisitCmdScissor.func = [this]() { beginScissor(); };
    renderer->addCommand(&_beforeVisitCmdScissor);
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
    _afterVisitCmdScissor.init(nodeState().globalZOrder);
    _afterVisitCmdScissor.func = [this]() { endScissor(); };
    renderer->addCommand(&_afterVisitCmdScissor);
}

void Layout::beginScissor() {
    GLView* view = Director::getInstance()->getOpenGLView();
    if (!view) return;
    // The earlier state and box are saved so that nested layouts can hand them back. An inner
    // layout finds the test on and later restores the outer box; the outermost finds it off and
    // switches it off again.
    _scissorOldState = view->isScissorEnabled();
    if (!_scissorOldState) glStateSetScissorTest(true);
    const Rect& clip = getClippingRect();
    _clippingOldRect = view->getScissorRect();
    if (!_clippingOldRect.equals(clip))
        view->setScissorInPoints(clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
}

void Layout::endScissor() {
    GLView* view = Director::getInstance()->getOpenGLView();
    if (!view) return;
    if (_scissorOldState) {
        // Nothing needs to be set when both boxes are equal, which matches the test in
        // beginScissor.
        if (!_clippingOldRect.equals(_clippingRect))
            view->setScissorInPoints(_clippingOldRect.origin.x, _clippingOldRect.origin.y, _clippingOldRect.size.width,
                                     _clippingOldRect.size.height);
    } else {
        glStateSetScissorTest(false);
    }
}

const Rect& Layout::getClippingRect() { return computeClippingRect(); }

// The world position of the local origin is already the lower-left corner of the
// content, whatever the anchor point: the box starts there.
const Rect& Layout::computeClippingRect() {
    if (!_clippingRectDirty) return _clippingRect;
    // Starts the computation of the box in world coordinates. Just the scale terms a and d of the
    // transform enter its size, so with a scale of 2 a content width of 50 becomes 100, and the
    // box stays parallel to the axes.
    const Vec2 origin = convertToWorldSpace(Vec2::ZERO);
    const AffineTransform t = getNodeToWorldAffineTransform();
    const float W = nodeState().contentSize.width * t.a;
    const float H = nodeState().contentSize.height * t.d;

    // Looks for the nearest clipping layout above. The chain ends at the first ancestor that is
    // not a Layout, so a plain node in between cuts the link to clipping layouts further up.
    _clippingParent = nullptr;
    for (Node* node = getParent(); node; node = node->getParent()) {
        auto* layout = dynamic_cast<Layout*>(node);
        if (!layout) break;
        if (layout->isClippingEnabled()) {
            _clippingParent = layout;
            break;
        }
    }

    if (!_clippingParent) {
        _clippingRect = Rect(origin.x, origin.y, W, H);
    } else {
        // The parent's box has already been cut by its own clipping parent, so one step covers the
        // whole chain.
        const Rect parentRect = _clippingParent->computeClippingRect();
        // Negative left or bottom, and positive right or top, tell how far this box sticks out.
        // Parent (0, 0, 100, 100) and a box at (-10, 20) of 50 by 100 give left = -10, right =
        // -60, bottom = 20 and top = 20. The result is (0, 20) with width 50 - 10 = 40 and height
        // 100 - 20 = 80.
        const float left = origin.x - parentRect.origin.x;
        const float bottom = origin.y - parentRect.origin.y;
        const float right = (origin.x + W) - (parentRect.origin.x + parentRect.size.width);
        const float top = (origin.y + H) - (parentRect.origin.y + parentRect.size.height);
        const float x = left < 0.f ? parentRect.origin.x : origin.x;
        const float y = bottom < 0.f ? parentRect.origin.y : origin.y;
        // The limit of 0 covers a box that lies wholly outside its parent, where the difference
        // would be negative.
        const float width = std::max(W + std::min(left, 0.f) - std::max(right, 0.f), 0.f);
        const float height = std::max(H - std::max(top, 0.f) + std::min(bottom, 0.f), 0.f);
        _clippingRect = Rect(x, y, width, height);
    }
    _clippingRectDirty = false;
    return _clippingRect;
}

// --- Cloning -----------------------------------------------------------------

Widget* Layout::createCloneInstance() { return Layout::create(); }

void Layout::copyClonedWidgetChildren(Widget* model) { Widget::copyClonedWidgetChildren(model); }

// Goes through the setters and not the fields, so that the copy builds its own renderers and
// stencil. The slice setting comes before the image, which is then loaded into a sprite of the
// right kind.
void Layout::copySpecialProperties(Widget* model) {
    auto* layout = dynamic_cast<Layout*>(model);
    if (!layout) return;
    setBackGroundImageScale9Enabled(layout->_backGroundScale9Enabled);
    setBackGroundImage(layout->_backGroundImageFileName, layout->_bgImageTexType);
    setBackGroundImageCapInsets(layout->_backGroundImageCapInsets);
    setBackGroundColorType(layout->_colorType);
    setBackGroundColor(layout->_cColor);
    setBackGroundColor(layout->_gStartColor, layout->_gEndColor);
    setBackGroundColorOpacity(layout->_cOpacity);
    setBackGroundColorVector(layout->_alongVector);
    setLayoutType(layout->_layoutType);
    setClippingEnabled(layout->_clippingEnabled);
    setClippingType(layout->_clippingType);
    _isInterceptTouch = layout->_isInterceptTouch;
    _loopFocus = layout->_loopFocus;
    _passFocusToChild = layout->_passFocusToChild;
}

// --- Focus -------------------------------------------------------------------

Widget* Layout::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    if (s_focusDepth >= kMaxFocusDepth) {
        log("Layout: focus search too deep, focus stays");
        return current;
    }
    FocusDepthGuard guard;

    // This branch is for a layout that holds the focus or is being handed it, in contrast to one
    // that is asked to move on from a child. The flag is cleared at once, so each handover counts
    // for one call.
    if (_isFocusPassing || isFocused()) {
        auto* parent = dynamic_cast<Layout*>(getParent());
        _isFocusPassing = false;
        // A layout that does not pass focus to its children takes it for itself when it has no
        // parent layout, and otherwise sends the search upwards.
        if (!_passFocusToChild) {
            if (!parent) return this;
            parent->_isFocusPassing = true;
            return parent->findNextFocusedWidget(direction, this);
        }
        Widget* result = passFocusToChild(direction, current);
        // A layout as the result means that no child took the focus, since passFocusToChild
        // returns the layout itself in that case. The parent is then asked to move on from here.
        if (dynamic_cast<Layout*>(result) && parent) {
            parent->_isFocusPassing = true;
            return parent->findNextFocusedWidget(direction, this);
        }
        return result;
    }

    // Nothing moves when there is no current widget, or when it neither has the focus nor is a
    // layout on the path of the search.
    if (!current || !(current->isFocused() || dynamic_cast<Layout*>(current))) return current;
    bool alongThisLayout = false;
    switch (_layoutType) {
        case Type::HORIZONTAL:
            if (direction == FocusDirection::LEFT) return previousFocusedWidget(direction, current);
            if (direction == FocusDirection::RIGHT) return nextFocusedWidget(direction, current);
            // A row cannot answer up or down itself; the same holds for a column with left and
            // right. Such a move has to be settled further up, using this whole layout as the
            // starting point.
            alongThisLayout = direction == FocusDirection::UP || direction == FocusDirection::DOWN;
            break;
        case Type::VERTICAL:
            if (direction == FocusDirection::UP) return previousFocusedWidget(direction, current);
            if (direction == FocusDirection::DOWN) return nextFocusedWidget(direction, current);
            alongThisLayout = direction == FocusDirection::LEFT || direction == FocusDirection::RIGHT;
            break;
        default:
            break;
    }
    if (!alongThisLayout) return current;
    // Going up is worthwhile if some enclosing layout still has a neighbour in that direction, or
    // if one of them wraps around.
    if (!isLastInContainer(this, direction) || ancestorLoopsFocus(current, direction))
        return Widget::findNextFocusedWidget(direction, this);
    return current;
}

Widget* Layout::answerFromChildLayout(Layout* layout, FocusDirection direction) {
    // The flag makes the child layout take the first branch of findNextFocusedWidget, which picks
    // one of its own children.
    layout->_isFocusPassing = true;
    return layout->findNextFocusedWidget(direction, layout);
}

// Walks backwards from the current child and steps over widgets that cannot take the focus. In [A,
// B, C] with B disabled, a start at C first tries B, makes it the current one and then reaches A.
// From A, a looping layout goes on with C; another one asks the levels above.
Widget* Layout::previousFocusedWidget(FocusDirection direction, Widget* current) {
    // Each step visits another child; twice the count bounds a full wrap-around.
    const int bound = 2 * static_cast<int>(_children.size()) + 2;
    for (int step = 0; step < bound; ++step) {
        const int index = indexOfChild(_children, current);
        Widget* candidate = nullptr;
        if (index > 0) {
            candidate = childWidgetFromIndex(index - 1);
            // Only widgets before the current one count as previous.
            if (candidate && indexOfChild(_children, candidate) >= index) candidate = nullptr;
        }
        if (!candidate) {
            if (!_loopFocus) {
                if (!isLastInContainer(current, direction) || ancestorLoopsFocus(this, direction))
                    return Widget::findNextFocusedWidget(direction, this);
                break;
            }
            // Without this test a loop with no focusable child would circle until the step bound
            // ends it.
            if (!hasFocusEnabledChild()) break;
            candidate = childWidgetFromIndex(static_cast<int>(_children.size()) - 1);
            if (!candidate) break;
        }
        auto* layout = dynamic_cast<Layout*>(candidate);
        // A layout counts as a target only if it is focusable itself and has a focusable direct
        // child; otherwise the focus would enter it and find nobody to take it.
        if (candidate->isFocusEnabled() && (!layout || layout->hasFocusEnabledChild())) {
            if (layout) return answerFromChildLayout(layout, direction);
            dispatchFocusEvent(current, candidate);
            return candidate;
        }
        current = candidate;
    }
    // Reached when no widget could take the focus. A layout is returned as it stands, so that a
    // caller higher up can go on with it; otherwise the focus stays where it is.
    return dynamic_cast<Layout*>(current) ? current : getCurrentFocusedWidget();
}

// The mirror image of previousFocusedWidget: it walks towards the end of the list and wraps around
// to child 0. A current widget that is not a child here gives index -1, so the search begins with
// the first child.
Widget* Layout::nextFocusedWidget(FocusDirection direction, Widget* current) {
    const int bound = 2 * static_cast<int>(_children.size()) + 2;
    const int count = static_cast<int>(_children.size());
    for (int step = 0; step < bound; ++step) {
        const int index = indexOfChild(_children, current);
        const int nextIndex = index + 1; // 0 when current is not a child
        Widget* candidate = nullptr;
        if (nextIndex < count) {
            candidate = childWidgetFromIndex(nextIndex);
            // The lookup searches in both directions, so null means that this layout holds no
            // widget at all.
            if (!candidate) return current;
            // Only widgets after the current one count as next.
            if (indexOfChild(_children, candidate) <= index) candidate = nullptr;
        }
        if (!candidate) {
            if (!_loopFocus) {
                if (!isLastInContainer(current, direction) || ancestorLoopsFocus(this, direction))
                    return Widget::findNextFocusedWidget(direction, this);
                break;
            }
            if (!hasFocusEnabledChild()) break;
            candidate = childWidgetFromIndex(0);
            if (!candidate) break;
        }
        auto* layout = dynamic_cast<Layout*>(candidate);
        if (candidate->isFocusEnabled() && (!layout || layout->hasFocusEnabledChild())) {
            if (layout) return answerFromChildLayout(layout, direction);
            // The listener is told before the return; for a nested layout this is left to the
            // layout that finds the final child.
            dispatchFocusEvent(current, candidate);
            return candidate;
        }
        current = candidate;
    }
    return dynamic_cast<Layout*>(current) ? current : getCurrentFocusedWidget();
}

// Tells whether the widget is at the outer edge in this direction at every level above it. Levels
// that run across the direction are passed over. For a row inside a column, DOWN ignores the place
// within the row and tests whether the row is last in the column.
bool Layout::isLastInContainer(Widget* widget, FocusDirection direction) const {
    const Node* element = widget;
    while (element) {
        auto* parent = dynamic_cast<const Layout*>(element->getParent());
        if (!parent) break;
        const Vector<Node*>& siblings = parent->getChildren();
        const bool first = !siblings.empty() && siblings.front() == element;
        const bool last = !siblings.empty() && siblings.back() == element;
        switch (parent->_layoutType) {
            case Type::HORIZONTAL:
                if (direction == FocusDirection::LEFT && !first) return false;
                if (direction == FocusDirection::RIGHT && !last) return false;
                break;
            case Type::VERTICAL:
                if (direction == FocusDirection::UP && !first) return false;
                if (direction == FocusDirection::DOWN && !last) return false;
                break;
            default:
                // Other layout types have no first or last child in a direction, so the edge
                // cannot be confirmed.
                return false;
        }
        element = parent;
    }
    return true;
}

// Starts at the widget's parent, so the widget's own loop setting does not count. A looping layout
// whose axis does not fit the direction is skipped and the climb goes on, but a looping one of
// another type ends it with false.
bool Layout::ancestorLoopsFocus(Widget* widget, FocusDirection direction) const {
    for (Node* node = widget ? widget->getParent() : nullptr; node; node = node->getParent()) {
        auto* parent = dynamic_cast<Layout*>(node);
        if (!parent) break;
        if (!parent->_loopFocus) continue;
        switch (parent->_layoutType) {
            case Type::VERTICAL:
                if (direction == FocusDirection::UP || direction == FocusDirection::DOWN) return true;
                break;
            case Type::HORIZONTAL:
                if (direction == FocusDirection::LEFT || direction == FocusDirection::RIGHT) return true;
                break;
            default:
                return false;
        }
    }
    return false;
}

Widget* Layout::passFocusToChild(FocusDirection direction, Widget* current) {
    // Returning the layout itself is the signal for "no child took it", which
    // findNextFocusedWidget recognises by the type of the result.
    if (!hasFocusEnabledChild()) return this;
    Widget* focused = getCurrentFocusedWidget();
    // Must run before the callback is used, since it decides which search the callback performs.
    chooseChildSearch(direction, focused);
    const int index = onPassFocusToChild ? onPassFocusToChild(direction, focused) : firstFocusableChildIndex();
    Widget* widget = childWidgetFromIndex(index);
    if (!widget) return this;
    // Focus goes down through nested layouts until it reaches a widget that is not a layout.
    if (auto* layout = dynamic_cast<Layout*>(widget)) return answerFromChildLayout(layout, direction);
    dispatchFocusEvent(current, widget);
    return widget;
}

void Layout::chooseChildSearch(FocusDirection direction, Widget* base) {
    if (!base || !isDirection(direction)) return;
    // A layout holding only layouts has no leaf to compare with: its own centre stands in.
    Widget* leaf = firstLeafWidget();
    const Vec2 point = worldCenterPoint(leaf ? leaf : this);
    const Vec2 from = worldCenterPoint(base);
    // Checks whether the move really leads towards this layout. Going LEFT from x = 300 to a leaf
    // at x = 100 is a plain move, so the nearest child is right. Going LEFT from x = 50 to that
    // leaf means the focus has wrapped around, and it should enter at the far side.
    bool nearest = true;
    switch (direction) {
        case FocusDirection::LEFT:
            nearest = from.x > point.x;
            break;
        case FocusDirection::RIGHT:
            nearest = from.x < point.x;
            break;
        case FocusDirection::UP:
            nearest = from.y < point.y;
            break;
        case FocusDirection::DOWN:
            nearest = from.y > point.y;
            break;
    }
    if (nearest)
        onPassFocusToChild = [this](FocusDirection d, Widget* b) { return nearestChildIndex(d, b); };
    else
        onPassFocusToChild = [this](FocusDirection d, Widget* b) { return farthestChildIndex(d, b); };
}

int Layout::nearestChildIndex(FocusDirection direction, Widget* base) {
    // Without another widget to measure from, distance means nothing, so the first focusable child
    // is taken.
    if (!base || base == this) return firstFocusableChildIndex();
    if (!isDirection(direction) || _children.empty()) return 0;
    const Vec2 from = worldCenterPoint(base);
    // A nested layout with no focusable widget reports FLT_MAX, which is not below this start
    // value, so it is not chosen. If nothing is found, the index stays 0.
    float best = FLT_MAX;
    int found = 0;
    for (size_t i = 0; i < _children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(_children.at(i));
        if (!widget || !widget->isFocusEnabled()) continue;
        auto* layout = dynamic_cast<Layout*>(widget);
        // A nested layout is measured by its closest widget and not by its centre, so a large
        // layout with one close child can win.
        const float distance = layout ? layout->nearestDistanceTo(base) : worldCenterPoint(widget).distance(from);
        if (distance < best) {
            best = distance;
            found = static_cast<int>(i);
        }
    }
    return found;
}

int Layout::farthestChildIndex(FocusDirection direction, Widget* base) {
    if (!base || base == this) return firstFocusableChildIndex();
    if (!isDirection(direction) || _children.empty()) return 0;
    const Vec2 from = worldCenterPoint(base);
    // The lowest float is the start value, so a distance of 0 already counts as farther. An empty
    // nested layout reports the same value and loses.
    float best = -FLT_MAX;
    int found = 0;
    for (size_t i = 0; i < _children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(_children.at(i));
        if (!widget || !widget->isFocusEnabled()) continue;
        auto* layout = dynamic_cast<Layout*>(widget);
        const float distance = layout ? layout->farthestDistanceTo(base) : worldCenterPoint(widget).distance(from);
        if (distance > best) {
            best = distance;
            found = static_cast<int>(i);
        }
    }
    return found;
}

// Goes through nested layouts to any depth and gives the smallest distance to a focusable widget,
// or FLT_MAX if there is none. nearestChildIndex relies on that value to pass over such layouts.
float Layout::nearestDistanceTo(Widget* base) {
    const Vec2 from = worldCenterPoint(base);
    float best = FLT_MAX;
    for (Node* child : _children) {
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            best = std::min(best, layout->nearestDistanceTo(base));
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            if (!widget->isFocusEnabled()) continue;
            // The fraction is dropped before comparing, so distances of 12.2 and 12.9 both count
            // as 12.
            best = std::min(best, static_cast<float>(static_cast<int>(worldCenterPoint(widget).distance(from))));
        }
    }
    return best;
}

// Works like nearestDistanceTo but keeps the largest distance; -FLT_MAX tells the caller that
// nothing focusable was found.
float Layout::farthestDistanceTo(Widget* base) {
    const Vec2 from = worldCenterPoint(base);
    float best = -FLT_MAX;
    for (Node* child : _children) {
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            best = std::max(best, layout->farthestDistanceTo(base));
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            if (!widget->isFocusEnabled()) continue;
            best = std::max(best, static_cast<float>(static_cast<int>(worldCenterPoint(widget).distance(from))));
        }
    }
    return best;
}

// 0 stands for the first child as well as for "none found", so the caller still has to handle what
// lies at that index.
int Layout::firstFocusableChildIndex() const {
    for (size_t i = 0; i < _children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(_children.at(i));
        if (widget && widget->isFocusEnabled()) return static_cast<int>(i);
    }
    return 0;
}

Widget* Layout::childWidgetFromIndex(int index) const {
    const int count = static_cast<int>(_children.size());
    // Looks from the index to the end first, then back towards the start, because plain nodes may
    // lie among the widgets. With [widget, node, widget], index 1 gives the widget at 2. A
    // negative index starts at 0, and one past the end goes straight to the backward loop.
    for (int i = std::max(index, 0); i < count; ++i)
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i))) return widget;
    for (int i = std::min(index, count) - 1; i >= 0; --i)
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i))) return widget;
    return nullptr;
}

Widget* Layout::firstLeafWidget() {
    for (Node* child : _children) {
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            // An empty nested layout yields null and the search goes on with the next child.
            // Whether the leaf can take the focus is not asked.
            if (Widget* leaf = layout->firstLeafWidget()) return leaf;
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            return widget;
        }
    }
    return nullptr;
}

// Looks at direct children only: a nested layout counts through its own setting, not through what
// it holds.
bool Layout::hasFocusEnabledChild() const {
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled()) return true;
    }
    return false;
}

Vec2 Layout::worldCenterPoint(Widget* widget) const {
    auto* layout = dynamic_cast<Layout*>(widget);
    // A layout is measured by what it contains, since its own content size may be far larger and
    // would move the centre away from the visible children.
    const Size size = layout ? layout->accumulatedLayoutSize() : widget->getContentSize();
    return widget->convertToWorldSpace(Vec2(size.width / 2.f, size.height / 2.f));
}

// Estimates the area the children cover. Along the layout's direction sizes add up, and across it
// they are averaged over the direct widgets.
Size Layout::accumulatedLayoutSize() const {
    Size total;
    int widgets = 0;
    for (Node* child : _children) {
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            const Size inner = layout->accumulatedLayoutSize();
            total.width += inner.width;
            total.height += inner.height;
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            ++widgets;
            // A widget without a parameter keeps no margin.
            Margin margin;
            if (LayoutParameter* parameter = widget->getLayoutParameter()) margin = parameter->getMargin();
            const Size size = widget->getContentSize();
            // Half of the two side margins is counted: 100 wide with margins of 10 and 20 adds
            // 115.
            total.width += size.width + (margin.left + margin.right) / 2.f;
            total.height += size.height + (margin.top + margin.bottom) / 2.f;
        }
    }
    // Averaging over no widget would make the size NaN.
    if (widgets > 0) {
        // Turns the sum into an average. Two widgets 100 and 60 wide in a column give 160 - 160 /
        // 2 * 1 = 80, while their heights stay added up.
        if (_layoutType == Type::VERTICAL) total.width = total.width - total.width / widgets * (widgets - 1);
        if (_layoutType == Type::HORIZONTAL) total.height = total.height - total.height / widgets * (widgets - 1);
    }
    return total;
}

} // namespace ui
} // namespace ember
