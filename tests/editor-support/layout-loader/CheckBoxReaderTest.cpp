/*
 * Checks how one CheckBoxReader sets the state and the five images of a CheckBox from editor XML,
 * tables, JSON and legacy binary data. Most cases compare all five file names in one go through
 * filesOf(), so an image that should not load is checked along with those that should. Tables load
 * an image only if it exists as the type they state, while the JSON and binary cases expect names
 * of images that the tests never create. Those two cases also set a path prefix that is shared
 * between readers and has to be cleared after the test.
 */
#include <array>

#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/CheckBoxReader.h"
#include "ember/editor-support/layout-loader/WidgetReader.h"
#include "ember/editor-support/layout-loader/schema/ReaderOptions_generated.h"
#include "ember/widgets/CheckBox.h"

namespace {

using ember::ui::CheckBox;
using layout_test::Builder;
using reader_test::convert;
using reader_test::object;
using studio::CheckBoxReader;

// The five image files of a check box, in the reader's order.
std::array<std::string, 5> filesOf(const CheckBox* box) {
    // An empty string stands for an image that was not set, so the position in the array matters:
    // background, selected background, cross, disabled background, disabled cross.
    return {box->getBackGroundFile(), box->getBackGroundSelectedFile(), box->getFrontCrossFile(),
            box->getBackGroundDisabledFile(), box->getFrontCrossDisabledFile()};
}

class CheckBoxReaderTest : public reader_test::ReaderFixture {
protected:
    void TearDown() override {
        // The prefix is static and outlives the test. Left at "ui/", it would change the file
        // names seen by later tests in the same process.
        studio::WidgetReader::setFilePath("");
        reader_test::ReaderFixture::TearDown();
    }
    static const flatbuffers::Table* root(Builder& b) {
        // The returned table points into the builder's buffer, so the builder must stay alive and
        // unchanged while the table is in use. GetRoot does not verify the data.
        return flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer());
    }

    CheckBoxReader* reader = CheckBoxReader::getInstance();
};

TEST_F(CheckBoxReaderTest, EditorCheckBoxReachesTheCheckBoxThroughALayoutFile) {
    // Four images are plain files and the pressed background is a sprite frame, so both ways of
    // loading are covered in one check box.
    for (const char* name : {"box.png", "cross.png", "box_off.png", "cross_off.png"}) png(name);
    ASSERT_NO_FATAL_FAILURE(addFrame("box_down.png"));
    const std::string xml = R"(<AbstractNodeData Name="sound" CheckedState="True" DisplayState="False" Tag="3">
      <Size X="20" Y="20"/>
      <NormalBackFileData Type="Normal" Path="box.png" Plist=""/>
      <PressedBackFileData Type="PlistSubImage" Path="box_down.png" Plist="sheet.plist"/>
      <NodeNormalFileData Type="Default" Path="cross.png" Plist=""/>
      <DisableBackFileData Type="Normal" Path="box_off.png" Plist=""/>
      <NodeDisableFileData Type="Normal" Path="cross_off.png" Plist=""/>
    </AbstractNodeData>)";
    auto* box = dynamic_cast<CheckBox*>(load(reader_test::layoutFile(reader, "CheckBox", xml)));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), "sound");
    EXPECT_EQ(box->getTag(), 3);
    EXPECT_TRUE(box->isSelected());
    EXPECT_FALSE(box->isBright());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(filesOf(box),
              (std::array<std::string, 5>{"box.png", "box_down.png", "cross.png", "box_off.png", "cross_off.png"}));
}

TEST_F(CheckBoxReaderTest, SelectedStateOfTablesAndOfTheEditor) {
    struct Case {
        const char* xml; // null: a table that stores neither state
        bool selected, display;
    };
    // An absent selected state means different things by source. A bare table reads as selected,
    // while the converter writes false for XML without CheckedState. As with buttons, only "True"
    // with a capital counts, so "true" leaves the box unselected and "false" turns the display
    // state off.
    const Case cases[] = {
        {nullptr, true, true}, // the table's defaults
        {"<N/>", false, true}, // the editor starts unselected
        {R"(<N CheckedState="true"/>)", false, true},
        {R"(<N CheckedState="True" DisplayState="false"/>)", true, false},
    };
    for (const Case& c : cases) {
        // The first case has a null xml pointer, which must not reach the trace as a string.
        SCOPED_TRACE(c.xml ? c.xml : "bare table");
        Builder b;
        if (c.xml) {
            // writeOptions() builds into the same builder, so its result can be finished as the
            // root just like the hand-made table in the other branch.
            b.Finish(reader_test::writeOptions(reader, b, c.xml));
        } else {
            auto common = layout_test::common(b, layout_test::named("c"));
            b.Finish(studio::CreateLybCheckBoxOptions(b, common));
        }
        auto* box = dynamic_cast<CheckBox*>(reader->createNodeWithFlatBuffers(root(b)));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isSelected(), c.selected);
        EXPECT_EQ(box->isBright(), c.display);
        EXPECT_EQ(box->isEnabled(), c.display);
    }
    // Only the disabled cross is described, yet the other four resource tables must still be
    // present. The unknown type "Other" becomes 1, the same value as a sprite frame, and the plist
    // name is carried over.
    const auto converted = convert(reader, R"(<N><NodeDisableFileData Path="x" Plist="s.plist" Type="Other"/></N>)");
    const auto* options = converted.as<studio::LybCheckBoxOptions>();
    for (const auto* data : {options->backGroundBoxData(), options->backGroundBoxSelectedData(),
                             options->frontCrossData(), options->backGroundBoxDisabledData()})
        ASSERT_NE(data, nullptr);
    EXPECT_EQ(options->frontCrossDisabledData()->resourceType(), 1);
    EXPECT_EQ(options->frontCrossDisabledData()->plistFile()->str(), "s.plist");
}

TEST_F(CheckBoxReaderTest, ImagesLoadOnlyWhenFoundAsTheirType) {
    png("box.png");
    ASSERT_NO_FATAL_FAILURE(addFrame("frame.png"));
    Builder b;
    // Type 0 asks for a file and type 1 for a sprite frame. Each resource is finished before the
    // options table is created, as FlatBuffers requires.
    auto resource = [&b](const char* path, int type) {
        return studio::CreateLybResourceData(b, b.CreateString(path), b.CreateString(""), type);
    };
    auto common = layout_test::common(b, layout_test::named("c"));
    auto background = resource("frame.png", 0); // only a frame: not loaded, no fall-back
    auto selected = resource("frame.png", 1);
    auto cross = resource("box.png", 1); // a file, not a frame
    auto disabled = resource("box.png", 0);
    // the disabled cross is absent altogether
    b.Finish(studio::CreateLybCheckBoxOptions(b, common, background, selected, cross, disabled));
    auto* box = dynamic_cast<CheckBox*>(reader->createNodeWithFlatBuffers(root(b)));
    ASSERT_NE(box, nullptr);
    // Only the selected and disabled backgrounds have a type that matches where the image lives.
    // The background and the cross ask for the wrong kind, and the last resource is null.
    EXPECT_EQ(filesOf(box), (std::array<std::string, 5>{"", "frame.png", "", "box.png", ""}));
}

TEST_F(CheckBoxReaderTest, JsonOptions) {
    // The prefix goes in front of file paths only: type 0 turns "a.png" into "ui/a.png", while
    // type 1 keeps "c.png" as a frame name. Type 3 sets no image.
    studio::WidgetReader::setFilePath("ui/");
    auto doc = reader_test::json(R"({"width":20,"height":20,"name":"j","flipY":true,
        "backGroundBoxData":{"path":"a.png","resourceType":0},
        "frontCrossData":{"path":"c.png","resourceType":1},
        "frontCrossDisabledData":{"path":"e.png","resourceType":3}})");
    CheckBox* box = CheckBox::create();
    // Cleared first so that the check below would notice if the reader switched the selection on.
    box->setSelected(false);
    reader->setPropsFromJsonDictionary(box, doc);
    EXPECT_EQ(box->getName(), "j");
    EXPECT_TRUE(box->isFlippedY());
    EXPECT_FALSE(box->isSelected()); // JSON carries no state
    EXPECT_EQ(filesOf(box), (std::array<std::string, 5>{"ui/a.png", "", "c.png", "", ""}));
}

TEST_F(CheckBoxReaderTest, LegacyBinaryOptions) {
    studio::WidgetReader::setFilePath("ui/");
    // The entries mix complete, short and unknown data. The prefix is again added to files but not
    // to frames, an image without a type is taken as a file, and the "unknown" entry must not
    // disturb the rest.
    reader_test::LegacyOptions legacy(
        {{"width", "20"},
         {"height", "10"},
         {"x", "3"},
         {"colorG", "7"},
         {"name", "bin"},
         object("backGroundBoxData", {{"path", "a.png"}, {"plistFile", ""}, {"resourceType", "0"}}),
         object("backGroundBoxSelectedData", {{"path", "b.png"}, {"plistFile", ""}, {"resourceType", "1"}}),
         object("frontCrossData", {{"path", "c.png"}}), // short of its type: a file
         object("backGroundBoxDisabledData", {{"path", "d"}, {"plistFile", ""}, {"resourceType", "0"}}),
         {"unknown", "1"}});
    CheckBox* box = CheckBox::create();
    box->ignoreContentAdaptWithSize(false);
    reader->setPropsFromBinary(box, legacy.loader(), legacy.root());
    EXPECT_EQ(box->getName(), "bin");
    EXPECT_EQ(box->getPosition().x, 3);
    // Only green is given, so red and blue stay at 255.
    EXPECT_EQ(box->getColor(), ember::Color3B(255, 7, 255));
    EXPECT_TRUE(widget_test::sameSize(box->getContentSize(), ember::Size(20, 10)));
    // A path of two letters or fewer is no path.
    EXPECT_EQ(filesOf(box), (std::array<std::string, 5>{"ui/a.png", "b.png", "ui/c.png", "", ""}));
}

TEST_F(CheckBoxReaderTest, WrongTableIsRejected) {
    Builder b;
    auto text = b.CreateString("x");
    const auto start = b.StartTable();
    // The last of the five resource slots gets a string instead of a table, which shows that the
    // check reaches beyond the first fields.
    b.AddOffset(studio::LybCheckBoxOptions::VT_FRONTCROSSDISABLEDDATA, text);
    const auto wrong = b.EndTable(start);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(layout_test::finish(b, layout_test::node(b, "CheckBox", layout_test::Table(wrong)))), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("malformed node option table"), std::string::npos);
}

} // namespace
