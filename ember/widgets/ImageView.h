/*
 * Declares a widget that draws one image and also answers for its blend function. Loading,
 * nine-slice switching and cap insets all act on one Scale9Sprite, while the protected overrides
 * keep that sprite in step with the widget's size.
 */
#pragma once

#include <string>

#include "ember/core/BlendProtocol.h"
#include "ember/core/Geometry.h"
#include "ember/widgets/Widget.h"

namespace ember {

class GLProgram;
class GLProgramState;

namespace ui {

class Scale9Sprite;

// One picture from an image file or a sprite frame, optionally nine-sliced.
class ImageView : public Widget, public BlendProtocol {
public:
    static ImageView* create();
    static ImageView* create(const std::string& imageFileName, TextureResType texType = TextureResType::LOCAL);
    static void registerClass();
    static Ref* createInstance();

    ~ImageView() override;
    std::string getDescription() const override;
    bool init() override;
    void setGLProgram(GLProgram* glProgram) override;
    void setGLProgramState(GLProgramState* glProgramState) override;

    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override;
    // The file name has no default, which keeps this overload distinct from the plain init().
    virtual bool init(const std::string& imageFileName, TextureResType texType = TextureResType::LOCAL);

    void loadTexture(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    void setScale9Enabled(bool able);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    // 0 normal, 1 gray.
    void setRendererState(int state);

    const std::string& getTextureFile() const { return _textureFile; }
    TextureResType getTextureType() const { return _imageTexType; }
    Scale9Sprite* getImageRenderer() const { return _imageRenderer; }

protected:
    ImageView();

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void applyTexture();

    bool _scale9Enabled = false;
    // The size mode to return to when nine-slice drawing is switched off.
    bool _prevIgnoreSize = true;
    // Held after clamping, so the getter can return smaller insets than were passed in.
    Rect _capInsets;
    Scale9Sprite* _imageRenderer = nullptr;
    TextureResType _imageTexType = TextureResType::LOCAL;
    // The picture's own size, which can differ from the size at which the widget shows it.
    Size _imageTextureSize;
    // Starts out true so that the first adaptRenderers call fits the sprite.
    bool _imageRendererAdaptDirty = true;
    std::string _textureFile;
};

} // namespace ui
} // namespace ember
