/*
 * Turns legacy layouts into widget trees through one abstract interface with two implementations,
 * split by editor version. JSON enters through buildLayout and binary data through
 * buildLayoutFromBinary, each with a companion method that creates the widgets of one element, and
 * with hooks that apply options. The older kind has its own setters for options and does not build
 * from binary data, while the newer one overrides the binary methods and is handed a widget reader
 * for options. Both inherit buildCommonLayout, so work common to the two belongs in the base.
 */
#pragma once

#include <string>

#include <rapidjson/fwd.h>

#include "ember/core/Ref.h"

namespace ember {
namespace ui {
// Forward declarations are enough because widgets, loaders, nodes and readers appear here only as
// pointers; code that calls into them must include their own headers.
class Widget;
}
} // namespace ember

namespace studio {

class BinaryLayoutLoader;
class BinaryLayoutNode;
class WidgetReaderProtocol;

// Builds the widget tree of one legacy JSON layout; one kind per editor generation.
class WidgetPropertiesReader : public ember::Ref {
public:
    // The override shows that the destructor of Ref is virtual, so deleting through a Ref pointer
    // runs the destructor of the concrete reader.
    ~WidgetPropertiesReader() override = default;

    virtual ember::ui::Widget* buildLayout(const rapidjson::Value& document, const std::string& fileDirectory,
                                           const std::string& fileName) = 0;
    virtual ember::ui::Widget* createWidgetTree(const rapidjson::Value& element) = 0;
    virtual void applyReaderJsonOptions(WidgetReaderProtocol* reader, ember::ui::Widget* widget,
                                        const rapidjson::Value& options) = 0;
    virtual void applyCustomOptions(const std::string& className, ember::ui::Widget* widget,
                                    const rapidjson::Value& customOptions) = 0;
    virtual ember::ui::Widget* buildLayoutFromBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* root,
                                                     const std::string& fileName) = 0;
    virtual ember::ui::Widget* createWidgetTreeFromBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node) = 0;
    virtual void applyReaderBinaryOptions(WidgetReaderProtocol* reader, ember::ui::Widget* widget,
                                          BinaryLayoutLoader* loader, BinaryLayoutNode* options) = 0;

    // Not virtual, so both kinds treat anchor options alike and a change reaches files of both
    // editor generations.
    void setAnchorPointOptions(ember::ui::Widget* widget, const rapidjson::Value& options);

protected:
    // The steps both kinds share: sprite sheets, design size, tree, zero-size root, actions.
    ember::ui::Widget* buildCommonLayout(const rapidjson::Value& document, const std::string& fileDirectory,
                                         const std::string& fileName);

    // Kept on the reader because the option setters and imageName get no directory argument, so a
    // folder they need must come from the object itself.
    std::string _fileDirectory;
};

// Files of editor versions below 0.2.5.0: fixed widget classes, options read here.
class WidgetPropertiesReader0250 : public WidgetPropertiesReader {
public:
    ember::ui::Widget* buildLayout(const rapidjson::Value& document, const std::string& fileDirectory,
                                   const std::string& fileName) override;
    ember::ui::Widget* createWidgetTree(const rapidjson::Value& element) override;
    // The empty body is needed because the base method is pure: without it this class would be
    // abstract and could not be created.
    void applyReaderJsonOptions(WidgetReaderProtocol*, ember::ui::Widget*, const rapidjson::Value&) override {}
    void applyCustomOptions(const std::string&, ember::ui::Widget*, const rapidjson::Value&) override {}
    // Null is the answer whatever the arguments are, and none of them is touched or retained.
    ember::ui::Widget* buildLayoutFromBinary(BinaryLayoutLoader*, BinaryLayoutNode*, const std::string&) override {
        return nullptr;
    }
    ember::ui::Widget* createWidgetTreeFromBinary(BinaryLayoutLoader*, BinaryLayoutNode*) override { return nullptr; }
    void applyReaderBinaryOptions(WidgetReaderProtocol*, ember::ui::Widget*, BinaryLayoutLoader*,
                                  BinaryLayoutNode*) override {}

    // The setters from here on are virtual, so a subclass can change how one widget class is
    // filled in without replacing createWidgetTree. They return nothing, so a caller cannot learn
    // from them that an option was missing.
    virtual void setCommonOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setColorOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setButtonOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setCheckBoxOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setImageViewOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setLabelOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setLabelAtlasOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setLabelBMFontOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setLoadingBarOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setSliderOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setTextFieldOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setPanelOptions(ember::ui::Widget* widget, const rapidjson::Value& options);
    virtual void setScrollViewOptions(ember::ui::Widget* widget, const rapidjson::Value& options);

private:
    // An image name of an option: a sprite frame as written, or a file in the layout's folder.
    std::string imageName(const rapidjson::Value& options, const char* key) const;
    int imageType(const rapidjson::Value& options) const;
};

// Files of editor versions from 0.2.5.0: widgets by class name, options read by the
// layout loader's widget readers.
class WidgetPropertiesReader0300 : public WidgetPropertiesReader {
public:
    ember::ui::Widget* buildLayout(const rapidjson::Value& document, const std::string& fileDirectory,
                                   const std::string& fileName) override;
    ember::ui::Widget* createWidgetTree(const rapidjson::Value& element) override;
    void applyReaderJsonOptions(WidgetReaderProtocol* reader, ember::ui::Widget* widget,
                                const rapidjson::Value& options) override;
    void applyCustomOptions(const std::string& className, ember::ui::Widget* widget,
                            const rapidjson::Value& customOptions) override;
    ember::ui::Widget* buildLayoutFromBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* root,
                                             const std::string& fileName) override;
    ember::ui::Widget* createWidgetTreeFromBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node) override;
    void applyReaderBinaryOptions(WidgetReaderProtocol* reader, ember::ui::Widget* widget, BinaryLayoutLoader* loader,
                                  BinaryLayoutNode* options) override;

private:
    // Private and not virtual, so a subclass cannot change how a child joins its parent.
    void attachChild(ember::ui::Widget* parent, ember::ui::Widget* child);
};

} // namespace studio
