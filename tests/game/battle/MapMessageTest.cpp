/*
 * Loads a tagged map into a battle world and checks the greeting the heads-up layer then shows.
 * Each case builds a fresh world and layer, runs setupMap and looks for a label under tag 9900:
 * two of the tags bring a line of the language table, the other two bring no label.
 */
#include <gtest/gtest.h>

#include <string>

#include "BattleFixture.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/text-tilemap-particles/Label.h"
#include "game/battle/WorldHud.h"
#include "game/shell/LanguageManager.h"

namespace {

// A heads-up layer that is a node, as the battle's own is.
struct NodeHud : ember::Node, WorldHud {};

class MapMessageTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        // The expected greetings are read from this table, so it has to be loaded before a case
        // runs.
        LanguageManager::getInstance()->loadLanguageFile();
    }
};

TEST_F(MapMessageTest, TaggedMapsGreetThePlayer) {
    writeMap("stage1.tmx", 6, 4, {{"unit", grid(6, 4)}, {"stage", grid(6, 4, 1)}, {"soil", grid(6, 4, 1)}});
    // A null key marks a tag that must leave the layer without a label.
    const struct {
        int tag;
        const char* key;
    } cases[] = {{-5, "found a shop"}, {-3, "suitcase room"}, {0, nullptr}, {-4, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        makeWorld();
        auto* hudNode = new NodeHud();
        world->hud = hudNode;
        ember::TMXTiledMap* map = ember::TMXTiledMap::create("stage1.tmx");
        ASSERT_NE(map, nullptr);
        map->setTag(c.tag);
        world->setupMap(map);
        EXPECT_EQ(map->getTag(), 0);
        auto* shown = dynamic_cast<ember::Label*>(hudNode->getChildByTag(9900));
        if (!c.key) {
            EXPECT_EQ(shown, nullptr);
        } else {
            ASSERT_NE(shown, nullptr);
            const std::string text = LanguageManager::getInstance()->getString(c.key);
            EXPECT_NE(text, c.key) << "the language table has the row";
            EXPECT_EQ(shown->getString(), text);
        }
        // The world lets go of the layer before it is released, so dropWorld doesn't meet a
        // dangling pointer.
        world->hud = nullptr;
        hudNode->removeAllChildren();
        hudNode->release();
        dropWorld();
    }
}

} // namespace
