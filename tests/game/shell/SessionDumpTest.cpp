// What a session's dump and its waits see: only shown nodes and texts, and the letters a text's
// font file cannot draw.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <map>
#include <string>

#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/Text.h"
#include "game/shell/SessionDump.h"
#include "support/OffscreenStage.h"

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
