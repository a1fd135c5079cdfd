/*
 * Shows one picture through a single Scale9Sprite, drawn simply or as a nine-slice. Loading a
 * picture records its size, passes that to the widget's size logic and marks the renderer as out
 * of date; adaptRenderers later stretches and centres it. Switching to nine-slice forces the
 * custom size, and switching back restores the earlier size mode.
 */
#include "ember/widgets/ImageView.h"

#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/widgets/Helper.h"
#include "ember/widgets/Scale9Sprite.h"

namespace ember {
namespace ui {

ImageView::ImageView() = default;

ImageView::~ImageView() = default;

ImageView* ImageView::create() {
    auto* view = new (std::nothrow) ImageView();
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

ImageView* ImageView::create(const std::string& imageFileName, TextureResType texType) {
    auto* view = new (std::nothrow) ImageView();
    if (view && view->init(imageFileName, texType)) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

Ref* ImageView::createInstance() { return ImageView::create(); }

void ImageView::registerClass() { ObjectFactory::ClassInfo("ImageView", &ImageView::createInstance); }

std::string ImageView::getDescription() const { return "ImageView"; }

bool ImageView::init() {
    if (!Widget::init()) return false;
    _imageTexType = TextureResType::LOCAL;
    return true;
}

bool ImageView::init(const std::string& imageFileName, TextureResType texType) {
    if (!Widget::init()) return false;
    // loadTexture uses the renderer without a null test, so initRenderer must have run by the time
    // Widget::init returns.
    loadTexture(imageFileName, texType);
    return true;
}

void ImageView::initRenderer() {
    _imageRenderer = Scale9Sprite::create();
    _imageRenderer->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    addProtectedChild(_imageRenderer, -1, -1);
}

// A shader set on the widget must reach the picture.
void ImageView::setGLProgram(GLProgram* glProgram) {
    Widget::setGLProgram(glProgram);
    if (_imageRenderer) _imageRenderer->setGLProgram(glProgram);
}

void ImageView::setGLProgramState(GLProgramState* glProgramState) {
    Widget::setGLProgramState(glProgramState);
    // Tested for null so that the call also works before initRenderer has made the sprite.
    if (_imageRenderer) _imageRenderer->setGLProgramState(glProgramState);
}

void ImageView::loadTexture(const std::string& fileName, TextureResType texType) {
    // An empty name leaves the current picture and the recorded file name as they are.
    if (fileName.empty()) return;
    _textureFile = fileName;
    _imageTexType = texType;
    switch (texType) {
        case TextureResType::LOCAL:
            _imageRenderer->initWithFile(fileName);
            break;
        case TextureResType::PLIST:
            _imageRenderer->initWithSpriteFrameName(fileName);
            break;
        default:
            break;
    }
    // With a custom size in force but none set yet, the picture's own size is taken; otherwise the
    // view would stay at 0 by 0.
    if (!_ignoreSize && _customSize.equals(Size::ZERO)) _customSize = _imageRenderer->getContentSize();
    applyTexture();
}

void ImageView::applyTexture() {
    // Recorded before anything else because setCapInsets clamps against this size and
    // getVirtualRendererSize reports it.
    _imageTextureSize = _imageRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    updateContentSizeWithTextureSize(_imageTextureSize);
    _imageRendererAdaptDirty = true;
}

void ImageView::setCapInsets(const Rect& capInsets) {
    _capInsets = Helper::clampCapInsets(capInsets, _imageTextureSize);
    // In simple mode the insets are just stored; setScale9Enabled hands them to the sprite when
    // slicing is switched on.
    if (_scale9Enabled) _imageRenderer->setCapInsets(_capInsets);
}

void ImageView::setScale9Enabled(bool able) {
    if (_scale9Enabled == able) return;
    _scale9Enabled = able;
    _imageRenderer->setRenderingType(able ? Scale9Sprite::RenderingType::SLICE : Scale9Sprite::RenderingType::SIMPLE);
    if (_scale9Enabled) {
        // ignoreContentAdaptWithSize overwrites _prevIgnoreSize, so the old mode is saved first
        // and put back afterwards. If the view ignored its size before, true is kept here and used
        // again when slicing is switched off.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        // _scale9Enabled is already false here, so the guard in ignoreContentAdaptWithSize lets a
        // value of true through.
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    setCapInsets(_capInsets);
    _imageRendererAdaptDirty = true;
}

void ImageView::setRendererState(int state) {
    // Any value other than 1 selects the normal look.
    _imageRenderer->setState(state == 1 ? Scale9Sprite::State::GRAY : Scale9Sprite::State::NORMAL);
}

void ImageView::ignoreContentAdaptWithSize(bool ignore) {
    // A nine-slice image keeps its custom size.
    if (_scale9Enabled && ignore) return;
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

Node* ImageView::getVirtualRenderer() { return _imageRenderer; }

Size ImageView::getVirtualRendererSize() const { return _imageTextureSize; }

void ImageView::setBlendFunc(const BlendFunc& blendFunc) { _imageRenderer->setBlendFunc(blendFunc); }

const BlendFunc& ImageView::getBlendFunc() const { return _imageRenderer->getBlendFunc(); }

void ImageView::onSizeChanged() {
    Widget::onSizeChanged();
    _imageRendererAdaptDirty = true;
}

void ImageView::adaptRenderers() {
    if (!_imageRendererAdaptDirty) return;
    _imageRenderer->setPreferredSize(nodeState().contentSize);
    // The sprite is placed at the middle: a content size of 200 by 100 gives the position (100,
    // 50).
    _imageRenderer->setPosition(Vec2(nodeState().contentSize.width / 2.f, nodeState().contentSize.height / 2.f));
    _imageRendererAdaptDirty = false;
}

Widget* ImageView::createCloneInstance() { return ImageView::create(); }

void ImageView::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<ImageView*>(widget);
    if (!model) return;
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    _imageRenderer->initWithSpriteFrame(model->_imageRenderer->getSpriteFrame());
    // Must come before setCapInsets, which would otherwise clamp the copied insets against the
    // size of the previous picture.
    applyTexture();
    setCapInsets(model->_capInsets);
}

} // namespace ui
} // namespace ember
