/*
 * Builds the renderer of a technique from a script object whose name selects the kind.
 * PSRendererTranslator::translate looks up the technique's material, derives the texture path,
 * creates the renderer, passes the object's properties to the function for that kind, then applies
 * the material's depth and blend state and attaches the result. The property functions return
 * whether they know a name, which decides what is reported as unknown. The technique must already
 * have its material name when this runs, because the texture path is fixed at creation.
 */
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
std::string texturePrefix(const std::string& file) {
    // Drops the file name and then the last folder: "fx/scripts/fire.pu" gives dir "fx/scripts"
    // and the result "fx/textures/". For "scripts/fire.pu" no second slash is left, so the result
    // is plain "textures/".
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return "textures/";
    const std::string dir = file.substr(0, slash);
    const std::size_t parentSlash = dir.rfind('/');
    if (parentSlash == std::string::npos) return "textures/";
    return dir.substr(0, parentSlash + 1) + "textures/";
}

unsigned int clampedChainElements(unsigned int count, const PSPropertyAbstractNode* prop) {
    // Counts of 0 and 1 become 2, with a line on stderr giving the script position; 2 and above
    // pass unchanged. Two elements are the fewest that can span one segment.
    if (count >= PSRendererTranslator::MIN_CHAIN_ELEMENTS) return count;
    fprintf(stderr, "%s:%d: %s %u raised to %u\n", prop->file.c_str(), prop->line, prop->name.c_str(), count,
            PSRendererTranslator::MIN_CHAIN_ELEMENTS);
    return PSRendererTranslator::MIN_CHAIN_ELEMENTS;
}

// Each sets a renderer kind's property and says whether the name was one of its properties.
bool billboardProperty(PSParticle3DQuadRender* render, const PSScriptReader& read) {
    const std::string& key = read.prop->name;
    std::string word;
    Vec3 vector;
    unsigned int count;
    if (psIs(key, KW_BILLBOARD_TYPE)) {
        // True although nothing was set: the name is known, and false would have it reported as an
        // unknown property.
        if (!read.word(&word)) return true;
        // The index is cast straight to Type, so this order must follow the enum: KW_ORIENTED_SELF
        // at index 2 selects the enumerator with value 2. A word that is not listed leaves the
        // type as it was and still returns true.
        static const std::size_t types[] = {KW_POINT,          KW_ORIENTED_COMMON,      KW_ORIENTED_SELF,
                                            KW_ORIENTED_SHAPE, KW_PERPENDICULAR_COMMON, KW_PERPENDICULAR_SELF};
        for (int i = 0; i < 6; ++i) {
            if (psIs(word, types[i])) {
                render->setType(static_cast<PSParticle3DQuadRender::Type>(i));
                return true;
            }
        }
    } else if (psIs(key, KW_BILLBOARD_ORIGIN)) {
        if (!read.word(&word)) return true;
        // Row by row from the top left, and again cast by index, so KW_CENTER gives Origin value
        // 4. The order and the loop bound of 9 must stay in step with the enum.
        static const std::size_t origins[] = {KW_TOP_LEFT,    KW_TOP_CENTER,    KW_TOP_RIGHT,
                                              KW_CENTER_LEFT, KW_CENTER,        KW_CENTER_RIGHT,
                                              KW_BOTTOM_LEFT, KW_BOTTOM_CENTER, KW_BOTTOM_RIGHT};
        for (int i = 0; i < 9; ++i) {
            if (psIs(word, origins[i])) {
                render->setOrigin(static_cast<PSParticle3DQuadRender::Origin>(i));
                return true;
            }
        }
    } else if (psIs(key, KW_COMMON_DIRECTION)) {
        if (read.threeNumbers(&vector)) render->setCommonDirection(vector);
    } else if (psIs(key, KW_COMMON_UP_VECTOR)) {
        if (read.threeNumbers(&vector)) render->setCommonUp(vector);
    } else if (psIs(key, KW_TEXTURE_COORDS_ROWS)) {
        if (read.uint(&count)) render->setTextureCoordsRows(static_cast<unsigned short>(count));
    } else if (psIs(key, KW_TEXTURE_COORDS_COLUMNS)) {
        if (read.uint(&count)) render->setTextureCoordsColumns(static_cast<unsigned short>(count));
    } else if (psIs(key, KW_BILLBOARD_ROTATION_TYPE)) {
        if (!read.word(&word)) return true;
        // Any other word leaves the rotation type unchanged.
        if (psIs(word, KW_VERTEX))
            render->setRotateType(PSParticle3DQuadRender::VERTEX);
        else if (psIs(word, KW_TEXCOORD))
            render->setRotateType(PSParticle3DQuadRender::TEXTURE_COORDS);
    } else {
        return false;
    }
    return true;
}

bool beamProperty(PSBeamRender* render, const PSScriptReader& read) {
    const std::string& key = read.prop->name;
    float real;
    bool flag;
    unsigned int count;
    std::string word;
    // Where two keywords are given, the general and the beam-specific name set the same value; if
    // a script uses both, the later one wins.
    if (psIs(key, KW_UPDATE_INTERVAL, KW_BEAM_UPDATE_INTERVAL)) {
        if (read.real(&real)) render->setUpdateInterval(real);
    } else if (psIs(key, KW_BEAM_DEVIATION)) {
        if (read.real(&real)) render->setDeviation(real);
    } else if (psIs(key, KW_NUMBER_OF_SEGMENTS, KW_BEAM_NUMBER_SEGMENTS)) {
        if (!read.uint(&count)) return true;
        // Clamped before it reaches the renderer: 250 is logged and becomes 100, while 100 itself
        // passes without a message.
        if (count > PSRendererTranslator::MAX_BEAM_SEGMENTS) {
            fprintf(stderr, "%s:%d: %s %u lowered to %u\n", read.prop->file.c_str(), read.prop->line, key.c_str(),
                    count, PSRendererTranslator::MAX_BEAM_SEGMENTS);
            count = PSRendererTranslator::MAX_BEAM_SEGMENTS;
        }
        render->setNumberOfSegments(count);
    } else if (psIs(key, KW_BEAM_JUMP_SEGMENTS)) {
        if (read.boolean(&flag)) render->setJump(flag);
    } else if (psIs(key, KW_BEAM_TEXCOORD_DIRECTION)) {
        if (!read.word(&word)) return true;
        if (psIs(word, KW_TCD_U))
            render->setTexCoordDirection(PSBillboardChain::TCD_U);
        else if (psIs(word, KW_TCD_V))
            render->setTexCoordDirection(PSBillboardChain::TCD_V);
    } else if (psIs(key, KW_USE_VERTEX_COLOURS, KW_BEAM_VERTEX_COLOURS)) {
        if (read.boolean(&flag)) render->setUseVertexColors(flag);
    } else if (psIs(key, KW_MAX_ELEMENTS, KW_BEAM_MAX_ELEMENTS)) {
        // The lower limit is applied here, so the renderer never receives fewer than two elements
        // from a script.
        if (read.uint(&count)) render->setMaxChainElements(clampedChainElements(count, read.prop));
    } else {
        return false;
    }
    return true;
}

bool ribbonTrailProperty(PSRibbonTrailRender* render, const PSScriptReader& read) {
    const std::string& key = read.prop->name;
    float real;
    bool flag;
    unsigned int count;
    Vec4 colour;
    // Shares its general keywords with the beam, but writes to a different renderer; the kind
    // chosen in translate decides which function sees the property.
    if (psIs(key, KW_USE_VERTEX_COLOURS, KW_RIBBONTRAIL_VERTEX_COLOURS)) {
        if (read.boolean(&flag)) render->setUseVertexColors(flag);
    } else if (psIs(key, KW_MAX_ELEMENTS, KW_RIBBONTRAIL_MAX_ELEMENTS)) {
        if (read.uint(&count)) render->setMaxChainElements(clampedChainElements(count, read.prop));
    } else if (psIs(key, KW_RIBBONTRAIL_LENGTH)) {
        if (read.real(&real)) render->setTrailLength(real);
    } else if (psIs(key, KW_RIBBONTRAIL_WIDTH)) {
        if (read.real(&real)) render->setTrailWidth(real);
    } else if (psIs(key, KW_RANDOM_INITIAL_COLOUR, KW_RIBBONTRAIL_RANDOM_INITIAL_COLOUR)) {
        if (read.boolean(&flag)) render->setRandomInitialColor(flag);
    } else if (psIs(key, KW_INITIAL_COLOUR, KW_RIBBONTRAIL_INITIAL_COLOUR)) {
        // The initial colour and the colour change are each stored only if the whole colour could
        // be read.
        if (read.colour(&colour)) render->setInitialColor(colour);
    } else if (psIs(key, KW_COLOUR_CHANGE, KW_RIBBONTRAIL_COLOUR_CHANGE)) {
        if (read.colour(&colour)) render->setColorChange(colour);
    } else {
        return false;
    }
    return true;
}

} // namespace

void PSRendererTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    // Cleared because the field outlives the call: an unknown type, or an "Entity" without a
    // usable mesh, assigns nothing, and the renderer of an earlier object would otherwise be
    // attached to this technique.
    _renderer = nullptr;
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object) return;
    const std::string& type = object->name;
    PSParticleSystem3D* technique = psParentContext<PSParticleSystem3D>(object);
    // A renderer can only be attached to a technique, so none is created without one, and the null
    // context tells later readers of the node the same.
    if (!technique) {
        object->context = nullptr;
        return;
    }
    PSMaterial* material = PSMaterialCache::getInstance()->getMaterial(technique->getMaterialName());
    // With no material found the path is empty, and the block near the end that copies the
    // material's state is skipped too.
    const std::string texturePath = material ? texturePrefix(object->file) + material->textureFile : std::string();

    // `apply` says whether a property is the renderer's; what is not is named in the log.
    auto eachProperty = [&](auto apply) {
        for (PSAbstractNode* child : object->children) {
            if (PSPropertyAbstractNode* prop = psAsProperty(child)) {
                // The reader is built afresh for each property and carries the compiler and the
                // node, so the property functions need no access to the translator itself.
                if (!apply(PSScriptReader{this, compiler, prop})) reportUnknownProperty(compiler, prop);
            } else {
                reportUnexpectedNode(compiler, child);
            }
        }
    };
    // For kinds without settings of their own: every property is refused and so reported.
    const auto noProperties = [](const PSScriptReader&) { return false; };
    if (type == "Billboard") {
        PSParticle3DQuadRender* render = PSParticle3DQuadRender::create(texturePath);
        // Properties are applied only if creation succeeded; otherwise they are neither read nor
        // reported, and _renderer becomes null.
        if (render) eachProperty([&](const PSScriptReader& read) { return billboardProperty(render, read); });
        _renderer = render;
    } else if (type == "Entity") {
        // The model file is an argument of create, so here the renderer is made during the walk,
        // when the mesh name turns up, and not before it as for the other kinds.
        eachProperty([&](const PSScriptReader& read) {
            std::string mesh;
            if (!psIs(read.prop->name, KW_MESH_NAME)) return false;
            if (!read.word(&mesh)) return true;
            // The extension is swapped for that of the engine's model format: "robot.mesh" has its
            // dot at 5, keeps "robot." and becomes "robot.e3b".
            const std::size_t dot = mesh.rfind('.');
            const std::string model = (dot == std::string::npos ? std::string() : mesh.substr(0, dot + 1)) + "e3b";
            if (PSParticle3DModelRender* render = PSParticle3DModelRender::create(model, texturePath))
                _renderer = render;
            return true;
        });
    } else if (type == "Box") {
        _renderer = PSParticle3DBoxRender::create(texturePath);
        if (_renderer) eachProperty(noProperties);
    } else if (type == "Sphere") {
        _renderer = PSSphereRender::create(texturePath);
        if (_renderer) eachProperty(noProperties);
    } else if (type == "Beam") {
        PSBeamRender* render = PSBeamRender::create(texturePath);
        if (render) eachProperty([&](const PSScriptReader& read) { return beamProperty(render, read); });
        _renderer = render;
    } else if (type == "RibbonTrail") {
        PSRibbonTrailRender* render = PSRibbonTrailRender::create(texturePath);
        if (render) eachProperty([&](const PSScriptReader& read) { return ribbonTrailProperty(render, read); });
        _renderer = render;
    } else {
        reportUnexpectedNode(compiler, object);
    }

    // Done after the properties, so the material has the last word on depth and blend state.
    if (_renderer && material) {
        _renderer->setDepthTest(material->depthTest);
        _renderer->setDepthWrite(material->depthWrite);
        _renderer->setBlendFunc(material->blendFunc);
        _renderer->setRenderType(type);
    }
    // Attached last, when the renderer is fully set up, so the technique never holds a
    // half-configured one.
    if (_renderer) technique->setRender(_renderer);
    // May be null, which marks the object as having produced no renderer.
    object->context = _renderer;
}

} // namespace ember
