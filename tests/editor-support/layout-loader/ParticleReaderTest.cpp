/*
 * Tests the two readers that turn an editor XML element into a flatbuffers option table and such a
 * table into a node: a particle system or a tile map. The fixture writes effect and map files into
 * the test folder and builds a table from the common options plus a file entry. Some tests hand
 * that table straight to a reader, while others send a finished layout through load(), which also
 * covers how a bad child or a malformed table is treated. Files must be written before the node is
 * made, since the readers are given just their names.
 */
#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/core/Value.h"
#include "ember/editor-support/layout-loader/GameMapReader.h"
#include "ember/editor-support/layout-loader/ParticleReader.h"
#include "ember/editor-support/layout-loader/schema/NodeOptions_generated.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/text-tilemap-particles/ParticleSystemQuad.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "text-tilemap-particles/TileMapFixture.h"

namespace {

using ember::Node;
using ember::ParticleSystemQuad;
using ember::Value;
using ember::ValueMap;
using layout_test::Builder;
using reader_test::convert;
using studio::GameMapReader;
using studio::ParticleReader;

// The helpers return bare file names, which the tests use as resource paths, although the files
// themselves are written under dir.
class ParticleReaderTest : public reader_test::ReaderFixture {
protected:
    std::string writeEffect(const std::string& name, const ValueMap& extra = {}) {
        ValueMap dictionary{{"maxParticles", Value(5)}, {"particleLifespan", Value(1.0f)}};
        // Extra entries are assigned after the two defaults, so a key given in both takes the
        // value from extra.
        for (const auto& entry : extra) dictionary[entry.first] = entry.second;
        EXPECT_TRUE(ember::FileUtils::getInstance()->writeToFile(dictionary, dir + "/" + name));
        return name;
    }
    std::string writeText(const std::string& name, const std::string& text) {
        EXPECT_TRUE(ember::FileUtils::getInstance()->writeStringToFile(text, dir + "/" + name));
        return name;
    }
    // A 2 x 2 map of 8-pixel tiles over one tile set.
    std::string writeMap(const std::string& name, const std::vector<tilemap_test::LayerSpec>& layers,
                         int firstGid = 1) {
        // Every map of a test shares the name tiles.png. Writing it again is harmless, because the
        // image has the same 8 x 8 arguments each time.
        const auto png = tilemap_test::tilesetPng(8, 8);
        writeText("tiles.png", std::string(png.begin(), png.end()));
        return writeText(name, tilemap_test::mapXml("orthogonal", 2, 2, 8, 8, {{firstGid, "tiles.png", 8, 8}}, layers));
    }

    // A table of the node reader family: common options from the editor element, then the file.
    template <class Create>
    std::vector<uint8_t> table(const std::string& common, const std::string& path, int type, Create create) {
        // The parts are built from the inside out: flatbuffers cannot start a table or string
        // while another table is open, so the common options and the file entry are complete
        // before create() makes the outer table.
        Builder b;
        // writeOptions gives an untyped offset. Wrapping the raw number in a typed Offset makes it
        // acceptable to the generated Create functions, but nothing checks that the table really
        // has that type.
        auto nodeOptions = flatbuffers::Offset<studio::LybWidgetOptions>(
            reader_test::writeOptions(studio::NodeReader::getInstance(), b, common).o);
        // The type is the caller's choice here, unlike in converted elements, where it stays 0.
        // This is how the tests reach the readers' handling of type 1.
        auto file = studio::CreateLybResourceData(b, b.CreateString(path), b.CreateString(""), type);
        b.Finish(create(b, nodeOptions, file));
        // The bytes are copied because the builder frees its buffer when this function returns.
        return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
    }
    // The result points into bytes, so the vector has to outlive each use of the table.
    static const flatbuffers::Table* root(const std::vector<uint8_t>& bytes) {
        return flatbuffers::GetRoot<flatbuffers::Table>(bytes.data());
    }
    Node* particle(const std::string& path, int type, const std::string& common = R"(<N Name="fx"/>)") {
        // The element given to table() supplies just the common options, so the blend function is
        // added here. Flatbuffers stores a struct inline in the table, so this local is needed
        // only until the table is built.
        const studio::LybBlendFunc blend(770, 1);
        // The vector returned by table() is a temporary that lives to the end of this full
        // expression, which is long enough for the reader to use the table inside it.
        return ParticleReader::getInstance()->createNodeWithFlatBuffers(
            root(table(common, path, type, [&blend](Builder& b, auto nodeOptions, auto file) {
                return studio::CreateLybParticleSystemOptions(b, nodeOptions, file, &blend);
            })));
    }
    // The same path as particle(), without a blend function, which the map options do not take.
    Node* gameMap(const std::string& path, int type, const std::string& common = R"(<N Name="map"/>)") {
        return GameMapReader::getInstance()->createNodeWithFlatBuffers(
            root(table(common, path, type, [](Builder& b, auto nodeOptions, auto file) {
                return studio::CreateLybGameMapOptions(b, nodeOptions, file);
            })));
    }
};

TEST_F(ParticleReaderTest, EditorElementsConvertToTheirTables) {
    auto* particles = ParticleReader::getInstance();
    const auto fx = convert(particles, R"(<N Name="fx"><FileData Type="PlistSubImage" Path="fx.plist" Plist="p"/>
        <BlendFunc Src="770" Dst="1"/></N>)");
    const auto* options = fx.as<studio::LybParticleSystemOptions>();
    EXPECT_EQ(options->nodeOptions()->name()->str(), "fx");
    EXPECT_EQ(options->fileNameData()->path()->str(), "fx.plist");
    EXPECT_EQ(options->fileNameData()->plistFile()->str(), "p");
    EXPECT_EQ(options->fileNameData()->resourceType(), 0); // "Type" is not read
    EXPECT_EQ(options->blendFunc()->src(), 770);
    EXPECT_EQ(options->blendFunc()->dst(), 1);

    // Half a BlendFunc and no FileData: the missing Src becomes 1, the written Dst of 0 is kept
    // rather than taken for absent, and the file entry still exists with an empty path.
    const auto bare = convert(particles, R"(<N><BlendFunc Dst="0"/></N>)");
    ASSERT_NE(bare.as<studio::LybParticleSystemOptions>()->blendFunc(), nullptr);
    EXPECT_EQ(bare.as<studio::LybParticleSystemOptions>()->blendFunc()->src(), 1);
    EXPECT_EQ(bare.as<studio::LybParticleSystemOptions>()->blendFunc()->dst(), 0);
    EXPECT_EQ(bare.as<studio::LybParticleSystemOptions>()->fileNameData()->path()->str(), "");

    const auto map = convert(GameMapReader::getInstance(),
                             R"(<N Name="m"><FileData Type="PlistSubImage" Path="m.tmx" Plist="q"/></N>)");
    const auto* mapOptions = map.as<studio::LybGameMapOptions>();
    EXPECT_EQ(mapOptions->nodeOptions()->name()->str(), "m");
    EXPECT_EQ(mapOptions->fileNameData()->path()->str(), "m.tmx");
    EXPECT_EQ(mapOptions->fileNameData()->plistFile()->str(), "q");
    EXPECT_EQ(mapOptions->fileNameData()->resourceType(), 0);
}

TEST_F(ParticleReaderTest, ParticleFileGivesAGroupedSystemElseAPlainNode) {
    // The file asks for blend 1/771 while the table built by particle() says 770/1. The two differ
    // so that the check below shows the table's pair winning over the file's.
    writeEffect("fx.plist", {{"blendFuncSource", Value(1)}, {"blendFuncDestination", Value(771)}});
    auto* system =
        dynamic_cast<ParticleSystemQuad*>(particle("fx.plist", 0, R"(<N Name="fx"><Position X="4" Y="5"/></N>)"));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getName(), "fx");
    EXPECT_EQ(system->getPosition(), ember::Vec2(4, 5));
    EXPECT_EQ(system->getBlendFunc(), (ember::BlendFunc{770, 1}));
    EXPECT_EQ(system->getPositionType(), ember::ParticleSystem::PositionType::GROUPED);

    struct Case {
        const char* path;
        int type;
    };
    // Three ways to get no system: a file that does not exist, an existing file with type 1
    // instead of 0, and an empty path. In each case a plain node must still carry the name and
    // position of the common options.
    for (const Case& c : {Case{"missing.plist", 0}, Case{"fx.plist", 1}, Case{"", 0}}) {
        SCOPED_TRACE(std::string(c.path) + " type " + std::to_string(c.type));
        Node* node = particle(c.path, c.type, R"(<N Name="fx"><Position X="4" Y="5"/></N>)");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(dynamic_cast<ParticleSystemQuad*>(node), nullptr);
        EXPECT_EQ(node->getName(), "fx");
        EXPECT_EQ(node->getPosition(), ember::Vec2(4, 5));
    }
}

TEST_F(ParticleReaderTest, UnreadableFilesLeaveTheirNodeOutOfTheLayout) {
    // Both files exist but cannot be used. Unlike a missing file, which gives a plain node, this
    // makes the reader give nothing and the parent goes without that child.
    writeEffect("broken.plist", {{"textureImageData", Value("!!!!")}});
    // The text stops inside the opening tag, so it is not well-formed XML.
    writeText("broken.tmx", "<map version=\"1.0\" orientation=\"orthogonal\" width=\"0\"");
    Builder b;
    auto makeFile = [&b](const char* path) {
        return studio::CreateLybResourceData(b, b.CreateString(path), b.CreateString(""), 0);
    };
    const studio::LybBlendFunc blend(1, 771);
    // Each file entry is finished before the options that refer to it, as the builder cannot nest
    // tables.
    auto fxFile = makeFile("broken.plist");
    auto fx =
        studio::CreateLybParticleSystemOptions(b, layout_test::common(b, layout_test::named("fx")), fxFile, &blend);
    auto mapFile = makeFile("broken.tmx");
    auto map = studio::CreateLybGameMapOptions(b, layout_test::common(b, layout_test::named("map")), mapFile);
    auto fxNode = layout_test::node(b, "Particle", layout_test::asTable(fx));
    auto mapNode = layout_test::node(b, "GameMap", layout_test::asTable(map));
    // A sibling after the two bad nodes shows that the loader goes on with the remaining children.
    auto kept = layout_test::plain(b, "kept");
    // Capturing starts just before the load, so the text searched below comes from loading this
    // layout.
    testing::internal::CaptureStderr();
    Node* rootNode = load(layout_test::finish(b, layout_test::plain(b, "root", {fxNode, mapNode, kept})));
    const std::string out = testing::internal::GetCapturedStderr();
    ASSERT_NE(rootNode, nullptr);
    EXPECT_EQ(layout_test::childNames(rootNode), std::vector<std::string>{"kept"});
    EXPECT_NE(out.find("broken.tmx is not a readable TMX map"), std::string::npos) << out;
}

TEST_F(ParticleReaderTest, TileMapIsBuiltOnlyWhenEveryVisibleLayerCanBeDrawn) {
    using tilemap_test::LayerSpec;
    // failedLayer is the layer name expected in the error label. An empty string differs from
    // null: it means a failure with no layer to name.
    struct Case {
        const char* name;
        std::vector<LayerSpec> layers;
        int firstGid;
        const char* failedLayer; // null: a tile map is built
    };
    // A visible layer passes with one id, flip flags removed, that reaches the first id of the
    // tile set. With firstGid 5, 0x80000005 masks to 5 and passes, while 0x80000004 masks to 4 and
    // fails, though unmasked it would be far above 5. In the first case the leading 0 is an empty
    // cell and does no harm, since 1, 2 and 3 can be drawn. A hidden layer may be wholly empty.
    const Case cases[] = {
        {"drawable tiles", {LayerSpec("ground", 2, 2, {0, 1, 2, 3})}, 1, nullptr},
        {"only hidden layers", {LayerSpec("ghost", 2, 2, {0, 0, 0, 0}, false)}, 1, nullptr},
        {"flip flags are masked", {LayerSpec("flipped", 2, 2, {0, 0, 0, 0x80000005u})}, 5, nullptr},
        {"all tiles empty",
         {LayerSpec("ground", 2, 2, {1, 1, 1, 1}), LayerSpec("empty", 2, 2, {0, 0, 0, 0})},
         1,
         "empty"},
        {"ids below every tile set", {LayerSpec("low", 2, 2, {0, 4, 0, 0})}, 5, "low"},
        {"flip flags do not lift a low id", {LayerSpec("lifted", 2, 2, {0, 0x80000004u, 0, 0})}, 5, "lifted"},
        {"no layers", {}, 1, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index gives each case its own file, map0.tmx, map1.tmx and so on, so no case loads a
        // path that an earlier one used.
        const std::string file = writeMap("map" + std::to_string(index++) + ".tmx", c.layers, c.firstGid);
        Node* node = gameMap(file, 0, R"(<N Name="map"><Scale ScaleX="2" ScaleY="3"/></N>)");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getName(), "map");
        auto* map = dynamic_cast<ember::TMXTiledMap*>(node);
        // This tests the pointer, not the text, so the "no layers" case with its empty string goes
        // on to the failure checks.
        if (!c.failedLayer) {
            ASSERT_NE(map, nullptr);
            EXPECT_FLOAT_EQ(map->getScaleX(), 2);
            continue;
        }
        EXPECT_EQ(map, nullptr);
        EXPECT_FLOAT_EQ(node->getScaleX(), 1);
        EXPECT_FLOAT_EQ(node->getScaleY(), 1);
        ASSERT_EQ(node->getChildrenCount(), 1u);
        auto* label = dynamic_cast<ember::Label*>(node->getChildren().at(0));
        ASSERT_NE(label, nullptr);
        // For the map without layers the quotes in the message enclose nothing.
        EXPECT_EQ(label->getString(), std::string("Some error of gid are in TMX Layer '") + c.failedLayer + "'");
    }
}

TEST_F(ParticleReaderTest, TileMapKeepsItsOwnSizeAndMissingMapsBecomePlainNodes) {
    const std::string file = writeMap("ground.tmx", {tilemap_test::LayerSpec("ground", 2, 2, {1, 2, 3, 4})});
    auto* map = dynamic_cast<ember::TMXTiledMap*>(gameMap(file, 0, R"(<N Name="map"><Size X="99" Y="77"/></N>)"));
    ASSERT_NE(map, nullptr);
    // Two tiles of 8 pixels each way give 16 x 16. The 99 x 77 of the common options must not
    // replace it.
    EXPECT_TRUE(widget_test::sameSize(map->getContentSize(), ember::Size(16, 16)));

    struct Case {
        const char* path;
        int type;
    };
    // ground.tmx exists, so its case fails on type 1 alone. With no map to set a size, the plain
    // node takes 9 x 7 from the options, and it has no error label.
    for (const Case& c : {Case{"missing.tmx", 0}, Case{"ground.tmx", 1}, Case{"", 0}}) {
        SCOPED_TRACE(std::string(c.path) + " type " + std::to_string(c.type));
        Node* node = gameMap(c.path, c.type, R"(<N Name="map"><Size X="9" Y="7"/></N>)");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(dynamic_cast<ember::TMXTiledMap*>(node), nullptr);
        EXPECT_EQ(node->getChildrenCount(), 0u);
        EXPECT_TRUE(widget_test::sameSize(node->getContentSize(), ember::Size(9, 7)));
    }
}

TEST_F(ParticleReaderTest, LayoutFilesReachBothReadersAndWrongTablesAreRejected) {
    // The whole route is taken here: the reader converts the element, the result becomes a layout
    // file, and load() has to find the reader again by the class name.
    writeEffect("fx.plist");
    const std::string file = writeMap("ground.tmx", {tilemap_test::LayerSpec("ground", 2, 2, {1, 2, 3, 4})});
    auto* system = dynamic_cast<ParticleSystemQuad*>(load(reader_test::layoutFile(
        ParticleReader::getInstance(), "Particle", R"(<N Name="fx"><FileData Path="fx.plist"/></N>)")));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getName(), "fx");
    auto* map = dynamic_cast<ember::TMXTiledMap*>(load(reader_test::layoutFile(
        GameMapReader::getInstance(), "GameMap", R"(<N Name="m"><FileData Path="ground.tmx"/></N>)")));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getName(), "m");

    for (const char* classname : {"Particle", "GameMap"}) {
        SCOPED_TRACE(classname);
        Builder b;
        // The string is made before StartTable, because the builder does not allow one inside an
        // open table.
        auto text = b.CreateString("x");
        const auto start = b.StartTable();
        // The slot should refer to a resource table but is given a string. The offset itself is
        // valid, so the mismatch shows up only when the options are checked against their schema.
        b.AddOffset(studio::LybParticleSystemOptions::VT_FILENAMEDATA, text);
        const auto wrong = b.EndTable(start);
        testing::internal::CaptureStderr();
        // The malformed table belongs to the root node, and the load gives null instead of a plain
        // node.
        EXPECT_EQ(load(layout_test::finish(b, layout_test::node(b, classname, layout_test::Table(wrong)))), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("malformed node option table"), std::string::npos);
    }
}

} // namespace
