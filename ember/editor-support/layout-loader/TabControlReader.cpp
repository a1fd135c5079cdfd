/*
 * Converts a tab control's XML into a LybTabControlOptions table and rebuilds the control from it.
 * Each tab is a pair of header and page: TabItemReader writes the pair, and on loading
 * TabHeaderReader builds the header while SceneLoader builds the page's node tree. The header
 * layout is set before the tabs are inserted, and the selection is made once they exist. The
 * shared widget options are applied by createNodeWithFlatBuffers and not by the setter, so calling
 * the setter alone leaves them out.
 */
#include "ember/editor-support/layout-loader/TabControlReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/layout-loader/TabHeaderReader.h"
#include "ember/editor-support/layout-loader/TabItemReader.h"
#include "ember/editor-support/layout-loader/WidgetReader.h"
#include "ember/editor-support/layout-loader/schema/TabOptions_generated.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/TabControl.h"

using ember::ui::Layout;
using ember::ui::TabControl;
using ember::ui::TabHeader;
using studio::LybTabControlOptions;
using studio::LybTabItemOptions;

// The first call creates the shared instance. A null result means the allocation failed, and a
// later call tries again.
TabControlReader* TabControlReader::getInstance() {
    static TabControlReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) TabControlReader();
    return s_instance;
}

ember::Ref* TabControlReader::createInstance() { return getInstance(); }

// Constructing the temporary ClassInfo is the whole effect; nothing has to be kept. The factory
// gets createInstance, which hands out the shared reader instead of a new one.
void TabControlReader::registerClass() {
    ember::ObjectFactory::ClassInfo("TabControlReader", &TabControlReader::createInstance);
}

flatbuffers::Offset<flatbuffers::Table> TabControlReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // A zero offset stands for no table; nothing has been written to the builder at this point.
    if (!objectData || !builder) return 0;
    auto widgetOptions = studio::WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    // These values are stored for attributes the XML leaves out.
    int headerPlace = 0, headerWidth = 50, headerHeight = 20, selectedIndex = 0;
    float selectedZoom = 0;
    bool ignoreTextureSize = true;
    std::vector<flatbuffers::Offset<LybTabItemOptions>> items;

    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const char* value = attribute->Value();
        if (key == "HeaderPlace") {
            // The position in this list is the stored number, so "BOTTOM" becomes 2. An unknown
            // name matches nothing and leaves the place as it was, 0 by default.
            const char* const places[] = {"TOP", "LEFT", "BOTTOM", "RIGHT"};
            for (int i = 0; i < 4; ++i)
                if (std::strcmp(value, places[i]) == 0) headerPlace = i;
        } else if (key == "HeaderWidth") {
            headerWidth = std::atoi(value);
        } else if (key == "HeaderHeight") {
            headerHeight = std::atoi(value);
        } else if (key == "SelectedTabIndex") {
            selectedIndex = std::atoi(value);
        } else if (key == "SelectedTabZoom") {
            selectedZoom = float(std::atof(value));
        } else if (key == "IgnoreHeaderTextureSize") {
            // Anything but the exact text "True" counts as false, while a missing attribute keeps
            // the default of true.
            ignoreTextureSize = std::strcmp(value, "True") == 0;
        }
    }

    if (const tinyxml2::XMLElement* children = objectData->FirstChildElement("Children")) {
        for (auto* child = children->FirstChildElement(); child; child = child->NextSiblingElement()) {
            const char* ctype = child->Attribute("ctype");
            // A child without a ctype is passed over and does not end the list, unlike one of
            // another type.
            if (!ctype) continue;
            // The editor lists the tab items first; whatever follows is not a tab.
            if (std::strcmp(ctype, "TabItemObjectData") != 0) break;
            // Each item is written completely into the shared builder here; only its offset is
            // kept for the vector.
            auto item = TabItemReader::getInstance()->createTabItemOptions(child, builder);
            items.emplace_back(item.o);
        }
    }

    // The vector must be complete before the options builder below starts its table, because
    // FlatBuffers does not allow nesting. With no tab children it is simply empty.
    auto tabItems = builder->CreateVector(items);
    studio::LybTabControlOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<studio::LybWidgetOptions>(widgetOptions.o));
    options.add_headerPlace(headerPlace);
    options.add_headerWidth(headerWidth);
    options.add_headerHeight(headerHeight);
    options.add_selectedTabZoom(selectedZoom);
    options.add_selectedTabIndex(selectedIndex);
    options.add_ignoreHeaderTextureSize(ignoreTextureSize);
    options.add_tabItems(tabItems);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void TabControlReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* tabControlOptions) {
    auto* tab = dynamic_cast<TabControl*>(node);
    auto* options = reinterpret_cast<const LybTabControlOptions*>(tabControlOptions);
    if (!tab || !options) return;

    tab->ignoreHeadersTextureSize(options->ignoreHeaderTextureSize());
    // The number comes from the file, so it is checked against 0 to 3, the values the XML side
    // writes, before it is cast to the enum.
    const int place = options->headerPlace();
    if (place >= 0 && place <= 3)
        tab->setHeaderDockPlace(static_cast<TabControl::Dock>(place));
    else
        ember::log("TabControlReader: unknown header place %d; the header stays on top", place);
    tab->setHeaderWidth(float(options->headerWidth()));
    tab->setHeaderHeight(float(options->headerHeight()));
    tab->setHeaderSelectedZoom(options->selectedTabZoom());

    if (auto* items = options->tabItems()) {
        // Counts inserted tabs, not stored items. If the second of three items is skipped, the
        // first goes in at 0 and the third at 1, leaving no gap.
        int index = 0;
        for (const LybTabItemOptions* item : *items) {
            // An item short of its header or page cannot become a tab.
            if (!item || !item->header() || !item->container()) {
                ember::log("TabControlReader: tab item without header or container skipped");
                continue;
            }
            auto* header = dynamic_cast<TabHeader*>(TabHeaderReader::getInstance()->createNodeWithFlatBuffers(
                reinterpret_cast<const flatbuffers::Table*>(item->header())));
            // The page goes through the general loader, so it can hold a whole tree of nodes, but
            // its root must be a Layout.
            auto* container =
                dynamic_cast<Layout*>(ember::SceneLoader::getInstance()->nodeWithFlatBuffers(item->container()));
            // A cast gives null both when nothing was built and when the node is of another class;
            // either way the item is left out.
            if (!header || !container) {
                ember::log("TabControlReader: tab item whose container is not a layout skipped");
                continue;
            }
            tab->insertTab(index++, header, container);
        }
    }

    // Has to follow the insertions, since the index refers to tabs that must already exist.
    tab->setSelectTab(options->selectedTabIndex());
}

ember::Node* TabControlReader::createNodeWithFlatBuffers(const flatbuffers::Table* tabControlOptions) {
    TabControl* tab = TabControl::create();
    if (!tab) return nullptr;
    setPropsWithFlatBuffers(tab, tabControlOptions);
    // Applied after the tabs and the selection. Null options skip this step, and the control is
    // returned with its defaults.
    if (auto* options = reinterpret_cast<const LybTabControlOptions*>(tabControlOptions))
        studio::WidgetReader::getInstance()->setPropsWithFlatBuffers(
            tab, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));
    return tab;
}

bool TabControlReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    auto* table = reinterpret_cast<const LybTabControlOptions*>(options);
    // The tab list may be read only after this check has passed, because until then its offsets
    // could point outside the buffer.
    if (!verifier.VerifyTable(table)) return false;
    // A null table or one without tabs has no pages to check and counts as valid.
    if (!table || !table->tabItems()) return true;
    // The pages are built by the loader, so their own option tables are checked too.
    for (const LybTabItemOptions* item : *table->tabItems())
        if (item && item->container() &&
            !ember::SceneLoader::getInstance()->verifyNodeTree(verifier, item->container()))
            return false;
    return true;
}
