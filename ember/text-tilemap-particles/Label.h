/*
 * Declares a text node that turns a string into one layout record per character and then into
 * quads held by batch nodes, or into a single sprite when a system font supplies the picture. The
 * records, line offsets and vertical offset are the meeting point: layout methods fill them, and
 * getLetter and the letter sprites are placed from them. Outline and glow share one effect slot
 * and one colour, while shadow, bold and underline keep flags or nodes of their own. A caller that
 * reads layout results directly must let a pending update run first, or it sees those of the
 * earlier text.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ember/core/BlendProtocol.h"
#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/math/Mat4.h"
#include "ember/scene/Node.h"
#include "ember/platform/FontDefinition.h"
#include "ember/text-tilemap-particles/LabelProtocol.h"

namespace ember {

class CustomCommand;
class DrawNode;
class EventCustom;
class EventListenerCustom;
class FontAtlas;
class GLProgram;
class LabelLetter;
class QuadCommand;
class Renderer;
class Sprite;
class SpriteBatchNode;
class Texture2D;

// A node that shows a UTF-8 string from a TrueType font, a bitmap font, a
// character map or, failing all of these, a system font rendered into one
// texture. Setters only mark the content dirty; layout and quads are rebuilt
// once, when the label is next visited or measured. Main thread only.
class Label : public Node, public LabelProtocol, public BlendProtocol {
public:
    // The type decides which route an effect takes. For TTF, outline and glow go through the font
    // configuration; STRING_TEXTURE has no separate letters, so getLetter returns null for it.
    enum class LabelType : int { TTF = 0, BMFONT = 1, CHARMAP = 2, STRING_TEXTURE = 3 };

    enum class Overflow : int { NONE = 0, CLAMP = 1, SHRINK = 2, RESIZE_HEIGHT = 3 };

    // One record per character of the laid-out text.
    struct LetterInfo {
        // Key for looking the glyph up in the font atlas again when a letter sprite is made or
        // refreshed.
        char32_t utf32Char = 0;
        // False until a glyph has been recorded. getLetter returns null for such a record, and
        // refreshLetterSprites gives its sprite a blank definition.
        bool valid = false;
        // Left edge of the glyph before the line's alignment offset is added. With positionY as
        // the top edge, the sprite centre lies half a scaled glyph to the right and below.
        float positionX = 0.0f;
        float positionY = 0.0f;
        // Index of the character's quad inside its batch node's texture atlas; -1 means that it
        // has no quad.
        int atlasIndex = -1;
        // Selects the entry of _linesOffsetX that shifts this character sideways.
        int lineIndex = 0;
    };

    static Label* create();
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    // Null only when the font file does not exist.
    static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);

    explicit Label(TextHAlignment hAlignment = TextHAlignment::LEFT, TextVAlignment vAlignment = TextVAlignment::TOP);
    // Defined out of line because the unique_ptr members hold types that are only declared here.
    // An inline destructor would need their full definitions in this header.
    ~Label() override;

    // Node
    std::string getDescription() const override;
    void setGlobalZOrder(float globalZOrder) override;
    const Size& getContentSize() const override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    Rect getBoundingBox() const override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    void updateColor() override;

    using Node::draw;
    using Node::visit;

    // Font selection
    bool initWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                     const Size& dimensions = Size::ZERO);
    // Effects that alter the font edit a copy of _fontConfig and pass it here, so the stored
    // configuration still holds the old values when the call begins.
    virtual bool setTTFConfig(const TTFConfig& ttfConfig);
    virtual const TTFConfig& getTTFConfig() const { return _fontConfig; }
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset = Vec2::ZERO,
                                   float fontSize = 0.0f);
    const std::string& getBMFontFilePath() const { return _bmFontPath; }
    void setBMFontSize(float fontSize);
    float getBMFontSize() const { return _bmFontSize; }
    virtual bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(const std::string& plistFile);
    virtual void setSystemFontName(const std::string& font);
    virtual const std::string& getSystemFontName() const { return _systemFont; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return _systemFontSize; }
    // Raises a flag and does no work itself. While the flag is set, getLetter returns null and
    // enableShadow leaves the shadow sprite alone.
    virtual void requestSystemFontRefresh() { _systemFontDirty = true; }
    virtual void setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
    FontAtlas* getFontAtlas() const { return _fontAtlas; }
    virtual void setFontDefinition(const FontDefinition& textDefinition);
    // Builds a new definition by value on each call, so changing the result has no effect on the
    // label.
    FontDefinition getFontDefinition() const { return makeFontDefinition(); }
    LabelType getLabelType() const { return _currentLabelType; }
    float getRenderingFontSize() const;

    // Text and layout
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _utf8Text; }
    int getStringNumLines() const;
    // The lines of the text as drawn, the letters its area has no room for left out.
    std::vector<std::string> getDrawnLines() const;
    int getStringLength() const;
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _labelDimensions; }
    float getWidth() const { return _labelWidth; }
    float getHeight() const { return _labelHeight; }
    float getMaxLineWidth() const { return _maxLineWidth; }
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    // Both single-axis setters pass the other axis unchanged to setAlignment, so that method is
    // the one place where alignment changes are handled.
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(_hAlignment, vAlignment); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }
    void setLineBreakWithoutSpace(bool breakWithoutSpace);
    bool isLineBreakWithoutSpace() const { return _lineBreakWithoutSpaces; }
    void setOverflow(Overflow overflow);
    Overflow getOverflow() const { return _overflow; }
    bool isWrapEnabled() const { return _enableWrap; }
    void setLineHeight(float height);
    float getLineHeight() const { return _lineHeight; }
    float getAdditionalKerning() const { return _additionalKerning; }
    // Creates the sprite on first request and returns the same one for that index afterwards. It
    // is a child of the label, not the caller's property. Null is a normal result, for an index
    // out of range or a character without a quad.
    virtual LabelLetter* getLetter(int letterIndex);
    virtual void updateContent();
    virtual bool alignText();

    // Layout results, read by the text widgets and tests.
    const std::vector<LetterInfo>& getLettersInfo() const { return _lettersInfo; }
    // Reading these results does not run a pending layout. While isContentDirty returns true, they
    // may still belong to the previous text or settings.
    const std::vector<float>& getLinesWidth() const { return _linesWidth; }
    const std::vector<float>& getLinesOffsetX() const { return _linesOffsetX; }
    float getTextDesiredHeight() const { return _textDesiredHeight; }
    float getLetterOffsetY() const { return _letterOffsetY; }
    float getBMFontScale() const { return _bmfontScale; }
    const std::vector<SpriteBatchNode*>& getBatchNodes() const { return _batchNodes; }
    Sprite* getTextSprite() const { return _textSprite; }
    // Can be null while isShadowEnabled returns true, since enableShadow makes this sprite only
    // beside an existing text sprite.
    Sprite* getShadowSprite() const { return _shadowNode; }
    DrawNode* getUnderlineNode() const { return _underlineNode; }
    bool isContentDirty() const { return _contentDirty; }

    // Effects and colours
    virtual void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }
    virtual void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2, -2),
                              int blurRadius = 0);
    // The default size of -1 cannot start an outline. It is meant for calls on a label that
    // already has one.
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    virtual void enableGlow(const Color4B& glowColor);
    void enableBold();
    void enableUnderline();
    virtual void disableEffect();
    virtual void disableEffect(LabelEffect effect);
    LabelEffect getLabelEffectType() const { return _currLabelEffect; }
    Color4F getEffectColor() const { return _effectColorF; }
    float getOutlineSize() const { return _outlineSize; }
    bool isShadowEnabled() const { return _shadowEnabled; }
    Size getShadowOffset() const { return _shadowOffset; }
    float getShadowBlurRadius() const { return _shadowBlurRadius; }
    Color4F getShadowColor() const { return _shadowColor4F; }
    bool isBoldEnabled() const { return _boldEnabled; }
    bool isStrikethroughEnabled() const { return _strikethroughEnabled; }

    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) override;

    virtual void updateShaderProgram();

protected:
    using ShrinkPredicate = bool (Label::*)() const;

    void reset();
    bool setTTFConfigInternal(const TTFConfig& ttfConfig);
    void setRenderingFontSize(float fontSize);
    void applyRequestedFontSize();
    void restoreRequestedFontSize();
    FontDefinition makeFontDefinition() const;
    void createTextSprite(const FontDefinition& definition);
    void createShadowSprite(const FontDefinition& definition);
    void drawContent(bool visibleByCamera, Renderer* renderer, uint32_t flags);
    void customDraw(const Mat4& transform, bool transformUpdated);
    void drawShadow(GLProgram* program, const Color4F& shadowColor);
    void drawUnderline();
    void handleAtlasPurge(EventCustom* event);
    void handleAtlasReset(EventCustom* event);

    // Layout
    bool computeKernings();
    int countLetters();
    float updateBitmapFontScale();
    // The rule for splitting the text is passed in as a member pointer. nextWordTokenLength and
    // nextCharTokenLength both match its signature, so a change to that signature must be made in
    // all three places.
    bool wrapText(int (Label::*nextTokenLength)(const std::u32string&, int, int) const);
    bool wrapTextByWord();
    bool wrapTextByChar();
    int nextWordTokenLength(const std::u32string& text, int startIndex, int textLen) const;
    int nextCharTokenLength(const std::u32string& text, int startIndex, int textLen) const;
    void recordLetter(const Vec2& point, char32_t utf32Char, int letterIndex, int lineIndex);
    void recordEmptyLetter(int letterIndex, char32_t utf32Char);
    void computeLineOffsets();
    bool isTextTooTall() const;
    bool isTextTooWide() const;
    // Takes the test for "still too large" as a member pointer; isTextTooTall and isTextTooWide
    // both fit it.
    void shrinkFontToFit(ShrinkPredicate predicate);
    bool buildQuads();
    // The lines of a text laid out from a font file or a sheet, as buildQuads draws them.
    std::vector<std::string> atlasLines() const;

    // Letters
    void applyLetterScale(Sprite* letter);
    // Brings the sprites in _letters back in line with _lettersInfo, so it has to run after the
    // records and line offsets are up to date.
    void refreshLetterSprites();
    void releaseBatchNodes();

    // Text
    std::string _utf8Text;
    std::u32string _utf32Text;
    // Set when text, effects or colours need a new layout. getLetter tests it and calls
    // updateContent before trusting an index.
    bool _contentDirty = false;
    // Upper bound for letter indices. Code that indexes _lettersInfo also checks that vector's own
    // size, as the two need not agree.
    int _lengthOfString = 0;

    // Font selection
    LabelType _currentLabelType = LabelType::STRING_TEXTURE;
    TTFConfig _fontConfig;
    std::string _bmFontPath;
    // A positive size scales bitmap-font letters by _bmfontScale, zero scales letter sprites to
    // nothing, and the initial -1 leaves them at scale 1.
    float _bmFontSize = -1.0f;
    float _bmfontScale = 1.0f;
    std::string _systemFont;
    float _systemFontSize = 12.0f;
    bool _systemFontDirty = false;
    float _originalFontSize = 0.0f;
    // Can be null. getLetter and enableShadow test it before use.
    FontAtlas* _fontAtlas = nullptr;
    bool _useDistanceField = false;
    bool _useA8Shader = false;

    // Layout parameters
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    Size _labelDimensions;
    float _labelWidth = 0.0f;
    float _labelHeight = 0.0f;
    float _maxLineWidth = 0.0f;
    bool _lineBreakWithoutSpaces = false;
    bool _enableWrap = true;
    Overflow _overflow = Overflow::NONE;
    float _lineHeight = 0.0f;
    // Extra space between letters. enableBold adds 1.0 to it for labels that are laid out letter
    // by letter.
    float _additionalKerning = 0.0f;
    int* _horizontalKernings = nullptr;

    // Layout results
    std::vector<LetterInfo> _lettersInfo;
    int _numberOfLines = 0;
    float _textDesiredHeight = 0.0f;
    std::vector<float> _linesWidth;
    // One sideways shift per line, indexed by LetterInfo::lineIndex. Letter placement uses 0 for a
    // line that has no entry.
    std::vector<float> _linesOffsetX;
    // Added to the vertical position of each letter sprite, so the block can move up or down
    // without rewriting the records.
    float _letterOffsetY = 0.0f;
    float _tailoredTopY = 0.0f;
    float _tailoredBottomY = 0.0f;

    // Effects
    LabelEffect _currLabelEffect = LabelEffect::NORMAL;
    // Shared by outline and glow: enabling one overwrites the colour that the other stored.
    Color4F _effectColorF{0.0f, 0.0f, 0.0f, 1.0f};
    float _outlineSize = 0.0f;
    Color4B _textColor{255, 255, 255, 255};
    // The same colour as _textColor in the range 0 to 1. setTextColor writes both, and new code
    // that changes one must change the other.
    Color4F _textColorF{1.0f, 1.0f, 1.0f, 1.0f};
    bool _shadowEnabled = false;
    bool _shadowDirty = false;
    Size _shadowOffset;
    // The shadow colour is kept twice: as bytes with the opacity split off, and as floats in
    // _shadowColor4F. enableShadow sets them together.
    Color3B _shadowColor3B;
    uint8_t _shadowOpacity = 0;
    Color4F _shadowColor4F;
    float _shadowBlurRadius = 0.0f;
    bool _boldEnabled = false;
    // Uses the same node as the underline, so disabling strikethrough removes an underline too.
    bool _strikethroughEnabled = false;
    // Null means that there is no line; enableUnderline takes a non-null value to mean that its
    // work is already done.
    DrawNode* _underlineNode = nullptr;

    // Rendering
    std::vector<SpriteBatchNode*> _batchNodes;
    Sprite* _reusedLetter = nullptr;
    // The whole text as one picture. While it is set, getLetter returns null.
    Sprite* _textSprite = nullptr;
    // The label holds a reference of its own to this sprite, so release it before clearing or
    // replacing the pointer.
    Sprite* _shadowNode = nullptr;
    BlendFunc _blendFunc;
    bool _blendFuncDirty = false;
    bool _isOpacityModifyRGB = false;
    bool _insideBounds = true;
    std::unique_ptr<QuadCommand> _quadCommand;
    std::unique_ptr<CustomCommand> _customCommand;
    Mat4 _shadowTransform;
    int _uniformEffectColor = -1;
    int _uniformEffectType = -1;
    int _uniformTextColor = -1;

    // Letter sprites by character index, holding just those that were asked for. The pointers
    // refer to children of the label, so erase an entry when its sprite is removed, or it is left
    // dangling.
    std::unordered_map<int, LabelLetter*> _letters;

    EventListenerCustom* _purgeTextureListener = nullptr;
    EventListenerCustom* _resetTextureListener = nullptr;

private:
    // A copy would share raw pointers such as _shadowNode, and both labels would release the same
    // sprite.
    Label(const Label&) = delete;
    Label& operator=(const Label&) = delete;
};

} // namespace ember
