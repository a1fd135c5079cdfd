/*
 * Follows sprite options from an editor's XML element through a FlatBuffers table to a live
 * Sprite. The tests enter that path at different points: some convert XML and read the table back,
 * some build a table by hand and pass it straight to the reader, and some pack a whole layout file
 * and load it through the fixture. Building by hand lets a test leave out chosen fields or store
 * the wrong kind of object in one. Within a builder, nested objects are written before the table
 * that refers to them, and the buffer is read only after it is finished.
 */
#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/SpriteReader.h"
#include "ember/editor-support/layout-loader/schema/ReaderOptions_generated.h"
#include "ember/scene/Sprite.h"

namespace {

using ember::BlendFunc;
using ember::Sprite;
using layout_test::Builder;
using reader_test::convert;
using studio::SpriteReader;

class SpriteReaderTest : public reader_test::ReaderFixture {
protected:
    SpriteReader* reader = SpriteReader::getInstance();

    // The common options from an editor element, written into the same builder.
    flatbuffers::Offset<studio::LybWidgetOptions> nodeOptions(Builder& b, const std::string& xml) {
        // The offset comes back with another type, so its raw position is wrapped again as widget
        // options. It is a position inside b and means nothing in another builder.
        return flatbuffers::Offset<studio::LybWidgetOptions>(
            reader_test::writeOptions(studio::NodeReader::getInstance(), b, xml).o);
    }
    static flatbuffers::Offset<studio::LybResourceData> resource(Builder& b, const std::string& path, int type) {
        return studio::CreateLybResourceData(b, b.CreateString(path), b.CreateString(""), type);
    }
    static const flatbuffers::Table* root(Builder& b) {
        // The pointer leads into the builder's own memory, so b must outlive each use of the
        // table.
        return flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer());
    }
};

TEST_F(SpriteReaderTest, EditorSpriteReachesTheSpriteThroughALayoutFile) {
    png("hero.png", 8);
    // The A of CColor ends up as the opacity (128), while R, G and B become the colour. FlipY is
    // left out, so that flip has to stay off while FlipX turns on.
    const std::string xml = R"(<AbstractNodeData Name="hero" FlipX="True" Tag="4">
      <Position X="5" Y="6"/><CColor A="128" R="10" G="20" B="30"/>
      <FileData Type="Normal" Path="hero.png" Plist=""/>
      <BlendFunc Src="770" Dst="1"/>
    </AbstractNodeData>)";
    auto* sprite = dynamic_cast<Sprite*>(load(reader_test::layoutFile(reader, "Sprite", xml)));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getName(), "hero");
    EXPECT_EQ(sprite->getTag(), 4);
    EXPECT_EQ(sprite->getPosition(), ember::Vec2(5, 6));
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_TRUE(widget_test::sameSize(sprite->getContentSize(), ember::Size(8, 8)));
    EXPECT_EQ(sprite->getBlendFunc(), (BlendFunc{770, 1}));
    EXPECT_EQ(sprite->getOpacity(), 128);
    EXPECT_EQ(sprite->getColor(), ember::Color3B(10, 20, 30));
    EXPECT_TRUE(sprite->isFlippedX());
    EXPECT_FALSE(sprite->isFlippedY());
}

TEST_F(SpriteReaderTest, ConversionStartValuesAndResourceTypes) {
    // The options pointer refers to bytes held by the converted result, so the result is kept in a
    // local for as long as the options are read.
    const auto bare = convert(reader, "<N/>");
    const auto* options = bare.as<studio::LybSpriteOptions>();
    ASSERT_NE(options->nodeOptions(), nullptr);
    ASSERT_NE(options->fileNameData(), nullptr);
    // An element without FileData still gets a resource entry, with an empty path and type 0,
    // instead of a null field.
    EXPECT_EQ(options->fileNameData()->path()->str(), "");
    EXPECT_EQ(options->fileNameData()->resourceType(), 0);
    ASSERT_NE(options->blendFunc(), nullptr);
    EXPECT_EQ(options->blendFunc()->src(), 1);
    EXPECT_EQ(options->blendFunc()->dst(), 771);

    // The missing Dst keeps its start value 771 while Src becomes 0. The Src="5" on the unrelated
    // element must not replace that 0.
    const auto half = convert(reader, R"(<N><BlendFunc Src="0"/><Other Src="5"/></N>)");
    EXPECT_EQ(half.as<studio::LybSpriteOptions>()->blendFunc()->src(), 0);
    EXPECT_EQ(half.as<studio::LybSpriteOptions>()->blendFunc()->dst(), 771);

    // The match is case-sensitive: "normal" gives 1 although "Normal" gives 0, and the empty
    // string also falls to 1.
    const std::pair<const char*, int> types[] = {
        {"Normal", 0}, {"Default", 0}, {"normal", 1}, {"PlistSubImage", 1}, {"", 1}};
    for (const auto& t : types) {
        const auto converted =
            convert(reader, std::string(R"(<N><FileData Path="a" Plist="s.plist" Type=")") + t.first + R"("/></N>)");
        const auto* file = converted.as<studio::LybSpriteOptions>()->fileNameData();
        EXPECT_EQ(file->resourceType(), t.second) << t.first;
        EXPECT_EQ(file->plistFile()->str(), "s.plist");
        EXPECT_EQ(SpriteReader::parseResourceType(t.first), t.second) << t.first;
    }
}

TEST_F(SpriteReaderTest, ImagesLoadOnlyFromWhatTheirTypeNames) {
    png("hero.png", 8);
    // A fatal assertion inside a helper only leaves the helper; the wrapper makes it stop this
    // test too.
    ASSERT_NO_FATAL_FAILURE(addFrame("frame.png"));
    struct Case {
        const char* path;
        int type;
        float width; // 0: the sprite stays empty
    };
    // The widths tell the sources apart: the file is 8 wide and the frame 4. Type 0 finds only the
    // file and type 1 only the frame. Type 2 loads nothing, even though hero.png exists.
    const Case cases[] = {
        {"hero.png", 0, 8},  {"frame.png", 0, 0}, // a local name is not looked up among the frames
        {"frame.png", 1, 4}, {"hero.png", 1, 0},  {"missing.png", 0, 0}, {"hero.png", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " type " + std::to_string(c.type));
        Builder b;
        auto common = nodeOptions(b, "<N/>");
        // Both parts are written before the sprite table is begun, because FlatBuffers does not
        // allow one object to be started inside another.
        auto file = resource(b, c.path, c.type);
        b.Finish(studio::CreateLybSpriteOptions(b, common, file));
        auto* sprite = dynamic_cast<Sprite*>(reader->createNodeWithFlatBuffers(root(b)));
        ASSERT_NE(sprite, nullptr);
        EXPECT_FLOAT_EQ(sprite->getContentSize().width, c.width);
        if (c.type == 1 && c.width > 0) {
            EXPECT_NE(sprite->getSpriteFrame(), nullptr);
        }
    }
}

TEST_F(SpriteReaderTest, BlendColourAndFlipsChangeOnlyWhatTheTableSays) {
    struct Case {
        const char* name;
        const char* common;
        bool withBlend;
        BlendFunc blendAfter;
        uint8_t opacityAfter;
        bool flippedAfter;
    };
    // Each sprite starts additive and flipped, so an untouched property can be told from one reset
    // to its default. In the first case, applying the opaque colour would turn the opacity from
    // 100 into 255. In the second, the blend 1, 771 equals the conversion's start value, yet it
    // must replace the additive one because the table stores it.
    const Case cases[] = {
        // White opaque colour and no flips leave what the common options and the sprite had.
        {"no blend, white, opaque", R"(<N Alpha="100"/>)", false, BlendFunc::ADDITIVE, 100, true},
        {"explicit default blend", "<N/>", true, BlendFunc{1, 771}, 255, true},
        {"half alpha colour", R"(<N><CColor A="128" R="255" G="255" B="255"/></N>)", false, BlendFunc::ADDITIVE, 128,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        auto common = nodeOptions(b, c.common);
        const studio::LybBlendFunc blend(1, 771);
        // A null struct pointer and a zero offset both leave their field out of the table.
        b.Finish(studio::CreateLybSpriteOptions(b, common, 0, c.withBlend ? &blend : nullptr));
        Sprite* sprite = Sprite::create();
        sprite->setBlendFunc(BlendFunc::ADDITIVE);
        sprite->setFlippedX(true);
        reader->setPropsWithFlatBuffers(sprite, root(b));
        EXPECT_EQ(sprite->getBlendFunc(), c.blendAfter);
        EXPECT_EQ(sprite->getOpacity(), c.opacityAfter);
        EXPECT_EQ(sprite->isFlippedX(), c.flippedAfter);
        EXPECT_EQ(sprite->getColor(), ember::Color3B(255, 255, 255));
    }
}

TEST_F(SpriteReaderTest, TableWithoutItsFieldsLeavesTheSpriteAlone) {
    Builder b;
    b.Finish(studio::CreateLybSpriteOptions(b));
    Sprite* sprite = Sprite::create();
    // Colour and opacity are set to values other than the defaults, so a reader that wrote
    // defaults for absent fields would be noticed.
    sprite->setColor(ember::Color3B(1, 2, 3));
    sprite->setOpacity(7);
    reader->setPropsWithFlatBuffers(sprite, root(b));
    EXPECT_EQ(sprite->getColor(), ember::Color3B(1, 2, 3));
    EXPECT_EQ(sprite->getOpacity(), 7);
    EXPECT_FLOAT_EQ(sprite->getContentSize().width, 0);

    // A resource without its path loads nothing either.
    Builder c;
    auto file = studio::CreateLybResourceData(c, 0, 0, 0);
    c.Finish(studio::CreateLybSpriteOptions(c, 0, file));
    auto* empty = dynamic_cast<Sprite*>(reader->createNodeWithFlatBuffers(root(c)));
    ASSERT_NE(empty, nullptr);
    EXPECT_FLOAT_EQ(empty->getContentSize().width, 0);
}

TEST_F(SpriteReaderTest, WrongOrTruncatedTablesAreRejectedWithALog) {
    Builder b;
    auto text = b.CreateString("x");
    // The table is put together field by field because the typed create function would not accept
    // a string offset where a resource table belongs.
    const auto start = b.StartTable();
    b.AddOffset(studio::LybSpriteOptions::VT_FILENAMEDATA, text);
    const auto wrong = b.EndTable(start);
    const auto badTable = layout_test::finish(b, layout_test::node(b, "Sprite", layout_test::Table(wrong)));

    const auto good = reader_test::layoutFile(reader, "Sprite", R"(<N Name="s"><FileData Path="a.png"/></N>)");
    // Only the first two thirds of a valid file are kept, so what the header refers to may lie
    // past the end.
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3));
    for (const auto* bytes : {&badTable, &truncated}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(*bytes), nullptr);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(out.find("malformed node option table") != std::string::npos ||
                    out.find("not a valid binary layout") != std::string::npos)
            << out;
    }
    // The uncut file loads, which shows that the cut caused the rejection and not the layout
    // itself.
    EXPECT_NE(load(good), nullptr);
}

} // namespace
