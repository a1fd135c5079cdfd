/*
 * Keeps one prototype material per built-in shader program and hands out clones of them. The table
 * is filled by an explicit rebuild or by the first request that finds its DIFFUSE slot empty; a
 * request then maps the kind and the skinning flag to a slot and clones what is there. The table
 * holds its prototypes until they are released, while clones are autoreleased, so a caller that
 * keeps one must retain it.
 */
#include "ember/models3d/Sprite3DMaterial.h"

#include <new>

#include "ember/models3d/Sprite3D.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"

namespace ember {

namespace {

// Slot numbers of s_prototypes. The rows in createBuiltInMaterial follow this same order, so a new
// entry needs its row at the matching position, ahead of PROTOTYPE_COUNT.
enum Prototype {
    SKINNED_UNLIT,
    SKINNED_DIFFUSE,
    DIFFUSE,
    UNLIT,
    UNLIT_NO_TEXTURE,
    DIFFUSE_NO_TEXTURE,
    BUMPED_DIFFUSE,
    SKINNED_BUMPED_DIFFUSE,
    PROTOTYPE_COUNT
};

Sprite3DMaterial* s_prototypes[PROTOTYPE_COUNT] = {};

} // namespace

// Gives the builder access to the protected constructor and fields.
class Sprite3DMaterialBuilder : public Sprite3DMaterial {
public:
    // The result is not autoreleased: its creation reference passes to the table, and
    // releaseBuiltInMaterial gives it up.
    static Sprite3DMaterial* build(const char* key, MaterialType type) {
        GLProgram* program = GLProgramCache::getInstance()->getGLProgram(key);
        if (!program) return nullptr;
        GLProgramState* state = GLProgramState::create(program);
        if (!state) return nullptr;
        auto* material = new (std::nothrow) Sprite3DMaterialBuilder();
        if (!material) return nullptr;
        if (!material->initWithProgramState(state)) {
            delete material;
            return nullptr;
        }
        material->_type = type;
        return material;
    }
    static Sprite3DMaterial* make() { return new (std::nothrow) Sprite3DMaterialBuilder(); }
    static void copy(const Sprite3DMaterial* from, Sprite3DMaterial* to) {
        // The casts rely on both objects being builder objects, which build and make ensure. The
        // kind is set explicitly so that a clone reports the same getMaterialType.
        static_cast<const Sprite3DMaterialBuilder*>(from)->copyInto(to);
        static_cast<Sprite3DMaterialBuilder*>(to)->_type = from->getMaterialType();
    }
};

void Sprite3DMaterial::createBuiltInMaterial() {
    releaseBuiltInMaterial();
    // The prototypes' programs die with the GL context: the cache's reset listener drops them.
    Sprite3DCache::getInstance();
    struct Row {
        const char* key;
        MaterialType type;
    } rows[PROTOTYPE_COUNT] = {
        {GLProgramCache::SHADER_3D_SKINPOSITION_TEXTURE, MaterialType::UNLIT},
        {GLProgramCache::SHADER_3D_SKINPOSITION_NORMAL_TEXTURE, MaterialType::DIFFUSE},
        {GLProgramCache::SHADER_3D_POSITION_NORMAL_TEXTURE, MaterialType::DIFFUSE},
        {GLProgramCache::SHADER_3D_POSITION_TEXTURE, MaterialType::UNLIT},
        {GLProgramCache::SHADER_3D_POSITION, MaterialType::UNLIT_NO_TEXTURE},
        {GLProgramCache::SHADER_3D_POSITION_NORMAL, MaterialType::DIFFUSE_NO_TEXTURE},
        {GLProgramCache::SHADER_3D_POSITION_BUMPEDNORMAL_TEXTURE, MaterialType::BUMPED_DIFFUSE},
        {GLProgramCache::SHADER_3D_SKINPOSITION_BUMPEDNORMAL_TEXTURE, MaterialType::BUMPED_DIFFUSE},
    };
    // A failed build leaves null in its slot and does not stop the remaining ones.
    for (int i = 0; i < PROTOTYPE_COUNT; ++i)
        s_prototypes[i] = Sprite3DMaterialBuilder::build(rows[i].key, rows[i].type);
}

void Sprite3DMaterial::releaseBuiltInMaterial() {
    for (Sprite3DMaterial*& prototype : s_prototypes) {
        if (prototype) prototype->release();
        // Clearing the slot makes a second release a no-op and lets the next request rebuild the
        // table.
        prototype = nullptr;
    }
}

Sprite3DMaterial* Sprite3DMaterial::createBuiltInMaterial(MaterialType type, bool skinned) {
    // This one slot stands for the whole table: a null in another slot does not trigger a rebuild.
    if (!s_prototypes[DIFFUSE]) createBuiltInMaterial();
    Sprite3DMaterial* picked = nullptr;
    switch (type) {
        case MaterialType::UNLIT:
            picked = s_prototypes[skinned ? SKINNED_UNLIT : UNLIT];
            break;
        // The two kinds without a texture ignore skinned, as they have no skinned prototype.
        case MaterialType::UNLIT_NO_TEXTURE:
            picked = s_prototypes[UNLIT_NO_TEXTURE];
            break;
        case MaterialType::DIFFUSE:
            picked = s_prototypes[skinned ? SKINNED_DIFFUSE : DIFFUSE];
            break;
        case MaterialType::DIFFUSE_NO_TEXTURE:
            picked = s_prototypes[DIFFUSE_NO_TEXTURE];
            break;
        case MaterialType::BUMPED_DIFFUSE:
            picked = s_prototypes[skinned ? SKINNED_BUMPED_DIFFUSE : BUMPED_DIFFUSE];
            break;
        default:
            break;
    }
    return picked ? picked->clone() : nullptr;
}

Sprite3DMaterial* Sprite3DMaterial::clone() const {
    Sprite3DMaterial* material = Sprite3DMaterialBuilder::make();
    if (!material) return nullptr;
    Sprite3DMaterialBuilder::copy(this, material);
    material->autorelease();
    return material;
}

} // namespace ember
