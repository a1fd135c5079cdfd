#pragma once

#include "ember/renderer/Material.h"

namespace ember {

// The material of 3D sprites: a material that knows which built-in kind it is. Callers get
// clones of eight prototypes, one per lighting, texturing, normal mapping and skinning.
class Sprite3DMaterial : public Material {
public:
    enum class MaterialType {
        UNLIT = 0,
        UNLIT_NO_TEXTURE = 1,
        DIFFUSE = 3,
        DIFFUSE_NO_TEXTURE = 4,
        BUMPED_DIFFUSE = 5,
    };

    // (Re)builds the eight prototypes.
    static void createBuiltInMaterial();
    static void releaseBuiltInMaterial();
    // A clone of the prototype of that kind; null for another value or a missing prototype.
    static Sprite3DMaterial* createBuiltInMaterial(MaterialType type, bool skinned);

    Sprite3DMaterial* clone() const override;
    MaterialType getMaterialType() const { return _type; }

protected:
    Sprite3DMaterial() = default;

    MaterialType _type = MaterialType::UNLIT;
};

} // namespace ember
