/*
 * Parses an editor XML document, walks its object elements and writes them as one FlatBuffers
 * layout. convertFile() handles the files around convert(), which parses, checks the GameFile
 * structure and sets the builder before createNodeTree() recurses through the elements. An
 * element's class type selects the reader that writes its options into the shared builder. During
 * that walk readers may append sprite sheet strings to the converter, so the texture list is built
 * after the tree. Builder and list are state of the single instance, so one conversion must end
 * before another begins.
 */
#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fstream>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/layout-loader/ButtonReader.h"
#include "ember/editor-support/layout-loader/CheckBoxReader.h"
#include "ember/editor-support/layout-loader/ComAudioReader.h"
#include "ember/editor-support/layout-loader/GameMapReader.h"
#include "ember/editor-support/layout-loader/ImageViewReader.h"
#include "ember/editor-support/layout-loader/LayoutReader.h"
#include "ember/editor-support/layout-loader/ListViewReader.h"
#include "ember/editor-support/layout-loader/LoadingBarReader.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"
#include "ember/editor-support/layout-loader/PageViewReader.h"
#include "ember/editor-support/layout-loader/ParticleReader.h"
#include "ember/editor-support/layout-loader/ProjectNodeReader.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/layout-loader/ScrollViewReader.h"
#include "ember/editor-support/layout-loader/SingleNodeReader.h"
#include "ember/editor-support/layout-loader/SliderReader.h"
#include "ember/editor-support/layout-loader/SpriteReader.h"
#include "ember/editor-support/layout-loader/TextAtlasReader.h"
#include "ember/editor-support/layout-loader/TextBMFontReader.h"
#include "ember/editor-support/layout-loader/TextFieldReader.h"
#include "ember/editor-support/layout-loader/TextReader.h"
#include "ember/editor-support/layout-loader/schema/Layout_generated.h"

namespace studio {

namespace {

// Passing null through lets the calls be nested: a missing step anywhere in the path gives null at
// the end instead of a crash.
const tinyxml2::XMLElement* childNamed(const tinyxml2::XMLElement* element, const char* name) {
    return element ? element->FirstChildElement(name) : nullptr;
}

// The editor saves scenes and layers with root kinds of their own; both are plain nodes.
std::string rootClassType(const char* ctype) {
    // A root without a ctype gets the same default that createNodeTree() uses for children.
    if (!ctype) return "NodeObjectData";
    if (std::strcmp(ctype, "GameNodeObjectData") == 0 || std::strcmp(ctype, "GameLayerObjectData") == 0)
        return "NodeObjectData";
    return ctype;
}

} // namespace

LayoutXmlConverter* LayoutXmlConverter::getInstance() {
    static LayoutXmlConverter* s_instance = nullptr;
    // Created on first use and kept for the life of the program. The nothrow form can yield null,
    // which is why recordSpriteSheet() tests the pointer.
    if (!s_instance) s_instance = new (std::nothrow) LayoutXmlConverter();
    return s_instance;
}

// Runs once, from the first getInstance() call. createNodeTree() later builds such names by adding
// "Reader" to a class name, so an entry must keep exactly that form to be found.
LayoutXmlConverter::LayoutXmlConverter() {
    using ember::ObjectFactory;
    ObjectFactory::ClassInfo("NodeReader", &NodeReader::createInstance);
    ObjectFactory::ClassInfo("SingleNodeReader", &SingleNodeReader::createInstance);
    ObjectFactory::ClassInfo("SpriteReader", &SpriteReader::createInstance);
    ObjectFactory::ClassInfo("ParticleReader", &ParticleReader::createInstance);
    ObjectFactory::ClassInfo("GameMapReader", &GameMapReader::createInstance);
    ObjectFactory::ClassInfo("ButtonReader", &ButtonReader::createInstance);
    ObjectFactory::ClassInfo("CheckBoxReader", &CheckBoxReader::createInstance);
    ObjectFactory::ClassInfo("ImageViewReader", &ImageViewReader::createInstance);
    ObjectFactory::ClassInfo("TextBMFontReader", &TextBMFontReader::createInstance);
    ObjectFactory::ClassInfo("TextReader", &TextReader::createInstance);
    ObjectFactory::ClassInfo("TextFieldReader", &TextFieldReader::createInstance);
    ObjectFactory::ClassInfo("TextAtlasReader", &TextAtlasReader::createInstance);
    ObjectFactory::ClassInfo("LoadingBarReader", &LoadingBarReader::createInstance);
    ObjectFactory::ClassInfo("SliderReader", &SliderReader::createInstance);
    ObjectFactory::ClassInfo("LayoutReader", &LayoutReader::createInstance);
    ObjectFactory::ClassInfo("ScrollViewReader", &ScrollViewReader::createInstance);
    ObjectFactory::ClassInfo("PageViewReader", &PageViewReader::createInstance);
    ObjectFactory::ClassInfo("ListViewReader", &ListViewReader::createInstance);
}

// Maps alternative widget names to the ones readers are registered under; a name not listed is
// returned unchanged.
std::string LayoutXmlConverter::getGUIClassName(const std::string& name) {
    if (name == "Panel") return "Layout";
    if (name == "TextArea") return "Text";
    if (name == "TextButton") return "Button";
    if (name == "Label") return "Text";
    if (name == "LabelAtlas") return "TextAtlas";
    if (name == "LabelBMFont") return "TextBMFont";
    return name;
}

void LayoutXmlConverter::addSpriteSheet(flatbuffers::FlatBufferBuilder* builder, const std::string& plist) {
    // The stored value is an offset into this builder's buffer, not text, so it has meaning only
    // with the builder that made it. The list must be cleared before another builder is used, as
    // convert() does.
    if (builder) _spriteSheets.push_back(builder->CreateString(plist));
}

void recordSpriteSheet(flatbuffers::FlatBufferBuilder* builder, int resourceType, const std::string& plist) {
    if (resourceType != 1) return;
    if (LayoutXmlConverter* converter = LayoutXmlConverter::getInstance()) converter->addSpriteSheet(builder, plist);
}

flatbuffers::Offset<LybNodeTree> LayoutXmlConverter::createNodeTree(const tinyxml2::XMLElement* objectData,
                                                                    const std::string& classType) {
    flatbuffers::FlatBufferBuilder* builder = _builder;
    if (!builder || !objectData) {
        ember::log("LayoutXmlConverter: a node tree needs an element and a builder");
        return 0;
    }
    // "PanelObjectData" is cut at position 5 to "Panel"; getGUIClassName() turns that into
    // "Layout", and the reader looked up is "LayoutReader". A type without the suffix is used
    // whole.
    const size_t cut = classType.find("ObjectData");
    const std::string classname = cut == std::string::npos ? classType : classType.substr(0, cut);

    flatbuffers::Offset<flatbuffers::Table> data;
    if (classname == "ProjectNode") {
        data = ProjectNodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    } else if (classname == "SimpleAudio") {
        data = ComAudioReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    } else {
        // If the result is null or not a NodeReaderProtocol, the cast gives null and data stays
        // empty: the node is still written, without options but with its children.
        ember::Ref* object = ember::ObjectFactory::getInstance()->createObject(getGUIClassName(classname) + "Reader");
        if (auto* reader = dynamic_cast<NodeReaderProtocol*>(object))
            data = reader->createOptionsWithFlatBuffers(objectData, builder);
    }
    flatbuffers::Offset<LybOptions> options;
    if (!data.IsNull()) options = CreateLybOptions(*builder, flatbuffers::Offset<LybOptionsData>(data.o));

    std::vector<flatbuffers::Offset<LybNodeTree>> children;
    if (const tinyxml2::XMLElement* list = childNamed(objectData, "Children")) {
        // Depth first: a child's table is complete before its parent's starts, as FlatBuffers
        // allows no nested construction. Element order becomes child order.
        for (auto* child = list->FirstChildElement(); child; child = child->NextSiblingElement()) {
            const char* ctype = child->Attribute("ctype");
            children.push_back(createNodeTree(child, ctype ? ctype : "NodeObjectData"));
        }
    }
    const char* custom = objectData->Attribute("CustomClassName");

    // The short editor name is stored, such as "Panel", not the mapped "Layout". Strings and
    // vectors must be finished before CreateLybNodeTree() opens the table.
    auto classnameOffset = builder->CreateString(classname);
    auto childrenOffset = builder->CreateVector(children);
    auto customOffset = builder->CreateString(custom ? custom : "");
    return CreateLybNodeTree(*builder, classnameOffset, childrenOffset, options, customOffset);
}

// Leaves layout untouched on failure, since it is assigned only at the very end.
bool LayoutXmlConverter::convert(const std::string& xml, const std::string& source, std::vector<uint8_t>& layout) {
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        ember::log("LayoutXmlConverter: %s is not XML: %s", source.c_str(), document.ErrorStr());
        return false;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root || std::strcmp(root->Name(), "GameFile") != 0) {
        ember::log("LayoutXmlConverter: %s is not a layout editor document (no GameFile)", source.c_str());
        return false;
    }
    const tinyxml2::XMLElement* objectData =
        childNamed(childNamed(childNamed(root, "Content"), "Content"), "ObjectData");
    if (!objectData) {
        ember::log("LayoutXmlConverter: %s has no GameFile/Content/Content/ObjectData", source.c_str());
        return false;
    }

    // The readers of every class a document may name, tab controls among them.
    ember::SceneLoader::getInstance();
    flatbuffers::FlatBufferBuilder builder;
    // createNodeTree() refuses to work without a builder, and recorded sheets must belong to this
    // one, so the list is emptied before the walk.
    _builder = &builder;
    _spriteSheets.clear();
    auto nodeTree = createNodeTree(objectData, rootClassType(objectData->Attribute("ctype")));
    auto textures = builder.CreateVector(_spriteSheets);
    LybParseBinaryBuilder file(builder);
    file.add_textures(textures);
    file.add_nodeTree(nodeTree);
    builder.Finish(file.Finish());
    // The builder is a local variable, so the pointer must not survive this call.
    _builder = nullptr;
    _spriteSheets.clear();

    // Copies the bytes out, because the builder frees its buffer on return.
    layout.assign(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
    return true;
}

bool LayoutXmlConverter::convertFile(const std::string& xmlFile, const std::string& layoutFile) {
    std::ifstream in(xmlFile, std::ios::binary);
    if (!in) {
        ember::log("LayoutXmlConverter: cannot read %s: %s", xmlFile.c_str(), std::strerror(errno));
        return false;
    }
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> layout;
    // Conversion comes before the output is opened: a failed one leaves an existing layout file as
    // it was, while opening truncates it.
    if (!convert(xml, xmlFile, layout)) return false;

    std::ofstream out(layoutFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(layout.data()), std::streamsize(layout.size()));
    // Closing flushes buffered bytes, so a late write error shows up in the stream state tested
    // next. A partial file is then removed.
    out.close();
    if (!out) {
        std::remove(layoutFile.c_str());
        ember::log("LayoutXmlConverter: cannot write %s: %s", layoutFile.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace studio
