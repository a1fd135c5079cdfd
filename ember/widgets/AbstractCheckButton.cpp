#include "ember/widgets/AbstractCheckButton.h"

#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/widgets/internal/SpriteImages.h"

namespace ember {
namespace ui {

AbstractCheckButton::AbstractCheckButton() { setTouchEnabled(true); }

AbstractCheckButton::~AbstractCheckButton() = default;

bool AbstractCheckButton::init() {
    if (!Widget::init()) return false;
    if (_isSelected) {
        _isSelected = false;
        _frontCrossRenderer->setVisible(false);
    }
    return true;
}

bool AbstractCheckButton::init(const std::string& backGround, const std::string& backGroundSelected,
                               const std::string& cross, const std::string& backGroundDisabled,
                               const std::string& frontCrossDisabled, TextureResType texType) {
    if (!AbstractCheckButton::init()) return false;
    loadTextures(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType);
    return true;
}

void AbstractCheckButton::initRenderer() {
    _backGroundBoxRenderer = Sprite::create();
    _backGroundSelectedBoxRenderer = Sprite::create();
    _frontCrossRenderer = Sprite::create();
    _backGroundBoxDisabledRenderer = Sprite::create();
    _frontCrossDisabledRenderer = Sprite::create();
    for (Sprite* sprite : {_backGroundBoxRenderer, _backGroundSelectedBoxRenderer, _frontCrossRenderer,
                           _backGroundBoxDisabledRenderer, _frontCrossDisabledRenderer})
        addProtectedChild(sprite, -1, -1);
}

// --- Loading -------------------------------------------------------------------

void AbstractCheckButton::loadTextures(const std::string& backGround, const std::string& backGroundSelected,
                                       const std::string& cross, const std::string& backGroundDisabled,
                                       const std::string& frontCrossDisabled, TextureResType texType) {
    loadTextureBackGround(backGround, texType);
    loadTextureBackGroundSelected(backGroundSelected, texType);
    loadTextureFrontCross(cross, texType);
    loadTextureBackGroundDisabled(backGroundDisabled, texType);
    loadTextureFrontCrossDisabled(frontCrossDisabled, texType);
}

void AbstractCheckButton::loadTextureBackGround(const std::string& backGround, TextureResType texType) {
    _backGroundFileName = backGround;
    _backGroundTexType = texType;
    loadInto(_backGroundBoxRenderer, backGround, texType);
    updateChildrenDisplayedRGBA();
    updateContentSizeWithTextureSize(_backGroundBoxRenderer->getContentSize());
    _backGroundBoxRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureBackGround(SpriteFrame* spriteFrame) {
    _backGroundBoxRenderer->setSpriteFrame(spriteFrame);
    updateChildrenDisplayedRGBA();
    updateContentSizeWithTextureSize(_backGroundBoxRenderer->getContentSize());
    _backGroundBoxRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureBackGroundSelected(const std::string& backGroundSelected, TextureResType texType) {
    _backGroundSelectedFileName = backGroundSelected;
    _backGroundSelectedTexType = texType;
    _isBackgroundSelectedTextureLoaded = !backGroundSelected.empty();
    loadInto(_backGroundSelectedBoxRenderer, backGroundSelected, texType);
    updateChildrenDisplayedRGBA();
    _backGroundSelectedBoxRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureFrontCross(const std::string& cross, TextureResType texType) {
    _frontCrossFileName = cross;
    _frontCrossTexType = texType;
    loadInto(_frontCrossRenderer, cross, texType);
    updateChildrenDisplayedRGBA();
    _frontCrossRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureBackGroundDisabled(const std::string& backGroundDisabled, TextureResType texType) {
    _backGroundDisabledFileName = backGroundDisabled;
    _backGroundDisabledTexType = texType;
    _isBackgroundDisabledTextureLoaded = !backGroundDisabled.empty();
    loadInto(_backGroundBoxDisabledRenderer, backGroundDisabled, texType);
    updateChildrenDisplayedRGBA();
    _backGroundBoxDisabledRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureFrontCrossDisabled(const std::string& frontCrossDisabled, TextureResType texType) {
    _frontCrossDisabledFileName = frontCrossDisabled;
    _frontCrossDisabledTexType = texType;
    _isFrontCrossDisabledTextureLoaded = !frontCrossDisabled.empty();
    loadInto(_frontCrossDisabledRenderer, frontCrossDisabled, texType);
    updateChildrenDisplayedRGBA();
    _frontCrossDisabledRendererAdaptDirty = true;
}

void AbstractCheckButton::setSelected(bool selected) {
    if (selected == _isSelected) return;
    _isSelected = selected;
    _frontCrossRenderer->setVisible(_isSelected);
}

// --- Looks -----------------------------------------------------------------------

void AbstractCheckButton::onPressStateChangedToNormal() {
    _backGroundBoxRenderer->setVisible(true);
    _backGroundSelectedBoxRenderer->setVisible(false);
    _backGroundBoxDisabledRenderer->setVisible(false);
    _frontCrossDisabledRenderer->setVisible(false);
    _backGroundBoxRenderer->setGLProgramState(getNormalGLProgramState(_backGroundBoxRenderer->getTexture()));
    _frontCrossRenderer->setGLProgramState(getNormalGLProgramState(_frontCrossRenderer->getTexture()));
    _backGroundBoxRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    _frontCrossRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    if (_isSelected) {
        _frontCrossRenderer->setVisible(true);
        _frontCrossRendererAdaptDirty = true;
    }
}

void AbstractCheckButton::onPressStateChangedToPressed() {
    _backGroundBoxRenderer->setGLProgramState(getNormalGLProgramState(_backGroundBoxRenderer->getTexture()));
    _frontCrossRenderer->setGLProgramState(getNormalGLProgramState(_frontCrossRenderer->getTexture()));
    if (_isBackgroundSelectedTextureLoaded) {
        _backGroundBoxRenderer->setVisible(false);
        _backGroundSelectedBoxRenderer->setVisible(true);
        _backGroundBoxDisabledRenderer->setVisible(false);
        _frontCrossDisabledRenderer->setVisible(false);
    } else {
        const float x = _backgroundTextureScaleX + _zoomScale;
        const float y = _zoomScale + _backgroundTextureScaleY;
        _backGroundBoxRenderer->setScale(x, y);
        _frontCrossRenderer->setScale(x, y);
    }
}

void AbstractCheckButton::onPressStateChangedToDisabled() {
    if (_isBackgroundDisabledTextureLoaded && _isFrontCrossDisabledTextureLoaded) {
        _backGroundBoxRenderer->setVisible(false);
        _backGroundBoxDisabledRenderer->setVisible(true);
    } else {
        _backGroundBoxRenderer->setGLProgramState(getGrayGLProgramState(_backGroundBoxRenderer->getTexture()));
        _frontCrossRenderer->setGLProgramState(getGrayGLProgramState(_frontCrossRenderer->getTexture()));
    }
    _backGroundSelectedBoxRenderer->setVisible(false);
    _frontCrossRenderer->setVisible(false);
    _backGroundBoxRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    _frontCrossRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    if (_isSelected) {
        _frontCrossDisabledRenderer->setVisible(true);
        _frontCrossDisabledRendererAdaptDirty = true;
    }
}

// --- Sizes -------------------------------------------------------------------------

Node* AbstractCheckButton::getVirtualRenderer() { return _backGroundBoxRenderer; }

Size AbstractCheckButton::getVirtualRendererSize() const { return _backGroundBoxRenderer->getContentSize(); }

void AbstractCheckButton::onSizeChanged() {
    Widget::onSizeChanged();
    _backGroundBoxRendererAdaptDirty = true;
    _backGroundSelectedBoxRendererAdaptDirty = true;
    _frontCrossRendererAdaptDirty = true;
    _backGroundBoxDisabledRendererAdaptDirty = true;
    _frontCrossDisabledRendererAdaptDirty = true;
}

void AbstractCheckButton::adaptRenderers() {
    if (_backGroundBoxRendererAdaptDirty) {
        fitBackGround();
        _backGroundBoxRendererAdaptDirty = false;
    }
    if (_backGroundSelectedBoxRendererAdaptDirty) {
        fitBackGroundSelected();
        _backGroundSelectedBoxRendererAdaptDirty = false;
    }
    if (_frontCrossRendererAdaptDirty) {
        fitFrontCross();
        _frontCrossRendererAdaptDirty = false;
    }
    if (_backGroundBoxDisabledRendererAdaptDirty) {
        fitBackGroundDisabled();
        _backGroundBoxDisabledRendererAdaptDirty = false;
    }
    if (_frontCrossDisabledRendererAdaptDirty) {
        fitFrontCrossDisabled();
        _frontCrossDisabledRendererAdaptDirty = false;
    }
}

// Scales the sprite to the content size and centres it; an image without a size
// keeps scale 1 rather than dividing by zero.
void AbstractCheckButton::fitSprite(Sprite* sprite) {
    if (_ignoreSize) {
        sprite->setScale(1.f);
    } else {
        const Size& size = sprite->getContentSize();
        if (size.width <= 0.f || size.height <= 0.f) {
            sprite->setScale(1.f);
            return;
        }
        sprite->setScale(nodeState().contentSize.width / size.width, nodeState().contentSize.height / size.height);
    }
    sprite->setPosition(nodeState().contentSize.width / 2.f, nodeState().contentSize.height / 2.f);
}

void AbstractCheckButton::fitBackGround() {
    fitSprite(_backGroundBoxRenderer);
    _backgroundTextureScaleX = _backGroundBoxRenderer->getScaleX();
    _backgroundTextureScaleY = _backGroundBoxRenderer->getScaleY();
}

void AbstractCheckButton::fitBackGroundSelected() { fitSprite(_backGroundSelectedBoxRenderer); }

void AbstractCheckButton::fitFrontCross() { fitSprite(_frontCrossRenderer); }

void AbstractCheckButton::fitBackGroundDisabled() { fitSprite(_backGroundBoxDisabledRenderer); }

void AbstractCheckButton::fitFrontCrossDisabled() { fitSprite(_frontCrossDisabledRenderer); }

// --- Cloning -----------------------------------------------------------------------

void AbstractCheckButton::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<AbstractCheckButton*>(widget);
    if (!model) return;
    loadTextureBackGround(model->_backGroundBoxRenderer->getSpriteFrame());
    takeFrameOf(_backGroundSelectedBoxRenderer, model->_backGroundSelectedBoxRenderer);
    updateChildrenDisplayedRGBA();
    _backGroundSelectedBoxRendererAdaptDirty = true;
    takeFrameOf(_frontCrossRenderer, model->_frontCrossRenderer);
    updateChildrenDisplayedRGBA();
    _frontCrossRendererAdaptDirty = true;
    takeFrameOf(_backGroundBoxDisabledRenderer, model->_backGroundBoxDisabledRenderer);
    updateChildrenDisplayedRGBA();
    _backGroundBoxDisabledRendererAdaptDirty = true;
    takeFrameOf(_frontCrossDisabledRenderer, model->_frontCrossDisabledRenderer);
    updateChildrenDisplayedRGBA();
    _frontCrossDisabledRendererAdaptDirty = true;
    setSelected(model->_isSelected);
    _zoomScale = model->_zoomScale;
    _backgroundTextureScaleX = model->_backgroundTextureScaleX;
    _backgroundTextureScaleY = model->_backgroundTextureScaleY;
    _isBackgroundSelectedTextureLoaded = model->_isBackgroundSelectedTextureLoaded;
    _isBackgroundDisabledTextureLoaded = model->_isBackgroundDisabledTextureLoaded;
    _isFrontCrossDisabledTextureLoaded = model->_isFrontCrossDisabledTextureLoaded;
}

} // namespace ui
} // namespace ember
