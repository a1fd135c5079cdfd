/*
 * Declares a text widget's interface: calls for text, font, alignment, colour and effects for its
 * users, and overridden widget hooks for press states, size changes, layout and cloning. Font
 * name, size and type live in the widget's own fields and are read back from there, while the
 * label that draws them is reachable through a pointer. Outside code gets its objects from
 * create(), because the constructor is protected.
 */
#pragma once

#include <string>

#include "ember/core/BlendProtocol.h"
#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/platform/FontDefinition.h"
#include "ember/widgets/Widget.h"

namespace ember {

// Forward declarations are enough because this header uses both classes only through pointers.
class Label;
class LabelLetter;

namespace ui {

// A text widget drawing through one label, from a system font or a TrueType
// font file; it can grow while pressed.
class Text : public Widget, public BlendProtocol {
public:
    enum class Type { SYSTEM = 0, TTF = 1 };

    static Text* create();
    static Text* create(const std::string& textContent, const std::string& fontName, float fontSize);
    static void registerClass();
    static Ref* createInstance();

    ~Text() override;
    std::string getDescription() const override;
    bool init() override;

    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    virtual Size getAutoRenderSize();
    virtual LabelLetter* getLetter(int index);
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override;
    // A separate virtual beside the overridden init(). By C++ name hiding, a subclass that
    // declares just one of the two hides the other for calls made through the subclass type.
    virtual bool init(const std::string& textContent, const std::string& fontName, float fontSize);

    void setString(const std::string& text);
    const std::string& getString() const;
    size_t getStringLength() const;
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    Type getType() const { return _type; }
    void setTextAreaSize(const Size& size);
    const Size& getTextAreaSize() const;
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const;
    void setTouchScaleEnabled(bool enabled) { _touchScaleChangeEnabled = enabled; }
    bool isTouchScaleChangeEnabled() const { return _touchScaleChangeEnabled; }

    // The Size serves as an offset here, so a negative height such as the default -2 is a valid
    // value.
    void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2, -2),
                      int blurRadius = 0);
    void enableOutline(const Color4B& outlineColor, int outlineSize = 1);
    void enableGlow(const Color4B& glowColor);
    void disableEffect();
    void disableEffect(LabelEffect effect);
    bool isShadowEnabled() const;
    Size getShadowOffset() const;
    float getShadowBlurRadius() const;
    Color4B getShadowColor() const;
    int getOutlineSize() const;
    LabelEffect getLabelEffectType() const;
    Color4B getEffectColor() const;

    // Changes made directly on this label do not update _fontName, _fontSize or _type, so the
    // widget's getters would go on reporting the old values.
    Label* getLabelRenderer() const { return _labelRenderer; }
    float getNormalScaleX() const { return _normalScaleValueX; }
    float getNormalScaleY() const { return _normalScaleValueY; }

protected:
    Text();

    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void fitLabelToSize();
    void labelContentChanged();

    bool _touchScaleChangeEnabled = false;
    float _normalScaleValueX = 1.f;
    float _normalScaleValueY = 1.f;
    std::string _fontName = "Thonburi";
    float _fontSize = 10.f;
    float _onSelectedScaleOffset = 0.5f;
    // Null until a renderer has been created, and getLabelRenderer() hands that null on unchanged.
    Label* _labelRenderer = nullptr;
    // Starts true, so a label that has never been fitted counts as out of date.
    bool _labelRendererAdaptDirty = true;
    Type _type = Type::SYSTEM;
};

} // namespace ui
} // namespace ember
