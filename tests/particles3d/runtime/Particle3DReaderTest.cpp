/*
 * Turns small XML snippets into FlatBuffers tables with the particle reader and builds nodes from
 * those tables. A fake node reader, registered under the name the particle reader looks up,
 * carries the x position both ways, so one value can be followed from the XML attribute to the
 * running system.
 */
#include <gtest/gtest.h>

#include <flatbuffers/flatbuffers.h>
#include <tinyxml2.h>

#include "TechniqueFixture.h"
#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/layout-loader/schema/Common_generated.h"
#include "ember/particles3d/runtime/Particle3DReader.h"

using namespace ember;

namespace {
// Stands in for the 3D node reader: its table holds the x position.
class FakeNode3DReader : public Ref, public studio::NodeReaderProtocol {
public:
    static Ref* createInstance() {
        static FakeNode3DReader* instance = new FakeNode3DReader();
        return instance;
    }
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* element, flatbuffers::FlatBufferBuilder* builder) override {
        const auto start = builder->StartTable();
        // Slot 4 is the first field of a FlatBuffers table. A value equal to the default is not
        // stored, so the default given here has to match the one used when reading.
        builder->AddElement<float>(4, element->FloatAttribute("X"), 0.0f);
        return flatbuffers::Offset<flatbuffers::Table>(builder->EndTable(start));
    }
    void setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options) override {
        node->setPositionX(options->GetField<float>(4, 0.0f));
    }
    Node* createNodeWithFlatBuffers(const flatbuffers::Table*) override { return nullptr; }
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override {
        return options->VerifyTableStart(verifier) && options->VerifyField<float>(verifier, 4, 4) &&
               verifier.EndTable();
    }
};

// Keeps the builder next to the table, because options points into the builder's buffer and is
// valid only as long as that buffer is.
struct Built {
    flatbuffers::FlatBufferBuilder builder;
    const flatbuffers::Table* options = nullptr;
};

// Fills a parameter instead of returning the result, since ASSERT_EQ needs a function that returns
// void; callers check for its failure with ASSERT_NO_FATAL_FAILURE.
void build(const char* xml, Built& out) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    auto offset =
        studio::Particle3DReader::getInstance()->createOptionsWithFlatBuffers(document.RootElement(), &out.builder);
    out.builder.Finish(offset);
    out.options = flatbuffers::GetRoot<flatbuffers::Table>(out.builder.GetBufferPointer());
}
const studio::LybResourceData* fileData(const flatbuffers::Table* options) {
    return options->GetPointer<const studio::LybResourceData*>(6);
}
} // namespace

TEST(Particle3DReaderTest, BuildsItsTableAndARunningSystem) {
    Director::getInstance();
    // Has to come before the first table is built: the x value of 12 reaches the node through this
    // reader.
    ObjectFactory::ClassInfo("Node3DReader", &FakeNode3DReader::createInstance);
    studio::registerParticle3DReader();
    EXPECT_EQ(ObjectFactory::getInstance()->createObject("Particle3DReader"), studio::Particle3DReader::getInstance());

    Built normal;
    ASSERT_NO_FATAL_FAILURE(
        build("<AbstractNodeData X=\"12\"><FileData Type=\"Default\" Path=\"first.pu\"/>"
              "<FileData Type=\"Normal\" Path=\"fx/smoke.pu\"/></AbstractNodeData>",
              normal));
    ASSERT_NE(fileData(normal.options), nullptr);
    EXPECT_EQ(fileData(normal.options)->path()->str(), "fx/smoke.pu");
    EXPECT_EQ(fileData(normal.options)->resourceType(), 1);
    flatbuffers::Verifier verifier(normal.builder.GetBufferPointer(), normal.builder.GetSize());
    EXPECT_TRUE(studio::Particle3DReader::getInstance()->verifyOptions(verifier, normal.options));

    // Nothing in this test writes the named effect file, yet the reader has to return a running
    // system with its node properties applied.
    Node* node = studio::Particle3DReader::getInstance()->createNodeWithFlatBuffers(normal.options);
    auto* system = dynamic_cast<PSParticleSystem3D*>(node);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getState(), ParticleSystem3D::State::RUNNING);
    EXPECT_FLOAT_EQ(system->getPositionX(), 12.0f);
    system->stopParticleSystem();

    Built fallback;
    ASSERT_NO_FATAL_FAILURE(build(
        "<AbstractNodeData><FileData Type=\"Normal\"/><FileData Type=\"Default\" Path=\"a.pu\"/></AbstractNodeData>",
        fallback));
    // The Normal entry has no path here, so the table takes the Default one, with type 0 where the
    // first document gave 1.
    EXPECT_EQ(fileData(fallback.options)->resourceType(), 0);
    EXPECT_EQ(studio::Particle3DReader::getInstance()->createNodeWithFlatBuffers(nullptr), nullptr);
    PoolManager::getInstance()->getCurrentPool()->clear();
}
