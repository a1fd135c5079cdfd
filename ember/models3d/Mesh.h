/*
 * Declares a reference-counted object that gathers geometry, an optional skin, a material,
 * textures and blend state around one MeshCommand for a renderer. Setters and inline getters
 * manage those parts, while draw() receives what changes from call to call: transform, colour,
 * light mask and depth choice. Light values sit in member arrays grouped by directional, point and
 * spot lights.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/Types.h"
#include "ember/core/math/AABB.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"
#include "ember/models3d/Bundle3DData.h"
#include "ember/renderer/MeshCommand.h"

namespace ember {

// Forward declarations suffice because the class only stores and passes pointers to these types.
// Code that calls into them needs their own headers.
class GLProgramState;
class Material;
class MeshIndexData;
class MeshSkin;
class Pass;
class Renderer;
class Texture2D;

// One drawable part of a 3D sprite: an index data of a mesh, optionally a skin, a material
// and its textures. Queues one mesh command per draw.
class Mesh : public Ref {
public:
    static Mesh* create(const std::string& name, MeshIndexData* indexData, MeshSkin* skin = nullptr);

    // A mesh made this way has null index data, skin and material, and the getters return null
    // until something is set.
    Mesh() = default;
    ~Mesh() override;

    void setTexture(const std::string& texPath);
    void setTexture(Texture2D* texture);
    // A null texture becomes the transparent 1 x 1 "/dummyTexture".
    void setTexture(Texture2D* texture, TextureUsage usage, bool cacheFileName = true);
    Texture2D* getTexture() const;
    Texture2D* getTexture(TextureUsage usage) const;

    // Constant: a mesh holds no hidden state, so a caller that tests this never skips one.
    bool isVisible() const { return true; }
    void setSkin(MeshSkin* skin);
    MeshSkin* getSkin() const { return _skin; }
    void setMeshIndexData(MeshIndexData* indexData);
    MeshIndexData* getMeshIndexData() const { return _meshIndexData; }
    void setGLProgramState(GLProgramState* glProgramState);
    GLProgramState* getGLProgramState() const;
    void setMaterial(Material* material);
    Material* getMaterial() const { return _material; }
    void setBlendFunc(const BlendFunc& blendFunc);
    const BlendFunc& getBlendFunc() const { return _blend; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    bool isTransparent() const { return _isTransparent; }
    // Records the flag alone. It leaves _blend as it is, so the two can disagree.
    void setTransparent(bool transparent) { _isTransparent = transparent; }
    const AABB& getAABB() const { return _aabb; }
    const std::string& getTextureFileName() const { return _texFile; }
    const MeshCommand& getMeshCommand() const { return _meshCommand; }

    void draw(Renderer* renderer, float globalZOrder, const Mat4& transform, uint32_t flags, unsigned int lightMask,
              const Vec4& color, bool forceDepthWrite);
    void calculateAABB();

protected:
    void resetLightUniformValues();
    void setLightUniforms(Pass* pass, const Vec4& color, unsigned int lightMask);
    void bindMeshCommand();

    // Keyed by usage, so a mesh holds at most one texture for each usage.
    std::map<TextureUsage, Texture2D*> _textures;
    MeshSkin* _skin = nullptr;
    bool _isTransparent = false;
    std::string _name;
    MeshCommand _meshCommand;
    MeshIndexData* _meshIndexData = nullptr;
    // Ordinary alpha blending for colours not premultiplied: a source alpha of 0.25 gives 0.25 of
    // the source plus 0.75 of what is already drawn.
    BlendFunc _blend = {0x0302 /* GL_SRC_ALPHA */, 0x0303 /* GL_ONE_MINUS_SRC_ALPHA */};
    Material* _material = nullptr;
    AABB _aabb;

    std::vector<Vec3> _dirLightUniformColorValues;
    std::vector<Vec3> _dirLightUniformDirValues;
    std::vector<Vec3> _pointLightUniformColorValues;
    std::vector<Vec3> _pointLightUniformPositionValues;
    std::vector<float> _pointLightUniformRangeInverseValues;
    std::vector<Vec3> _spotLightUniformColorValues;
    std::vector<Vec3> _spotLightUniformPositionValues;
    std::vector<Vec3> _spotLightUniformDirValues;
    std::vector<float> _spotLightUniformInnerAngleCosValues;
    std::vector<float> _spotLightUniformOuterAngleCosValues;
    std::vector<float> _spotLightUniformRangeInverseValues;
    std::string _texFile;
};

} // namespace ember
