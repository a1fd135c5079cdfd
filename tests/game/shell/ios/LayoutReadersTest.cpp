#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "game/shell/ios/AppController.h"

namespace {

// Every reader name a layout file may lead to, the armature and 3D ones included.
const char* const kReaderNames[] = {"NodeReader",       "SingleNodeReader", "SpriteReader",       "ParticleReader",
                                    "GameMapReader",    "ButtonReader",     "CheckBoxReader",     "ImageViewReader",
                                    "TextBMFontReader", "TextReader",       "TextFieldReader",    "TextAtlasReader",
                                    "LoadingBarReader", "SliderReader",     "LayoutReader",       "ScrollViewReader",
                                    "PageViewReader",   "ListViewReader",   "ArmatureNodeReader", "Node3DReader",
                                    "Sprite3DReader",   "UserCameraReader", "Particle3DReader",   "GameNode3DReader",
                                    "Light3DReader",    "TabControlReader", "BoneNodeReader",     "SkeletonNodeReader"};

int registeredReaders() {
    int found = 0;
    for (const char* name : kReaderNames)
        if (dynamic_cast<studio::NodeReaderProtocol*>(ember::ObjectFactory::getInstance()->createObject(name)))
            ++found;
        else
            ADD_FAILURE() << name << " is not registered";
    return found;
}

} // namespace

// In a process where nothing of the start-up ran, the loader alone registers all 28 with a new
// class factory: the armature and 3D libraries gave it their readers by being linked in. The
// case runs in a child process, since the other case calls the start-up in this one.
TEST(LayoutReadersTest, TheLoaderAloneRegistersAllReadersInAFreshProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto freshLoader = [] {
        ember::ObjectFactory::destroyInstance();
        ember::SceneLoader::getInstance();
        int missing = 0;
        for (const char* name : kReaderNames)
            if (!dynamic_cast<studio::NodeReaderProtocol*>(ember::ObjectFactory::getInstance()->createObject(name))) {
                std::fprintf(stderr, "%s is not registered\n", name);
                ++missing;
            }
        std::fflush(stderr);
        std::_Exit(missing);
    };
    EXPECT_EXIT(freshLoader(), testing::ExitedWithCode(0), "");
}

// The director takes the class factory down with it; the loader fills the next one with
// all 28 readers, without the program registering anything again.
TEST(LayoutReadersTest, EveryReaderOfTheStartUpIsInEachNewClassFactory) {
    AppController::registerLayoutClasses();
    ember::SceneLoader::getInstance();
    EXPECT_EQ(registeredReaders(), 28);
    for (int round = 0; round < 2; ++round) {
        ember::ObjectFactory::destroyInstance();
        ember::SceneLoader::getInstance();
        EXPECT_EQ(registeredReaders(), 28) << "after new factory " << round + 1;
    }
}
