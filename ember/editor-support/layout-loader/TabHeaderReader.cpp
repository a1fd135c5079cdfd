/*
 * Converts a tab header's XML into a LybTabHeaderOptions table and builds a TabHeader from it. The
 * font and the five images share one array in the writer, with the font at index 0, so the same
 * loop reads them all. On loading, an image is passed to the header only if its file or sprite
 * frame can be found; otherwise the header keeps what it has. The setter handles the header's own
 * properties, and createNodeWithFlatBuffers adds the shared widget options afterwards.
 */
#include "ember/editor-support/layout-loader/TabHeaderReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/WidgetReader.h"
#include "ember/editor-support/layout-loader/schema/TabOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/TabHeader.h"

using ember::ui::AbstractCheckButton;
using ember::ui::TabHeader;
using ember::ui::Widget;
using studio::LybResourceData;
using studio::LybTabHeaderOptions;

namespace {

// One file reference as read from XML. The defaults, empty strings and type 0, are what gets
// stored for an element that is missing.
struct ResourceData {
    std::string path, plist;
    int type = 0;
};

// The font, then the five images in their table order.
constexpr int kResources = 6;
// The order is fixed: index 0 must be the font, and images 1 to 5 are later stored as images[0] to
// images[4], each added to the table by position.
const char* const kElements[kResources] = {"FontResource",        "NormalBackFileData", "PressedBackFileData",
                                           "DisableBackFileData", "NodeNormalFileData", "NodeDisableFileData"};

// The member pointer lets one function serve all five textures, with the caller choosing which
// load method runs. Type 0 needs an existing file and type 1 a frame already in the cache. There
// is no fallback from one to the other, and other types load nothing.
void loadImage(AbstractCheckButton* header, const LybResourceData* data,
               void (AbstractCheckButton::*load)(const std::string&, Widget::TextureResType)) {
    const std::string path = (data && data->path()) ? data->path()->str() : std::string();
    if (path.empty()) return;
    if (data->resourceType() == 0) {
        if (ember::FileUtils::getInstance()->isFileExist(path)) (header->*load)(path, Widget::TextureResType::LOCAL);
    } else if (data->resourceType() == 1) {
        if (ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(path))
            (header->*load)(path, Widget::TextureResType::PLIST);
    }
}

} // namespace

// Made on first use and shared; after a failed allocation the caller gets null and the next call
// tries again.
TabHeaderReader* TabHeaderReader::getInstance() {
    static TabHeaderReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) TabHeaderReader();
    return s_instance;
}

// Returns 0 for a plain file and 1 for a sprite frame. Any name other than these two, even an
// empty one, counts as a frame.
int TabHeaderReader::parseResourceType(const std::string& typeName) {
    return (typeName == "Normal" || typeName == "Default") ? 0 : 1;
}

flatbuffers::Offset<flatbuffers::Table> TabHeaderReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // Without input or builder the result is a zero offset, meaning no table.
    if (!objectData || !builder) return 0;
    auto widgetOptions = studio::WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    std::string title;
    int fontSize = 12;
    // Opaque white unless a TextColor element says otherwise. The constructor takes alpha first,
    // then red, green and blue.
    studio::LybColor color(255, 255, 255, 255);
    ResourceData resources[kResources];

    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        if (key == "FontSize")
            fontSize = std::atoi(attribute->Value());
        else if (key == "TitleText")
            title = attribute->Value();
    }

    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "TextColor") == 0) {
            // Starting from the current colour means a channel that is left out keeps its value:
            // R="10" alone gives (10, 255, 255).
            int r = color.r(), g = color.g(), b = color.b();
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                const std::string key = attribute->Name();
                if (key == "R")
                    r = std::atoi(attribute->Value());
                else if (key == "G")
                    g = std::atoi(attribute->Value());
                else if (key == "B")
                    b = std::atoi(attribute->Value());
            }
            // Alpha is always stored as 255. Channels are expected to be 0 to 255; the cast keeps
            // only the low eight bits, so 300 would become 44.
            color = studio::LybColor(255, uint8_t(r), uint8_t(g), uint8_t(b));
            continue;
        }
        for (int i = 0; i < kResources; ++i) {
            // The names all differ, so an element fills at most one slot. If the same element
            // appears twice, the later attributes overwrite the earlier ones.
            if (std::strcmp(child->Name(), kElements[i]) != 0) continue;
            ResourceData& data = resources[i];
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                const std::string key = attribute->Name();
                if (key == "Path")
                    data.path = attribute->Value();
                else if (key == "Plist")
                    data.plist = attribute->Value();
                else if (key == "Type")
                    data.type = parseResourceType(attribute->Value());
            }
            // The font is a file of its own, never a sheet's frame.
            if (i != 0) studio::recordSpriteSheet(builder, data.type, data.plist);
        }
    }

    // Writes one reference as a finished table. The strings come first because FlatBuffers cannot
    // create a string while a table is open.
    auto resource = [&](const ResourceData& data) {
        auto path = builder->CreateString(data.path);
        auto plist = builder->CreateString(data.plist);
        return studio::CreateLybResourceData(*builder, path, plist, data.type);
    };
    // From here to the options builder everything the table points to is written out; once that
    // builder exists, only fields may be added.
    auto font = resource(resources[0]);
    auto titleText = builder->CreateString(title);
    flatbuffers::Offset<LybResourceData> images[kResources - 1];
    // Shifts by one to leave out the font, so resources[4], the normal node image, becomes
    // images[3].
    for (int i = 1; i < kResources; ++i) images[i - 1] = resource(resources[i]);

    studio::LybTabHeaderOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<studio::LybWidgetOptions>(widgetOptions.o));
    options.add_fontResource(font);
    options.add_fontSize(fontSize);
    options.add_titleText(titleText);
    // The colour is a struct and is copied into the table here, so passing the address of a local
    // is enough.
    options.add_textColor(&color);
    options.add_normalBackFileData(images[0]);
    options.add_pressedBackFileData(images[1]);
    options.add_disableBackFileData(images[2]);
    options.add_nodeNormalFileData(images[3]);
    options.add_nodeDisableFileData(images[4]);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void TabHeaderReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* tabHeaderOptions) {
    auto* header = dynamic_cast<TabHeader*>(node);
    // An unchecked cast: the caller must pass a table that really holds header options.
    auto* options = reinterpret_cast<const LybTabHeaderOptions*>(tabHeaderOptions);
    if (!header || !options) return;

    header->setTitleFontSize(float(options->fontSize()));
    // A table without a title clears the text, whereas a missing colour below leaves the header's
    // colour alone.
    header->setTitleText(options->titleText() ? options->titleText()->str() : std::string());
    if (const studio::LybColor* color = options->textColor())
        header->setTitleColor(ember::Color4B(color->r(), color->g(), color->b(), color->a()));

    const LybResourceData* font = options->fontResource();
    const std::string fontPath = (font && font->path()) ? font->path()->str() : std::string();
    // The font's stored type plays no part; the path just has to name an existing file, or the
    // current font stays.
    if (!fontPath.empty() && ember::FileUtils::getInstance()->isFileExist(fontPath)) header->setTitleFontName(fontPath);

    // Each stored image is paired by hand with its load method. The "node" images go to the front
    // cross, the "back" images to the background.
    loadImage(header, options->normalBackFileData(), &AbstractCheckButton::loadTextureBackGround);
    loadImage(header, options->pressedBackFileData(), &AbstractCheckButton::loadTextureBackGroundSelected);
    loadImage(header, options->nodeNormalFileData(), &AbstractCheckButton::loadTextureFrontCross);
    loadImage(header, options->disableBackFileData(), &AbstractCheckButton::loadTextureBackGroundDisabled);
    loadImage(header, options->nodeDisableFileData(), &AbstractCheckButton::loadTextureFrontCrossDisabled);
}

ember::Node* TabHeaderReader::createNodeWithFlatBuffers(const flatbuffers::Table* tabHeaderOptions) {
    TabHeader* header = TabHeader::create();
    if (!header) return nullptr;
    // With null options this returns at once, and the header comes back with its defaults.
    setPropsWithFlatBuffers(header, tabHeaderOptions);
    auto* options = reinterpret_cast<const LybTabHeaderOptions*>(tabHeaderOptions);
    // Applied after the header's own texts and images, so where both touch the same property the
    // widget options win.
    if (options)
        studio::WidgetReader::getInstance()->setPropsWithFlatBuffers(
            header, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));
    return header;
}

bool TabHeaderReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    // Covers the structure of the table; missing files and frames are dealt with when the images
    // are loaded.
    return verifier.VerifyTable(reinterpret_cast<const LybTabHeaderOptions*>(options));
}
