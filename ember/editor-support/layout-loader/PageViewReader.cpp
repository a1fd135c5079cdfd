/*
 * Reads page views by passing the JSON, binary and FlatBuffers steps straight to the layout
 * reader. Two things are its own: it creates a PageView instead of a layout, and it verifies
 * against the page view table type.
 */
#include "ember/editor-support/layout-loader/PageViewReader.h"

#include <new>

#include "ember/editor-support/layout-loader/schema/ContainerOptions_generated.h"
#include "ember/widgets/PageView.h"

namespace studio {

// The reader is created on first use and shared afterwards; null means the allocation failed.
PageViewReader* PageViewReader::getInstance() {
    static PageViewReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) PageViewReader();
    return s_instance;
}

ember::Ref* PageViewReader::createInstance() { return getInstance(); }

void PageViewReader::setPropsFromJsonDictionary(ember::ui::Widget* widget, const rapidjson::Value& options) {
    LayoutReader::setPropsFromJsonDictionary(widget, options);
}

void PageViewReader::setPropsFromBinary(ember::ui::Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    LayoutReader::setPropsFromBinary(widget, loader, node);
}

// A page view table has the layout table's fields, so the layout steps write and read it.
flatbuffers::Offset<flatbuffers::Table> PageViewReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    return LayoutReader::createOptionsWithFlatBuffers(objectData, builder);
}

// The table goes on unchanged and is read through the layout's type, so the two schemas must keep
// matching fields.
void PageViewReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) {
    LayoutReader::setPropsWithFlatBuffers(node, options);
}

// Creates the page view alone; its pages are not added here. Null is returned only if the widget
// cannot be created.
ember::Node* PageViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* options) {
    ember::ui::PageView* pageView = ember::ui::PageView::create();
    if (!pageView) return nullptr;
    setPropsWithFlatBuffers(pageView, options);
    return pageView;
}

// Uses the page view type even though the layout code reads the fields, so a field added to one
// table must be considered in the other.
bool PageViewReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybPageViewOptions*>(options));
}

} // namespace studio
