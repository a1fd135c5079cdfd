#include "ember/particles3d/script/PSRendererTranslator.h"

#include <cstdio>

#include "ember/particles3d/runtime/PSBeamRender.h"
#include "ember/particles3d/runtime/PSParticle3DBoxRender.h"
#include "ember/particles3d/runtime/PSParticle3DEntityRender.h"
#include "ember/particles3d/runtime/PSParticle3DModelRender.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/PSRibbonTrail.h"
#include "ember/particles3d/script/PSMaterial.h"
#include "ember/particles3d/script/PSScriptReader.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

namespace {

// "textures/" beside the folder of the script file, or "textures/" alone.
std::string texturePrefix(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return "textures/";
    const std::string dir = file.substr(0, slash);
    const std::size_t parentSlash = dir.rfind('/');
    if (parentSlash == std::string::npos) return "textures/";
    return dir.substr(0, parentSlash + 1) + "textures/";
}

unsigned int clampedChainElements(unsigned int count, const PSPropertyAbstractNode* prop)
{
    if (count >= PSRendererTranslator::MIN_CHAIN_ELEMENTS) return count;
    printf("%s:%d: %s %u raised to %u\n", prop->file.c_str(), prop->line, prop->name.c_str(), count,
           PSRendererTranslator::MIN_CHAIN_ELEMENTS);
    return PSRendererTranslator::MIN_CHAIN_ELEMENTS;
}

void billboardProperty(PSParticle3DQuadRender* render, const PSScriptReader& read)
{
    const std::string& key = read.prop->name;
    std::string word;
    Vec3 vector;
    unsigned int count;
    if (psIs(key, 152)) {
        if (!read.word(&word)) return;
        static const std::size_t types[] = {40, 159, 160, 161, 162, 163};
        for (int i = 0; i < 6; ++i) {
            if (psIs(word, types[i]) || (i == 0 && psIs(word, 245))) {
                render->setType(static_cast<PSParticle3DQuadRender::Type>(i));
                return;
            }
        }
    } else if (psIs(key, 153)) {
        if (!read.word(&word)) return;
        static const std::size_t origins[] = {164, 165, 166, 167, 169, 168, 170, 171, 172};
        for (int i = 0; i < 9; ++i) {
            if (psIs(word, origins[i])) {
                render->setOrigin(static_cast<PSParticle3DQuadRender::Origin>(i));
                return;
            }
        }
    } else if (psIs(key, 155)) {
        if (read.threeNumbers(&vector)) render->setCommonDirection(vector);
    } else if (psIs(key, 156)) {
        if (read.threeNumbers(&vector)) render->setCommonUp(vector);
    } else if (psIs(key, 78)) {
        if (read.uint(&count)) render->setTextureCoordsRows(static_cast<unsigned short>(count));
    } else if (psIs(key, 80)) {
        if (read.uint(&count)) render->setTextureCoordsColumns(static_cast<unsigned short>(count));
    } else if (psIs(key, 154)) {
        if (!read.word(&word)) return;
        if (psIs(word, 41)) render->setRotateType(PSParticle3DQuadRender::VERTEX);
        else if (psIs(word, 173)) render->setRotateType(PSParticle3DQuadRender::TEXTURE_COORDS);
    }
}

void beamProperty(PSBeamRender* render, const PSScriptReader& read)
{
    const std::string& key = read.prop->name;
    float real;
    bool flag;
    unsigned int count;
    std::string word;
    if (psIs(key, 24, 143)) {
        if (read.real(&real)) render->setUpdateInterval(real);
    } else if (psIs(key, 145)) {
        if (read.real(&real)) render->setDeviation(real);
    } else if (psIs(key, 22, 146)) {
        if (!read.uint(&count)) return;
        if (count > PSRendererTranslator::MAX_BEAM_SEGMENTS) {
            printf("%s:%d: %s %u lowered to %u\n", read.prop->file.c_str(), read.prop->line, key.c_str(), count,
                   PSRendererTranslator::MAX_BEAM_SEGMENTS);
            count = PSRendererTranslator::MAX_BEAM_SEGMENTS;
        }
        render->setNumberOfSegments(count);
    } else if (psIs(key, 147)) {
        if (read.boolean(&flag)) render->setJump(flag);
    } else if (psIs(key, 148)) {
        if (!read.word(&word)) return;
        if (psIs(word, 150)) render->setTexCoordDirection(PSBillboardChain::TCD_U);
        else if (psIs(word, 151)) render->setTexCoordDirection(PSBillboardChain::TCD_V);
    } else if (psIs(key, 8, 149)) {
        if (read.boolean(&flag)) render->setUseVertexColors(flag);
    } else if (psIs(key, 23, 144)) {
        if (read.uint(&count)) render->setMaxChainElements(clampedChainElements(count, read.prop));
    }
}

void ribbonTrailProperty(PSRibbonTrailRender* render, const PSScriptReader& read)
{
    const std::string& key = read.prop->name;
    float real;
    bool flag;
    unsigned int count;
    Vec4 colour;
    if (psIs(key, 8, 194)) {
        if (read.boolean(&flag)) render->setUseVertexColors(flag);
    } else if (psIs(key, 23, 195)) {
        if (read.uint(&count)) render->setMaxChainElements(clampedChainElements(count, read.prop));
    } else if (psIs(key, 196)) {
        if (read.real(&real)) render->setTrailLength(real);
    } else if (psIs(key, 197)) {
        if (read.real(&real)) render->setTrailWidth(real);
    } else if (psIs(key, 7, 198)) {
        if (read.boolean(&flag)) render->setRandomInitialColor(flag);
    } else if (psIs(key, 6, 199)) {
        if (read.colour(&colour)) render->setInitialColor(colour);
    } else if (psIs(key, 5, 200)) {
        if (read.colour(&colour)) render->setColorChange(colour);
    }
}

} // namespace

void PSRendererTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    _renderer = nullptr;
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object) return;
    const std::string& type = object->name;
    PSParticleSystem3D* technique = psParentContext<PSParticleSystem3D>(object);
    if (!technique) {
        object->context = nullptr;
        return;
    }
    PSMaterial* material = PSMaterialCache::getInstance()->getMaterial(technique->getMaterialName());
    const std::string texturePath = material ? texturePrefix(object->file) + material->textureFile : std::string();

    auto eachProperty = [&](auto apply) {
        for (PSAbstractNode* child : object->children) {
            if (PSPropertyAbstractNode* prop = psAsProperty(child)) apply(PSScriptReader{this, compiler, prop});
        }
    };
    if (type == "Billboard") {
        PSParticle3DQuadRender* render = PSParticle3DQuadRender::create(texturePath);
        if (render) eachProperty([&](const PSScriptReader& read) { billboardProperty(render, read); });
        _renderer = render;
    } else if (type == "Entity") {
        eachProperty([&](const PSScriptReader& read) {
            std::string mesh;
            if (!psIs(read.prop->name, 27) || !read.word(&mesh)) return;
            const std::size_t dot = mesh.rfind('.');
            const std::string model = (dot == std::string::npos ? std::string() : mesh.substr(0, dot + 1)) + "e3b";
            if (PSParticle3DModelRender* render = PSParticle3DModelRender::create(model, texturePath)) _renderer = render;
        });
    } else if (type == "Box") {
        _renderer = PSParticle3DBoxRender::create(texturePath);
    } else if (type == "Sphere") {
        _renderer = PSSphereRender::create(texturePath);
    } else if (type == "Beam") {
        PSBeamRender* render = PSBeamRender::create(texturePath);
        if (render) eachProperty([&](const PSScriptReader& read) { beamProperty(render, read); });
        _renderer = render;
    } else if (type == "RibbonTrail") {
        PSRibbonTrailRender* render = PSRibbonTrailRender::create(texturePath);
        if (render) eachProperty([&](const PSScriptReader& read) { ribbonTrailProperty(render, read); });
        _renderer = render;
    }

    if (_renderer && material) {
        _renderer->setDepthTest(material->depthTest);
        _renderer->setDepthWrite(material->depthWrite);
        _renderer->setBlendFunc(material->blendFunc);
        _renderer->setRenderType(type);
    }
    if (_renderer) technique->setRender(_renderer);
    object->context = _renderer;
}

} // namespace ember
