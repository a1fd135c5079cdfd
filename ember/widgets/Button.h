/*
 * Declares the button's surface and its state: three Scale9Sprite renderers, one for each press
 * state, and a Label for the title, held as plain pointers that start out null. Each image has its
 * own group of fields: file name, resource type, texture size, cap insets, a loaded flag and an
 * adapt-dirty flag. Public setters take the images, insets and title, while the protected
 * overrides plug into the Widget base for press state, size changes, rendering and cloning.
 * Nine-slice mode, zoom scale and the pressed action are single settings shared by the whole
 * button.
 */
#pragma once

#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/widgets/Widget.h"

namespace ember {

// A forward declaration is enough here because the label is handled by pointer; code that calls
// into the title label has to include its header.
class Label;

namespace ui {

class Scale9Sprite;

// A push button: normal, pressed and disabled images, each a nine-slice capable
// sprite, and an optional title label centred on top. Touches and callbacks are
// the widget's; the button only changes its look in the press-state hooks.
class Button : public Widget {
public:
    static Button* create();
    // The pressed and disabled names default to empty, so a single name is enough for a call. One
    // texType covers all three names; images from different kinds of source need the separate load
    // methods.
    static Button* create(const std::string& normalImage, const std::string& selectedImage = "",
                          const std::string& disableImage = "", TextureResType texType = TextureResType::LOCAL);
    static void registerClass();
    static Ref* createInstance();

    ~Button() override;
    std::string getDescription() const override;
    bool init() override;

    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    virtual void setScale9Enabled(bool able);
    bool isScale9Enabled() const { return _scale9Enabled; }
    // The first name has no default value, which keeps this overload from clashing with the plain
    // init().
    virtual bool init(const std::string& normalImage, const std::string& selectedImage = "",
                      const std::string& disableImage = "", TextureResType texType = TextureResType::LOCAL);
    virtual Size getNormalTextureSize() const;
    virtual Size getNormalSize() const;

    void loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled = "",
                      TextureResType texType = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& normal, TextureResType texType = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& selected, TextureResType texType = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& disabled, TextureResType texType = TextureResType::LOCAL);

    void setCapInsets(const Rect& capInsets);
    // Forwards to setNormalCapInsets, so a change to how the normal insets are handled belongs
    // there and reaches both names.
    void setCapInsetsNormalRenderer(const Rect& capInsets) { setNormalCapInsets(capInsets); }
    void setNormalCapInsets(const Rect& capInsets);
    void setPressedCapInsets(const Rect& capInsets);
    void setDisabledCapInsets(const Rect& capInsets);
    // The reference points into the button: copy the Rect if it must outlive the button or stay as
    // it was after the insets change.
    const Rect& getCapInsetsNormalRenderer() const { return _capInsetsNormal; }
    const Rect& getCapInsetsPressedRenderer() const { return _capInsetsPressed; }
    const Rect& getCapInsetsDisabledRenderer() const { return _capInsetsDisabled; }

    void setPressedActionEnabled(bool enabled) { _pressedActionEnabled = enabled; }
    bool isPressedActionEnabled() const { return _pressedActionEnabled; }
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleFontSize(float size);
    // The size is stored as an int, so the value returned is a whole number of points, even though
    // the type is float.
    float getTitleFontSize() const { return static_cast<float>(_fontSize); }
    void setTitleFontName(const std::string& fontName);
    std::string getTitleFontName() const;
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    // The pointer starts out null, so test the result before calling into it.
    Label* getTitleRenderer() const { return _titleRenderer; }

    Scale9Sprite* getRendererNormal() const { return _buttonNormalRenderer; }
    Scale9Sprite* getRendererClicked() const { return _buttonClickedRenderer; }
    Scale9Sprite* getRendererDisabled() const { return _buttonDisabledRenderer; }
    bool isNormalTextureLoaded() const { return _normalTextureLoaded; }
    bool isPressedTextureLoaded() const { return _pressedTextureLoaded; }
    bool isDisabledTextureLoaded() const { return _disabledTextureLoaded; }
    const std::string& getNormalFileName() const { return _normalFileName; }
    const std::string& getPressedFileName() const { return _clickedFileName; }
    const std::string& getDisabledFileName() const { return _disabledFileName; }
    TextureResType getNormalTextureType() const { return _normalTexType; }
    // 0 system font, 1 TrueType font file, 2 bitmap-font file.
    int getTitleFontType() const { return _fontType; }

protected:
    // Protected, so outside code obtains a button through create() and not with a bare new.
    Button();

    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void applyNormalTexture(bool textureLoaded);
    void applyPressedTexture(bool textureLoaded);
    void applyDisabledTexture(bool textureLoaded);
    void refreshContentSize();
    void createTitleRendererIfNull();
    void placeTitle();

    Scale9Sprite* _buttonNormalRenderer = nullptr;
    Scale9Sprite* _buttonClickedRenderer = nullptr;
    Scale9Sprite* _buttonDisabledRenderer = nullptr;
    Label* _titleRenderer = nullptr;
    float _zoomScale = 0.1f;
    bool _prevIgnoreSize = true;
    bool _scale9Enabled = false;
    bool _pressedActionEnabled = true;
    Rect _capInsetsNormal;
    Rect _capInsetsPressed;
    Rect _capInsetsDisabled;
    Size _normalTextureSize;
    Size _pressedTextureSize;
    Size _disabledTextureSize;
    bool _normalTextureLoaded = false;
    bool _pressedTextureLoaded = false;
    bool _disabledTextureLoaded = false;
    // The adapt flags start out true while the loaded flags start out false: a new button has no
    // image yet, but its renderers already count as waiting to be fitted to the size.
    bool _normalTextureAdaptDirty = true;
    bool _pressedTextureAdaptDirty = true;
    bool _disabledTextureAdaptDirty = true;
    std::string _normalFileName;
    std::string _clickedFileName;
    std::string _disabledFileName;
    // The resource type is kept for each image separately, since the single-image load methods can
    // take each one from a different kind of source.
    TextureResType _normalTexType = TextureResType::LOCAL;
    TextureResType _pressedTexType = TextureResType::LOCAL;
    TextureResType _disabledTexType = TextureResType::LOCAL;
    int _fontSize = 10;
    int _fontType = 0;
    std::string _fontName;
};

} // namespace ui
} // namespace ember
