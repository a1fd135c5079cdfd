// What a session's dump and its waits see: only shown nodes and texts, the letters a text's
// font file cannot draw, and what the screen check reads of each node.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <map>
#include <string>

#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/host/HostPixels.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "game/shell/SessionDump.h"
#include "support/BuildPaths.h"
#include "support/OffscreenStage.h"
#include "support/TestPaths.h"

class SessionDumpTest : public testing_support::OffscreenStage {
protected:
    SessionDumpTest() : OffscreenStage(400, 200) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/fonts");
        scene = ember::Scene::create();
        director->runWithScene(scene);
    }
    ember::ui::Text* addText(ember::Node* parent, const std::string& name, const std::string& words) {
        ember::ui::Text* text = ember::ui::Text::create(words, "BMDOHYEON.ttf", 30.0f);
        text->setName(name);
        parent->addChild(text);
        return text;
    }
    // The dump's texts by node name: the words, and the letters missing from the font.
    std::map<std::string, std::pair<std::string, std::string>> dumpedTexts() {
        director->mainLoop();
        rapidjson::Document dump;
        dump.Parse(SessionDump::describe(1).c_str());
        std::map<std::string, std::pair<std::string, std::string>> texts;
        for (const rapidjson::Value& shown : dump["texts"].GetArray())
            texts[shown["name"].GetString()] = {
                shown["text"].GetString(), shown.HasMember("missingGlyphs") ? shown["missingGlyphs"].GetString() : ""};
        return texts;
    }
    ember::Scene* scene = nullptr;
};

TEST_F(SessionDumpTest, ATextNamesTheLettersItsFontFileHasNoGlyphFor) {
    addText(scene, "latin", "Play now");
    addText(scene, "korean", "플레이");
    // Devanagari is in no font of the bundle; each missing letter is named once.
    addText(scene, "devanagari", "Play खेल खेल");
    auto texts = dumpedTexts();
    EXPECT_EQ(texts["latin"].second, "");
    EXPECT_EQ(texts["korean"].second, "");
    EXPECT_EQ(texts["devanagari"].second, "खेल");
}

TEST_F(SessionDumpTest, WaitsSeeOnlyWhatIsShown) {
    ember::Layer* popup = ember::Layer::create();
    popup->setName("popup");
    scene->addChild(popup);
    addText(popup, "lblTitle", "Mission cleared!");
    director->mainLoop();
    EXPECT_TRUE(SessionDump::showsNode("popup"));
    EXPECT_TRUE(SessionDump::showsNode("lblTitle"));
    EXPECT_TRUE(SessionDump::showsText("cleared"));
    EXPECT_FALSE(SessionDump::showsText("failed"));
    EXPECT_FALSE(SessionDump::showsNode("nothing"));
    // A hidden parent hides what it holds.
    popup->setVisible(false);
    EXPECT_FALSE(SessionDump::showsNode("lblTitle"));
    EXPECT_FALSE(SessionDump::showsText("cleared"));
    EXPECT_FALSE(SessionDump::showsNode("popup"));
}

// The dumped node whose path ends in `name`.
const rapidjson::Value* dumpedNode(const rapidjson::Document& dump, const std::string& name) {
    for (const rapidjson::Value& node : dump["nodes"].GetArray()) {
        const std::string path = node["path"].GetString();
        if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) return &node;
    }
    return nullptr;
}

std::vector<double> boxOf(const rapidjson::Value* node, const char* key) {
    if (!node || !node->HasMember(key)) return {};
    std::vector<double> box;
    for (const rapidjson::Value& v : (*node)[key].GetArray()) box.push_back(v.GetDouble());
    return box;
}

TEST_F(SessionDumpTest, NodesTellTheCheckWhatHidesWhatClipsWhatFramesAndWhatIsFlat) {
    // A 20 x 10 picture opaque only in its left half hides only what lies under that half.
    const std::string dir = testing_support::makeTempDir("session-dump-nodes");
    std::vector<uint8_t> pixels(20 * 10 * 4, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            uint8_t* p = &pixels[(y * 20 + x) * 4];
            p[0] = 200, p[1] = 40, p[2] = 40, p[3] = 255;
        }
    ASSERT_TRUE(ember::host::writePNG(dir + "/half.png", 20, 10, pixels));
    ember::Sprite* half = ember::Sprite::create(dir + "/half.png");
    ASSERT_NE(half, nullptr);
    half->setName("half");
    half->setAnchorPoint(ember::Vec2::ZERO);
    half->setPosition(ember::Vec2(10, 10));
    scene->addChild(half);

    ember::ui::ImageView* board = ember::ui::ImageView::create(dir + "/half.png");
    board->setName("board");
    board->setScale9Enabled(true);
    board->setContentSize(ember::Size(100, 60));
    scene->addChild(board);

    // A list scrolled to its top: a row below the view is brought in by scrolling.
    ember::ui::ScrollView* list = ember::ui::ScrollView::create();
    list->setName("list");
    list->setContentSize(ember::Size(200, 50));
    list->setInnerContainerSize(ember::Size(200, 150));
    list->setPosition(ember::Vec2(150, 100));
    scene->addChild(list);
    ember::ui::Text* row = addText(list, "row", "Row");
    row->setPosition(ember::Vec2(100, 20));
    // A name centred in an area twice its letters' width, while it fades in.
    ember::ui::Text* name = addText(scene, "name", "Knight");
    name->ignoreContentAdaptWithSize(false);
    name->setTextAreaSize(ember::Size(300, 40));
    name->setTextHorizontalAlignment(ember::TextHAlignment::CENTER);
    name->setPosition(ember::Vec2(200, 60));
    name->runAction(ember::FadeIn::create(5.0f));
    // A bar sliding in moves what it holds, though as a plain node it is not written itself.
    ember::Node* bar = ember::Node::create();
    scene->addChild(bar);
    bar->runAction(ember::MoveBy::create(5.0f, ember::Vec2(0, -100)));
    addText(bar, "gold", "120")->setPosition(ember::Vec2(300, 400));
    addText(scene, "devanagari", "खेल");
    // A system font's words in an area of their own: where the platform drew them, not the area.
    ember::ui::Text* condition = addText(scene, "condition", "Terminez le chapitre précédent");
    condition->setFontName("Helveticas");
    condition->ignoreContentAdaptWithSize(false);
    condition->setTextAreaSize(ember::Size(200, 120));
    condition->setTextHorizontalAlignment(ember::TextHAlignment::CENTER);
    condition->setTextVerticalAlignment(ember::TextVAlignment::CENTER);
    condition->setPosition(ember::Vec2(200, 300));

    // A map of one grey with the camera's frame drawn over it, and one with a forest on it.
    ember::Node* maps[2] = {ember::Node::create(), ember::Node::create()};
    for (int i = 0; i < 2; ++i) {
        maps[i]->setName(i == 0 ? "grey" : "forest");
        maps[i]->setPosition(ember::Vec2(10.0f + 60.0f * i, 120));
        scene->addChild(maps[i]);
        ember::DrawNode* ground = ember::DrawNode::create();
        ground->drawSolidRect(ember::Vec2::ZERO, ember::Vec2(50, 50), ember::Color4F(0.4f, 0.4f, 0.4f, 1.0f));
        maps[i]->addChild(ground);
        ember::DrawNode* marks = ember::DrawNode::create();
        marks->drawRect(ember::Vec2(10, 10), ember::Vec2(30, 30), ember::Color4F::WHITE);
        if (i == 1) marks->drawSolidRect(ember::Vec2(0, 0), ember::Vec2(25, 50), ember::Color4F(0.1f, 0.5f, 0.1f, 1.0f));
        maps[i]->addChild(marks);
    }

    // A form's fields, one still empty and a password typed in: the dump tells they are fields,
    // and never writes the password.
    for (const char* fieldName : {"tfName", "tfPassword"}) {
        ember::ui::TextField* field = ember::ui::TextField::create();
        field->setName(fieldName);
        field->setPosition(ember::Vec2(400, 200));
        scene->addChild(field);
        if (std::string(fieldName) == "tfPassword") {
            field->setPasswordEnabled(true);
            field->setString("Secret42");
        }
    }

    director->mainLoop();
    const std::string text = SessionDump::describe(1);
    EXPECT_EQ(text.find("Secret42"), std::string::npos) << "a password in the dump";
    rapidjson::Document dump;
    dump.Parse(text.c_str());
    ASSERT_FALSE(dump.HasParseError());
    for (const char* fieldName : {"/tfName", "/tfPassword"}) {
        const rapidjson::Value* field = dumpedNode(dump, fieldName);
        ASSERT_NE(field, nullptr) << fieldName;
        ASSERT_TRUE(field->HasMember("field")) << fieldName;
        EXPECT_TRUE((*field)["field"].GetBool());
    }

    const rapidjson::Value* picture = dumpedNode(dump, "/half");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(boxOf(picture, "solid"), (std::vector<double>{10, 10, 20, 20}));
    EXPECT_TRUE((*picture)["flat"].GetBool());
    EXPECT_TRUE(dumpedNode(dump, "/board")->HasMember("frame"));
    EXPECT_FALSE(picture->HasMember("frame"));

    EXPECT_TRUE(dumpedNode(dump, "/list")->HasMember("list"));
    const rapidjson::Value* listed = dumpedNode(dump, "/row");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(boxOf(listed, "clip"), (std::vector<double>{150, 100, 350, 150}));
    EXPECT_EQ(boxOf(listed, "reach"), (std::vector<double>{150, 0, 350, 150}));

    const rapidjson::Value* knight = dumpedNode(dump, "/name");
    ASSERT_NE(knight, nullptr);
    const std::vector<double> box = boxOf(knight, "box"), ink = boxOf(knight, "ink");
    ASSERT_EQ(ink.size(), 4u);
    EXPECT_GT(ink[0], box[0] + 50);
    EXPECT_LT(ink[2], box[2] - 50);
    EXPECT_NEAR(ink[0] + ink[2], box[0] + box[2], 2.0) << "centred";
    EXPECT_TRUE(knight->HasMember("moving"));
    ASSERT_NE(dumpedNode(dump, "/gold"), nullptr);
    EXPECT_TRUE(dumpedNode(dump, "/gold")->HasMember("moving"));
    EXPECT_FALSE(dumpedNode(dump, "/devanagari")->HasMember("moving"));
    const rapidjson::Value* placed = dumpedNode(dump, "/condition");
    ASSERT_NE(placed, nullptr);
    const std::vector<double> area = boxOf(placed, "box"), letters = boxOf(placed, "ink");
    ASSERT_EQ(letters.size(), 4u);
    EXPECT_TRUE(letters[0] >= area[0] && letters[2] <= area[2] && letters[1] >= area[1] && letters[3] <= area[3])
        << "the letters leave their area";
    EXPECT_GT(letters[2] - letters[0], 100) << "no letters measured";
    EXPECT_LT(letters[3] - letters[1], (area[3] - area[1]) / 2) << "the whole area, not its letters";
    EXPECT_STREQ((*dumpedNode(dump, "/devanagari"))["missingGlyphs"].GetString(), "खेल");

    // Each map's first drawing stands for the map, with what is drawn over it.
    const rapidjson::Value* grey = dumpedNode(dump, "/grey/DrawNode#0");
    const rapidjson::Value* forest = dumpedNode(dump, "/forest/DrawNode#0");
    ASSERT_NE(grey, nullptr);
    ASSERT_NE(forest, nullptr);
    EXPECT_STREQ((*grey)["kind"].GetString(), "drawing");
    EXPECT_EQ(boxOf(grey, "box"), (std::vector<double>{10, 120, 60, 170}));
    EXPECT_TRUE((*grey)["flat"].GetBool());
    EXPECT_FALSE((*forest)["flat"].GetBool());
}

// A text laid out on more than one line, or cut short by its area, gives the lines as drawn;
// a text drawn whole on one line gives none.
TEST_F(SessionDumpTest, AWrappedOrCutTextGivesTheLinesItDrew) {
    const struct {
        const char* name;
        const char* font;
        float width, height;
        const char* words;
        bool wrapped; // more than one line, all the words on them
        bool cut;     // fewer letters drawn than the text holds
    } cases[] = {
        {"wrapped", "BMDOHYEON.ttf", 220, 160, "Noch hat niemand deine Basis angegriffen.", true, false},
        {"cut", "BMDOHYEON.ttf", 120, 34, "Nach Seltenheit", false, true},
        {"systemWrapped", "Helveticas", 220, 160, "Noch hat niemand deine Basis angegriffen.", true, false},
        {"whole", "BMDOHYEON.ttf", 300, 40, "Play", false, false},
    };
    for (const auto& sample : cases) {
        ember::ui::Text* text = addText(scene, sample.name, sample.words);
        text->setFontName(sample.font);
        text->ignoreContentAdaptWithSize(false);
        text->setTextAreaSize(ember::Size(sample.width, sample.height));
        text->setPosition(ember::Vec2(200, 100));
    }
    director->mainLoop();
    rapidjson::Document dump;
    dump.Parse(SessionDump::describe(1).c_str());
    ASSERT_FALSE(dump.HasParseError());
    const auto letters = [](const std::string& words) {
        std::string kept;
        for (char c : words)
            if (c != ' ' && c != '\n') kept += c;
        return kept;
    };
    for (const auto& sample : cases) {
        const rapidjson::Value* node = dumpedNode(dump, std::string("/") + sample.name);
        ASSERT_NE(node, nullptr) << sample.name;
        if (!sample.wrapped && !sample.cut) {
            EXPECT_FALSE(node->HasMember("lines")) << sample.name;
            continue;
        }
        ASSERT_TRUE(node->HasMember("lines") && (*node)["lines"].IsArray()) << sample.name;
        std::string drawn;
        for (const rapidjson::Value& line : (*node)["lines"].GetArray()) drawn += line.GetString();
        if (sample.wrapped) {
            EXPECT_GT((*node)["lines"].Size(), 1u) << sample.name;
            EXPECT_EQ(letters(drawn), letters(sample.words)) << sample.name;
        }
        if (sample.cut) {
            EXPECT_FALSE(drawn.empty()) << sample.name;
            EXPECT_LT(letters(drawn).size(), letters(sample.words).size()) << sample.name << ": " << drawn;
        }
    }
}
