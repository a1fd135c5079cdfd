/*
 * Builds widget trees from layout files: two generations of JSON, and the binary form of the newer
 * one. Both JSON readers share buildCommonLayout(), which loads sprite sheets, records the design
 * size, builds the tree and then hands the animation to the action manager. The older reader picks
 * widgets from a fixed list of class names and sets their properties itself; the newer one asks
 * GUIReader for the widget and for a reader that fills it in. Trees are built recursively, a
 * widget's options being applied before its children are attached, and an unknown class drops its
 * whole branch.
 */
#include "ember/editor-support/armature/WidgetPropertiesReader.h"

#include <rapidjson/document.h>

#include <cstring>

#include "ember/director/Director.h"
#include "ember/editor-support/armature/ActionManagerEx.h"
#include "ember/editor-support/armature/GUIReader.h"
#include "ember/editor-support/armature/JsonFieldReads.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/ScrollViewReader.h"
#include "ember/editor-support/layout-loader/WidgetReader.h"
#include "ember/core/Utils.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/CheckBox.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/LoadingBar.h"
#include "ember/widgets/PageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Slider.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextAtlas.h"
#include "ember/widgets/TextBMFont.h"
#include "ember/widgets/TextField.h"

namespace studio {

using ember::ui::Widget;

namespace {

constexpr int kActionEditorVersion = 1600;

using jsonfield::flag;
using jsonfield::integer;
using jsonfield::member;
using jsonfield::number;
using jsonfield::text;

// Guards the optional settings: when a key is left out the setter is not called, so the widget
// keeps the value it already had.
bool has(const rapidjson::Value& json, const char* key) { return member(json, key) != nullptr; }

// One shared empty object, static so that references handed out stay valid after the call.
const rapidjson::Value& emptyObject() {
    static const rapidjson::Value empty(rapidjson::kObjectType);
    return empty;
}

// A missing key, or one that holds something other than an object, gives the shared empty object.
// Callers can read fields from the result without a null check and get the fallbacks.
const rapidjson::Value& objectOf(const rapidjson::Value& json, const char* key) {
    const rapidjson::Value* v = member(json, key);
    return v && v->IsObject() ? *v : emptyObject();
}

// Each channel falls back by itself: with a fallback of 255 and only red given as 10, the result
// is (10, 255, 255). The cast keeps the low eight bits, so 256 would become 0.
ember::Color3B colorOf(const rapidjson::Value& options, const char* r, const char* g, const char* b, int fallback) {
    return ember::Color3B(uint8_t(integer(options, r, fallback)), uint8_t(integer(options, g, fallback)),
                          uint8_t(integer(options, b, fallback)));
}

ember::Rect capInsetsOf(const rapidjson::Value& options) {
    return ember::Rect(number(options, "capInsetsX"), number(options, "capInsetsY"), number(options, "capInsetsWidth"),
                       number(options, "capInsetsHeight"));
}

} // namespace

// Each axis is optional. With only anchorPointX = 0 in the file, a widget anchored at (0.5, 0.5)
// ends at (0, 0.5); with neither key the anchor is not touched at all.
void WidgetPropertiesReader::setAnchorPointOptions(Widget* widget, const rapidjson::Value& options) {
    const bool hasX = has(options, "anchorPointX");
    const bool hasY = has(options, "anchorPointY");
    if (!hasX && !hasY) return;
    const ember::Vec2& current = widget->getAnchorPoint();
    widget->setAnchorPoint(ember::Vec2(hasX ? number(options, "anchorPointX") : current.x,
                                       hasY ? number(options, "anchorPointY") : current.y));
}

Widget* WidgetPropertiesReader::buildCommonLayout(const rapidjson::Value& document, const std::string& fileDirectory,
                                                  const std::string& fileName) {
    // Stored before anything is built, because the older reader's setters put it in front of image
    // and font paths.
    _fileDirectory = fileDirectory;
    // Sheets are loaded ahead of the tree so that widgets can find their images by frame name.
    // Entries that are not strings are skipped.
    if (const rapidjson::Value* textures = member(document, "textures"))
        if (textures->IsArray())
            for (const rapidjson::Value& sheet : textures->GetArray())
                if (sheet.IsString())
                    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(fileDirectory + sheet.GetString());

    const float width = number(document, "designWidth");
    const float height = number(document, "designHeight");
    // Both sides must be positive, otherwise the window size is recorded: 960 by 0 counts as no
    // design size.
    const ember::Size designSize =
        width <= 0 || height <= 0 ? ember::Director::getInstance()->getWinSize() : ember::Size(width, height);
    GUIReader::getInstance()->recordFileDesignSize(fileName, designSize);

    Widget* root = createWidgetTree(objectOf(document, "widgetTree"));
    // Only a root layout still sized 0 by 0 takes the file's design size; one with its own size
    // keeps it. A null root fails the cast and is skipped.
    auto* layout = dynamic_cast<ember::ui::Layout*>(root);
    if (layout && layout->getContentSize().equals(ember::Size(0, 0)))
        layout->setContentSize(ember::Size(width, height));

    // Runs last because the actions are loaded against the finished tree. Without an animation
    // entry the manager gets the empty object.
    ActionManagerEx::getInstance()->loadActionsFromJson(fileName, objectOf(document, "animation"), root,
                                                        kActionEditorVersion);
    return root;
}

// ---------------------------------------------------------------------------
// Old files

Widget* WidgetPropertiesReader0250::buildLayout(const rapidjson::Value& document, const std::string& fileDirectory,
                                                const std::string& fileName) {
    return buildCommonLayout(document, fileDirectory, fileName);
}

// Builds one element and its descendants by recursion. The result is null for a class name not in
// the list, and the element's children are then not built either; the caller leaves it out and
// carries on with its siblings.
Widget* WidgetPropertiesReader0250::createWidgetTree(const rapidjson::Value& element) {
    using namespace ember::ui;
    const std::string name = text(element, "classname");
    const rapidjson::Value& options = objectOf(element, "options");
    Widget* widget = nullptr;
    // The assignment inside each call stores the new widget and passes it on at once. Each setter
    // casts statically to its own widget type, so a name must be paired with the setter that
    // matches the created class.
    if (name == "Button" || name == "TextButton")
        setButtonOptions(widget = Button::create(), options);
    else if (name == "CheckBox")
        setCheckBoxOptions(widget = CheckBox::create(), options);
    else if (name == "Label" || name == "TextArea")
        setLabelOptions(widget = Text::create(), options);
    else if (name == "LabelAtlas")
        setLabelAtlasOptions(widget = TextAtlas::create(), options);
    else if (name == "LabelBMFont")
        setLabelBMFontOptions(widget = TextBMFont::create(), options);
    else if (name == "LoadingBar")
        setLoadingBarOptions(widget = LoadingBar::create(), options);
    else if (name == "ScrollView" || name == "DragPanel")
        setScrollViewOptions(widget = ScrollView::create(), options);
    else if (name == "TextField")
        setTextFieldOptions(widget = TextField::create(), options);
    else if (name == "ImageView")
        setImageViewOptions(widget = ImageView::create(), options);
    else if (name == "Panel")
        setPanelOptions(widget = Layout::create(), options);
    else if (name == "Slider")
        setSliderOptions(widget = Slider::create(), options);
    if (!widget) return nullptr;

    if (const rapidjson::Value* children = member(element, "children"))
        if (children->IsArray())
            for (const rapidjson::Value& child : children->GetArray())
                if (Widget* built = createWidgetTree(child)) widget->addChild(built);
    return widget;
}

// 1 marks images taken from a merged sheet and 0 images in files of their own. The value is cast
// to Widget::TextureResType, so it must match that enum's numbering, and one flag covers all the
// images of a widget.
int WidgetPropertiesReader0250::imageType(const rapidjson::Value& options) const {
    return flag(options, "useMergedTexture") ? 1 : 0;
}

// Merged images go by name alone, so "ok.png" stays as it is; otherwise a directory of "ui/" gives
// "ui/ok.png". No separator is inserted, so the directory must end with one. An empty name stays
// empty, so that a missing image does not turn into the bare directory path.
std::string WidgetPropertiesReader0250::imageName(const rapidjson::Value& options, const char* key) const {
    const std::string name = text(options, key);
    if (name.empty() || imageType(options) == 1) return name;
    return _fileDirectory + name;
}

// Runs first in the widget setters, so the type-specific steps can override it, for instance a
// scale9 size replacing the plain width and height.
void WidgetPropertiesReader0250::setCommonOptions(Widget* widget, const rapidjson::Value& options) {
    if (const rapidjson::Value* ignore = member(options, "ignoreSize"))
        if (ignore->IsBool()) widget->ignoreContentAdaptWithSize(ignore->GetBool());
    // Size, tags, touch, position and order are written even when their keys are missing, and then
    // take the fallback of the read. Scale, rotation and visibility are written only when present.
    widget->setContentSize(ember::Size(number(options, "width"), number(options, "height")));
    widget->setTag(integer(options, "tag"));
    widget->setActionTag(integer(options, "actiontag"));
    widget->setTouchEnabled(flag(options, "touchAble"));
    const rapidjson::Value* name = member(options, "name");
    // A missing name, or one that is not a string, becomes "default".
    widget->setName(name && name->IsString() ? name->GetString() : "default");
    widget->setPosition(ember::Vec2(number(options, "x"), number(options, "y")));
    if (has(options, "scaleX")) widget->setScaleX(number(options, "scaleX"));
    if (has(options, "scaleY")) widget->setScaleY(number(options, "scaleY"));
    if (has(options, "rotation")) widget->setRotation(number(options, "rotation"));
    if (has(options, "visible")) widget->setVisible(flag(options, "visible"));
    widget->setLocalZOrder(integer(options, "ZOrder"));
}

// Runs at the end of the widget setters. Opacity and anchor are left alone when absent, but the
// colour is always set, with white as its default, and the flips are always written.
void WidgetPropertiesReader0250::setColorOptions(Widget* widget, const rapidjson::Value& options) {
    if (has(options, "opacity")) widget->setOpacity(uint8_t(integer(options, "opacity")));
    widget->setColor(colorOf(options, "colorR", "colorG", "colorB", 255));
    setAnchorPointOptions(widget, options);
    widget->setFlippedX(flag(options, "flipX"));
    widget->setFlippedY(flag(options, "flipY"));
}

void WidgetPropertiesReader0250::setButtonOptions(Widget* widget, const rapidjson::Value& options) {
    setCommonOptions(widget, options);
    auto* button = static_cast<ember::ui::Button*>(widget);
    const bool scale9 = flag(options, "scale9Enable");
    button->setScale9Enabled(scale9);
    button->loadTextures(imageName(options, "normal"), imageName(options, "pressed"), imageName(options, "disabled"),
                         Widget::TextureResType(imageType(options)));
    // Cap insets and the scale9 size are applied only in scale9 mode. The size needs both keys and
    // replaces the one set by setCommonOptions().
    if (scale9) {
        button->setCapInsets(capInsetsOf(options));
        if (has(options, "scale9Width") && has(options, "scale9Height"))
            button->setContentSize(ember::Size(number(options, "scale9Width"), number(options, "scale9Height")));
    }
    // Only a real string sets a title; the title colour below is set regardless, white by default.
    if (const rapidjson::Value* title = member(options, "text"))
        if (title->IsString()) button->setTitleText(title->GetString());
    button->setTitleColor(colorOf(options, "textColorR", "textColorG", "textColorB", 255));
    if (has(options, "fontSize")) button->setTitleFontSize(float(integer(options, "fontSize")));
    if (has(options, "fontName")) button->setTitleFontName(text(options, "fontName"));
    setColorOptions(widget, options);
}

void WidgetPropertiesReader0250::setCheckBoxOptions(Widget* widget, const rapidjson::Value& options) {
    setCommonOptions(widget, options);
    auto* box = static_cast<ember::ui::CheckBox*>(widget);
    box->loadTextures(imageName(options, "backGroundBox"), imageName(options, "backGroundBoxSelected"),
                      imageName(options, "frontCross"), imageName(options, "backGroundBoxDisabled"),
                      imageName(options, "frontCrossDisabled"), Widget::TextureResType(imageType(options)));
    box->setSelected(flag(options, "selectedState"));
    setColorOptions(widget, options);
}

void WidgetPropertiesReader0250::setImageViewOptions(Widget* widget, const rapidjson::Value& options) {
    setCommonOptions(widget, options);
    auto* image = static_cast<ember::ui::ImageView*>(widget);
    const bool scale9 = flag(options, "scale9Enable");
    image->setScale9Enabled(scale9);
    image->loadTexture(imageName(options, "fileName"), Widget::TextureResType(imageType(options)));
    if (scale9) {
        if (has(options, "scale9Width") && has(options, "scale9Height"))
            image->setContentSize(ember::Size(number(options, "scale9Width"), number(options, "scale9Height")));
        image->setCapInsets(capInsetsOf(options));
    }
    setColorOptions(widget, options);
}

void WidgetPropertiesReader0250::setLabelOptions(Widget* widget, const rapidjson::Value& options) {
    setCommonOptions(widget, options);
    auto* label = static_cast<ember::ui::Text*>(widget);
    label->setTouchScaleEnabled(flag(options, "touchScaleEnable"));
    label->setString(text(options, "text"));
    if (has(options, "fontSize")) label->setFontSize(float(integer(options, "fontSize")));
    if (has(options, "fontName")) label->setFontName(text(options, "fontName"));
    // The text area needs both sides; with one key missing it keeps its current size.
    if (has(options, "areaWidth") && has(options, "areaHeight"))
        label->setTextAreaSize(ember::Size(number(options, "areaWidth"), number(options, "areaHeight")));
    // The file stores alignments as integers that are cast directly, so they must follow the
    // numbering of the enums.
    if (has(options, "hAlignment"))
        label->setTextHorizontalAlignment(ember::TextHAlignment(integer(options, "hAlignment")));
    if (has(options, "vAlignment"))
        label->setTextVerticalAlignment(ember::TextVAlignment(integer(options, "vAlignment")));
    setColorOptions(widget, options);
}

void WidgetPropertiesReader0250::setLabelAtlasOptions(Widget* widget, const rapidjson::Value& options) {
    setCommonOptions(widget, options);
    auto* atlas = static_cast<ember::ui::TextAtlas*>(widget);
    const std::string charMap = text(options, "charMapFile");
    // The atlas is set up in a single call, so all five keys and a non-empty map file are needed;
    // otherwise it gets only the common and colour options.
    if (has(options, "stringValue") && has(options, "charMapFile") && has(options, "itemWidth") &&
        has(options, "itemHeight") && has(options, "startCharMap") && !charMap.empty()) {
        // Cell sizes are divided by the content scale factor and truncated to whole numbers: 25 at
        // a factor of 2 becomes 12.
        const float scale = ember::Director::getInstance()->getContentScaleFactor();
        atlas->setProperty(text(options, "stringValue"), _fileDirectory + charMap,
                           ember::utils::truncateToward0<int>(float(integer(options, "itemWidth")) / scale),
                           ember::utils::truncateToward0<int>(float(integer(options, "itemHeight")) / scale),
                           text(options, "startCharMap"));
    }
    setColorOptions(widget, options);
}

void WidgetPropertiesReader0250::setLabelBMFontOptions(Widget* widget, const rapidjson::Value& options) {
    setCommonOptions(widget, options);
    auto* label = static_cast<ember::ui::TextBMFont*>(widget);
    // Font files are always looked for in the layout's directory; useMergedTexture has no say
    // here.
    label->setFntFile(_fileDirectory + text(options, "fileName"));
    label->setString(text(options, "text"));
    setColorOptions(widget, options);
}

void WidgetPropertiesReader0250::setLoadingBarOptions(Widget* widget, const rapidjson::Value& options) {
    setCommonOptions(widget, options);
    auto* bar = static_cast<ember::ui::LoadingBar*>(widget);
    bar->loadTexture(imageName(options, "texture"), Widget::TextureResType(imageType(options)));
    bar->setDirection(ember::ui::LoadingBar::Direction(integer(options, "direction")));
    bar->setPercent(float(integer(options, "percent")));
    setColorOptions(widget, options);
}

void WidgetPropertiesReader0250::setSliderOptions(Widget* widget, const rapidjson::Value& options) {
    setCommonOptions(widget, options);
    auto* slider = static_cast<ember::ui::Slider*>(widget);
    const bool scale9 = flag(options, "barTextureScale9Enable");
    slider->setScale9Enabled(scale9);
    const auto type = Widget::TextureResType(imageType(options));
    if (has(options, "barFileName")) {
        slider->loadBarTexture(imageName(options, "barFileName"), type);
        // Only the width comes from the file; the height is whatever the slider has once the bar
        // texture is loaded. With a length of 200 and a height of 14 the slider becomes 200 by 14.
        if (scale9) slider->setContentSize(ember::Size(number(options, "length"), slider->getContentSize().height));
    }
    slider->loadBallTextures(imageName(options, "ballNormal"), imageName(options, "ballPressed"),
                             imageName(options, "ballDisabled"), type);
    slider->setPercent(integer(options, "percent"));
    slider->loadProgressBarTexture(imageName(options, "progressBarFileName"), type);
    setColorOptions(widget, options);
}

void WidgetPropertiesReader0250::setTextFieldOptions(Widget* widget, const rapidjson::Value& options) {
    setCommonOptions(widget, options);
    auto* field = static_cast<ember::ui::TextField*>(widget);
    if (has(options, "placeHolder")) field->setPlaceHolder(text(options, "placeHolder"));
    field->setString(text(options, "text"));
    if (has(options, "fontSize")) field->setFontSize(integer(options, "fontSize"));
    if (has(options, "fontName")) field->setFontName(text(options, "fontName"));
    if (has(options, "touchSizeWidth") && has(options, "touchSizeHeight"))
        field->setTouchSize(ember::Size(number(options, "touchSizeWidth"), number(options, "touchSizeHeight")));
    // The limit is set only when it is switched on, and the same goes for the password text below;
    // otherwise the values in the file are ignored.
    const bool maxLength = flag(options, "maxLengthEnable");
    field->setMaxLengthEnabled(maxLength);
    if (maxLength) field->setMaxLength(integer(options, "maxLength"));
    const bool password = flag(options, "passwordEnable");
    field->setPasswordEnabled(password);
    if (password) field->setPasswordStyleText(text(options, "passwordStyleText"));
    setColorOptions(widget, options);
}

void WidgetPropertiesReader0250::setPanelOptions(Widget* widget, const rapidjson::Value& options) {
    setCommonOptions(widget, options);
    auto* panel = static_cast<ember::ui::Layout*>(widget);
    // setScrollViewOptions() also comes through here. Scroll views are left out of this step, so
    // clipAble in their entry does not change their clipping.
    if (!dynamic_cast<ember::ui::ScrollView*>(widget)) panel->setClippingEnabled(flag(options, "clipAble"));
    const bool scale9 = flag(options, "backGroundScale9Enable");
    panel->setBackGroundImageScale9Enabled(scale9);
    panel->setBackGroundColorVector(ember::Vec2(number(options, "vectorX"), number(options, "vectorY")));
    panel->setBackGroundColorType(ember::ui::Layout::BackGroundColorType(integer(options, "colorType")));
    // The two-colour and the one-colour form are both set whatever colorType says. Missing
    // channels fall back to 0 here, unlike the tint, which falls back to 255.
    panel->setBackGroundColor(colorOf(options, "bgStartColorR", "bgStartColorG", "bgStartColorB", 0),
                              colorOf(options, "bgEndColorR", "bgEndColorG", "bgEndColorB", 0));
    panel->setBackGroundColor(colorOf(options, "bgColorR", "bgColorG", "bgColorB", 0));
    panel->setBackGroundColorOpacity(uint8_t(integer(options, "bgColorOpacity")));
    panel->setBackGroundImage(imageName(options, "backGroundImage"), Widget::TextureResType(imageType(options)));
    if (scale9) panel->setBackGroundImageCapInsets(capInsetsOf(options));
    setColorOptions(widget, options);
}

void WidgetPropertiesReader0250::setScrollViewOptions(Widget* widget, const rapidjson::Value& options) {
    // Brings in the common options too; the inner size and the scrolling settings come on top.
    setPanelOptions(widget, options);
    auto* scroll = static_cast<ember::ui::ScrollView*>(widget);
    scroll->setInnerContainerSize(ember::Size(number(options, "innerWidth"), number(options, "innerHeight")));
    scroll->setDirection(
        ScrollViewReader::directionOf(number(options, "direction"), ember::ui::ScrollView::Direction::NONE));
    scroll->setBounceEnabled(flag(options, "bounceEnable"));
    setColorOptions(widget, options);
}

// ---------------------------------------------------------------------------
// Newer files

Widget* WidgetPropertiesReader0300::buildLayout(const rapidjson::Value& document, const std::string& fileDirectory,
                                                const std::string& fileName) {
    return buildCommonLayout(document, fileDirectory, fileName);
}

void WidgetPropertiesReader0300::applyReaderJsonOptions(WidgetReaderProtocol* reader, Widget* widget,
                                                        const rapidjson::Value& options) {
    if (reader && widget) reader->setPropsFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0300::applyCustomOptions(const std::string& className, Widget* widget,
                                                    const rapidjson::Value& customOptions) {
    GUIReader::getInstance()->applyCustomHandler(className, widget, customOptions);
}

// Pages and list items go in through their container's own call. Those two are tested before
// Layout, so that a page or list view that is also a Layout does not fall into the general branch.
void WidgetPropertiesReader0300::attachChild(Widget* parent, Widget* child) {
    if (auto* pages = dynamic_cast<ember::ui::PageView*>(parent)) {
        pages->addPage(child);
    } else if (auto* list = dynamic_cast<ember::ui::ListView*>(parent)) {
        list->pushBackCustomItem(child);
    } else if (dynamic_cast<ember::ui::Layout*>(parent)) {
        parent->addChild(child);
    } else {
        // Children of plain widgets were placed from their parent's anchor point.
        const ember::Vec2& anchor = parent->getAnchorPointInPoints();
        // Percent positions shift by the anchor as a fraction: (0.1, 0.2) under a (0.5, 0.5)
        // anchor becomes (0.6, 0.7).
        if (child->getPositionType() == Widget::PositionType::PERCENT) {
            const ember::Vec2 percent = child->getPositionPercent();
            child->setPositionPercent(percent + parent->getAnchorPoint());
        }
        // The shift makes the position count from the parent's corner: with a parent of 100 by 40
        // anchored at its centre, a child at (-10, 0) lands at (40, 20).
        child->setPosition(child->getPosition() + anchor);
        parent->addChild(child);
    }
}

// Looks for a reader under the file's class name first and then under a name derived from the
// widget itself. Only the second route runs the custom handler. If neither reader exists the
// widget stays as created, but its children are still built.
Widget* WidgetPropertiesReader0300::createWidgetTree(const rapidjson::Value& element) {
    const std::string className = text(element, "classname");
    Widget* widget = GUIReader::createWidgetByClassName(className);
    if (!widget) return nullptr;
    const rapidjson::Value& options = objectOf(element, "options");
    if (WidgetReaderProtocol* reader = GUIReader::createReaderByClassName(GUIReader::readerClassNameFor(className))) {
        applyReaderJsonOptions(reader, widget, options);
    } else if (WidgetReaderProtocol* fallback =
                   GUIReader::createReaderByClassName(GUIReader::readerClassNameForWidget(widget))) {
        applyReaderJsonOptions(fallback, widget, options);
        rapidjson::Document custom;
        // customProperty is a string that itself holds JSON. Empty or malformed text becomes an
        // empty object, so the handler has no parse error to deal with. The document lives only
        // until this branch ends, so a handler must not keep a reference to it.
        const std::string customText = text(options, "customProperty");
        if (customText.empty() || custom.Parse(customText.c_str()).HasParseError()) custom.SetObject();
        applyCustomOptions(className, widget, custom);
    }
    if (const rapidjson::Value* children = member(element, "children"))
        if (children->IsArray())
            for (const rapidjson::Value& child : children->GetArray())
                if (Widget* built = createWidgetTree(child)) attachChild(widget, built);
    return widget;
}

void WidgetPropertiesReader0300::applyReaderBinaryOptions(WidgetReaderProtocol* reader, Widget* widget,
                                                          BinaryLayoutLoader* loader, BinaryLayoutNode* options) {
    if (reader && widget) reader->setPropsFromBinary(widget, loader, options);
}

// Entries are handled in the order they are stored, so the design size counts for the root only if
// it comes before widgetTree. A null or empty root builds nothing and returns null.
Widget* WidgetPropertiesReader0300::buildLayoutFromBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* root,
                                                          const std::string& fileName) {
    const int count = root ? root->getChildCount(loader) : 0;
    BinaryLayoutNode* children = count ? root->getChildren(loader) : nullptr;
    float width = 0, height = 0;
    Widget* widget = nullptr;
    BinaryLayoutNode* animation = nullptr;
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = children + i;
        const char* key = child->getName(loader);
        // Sheet paths are used as stored; unlike the JSON route, no directory is put in front.
        if (std::strcmp(key, "textures") == 0) {
            const int sheets = child->getChildCount(loader);
            BinaryLayoutNode* items = sheets ? child->getChildren(loader) : nullptr;
            for (int s = 0; items && s < sheets; ++s)
                ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile((items + s)->getValue(loader));
        } else if (std::strcmp(key, "designWidth") == 0) {
            width = float(ember::utils::atofTruncated(child->getValue(loader)));
        } else if (std::strcmp(key, "designHeight") == 0) {
            height = float(ember::utils::atofTruncated(child->getValue(loader)));
        } else if (std::strcmp(key, "widgetTree") == 0) {
            const ember::Size size =
                width <= 0 || height <= 0 ? ember::Director::getInstance()->getWinSize() : ember::Size(width, height);
            GUIReader::getInstance()->recordFileDesignSize(fileName, size);
            if (child->getType(loader) == rapidjson::kObjectType) widget = createWidgetTreeFromBinary(loader, child);
            auto* layout = dynamic_cast<ember::ui::Layout*>(widget);
            if (layout && layout->getContentSize().equals(ember::Size(0, 0)))
                layout->setContentSize(ember::Size(width, height));
        } else if (std::strcmp(key, "animation") == 0) {
            // Only remembered here, since loading the actions needs the finished widget and the
            // animation may be stored ahead of the tree.
            animation = child;
        }
    }
    if (animation) ActionManagerEx::getInstance()->loadActionsFromBinary(fileName, widget, loader, animation);
    return widget;
}

// Mirrors createWidgetTree() for binary nodes, with the same choice of reader and the same rule
// that an unknown class yields null.
Widget* WidgetPropertiesReader0300::createWidgetTreeFromBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    const int count = node ? node->getChildCount(loader) : 0;
    BinaryLayoutNode* children = count ? node->getChildren(loader) : nullptr;
    std::string className;
    BinaryLayoutNode* options = nullptr;
    BinaryLayoutNode* list = nullptr;
    // The entries may come in any order, so they are collected first and used afterwards; the
    // class is needed before options can be applied. If a key is repeated, the last one wins.
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = children + i;
        const char* key = child->getName(loader);
        if (std::strcmp(key, "classname") == 0)
            className = child->getValue(loader);
        else if (std::strcmp(key, "options") == 0)
            options = child;
        else if (std::strcmp(key, "children") == 0)
            list = child;
    }
    Widget* widget = className.empty() ? nullptr : GUIReader::createWidgetByClassName(className);
    if (!widget) return nullptr;
    if (WidgetReaderProtocol* reader = GUIReader::createReaderByClassName(GUIReader::readerClassNameFor(className))) {
        applyReaderBinaryOptions(reader, widget, loader, options);
    } else if (WidgetReaderProtocol* fallback =
                   GUIReader::createReaderByClassName(GUIReader::readerClassNameForWidget(widget))) {
        applyReaderBinaryOptions(fallback, widget, loader, options);
        std::string customText;
        const int keys = options ? options->getChildCount(loader) : 0;
        BinaryLayoutNode* values = keys ? options->getChildren(loader) : nullptr;
        for (int i = 0; values && i < keys; ++i)
            if (std::strcmp((values + i)->getName(loader), "customProperty") == 0)
                customText = (values + i)->getValue(loader);
        rapidjson::Document custom;
        if (customText.empty() || custom.Parse(customText.c_str()).HasParseError()) custom.SetObject();
        applyCustomOptions(className, widget, custom);
    }
    // A list of another type is ignored, and so are items that are not objects. A child that
    // cannot be built is left out without stopping its siblings.
    if (list && list->getType(loader) == rapidjson::kArrayType) {
        const int items = list->getChildCount(loader);
        BinaryLayoutNode* elements = items ? list->getChildren(loader) : nullptr;
        for (int i = 0; elements && i < items; ++i) {
            BinaryLayoutNode* element = elements + i;
            if (element->getType(loader) != rapidjson::kObjectType) continue;
            if (Widget* built = createWidgetTreeFromBinary(loader, element)) attachChild(widget, built);
        }
    }
    return widget;
}

} // namespace studio
