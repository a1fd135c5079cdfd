/*
 * Declares a widget that is also a LayoutProtocol, so a layout manager can arrange its children
 * through that interface: the manager reads getLayoutContentSize and getLayoutElements, then
 * writes positions to the child widgets. Calling requestDoLayout merely raises _doLayoutDirty; the
 * arranging belongs to doLayout. Clipping has a stencil path and a scissor path, with separate
 * visit methods and separate render commands, and ClippingType tells them apart. Focus movement is
 * configured by two flags and an optional callback.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ember/core/Types.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/renderer/GroupCommand.h"
#include "ember/widgets/LayoutManager.h"
#include "ember/widgets/Widget.h"

namespace ember {

// Forward declarations suffice because the class holds these types through pointers; code that
// calls through the getters must include the full headers itself.
class DrawNode;
class LayerColor;
class LayerGradient;
class StencilStateManager;

namespace ui {

class Scale9Sprite;

// The container widget: arranges its child widgets with a layout manager (or leaves
// them where they are), shows a background colour or gradient and a background image,
// clips its children to its rectangle through the stencil buffer or the scissor box,
// and moves focus among its children.
class Layout : public Widget, public LayoutProtocol {
public:
    enum class Type { ABSOLUTE = 0, VERTICAL = 1, HORIZONTAL = 2, RELATIVE = 3 };
    enum class ClippingType { STENCIL = 0, SCISSOR = 1 };
    enum class BackGroundColorType { NONE = 0, SOLID = 1, GRADIENT = 2 };

    static Layout* create();
    // Registers "Layout" with the object factory; the program calls it at start-up.
    static void registerClass();

    // Defined out of line because _stencilStateManager is a unique_ptr to a type that is
    // incomplete here; a destructor defined in this header would fail to compile wherever just the
    // forward declaration is visible.
    ~Layout() override;
    std::string getDescription() const override;
    bool init() override;

    void setGlobalZOrder(float globalZOrder) override;
    void addChild(Node* child) override;
    // The overloads are overridden together because declaring one addChild here hides the base
    // versions of that name.
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void onEnter() override;
    void onExit() override;
    using Widget::visit;
    // This override would hide the base's other visit overloads, which is why the
    // using-declaration stands above it.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

    // Background colour
    void setBackGroundColorType(BackGroundColorType type);
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    void setBackGroundColor(const Color3B& color);
    // Reads the solid colour; the gradient keeps its two ends in fields of their own, so they are
    // not reported here.
    const Color3B& getBackGroundColor() const { return _cColor; }
    void setBackGroundColor(const Color3B& startColor, const Color3B& endColor);
    const Color3B& getBackGroundStartColor() const { return _gStartColor; }
    const Color3B& getBackGroundEndColor() const { return _gEndColor; }
    // The argument is eight bits wide, so 0 to 255 is the full range and a larger integer wraps:
    // 256 arrives as 0.
    void setBackGroundColorOpacity(uint8_t opacity);
    uint8_t getBackGroundColorOpacity() const { return _cOpacity; }
    void setBackGroundColorVector(const Vec2& vector);
    const Vec2& getBackGroundColorVector() const { return _alongVector; }
    // Null in a new layout, so callers must check the result; the same holds for the gradient,
    // image and stencil getters.
    LayerColor* getColorRenderer() const { return _colorRender; }
    LayerGradient* getGradientRenderer() const { return _gradientRender; }

    // Background image
    void setBackGroundImage(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return _backGroundScale9Enabled; }
    void setBackGroundImageCapInsets(const Rect& capInsets);
    const Rect& getBackGroundImageCapInsets() const { return _backGroundImageCapInsets; }
    void setBackGroundImageColor(const Color3B& color);
    const Color3B& getBackGroundImageColor() const { return _backGroundImageColor; }
    void setBackGroundImageOpacity(uint8_t opacity);
    uint8_t getBackGroundImageOpacity() const { return _backGroundImageOpacity; }
    const Size& getBackGroundImageTextureSize() const { return _backGroundImageTextureSize; }
    const std::string& getBackGroundImageFileName() const { return _backGroundImageFileName; }
    Scale9Sprite* getBackGroundImageRenderer() const { return _backGroundImage; }

    // Clipping
    virtual void setClippingEnabled(bool enabled);
    // Virtual, so a subclass may answer differently from the stored flag; reading _clippingEnabled
    // directly bypasses such an override.
    virtual bool isClippingEnabled() const { return _clippingEnabled; }
    void setClippingType(ClippingType type);
    ClippingType getClippingType() const { return _clippingType; }
    DrawNode* getClippingStencil() const { return _clippingStencil; }
    // The world-space scissor box, clipped by the nearest clipping ancestor layout.
    const Rect& getClippingRect();

    // Layout
    virtual void setLayoutType(Type type);
    virtual Type getLayoutType() const { return _layoutType; }
    virtual void forceDoLayout();
    // Moves nothing by itself. Repeated requests before the next pass collapse into the one flag.
    virtual void requestDoLayout() { _doLayoutDirty = true; }
    void doLayout() override;
    LayoutManager* createLayoutManager() override;
    Size getLayoutContentSize() const override;
    // Hands out a reference, not a snapshot. The linear managers copy the vector before they move
    // children, so that the list they walk stays stable.
    const Vector<Node*>& getLayoutElements() const override;
    bool isLayoutDirty() const { return _doLayoutDirty; }

    // Focus
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;
    // Changes the flag alone; the focus stays where it is.
    void setLoopFocus(bool loop) { _loopFocus = loop; }
    bool isLoopFocus() const { return _loopFocus; }
    void setPassFocusToChild(bool pass) { _passFocusToChild = pass; }
    bool isPassFocusToChild() const { return _passFocusToChild; }

    // Picks the index of the child that receives focus passed into this layout.
    std::function<int(FocusDirection, Widget*)> onPassFocusToChild;

protected:
    // Protected, so outside code obtains instances from create while subclasses can still
    // construct their base.
    Layout();

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

    void supplyDefaultLayoutParameter(Widget* widget);
    void createBackGroundImageRenderer();
    void updateBackGroundImageSize();
    void updateStencilShape();

    void visitWithStencil(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void visitWithScissor(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void beginScissor();
    void endScissor();
    const Rect& computeClippingRect();

    // Focus navigation
    int nearestChildIndex(FocusDirection direction, Widget* base);
    int farthestChildIndex(FocusDirection direction, Widget* base);
    int firstFocusableChildIndex() const;
    Widget* childWidgetFromIndex(int index) const;
    Widget* firstLeafWidget();
    bool hasFocusEnabledChild() const;
    Vec2 worldCenterPoint(Widget* widget) const;
    Size accumulatedLayoutSize() const;
    float nearestDistanceTo(Widget* base);
    float farthestDistanceTo(Widget* base);
    Widget* passFocusToChild(FocusDirection direction, Widget* current);
    Widget* previousFocusedWidget(FocusDirection direction, Widget* current);
    Widget* nextFocusedWidget(FocusDirection direction, Widget* current);
    bool isLastInContainer(Widget* widget, FocusDirection direction) const;
    bool ancestorLoopsFocus(Widget* widget, FocusDirection direction) const;
    void chooseChildSearch(FocusDirection direction, Widget* base);
    Widget* answerFromChildLayout(Layout* layout, FocusDirection direction);

    bool _backGroundScale9Enabled = false;
    Scale9Sprite* _backGroundImage = nullptr;
    std::string _backGroundImageFileName;
    Rect _backGroundImageCapInsets;
    BackGroundColorType _colorType = BackGroundColorType::NONE;
    TextureResType _bgImageTexType = TextureResType::LOCAL;
    Size _backGroundImageTextureSize;
    Color3B _backGroundImageColor = Color3B::WHITE;
    uint8_t _backGroundImageOpacity = 255;
    LayerColor* _colorRender = nullptr;
    LayerGradient* _gradientRender = nullptr;
    Color3B _cColor = Color3B::WHITE;
    Color3B _gStartColor = Color3B::WHITE;
    Color3B _gEndColor = Color3B::WHITE;
    // Points straight down, since y grows upward in this coordinate space.
    Vec2 _alongVector = Vec2(0.f, -1.f);
    uint8_t _cOpacity = 255;
    bool _clippingEnabled = false;
    Type _layoutType = Type::ABSOLUTE;
    ClippingType _clippingType = ClippingType::STENCIL;
    DrawNode* _clippingStencil = nullptr;
    bool _scissorOldState = false;
    Rect _clippingOldRect;
    Rect _clippingRect;
    // A raw pointer: it does not keep the ancestor alive, so it must not be used after that layout
    // is gone.
    Layout* _clippingParent = nullptr;
    // Starts true so that the still empty _clippingRect is not mistaken for a computed one.
    bool _clippingRectDirty = true;
    // Sole owner of the manager. It also makes the layout non-copyable, so duplicates have to go
    // through createCloneInstance and the copy methods rather than a copy constructor.
    std::unique_ptr<StencilStateManager> _stencilStateManager;
    // The commands are members rather than locals of the visit methods, so they outlive the call
    // that fills them in and last as long as the layout.
    GroupCommand _groupCommand;
    CustomCommand _beforeVisitCmdStencil;
    CustomCommand _afterDrawStencilCmd;
    CustomCommand _afterVisitCmdStencil;
    CustomCommand _beforeVisitCmdScissor;
    CustomCommand _afterVisitCmdScissor;
    // Starts true, so a new layout reports itself dirty before anyone has requested a pass.
    bool _doLayoutDirty = true;
    // Set by the scroll containers while they take over a child's drag.
    bool _isInterceptTouch = false;
    bool _loopFocus = false;
    // By default focus passes into the children and does not loop.
    bool _passFocusToChild = true;
    bool _isFocusPassing = false;
};

} // namespace ui
} // namespace ember
