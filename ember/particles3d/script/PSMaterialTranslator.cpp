/*
 * Translates material objects of a script into PSMaterial instances. The material translator
 * creates the material and puts it in the cache, then control goes down through technique, pass
 * and texture unit blocks. Each level passes the same material on as its node's context, so the
 * next one can find it through its parent. Passes and texture units write straight into that one
 * material, so where several set the same field, the last one read wins. Nodes that do not fit are
 * reported to the compiler, and the rest of the block is still read.
 */
#include "ember/particles3d/script/PSMaterialTranslator.h"

#include <GLES2/gl2.h>

#include "ember/particles3d/script/PSMaterial.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

namespace {

// The material scripts' own words.
const char* const TECHNIQUE = "technique";
const char* const PASS = "pass";
const char* const TEXTURE_UNIT = "texture_unit";

// Succeeds only with exactly one value, so a property with extra values is ignored by the callers
// as a whole.
bool readWord(PSPropertyAbstractNode* prop, std::string* word) {
    return prop->values.size() == 1 && PSScriptTranslator::getString(prop->values.front(), word);
}

// The factor a single blend word names, or false.
bool blendFactor(const std::string& word, uint32_t* factor) {
    // An unknown word leaves the factor untouched, which sceneBlend relies on to keep the current
    // value.
    if (word == "one")
        *factor = GL_ONE;
    else if (word == "zero")
        *factor = GL_ZERO;
    else if (word == "src_colour")
        *factor = GL_SRC_COLOR;
    else if (word == "dest_colour")
        *factor = GL_DST_COLOR;
    else
        return false;
    return true;
}

// Accepts a named mode or one or two single factors. With "src_colour one", the first word is no
// mode, so it sets the source to GL_SRC_COLOR, and the second sets the destination to GL_ONE. With
// "one" alone, only the source changes and the destination keeps its earlier value, GL_ZERO on a
// new material.
void sceneBlend(PSMaterial* material, PSPropertyAbstractNode* prop) {
    if (prop->values.empty()) return;
    std::string mode;
    if (!PSScriptTranslator::getString(prop->values.front(), &mode)) return;
    BlendFunc& blend = material->blendFunc;
    if (mode == "add")
        blend = {GL_ONE, GL_ONE};
    else if (mode == "alpha_blend")
        blend = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    else if (mode == "colour_blend")
        blend = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR};
    else if (mode == "modulate")
        blend = {GL_DST_COLOR, GL_ZERO};
    else if (mode == "replace")
        blend = {GL_ONE, GL_ZERO};
    else
        blendFactor(mode, &blend.src);
    // This also runs after a named mode, so a second factor word replaces the destination the mode
    // has just set: "add zero" ends as GL_ONE, GL_ZERO.
    if (prop->values.size() == 2) {
        std::string second;
        if (PSScriptTranslator::getString(prop->values.back(), &second)) blendFactor(second, &blend.dst);
    }
}

// The first four values are the colour and the fifth is the shininess, so "0.5 0.5 0.5 1 20" gives
// the colour (0.5, 0.5, 0.5, 1) and shininess 20. Missing values count as zero and replace what
// the material had; values after the fifth are ignored.
void specular(PSMaterial* material, PSPropertyAbstractNode* prop) {
    float parts[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    int index = 0;
    for (PSAbstractNode* value : prop->values) {
        if (index == 5) break;
        float number;
        // A value that is no number keeps its place.
        if (PSScriptTranslator::getFloat(value, &number)) parts[index] = number;
        ++index;
    }
    material->specularColor = Vec4(parts[0], parts[1], parts[2], parts[3]);
    material->shininess = parts[4];
}

// Anything but a single "on" or "off" leaves the flag as it was, without a report.
void onOff(PSPropertyAbstractNode* prop, bool* flag) {
    std::string word;
    if (!readWord(prop, &word)) return;
    if (word == "on")
        *flag = true;
    else if (word == "off")
        *flag = false;
}

} // namespace

void EMPSMaterialTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object) return;
    _material = PSMaterial::create();
    if (!_material) return;
    _material->fileName = object->file;
    // The name has to be set before addMaterial, which uses it to detect duplicates. If the name
    // is already cached, the cache keeps the earlier material, while this one is still filled in
    // from its block.
    _material->name = object->name;
    (_materialCache ? _materialCache : PSMaterialCache::getInstance())->addMaterial(_material);
    // The technique blocks read the material from this context, so it must be set before the loop.
    object->context = _material;
    for (PSAbstractNode* child : object->children) {
        PSObjectAbstractNode* block = psAsObject(child);
        if (block && block->className == TECHNIQUE)
            PSMaterialTechniqueTranslator().translate(compiler, block);
        else
            reportUnknownProperty(compiler, child);
    }
}

void PSMaterialTechniqueTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object) return;
    // A technique has no object of its own; it forwards the material so that a pass, which looks
    // only at its parent's context, can reach it.
    object->context = object->parent ? object->parent->context : nullptr;
    for (PSAbstractNode* child : object->children) {
        PSObjectAbstractNode* block = psAsObject(child);
        if (block && block->className == PASS)
            PSMaterialPassTranslator().translate(compiler, block);
        else
            reportUnknownProperty(compiler, child);
    }
}

void PSMaterialPassTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object) return;
    auto* material = psParentContext<PSMaterial>(object);
    // Stored before the children are visited, because the texture units look for the material
    // here. Without a material, the whole block is skipped.
    object->context = material;
    if (!material) return;
    for (PSAbstractNode* child : object->children) {
        if (PSObjectAbstractNode* block = psAsObject(child)) {
            if (block->className == TEXTURE_UNIT)
                PSMaterialTextureUnitTranslator().translate(compiler, block);
            else
                reportUnexpectedNode(compiler, block);
            continue;
        }
        PSPropertyAbstractNode* prop = psAsProperty(child);
        if (!prop) {
            reportUnexpectedNode(compiler, child);
            continue;
        }
        const std::string& key = prop->name;
        Vec4 colour;
        if (key == "lighting") {
            onOff(prop, &material->lightingEnabled);
        } else if (key == "ambient" || key == "diffuse" || key == "emissive") {
            // A colour that fails the check or cannot be read as four numbers is skipped, so the
            // material keeps its previous colour.
            if (!checkPropertyValues(compiler, prop, key, VAL_VECTOR4) ||
                !getVector4(prop->values.begin(), prop->values.end(), &colour))
                continue;
            if (key == "ambient")
                material->ambientColor = colour;
            else if (key == "diffuse")
                material->diffuseColor = colour;
            else
                material->emissiveColor = colour;
        } else if (key == "specular") {
            specular(material, prop);
        } else if (key == "scene_blend") {
            sceneBlend(material, prop);
        } else if (key == "depth_check") {
            onOff(prop, &material->depthTest);
        } else if (key == "depth_write") {
            onOff(prop, &material->depthWrite);
        } else {
            reportUnknownProperty(compiler, prop);
        }
    }
}

void PSMaterialTextureUnitTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    auto* material = psParentContext<PSMaterial>(object);
    if (!material) return;
    for (PSAbstractNode* child : object->children) {
        PSPropertyAbstractNode* prop = psAsProperty(child);
        if (!prop) {
            reportUnexpectedNode(compiler, child);
            continue;
        }
        std::string word;
        if (prop->name == "texture") {
            // Only the first value, the file name, is used; further values are accepted and
            // ignored. By contrast, tex_address_mode below must have exactly one value.
            if (!prop->values.empty() && getString(prop->values.front(), &word)) material->textureFile = word;
        } else if (prop->name == "tex_address_mode") {
            if (!readWord(prop, &word)) continue;
            // An unknown mode keeps the current wrap mode, which is GL_CLAMP_TO_EDGE on a new
            // material.
            if (word == "clamp")
                material->wrapMode = GL_CLAMP_TO_EDGE;
            else if (word == "repeat")
                material->wrapMode = GL_REPEAT;
            else if (word == "mirror")
                material->wrapMode = GL_MIRRORED_REPEAT;
        } else {
            reportUnknownProperty(compiler, prop);
        }
    }
}

} // namespace ember
