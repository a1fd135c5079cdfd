#pragma once

#include <string>

#include "ember/widgets/Widget.h"

namespace ember {

class Sprite;
class SpriteFrame;

namespace ui {

// A two-state button: a box image and, while selected, a cross over it, with
// separate images for the pressed box, the disabled box and the disabled cross.
// Subclasses decide what a click does to the selection.
class AbstractCheckButton : public Widget {
public:
    ~AbstractCheckButton() override;

    bool init() override;
    virtual bool init(const std::string& backGround, const std::string& backGroundSelected, const std::string& cross,
                      const std::string& backGroundDisabled, const std::string& frontCrossDisabled,
                      TextureResType texType = TextureResType::LOCAL);

    void loadTextures(const std::string& backGround, const std::string& backGroundSelected, const std::string& cross,
                      const std::string& backGroundDisabled, const std::string& frontCrossDisabled,
                      TextureResType texType = TextureResType::LOCAL);
    void loadTextureBackGround(const std::string& backGround, TextureResType texType = TextureResType::LOCAL);
    void loadTextureBackGround(SpriteFrame* spriteFrame);
    void loadTextureBackGroundSelected(const std::string& backGroundSelected,
                                       TextureResType texType = TextureResType::LOCAL);
    void loadTextureFrontCross(const std::string& cross, TextureResType texType = TextureResType::LOCAL);
    void loadTextureBackGroundDisabled(const std::string& backGroundDisabled,
                                       TextureResType texType = TextureResType::LOCAL);
    void loadTextureFrontCrossDisabled(const std::string& frontCrossDisabled,
                                       TextureResType texType = TextureResType::LOCAL);

    bool isSelected() const { return _isSelected; }
    void setSelected(bool selected);

    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    Sprite* getRendererBackground() const { return _backGroundBoxRenderer; }
    Sprite* getRendererBackgroundSelected() const { return _backGroundSelectedBoxRenderer; }
    Sprite* getRendererFrontCross() const { return _frontCrossRenderer; }
    Sprite* getRendererBackgroundDisabled() const { return _backGroundBoxDisabledRenderer; }
    Sprite* getRendererFrontCrossDisabled() const { return _frontCrossDisabledRenderer; }

    const std::string& getBackGroundFile() const { return _backGroundFileName; }
    const std::string& getBackGroundSelectedFile() const { return _backGroundSelectedFileName; }
    const std::string& getFrontCrossFile() const { return _frontCrossFileName; }
    const std::string& getBackGroundDisabledFile() const { return _backGroundDisabledFileName; }
    const std::string& getFrontCrossDisabledFile() const { return _frontCrossDisabledFileName; }

    // Shared with the tab header, which lays out the same five sprites.
    void fitBackGround();
    void fitBackGroundSelected();
    void fitFrontCross();
    void fitBackGroundDisabled();
    void fitFrontCrossDisabled();

protected:
    AbstractCheckButton();

    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void adaptRenderers() override;
    void copySpecialProperties(Widget* model) override;

    virtual void dispatchSelectEvent(bool selected) = 0;

    Sprite* _backGroundBoxRenderer = nullptr;
    Sprite* _backGroundSelectedBoxRenderer = nullptr;
    Sprite* _frontCrossRenderer = nullptr;
    Sprite* _backGroundBoxDisabledRenderer = nullptr;
    Sprite* _frontCrossDisabledRenderer = nullptr;
    bool _isSelected = true;
    bool _isBackgroundSelectedTextureLoaded = false;
    bool _isBackgroundDisabledTextureLoaded = false;
    bool _isFrontCrossDisabledTextureLoaded = false;
    TextureResType _backGroundTexType = TextureResType::LOCAL;
    TextureResType _backGroundSelectedTexType = TextureResType::LOCAL;
    TextureResType _frontCrossTexType = TextureResType::LOCAL;
    TextureResType _backGroundDisabledTexType = TextureResType::LOCAL;
    TextureResType _frontCrossDisabledTexType = TextureResType::LOCAL;
    float _zoomScale = 0.1f;
    float _backgroundTextureScaleX = 1.f;
    float _backgroundTextureScaleY = 1.f;
    bool _backGroundBoxRendererAdaptDirty = true;
    bool _backGroundSelectedBoxRendererAdaptDirty = true;
    bool _frontCrossRendererAdaptDirty = true;
    bool _backGroundBoxDisabledRendererAdaptDirty = true;
    bool _frontCrossDisabledRendererAdaptDirty = true;
    std::string _backGroundFileName;
    std::string _backGroundSelectedFileName;
    std::string _frontCrossFileName;
    std::string _backGroundDisabledFileName;
    std::string _frontCrossDisabledFileName;

private:
    void fitSprite(Sprite* sprite);
};

} // namespace ui
} // namespace ember
