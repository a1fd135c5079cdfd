/*
 * Holds one drawable part of a 3D model: index data, an optional skin, textures by usage and a
 * material, each kept alive by a reference. The setters swap these parts and pass the change on to
 * the material's passes and the draw command. Textures and blend function are also stored here, so
 * they may be set before the material, and setMaterial applies them again. draw refills the single
 * _meshCommand, writes colour, bone and light uniforms into the passes and queues the command.
 * Nothing is drawn until both material and index data are set.
 */
#include "ember/models3d/Mesh.h"

#include <new>

#include "ember/director/Director.h"
#include "ember/models3d/Bone3D.h"
#include "ember/models3d/MeshSkin.h"
#include "ember/models3d/internal/WorldPosition.h"
#include "ember/platform/Configuration.h"
#include "ember/platform/Image.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Material.h"
#include "ember/renderer/MeshIndexData.h"
#include "ember/renderer/MeshVertexData.h"
#include "ember/renderer/Pass.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Technique.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/renderer/VertexAttribBinding.h"
#include "ember/renderer/VertexIndexBuffer.h"
#include "ember/scene/Light.h"
#include "ember/scene/Scene.h"

namespace ember {

namespace {

// Tested against a pass's vertex attribute flags in setLightUniforms to choose between full
// lighting and an ambient tint.
constexpr uint32_t kNormalAttributeBit = 1u << 6;
const char* const kDummyTextureKey = "/dummyTexture";

// The sampler uniform of each texture usage; only the normal map has one.
const char* samplerName(TextureUsage usage) { return usage == TextureUsage::NORMAL ? "u_normalTex" : ""; }

// Stands in for a missing texture, so that a slot set to null still has something to bind. The
// texture cache shares it under a fixed key, so later calls find it there. The result is null if
// the image or texture cannot be made.
Texture2D* dummyTexture() {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    if (Texture2D* texture = cache->getTextureForKey(kDummyTextureKey)) return texture;
    // One RGBA pixel, 8 bits per channel, fully transparent.
    const unsigned char transparent[4] = {0, 0, 0, 0};
    Image* image = new (std::nothrow) Image();
    if (!image) return nullptr;
    Texture2D* texture = nullptr;
    if (image->initWithRawData(transparent, 4, 1, 1, 8)) texture = cache->addImage(image, kDummyTextureKey);
    // Drops the reference from new on success and failure alike; the caller gets the texture
    // without a reference of its own.
    image->release();
    return texture;
}

// Visits the passes of the technique getTechnique returns, not those of the material's other
// techniques. Without a material it does nothing, so setters can call it at any time.
template <typename T>
void each(Material* material, T visit) {
    if (!material || !material->getTechnique()) return;
    for (Pass* pass : material->getTechnique()->getPasses()) visit(pass);
}

Vec3 lightColor(const BaseLight* light) {
    const Color3B& c = light->getDisplayedColor();
    const float intensity = light->getIntensity();
    return Vec3(c.r / 255.0f * intensity, c.g / 255.0f * intensity, c.b / 255.0f * intensity);
}

} // namespace

Mesh* Mesh::create(const std::string& name, MeshIndexData* indexData, MeshSkin* skin) {
    auto* mesh = new (std::nothrow) Mesh();
    if (!mesh) return nullptr;
    // The caller gets an autoreleased mesh and must retain it to keep it. Index data goes in
    // before the skin, so that setSkin can pose the box that belongs to this geometry.
    mesh->autorelease();
    mesh->_name = name;
    mesh->setMeshIndexData(indexData);
    mesh->setSkin(skin);
    return mesh;
}

Mesh::~Mesh() {
    // These releases pair with the retains in the setters. A slot can hold null when even the
    // dummy texture could not be made.
    for (auto& entry : _textures) {
        if (entry.second) entry.second->release();
    }
    if (_skin) _skin->release();
    if (_meshIndexData) _meshIndexData->release();
    if (_material) _material->release();
}

void Mesh::setMeshIndexData(MeshIndexData* indexData) {
    if (_meshIndexData == indexData) return;
    // The new data is retained before the old is released, in case the old object holds the last
    // other reference to it. The box and the command are computed after the swap because both read
    // _meshIndexData.
    if (indexData) indexData->retain();
    if (_meshIndexData) _meshIndexData->release();
    _meshIndexData = indexData;
    calculateAABB();
    bindMeshCommand();
}

void Mesh::setSkin(MeshSkin* skin) {
    if (_skin == skin) return;
    if (skin) skin->retain();
    if (_skin) _skin->release();
    _skin = skin;
    // The box depends on the skin's root bone, so a new skin needs it computed again.
    calculateAABB();
}

void Mesh::calculateAABB() {
    if (!_meshIndexData) return;
    // Starts again from the untouched box of the index data, so repeated calls do not pile one
    // bone transform on another. Without index data the previous box stays.
    _aabb = _meshIndexData->getAABB();
    if (!_skin || _skin->getBoneCount() == 0) return;
    // Pose the box by the skin's root: the first bone, climbed while its parent is a skin bone.
    Bone3D* root = _skin->getBoneByIndex(0);
    while (root->getParentBone() && _skin->getBoneIndex(root->getParentBone()) >= 0) root = root->getParentBone();
    // The inverse bind pose takes the box into the root bone's space, and the world matrix takes
    // it out to the current pose. The result is a snapshot: bones that move later do not change it
    // until the next call.
    _aabb.transform(root->getWorldMat() * _skin->getInvBindPose(root));
}

void Mesh::setTexture(const std::string& texPath) {
    _texFile = texPath;
    setTexture(Director::getInstance()->getTextureCache()->addImage(texPath), TextureUsage::DIFFUSE, true);
}

void Mesh::setTexture(Texture2D* texture) { setTexture(texture, TextureUsage::DIFFUSE, true); }

void Mesh::setTexture(Texture2D* texture, TextureUsage usage, bool cacheFileName) {
    if (!texture) texture = dummyTexture();
    // Retained before the slot's old texture is released, since both can be the same object, as
    // they are when setMaterial applies the stored textures again.
    if (texture) texture->retain();
    // A usage seen for the first time gets a null slot from operator[]. The reference writes
    // straight into the map.
    Texture2D*& slot = _textures[usage];
    if (slot) slot->release();
    slot = texture;
    // Normal and diffuse textures are passed on to the material. Other usages are just stored and
    // can be fetched with getTexture.
    if (usage == TextureUsage::NORMAL) {
        each(_material, [&](Pass* pass) { pass->getGLProgramState()->setUniformTexture(samplerName(usage), texture); });
    } else if (usage == TextureUsage::DIFFUSE) {
        each(_material, [&](Pass* pass) { pass->setTexture(texture); });
        // The command's material id contains the diffuse texture's name, so it has to be computed
        // again.
        bindMeshCommand();
        if (cacheFileName && texture) _texFile = texture->getPath();
    }
}

Texture2D* Mesh::getTexture() const { return getTexture(TextureUsage::DIFFUSE); }

Texture2D* Mesh::getTexture(TextureUsage usage) const {
    auto it = _textures.find(usage);
    // Null means the usage was never set, or that its dummy texture could not be made.
    return it == _textures.end() ? nullptr : it->second;
}

void Mesh::setMaterial(Material* material) {
    // Passing the material already held skips the reference change but still repeats all the
    // binding below, which refreshes passes that were changed from outside.
    if (_material != material) {
        if (material) material->retain();
        if (_material) _material->release();
        _material = material;
    }
    if (_material && _meshIndexData) {
        for (Technique* technique : _material->getTechniques()) {
            for (Pass* pass : technique->getPasses()) {
                // A binding joins the vertex layout of the index data to the inputs of one
                // program, so each pass needs its own. Unlike the texture setters, this covers all
                // techniques.
                pass->setVertexAttribBinding(VertexAttribBinding::create(_meshIndexData, pass->getGLProgramState()));
            }
        }
    }
    // A copy: setTexture rewrites the map's slots.
    const std::map<TextureUsage, Texture2D*> textures = _textures;
    // A new material's passes know nothing of the textures set earlier, so they are handed over
    // here.
    for (const auto& entry : textures) setTexture(entry.second, entry.first, true);
    // Writes the mesh's stored blend function into the material's state block, replacing what the
    // material brought with it.
    setBlendFunc(_blend);
    bindMeshCommand();
}

void Mesh::setGLProgramState(GLProgramState* glProgramState) {
    Material* material = Material::createWithProgramState(glProgramState);
    if (!material) return;
    // The old render state is handed over before setMaterial, because that call releases the old
    // material and may destroy it.
    if (_material) material->setStateBlock(_material->getStateBlock());
    setMaterial(material);
}

GLProgramState* Mesh::getGLProgramState() const {
    // Speaks for the first pass alone; a material with several passes may use a different program
    // state in the others.
    if (!_material || !_material->getTechnique() || _material->getTechnique()->getPassCount() == 0) return nullptr;
    return _material->getTechnique()->getPassByIndex(0)->getGLProgramState();
}

void Mesh::setBlendFunc(const BlendFunc& blendFunc) {
    // Kept even without a material, so that setMaterial can apply it later.
    _blend = blendFunc;
    if (_material) {
        _material->getStateBlock()->setBlendFunc(blendFunc.src, blendFunc.dst);
        bindMeshCommand();
    }
}

void Mesh::bindMeshCommand() {
    if (!_material || !_meshIndexData || !_material->getTechnique() || _material->getTechnique()->getPassCount() == 0)
        return;
    Pass* pass = _material->getTechnique()->getPassByIndex(0);
    const uint32_t textureId = pass->getTexture() ? pass->getTexture()->getName() : 0;
    VertexBuffer* vertexBuffer = _meshIndexData->getVertexBuffer();
    // The id is built from the first pass's texture and program state and from both buffers, so
    // the setters that change one of these call this method again. A missing texture or vertex
    // buffer counts as 0.
    _meshCommand.computeMaterialId(textureId, pass->getGLProgramState(), vertexBuffer ? vertexBuffer->getVBO() : 0,
                                   _meshIndexData->getIndexBuffer()->getVBO(),
                                   BlendFunc{1 /* GL_ONE */, 0x0303 /* GL_ONE_MINUS_SRC_ALPHA */});
    // Switched on at each rebinding, so culling or depth testing turned off on the material comes
    // back after the next setTexture, setBlendFunc or setMaterial.
    _material->getStateBlock()->setCullFace(true);
    _material->getStateBlock()->setDepthTest(true);
}

void Mesh::draw(Renderer* renderer, float globalZOrder, const Mat4& transform, uint32_t flags, unsigned int lightMask,
                const Vec4& color, bool forceDepthWrite) {
    if (!_material || !_meshIndexData) return;
    // An alpha below 1 in the draw colour makes an opaque mesh transparent for this draw, so
    // fading needs no change to the mesh's own flag.
    const bool transparent = _isTransparent || color.w < 1.0f;
    VertexBuffer* vertexBuffer = _meshIndexData->getVertexBuffer();
    IndexBuffer* indexBuffer = _meshIndexData->getIndexBuffer();
    // A transparent mesh gives up its global z order for 0 and carries the 3D flag, while an
    // opaque one keeps the caller's values. The index type is fixed, so the index buffer must hold
    // 16-bit indices.
    _meshCommand.init(transparent ? 0 : globalZOrder, _material, vertexBuffer ? vertexBuffer->getVBO() : 0,
                      indexBuffer->getVBO(), _meshIndexData->getPrimitiveType(), 0x1403 /* GL_UNSIGNED_SHORT */,
                      indexBuffer->getIndexNumber(), transform, transparent ? flags | RenderCommand::FLAGS_RENDER_AS_3D : flags);
    RenderState::StateBlock* state = _material->getStateBlock();
    // Opaque meshes write depth. Transparent ones do not, unless forced, because their depth would
    // hide things drawn later behind them. With alpha 0.5 and no force, depth writing is off,
    // blending is on and batching is skipped.
    state->setDepthWrite(!transparent || forceDepthWrite);
    state->setBlend(transparent);
    _meshCommand.setTransparent(transparent);
    _meshCommand.setSkipBatching(transparent);
    _meshCommand.set3D(true);

    Scene* scene = Director::getInstance()->getRunningScene();
    // Also protects setLightUniforms, which uses the running scene without a null check.
    const bool lit = scene && !scene->getLights().empty();
    each(_material, [&](Pass* pass) {
        GLProgramState* programState = pass->getGLProgramState();
        // Must come before setLightUniforms, which may replace u_color with a tinted value for
        // meshes without normals.
        programState->setUniformVec4("u_color", color);
        if (_skin)
            programState->setUniformVec4v("u_matrixPalette", _skin->getMatrixPaletteSize(), _skin->getMatrixPalette());
        if (lit) setLightUniforms(pass, color, lightMask);
    });
    // The renderer receives the address of the member command, so another draw of this mesh
    // refills the same object.
    renderer->addCommand(&_meshCommand);
}

void Mesh::resetLightUniformValues() {
    Configuration* configuration = Configuration::getInstance();
    // A negative limit is raised to 0 first, since the cast to size_t would turn it into a huge
    // array size.
    const size_t maxDir = static_cast<size_t>(std::max(0, configuration->getMaxDirectionalLightsInShader()));
    const size_t maxPoint = static_cast<size_t>(std::max(0, configuration->getMaxPointLightsInShader()));
    const size_t maxSpot = static_cast<size_t>(std::max(0, configuration->getMaxSpotLightsInShader()));
    // The arrays get the full size the shader allows, filled with black, so slots without a light
    // add nothing. This also wipes the lights of the previous pass or frame.
    _dirLightUniformColorValues.assign(maxDir, Vec3());
    _dirLightUniformDirValues.assign(maxDir, Vec3());
    _pointLightUniformColorValues.assign(maxPoint, Vec3());
    _pointLightUniformPositionValues.assign(maxPoint, Vec3());
    _pointLightUniformRangeInverseValues.assign(maxPoint, 0.0f);
    _spotLightUniformColorValues.assign(maxSpot, Vec3());
    _spotLightUniformPositionValues.assign(maxSpot, Vec3());
    _spotLightUniformDirValues.assign(maxSpot, Vec3());
    // Cosines 1 and 0 describe a cone opening from 0 to 90 degrees, which keeps the inner and
    // outer limits of an unused slot apart.
    _spotLightUniformInnerAngleCosValues.assign(maxSpot, 1.0f);
    _spotLightUniformOuterAngleCosValues.assign(maxSpot, 0.0f);
    _spotLightUniformRangeInverseValues.assign(maxSpot, 0.0f);
}

// Needs a running scene. With normals it fills and uploads the arrays for directional, point and
// spot lights plus an ambient sum; without them it can only tint the colour.
void Mesh::setLightUniforms(Pass* pass, const Vec4& color, unsigned int lightMask) {
    Scene* scene = Director::getInstance()->getRunningScene();
    const std::vector<BaseLight*>& lights = scene->getLights();
    GLProgramState* programState = pass->getGLProgramState();
    auto takesPart = [lightMask](const BaseLight* light) {
        // One shared bit is enough: flag 2 with mask 3 takes part, flag 4 with mask 3 does not.
        return light->isEnabled() && (light->getLightFlag() & lightMask) != 0;
    };
    VertexAttribBinding* binding = pass->getVertexAttribBinding();
    // A pass without a vertex binding is treated like one without normals.
    if (binding && (binding->getVertexAttribsFlags() & kNormalAttributeBit)) {
        resetLightUniformValues();
        size_t dir = 0, point = 0, spot = 0;
        Vec3 ambient;
        for (const BaseLight* light : lights) {
            if (!takesPart(light)) continue;
            switch (light->getLightType()) {
                case LightType::DIRECTIONAL:
                    // Lights beyond the shader's limit are dropped in scene order: with a limit of
                    // 1, the second matching directional light is ignored. Point and spot lights
                    // follow the same rule.
                    if (dir < _dirLightUniformColorValues.size()) {
                        Vec3 direction = static_cast<const DirectionLight*>(light)->getDirectionInWorld();
                        // Scaling in the node's world transform can change the vector's length, so
                        // it is brought back to 1.
                        direction.normalize();
                        _dirLightUniformColorValues[dir] = lightColor(light);
                        _dirLightUniformDirValues[dir] = direction;
                        ++dir;
                    }
                    break;
                case LightType::POINT:
                    if (point < _pointLightUniformColorValues.size()) {
                        _pointLightUniformColorValues[point] = lightColor(light);
                        _pointLightUniformPositionValues[point] = worldPosition(light);
                        // The inverse is sent so that the shader can multiply instead of divide: a
                        // range of 5 becomes 0.2.
                        _pointLightUniformRangeInverseValues[point] =
                            1.0f / static_cast<const PointLight*>(light)->getRange();
                        ++point;
                    }
                    break;
                case LightType::SPOT:
                    if (spot < _spotLightUniformColorValues.size()) {
                        const auto* spotLight = static_cast<const SpotLight*>(light);
                        Vec3 direction = spotLight->getDirectionInWorld();
                        direction.normalize();
                        _spotLightUniformColorValues[spot] = lightColor(light);
                        _spotLightUniformPositionValues[spot] = worldPosition(light);
                        _spotLightUniformDirValues[spot] = direction;
                        // Cosines rather than angles, so they can be compared directly with a dot
                        // product of unit vectors.
                        _spotLightUniformInnerAngleCosValues[spot] = spotLight->getCosInnerAngle();
                        _spotLightUniformOuterAngleCosValues[spot] = spotLight->getCosOuterAngle();
                        _spotLightUniformRangeInverseValues[spot] = 1.0f / spotLight->getRange();
                        ++spot;
                    }
                    break;
                case LightType::AMBIENT:
                    // Ambient lights share one sum, so no limit applies to their number.
                    ambient += lightColor(light);
                    break;
            }
        }
        // The whole array is uploaded, not just the slots in use, so black entries overwrite
        // lights sent earlier. A limit of 0 leaves the array empty and the upload is skipped.
        if (!_dirLightUniformColorValues.empty()) {
            const ssize_t n = static_cast<ssize_t>(_dirLightUniformColorValues.size());
            programState->setUniformVec3v("u_DirLightSourceColor", n, _dirLightUniformColorValues.data());
            programState->setUniformVec3v("u_DirLightSourceDirection", n, _dirLightUniformDirValues.data());
        }
        if (!_pointLightUniformColorValues.empty()) {
            const ssize_t n = static_cast<ssize_t>(_pointLightUniformColorValues.size());
            programState->setUniformVec3v("u_PointLightSourceColor", n, _pointLightUniformColorValues.data());
            programState->setUniformVec3v("u_PointLightSourcePosition", n, _pointLightUniformPositionValues.data());
            programState->setUniformFloatv("u_PointLightSourceRangeInverse", n,
                                           _pointLightUniformRangeInverseValues.data());
        }
        if (!_spotLightUniformColorValues.empty()) {
            const ssize_t n = static_cast<ssize_t>(_spotLightUniformColorValues.size());
            programState->setUniformVec3v("u_SpotLightSourceColor", n, _spotLightUniformColorValues.data());
            programState->setUniformVec3v("u_SpotLightSourcePosition", n, _spotLightUniformPositionValues.data());
            programState->setUniformVec3v("u_SpotLightSourceDirection", n, _spotLightUniformDirValues.data());
            programState->setUniformFloatv("u_SpotLightSourceInnerAngleCos", n,
                                           _spotLightUniformInnerAngleCosValues.data());
            programState->setUniformFloatv("u_SpotLightSourceOuterAngleCos", n,
                                           _spotLightUniformOuterAngleCosValues.data());
            programState->setUniformFloatv("u_SpotLightSourceRangeInverse", n,
                                           _spotLightUniformRangeInverseValues.data());
        }
        // Sent even when no ambient light was found, so that a value from an earlier draw does not
        // linger.
        programState->setUniformVec3("u_AmbientLightSourceColor", ambient);
        return;
    }
    // Without normals only ambient light tints the colour.
    Vec3 sum;
    // Tells no ambient light, where the colour from draw stays, from ambient light that sums to
    // black, which darkens the mesh.
    bool anyAmbient = false;
    for (const BaseLight* light : lights) {
        if (!takesPart(light) || light->getLightType() != LightType::AMBIENT) continue;
        const Color3B& c = light->getDisplayedColor();
        // Summed on the 0..255 scale and divided once afterwards: two grey lights of 100 at
        // intensity 1 give 200, then about 0.78.
        sum += Vec3(c.r, c.g, c.b) * light->getIntensity();
        anyAmbient = true;
    }
    if (anyAmbient) {
        sum = sum / 255.0f;
        // Replaces the u_color that draw set. The alpha passes through unchanged, so light does
        // not affect transparency.
        programState->setUniformVec4("u_color", Vec4(color.x * sum.x, color.y * sum.y, color.z * sum.z, color.w));
    }
}

} // namespace ember
