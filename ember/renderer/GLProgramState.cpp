/*
 * Keeps a set of uniform and vertex attribute values for one GLProgram and sends them to GL on
 * request. init makes a slot for each uniform and attribute the program reports; the setters find
 * a slot by name and only store, and the apply methods make the GL calls. Slot lookups and apply
 * methods first run refreshBindings, which ties the slots to the program's info again if the dirty
 * flag is set. The state holds a reference to its program, and uniform slots hold references to
 * their textures.
 */
#include "ember/renderer/GLProgramState.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <new>

#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec2.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramStateCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Texture2D.h"

namespace ember {

// ---- UniformValue

UniformValue::UniformValue() = default;

UniformValue::UniformValue(GLProgram::UniformInfo* uniform, GLProgram* glprogram)
    : _uniform(uniform), _glprogram(glprogram) {}

UniformValue::UniformValue(const UniformValue& other) { copyFrom(other); }

UniformValue& UniformValue::operator=(const UniformValue& other) {
    // Without this test, self-assignment would release the texture and callback it is about to
    // copy.
    if (this != &other) {
        releaseValue();
        copyFrom(other);
    }
    return *this;
}

UniformValue::~UniformValue() { releaseValue(); }

// Overwrites the members without releasing them, so the target must be new or come from
// releaseValue. The texture is shared with an extra reference, and the callback gets its own heap
// copy because each value deletes its own. The float array behind _pointer stays shared and
// unowned.
void UniformValue::copyFrom(const UniformValue& other) {
    _uniform = other._uniform;
    _glprogram = other._glprogram;
    _type = other._type;
    _floatValue = other._floatValue;
    _intValue = other._intValue;
    std::memcpy(_v, other._v, sizeof(_v));
    _tex = other._tex;
    if (_tex.texture) _tex.texture->retain();
    _pointer = other._pointer;
    _callback =
        other._callback ? new std::function<void(GLProgram*, GLProgram::UniformInfo*)>(*other._callback) : nullptr;
}

void UniformValue::releaseValue() {
    safeRelease(_tex.texture);
    delete _callback;
    _callback = nullptr;
}

// Sends the stored value in the form the shader declares, not the form the setter had, so the two
// must match. On a vec4 uniform, setVec4 with 1, 2, 3, 4 followed by setVec2 with 9, 8 uploads 9,
// 8, 3, 4, because setVec2 writes only the first two floats of _v.
void UniformValue::apply() {
    if (!_uniform || !_glprogram) return;
    // Read at each apply, so a rebound slot uses the location in its new info.
    const int32_t location = _uniform->location;
    switch (_type) {
        case Type::POINTER:
            switch (_uniform->type) {
                case GL_FLOAT:
                    _glprogram->setUniformLocationWith1fv(location, _pointer.pointer, _pointer.size);
                    break;
                case GL_FLOAT_VEC2:
                    _glprogram->setUniformLocationWith2fv(location, _pointer.pointer, _pointer.size);
                    break;
                case GL_FLOAT_VEC3:
                    _glprogram->setUniformLocationWith3fv(location, _pointer.pointer, _pointer.size);
                    break;
                case GL_FLOAT_VEC4:
                    _glprogram->setUniformLocationWith4fv(location, _pointer.pointer, _pointer.size);
                    break;
                // Arrays are handled only for float scalars and vectors; for other types nothing
                // is sent.
                default:
                    break;
            }
            break;
        case Type::CALLBACK_FN:
            if (_callback) (*_callback)(_glprogram, _uniform);
            break;
        case Type::VALUE:
            switch (_uniform->type) {
                case GL_INT:
                    _glprogram->setUniformLocationWith1i(location, _intValue);
                    break;
                case GL_FLOAT:
                    _glprogram->setUniformLocationWith1f(location, _floatValue);
                    break;
                case GL_FLOAT_VEC2:
                    _glprogram->setUniformLocationWith2f(location, _v[0], _v[1]);
                    break;
                case GL_FLOAT_VEC3:
                    _glprogram->setUniformLocationWith3f(location, _v[0], _v[1], _v[2]);
                    break;
                case GL_FLOAT_VEC4:
                    _glprogram->setUniformLocationWith4f(location, _v[0], _v[1], _v[2], _v[3]);
                    break;
                case GL_FLOAT_MAT4:
                    _glprogram->setUniformLocationWithMatrix4fv(location, _v, 1);
                    break;
                // A sampler uniform takes the unit number, not the texture name: with unit 2 and
                // texture 7 the uniform becomes 2 and texture 7 is bound to unit 2.
                case GL_SAMPLER_2D:
                    _glprogram->setUniformLocationWith1i(location, static_cast<int32_t>(_tex.textureUnit));
                    glStateBindTexture2DN(_tex.textureUnit, _tex.textureId);
                    break;
                case GL_SAMPLER_CUBE:
                    _glprogram->setUniformLocationWith1i(location, static_cast<int32_t>(_tex.textureUnit));
                    glStateBindTextureN(_tex.textureUnit, _tex.textureId, GL_TEXTURE_CUBE_MAP);
                    break;
                default:
                    break;
            }
            break;
    }
}

void UniformValue::setFloat(float value) {
    _floatValue = value;
    _type = Type::VALUE;
}

// Reaches GL only for a GL_INT uniform; samplers take their unit from _tex instead.
void UniformValue::setInt(int value) {
    _intValue = value;
    _type = Type::VALUE;
}

// Stores the pointer, not the floats. The array must stay alive until the last apply, and changes
// made to it meanwhile are sent.
void UniformValue::setFloatv(const float* pointer, int size) {
    _pointer.pointer = pointer;
    _pointer.size = size;
    _type = Type::POINTER;
}

void UniformValue::setVec2(const Vec2& value) {
    _v[0] = value.x;
    _v[1] = value.y;
    _type = Type::VALUE;
}

void UniformValue::setVec3(const Vec3& value) {
    _v[0] = value.x;
    _v[1] = value.y;
    _v[2] = value.z;
    _type = Type::VALUE;
}

void UniformValue::setVec4(const Vec4& value) {
    _v[0] = value.x;
    _v[1] = value.y;
    _v[2] = value.z;
    _v[3] = value.w;
    _type = Type::VALUE;
}

// Relies on Vec3 being three packed floats. size is passed on unchanged, not multiplied by 3.
void UniformValue::setVec3v(const Vec3* pointer, int size) { setFloatv(reinterpret_cast<const float*>(pointer), size); }

void UniformValue::setVec4v(const Vec4* pointer, int size) { setFloatv(reinterpret_cast<const float*>(pointer), size); }

void UniformValue::setMat4(const Mat4& value) {
    std::memcpy(_v, value.m, sizeof(_v));
    _type = Type::VALUE;
}

// Keeps a heap copy, so the caller's function object may go away; anything it captures by
// reference must live until the last apply.
void UniformValue::setCallback(const std::function<void(GLProgram*, GLProgram::UniformInfo*)>& callback) {
    delete _callback;
    _callback = new std::function<void(GLProgram*, GLProgram::UniformInfo*)>(callback);
    _type = Type::CALLBACK_FN;
}

// Takes no reference; the caller keeps the GL texture alive while this value may be applied.
void UniformValue::setTexture(uint32_t textureId, uint32_t textureUnit) {
    _tex.textureId = textureId;
    _tex.textureUnit = textureUnit;
    _type = Type::VALUE;
}

void UniformValue::setTexture(Texture2D* texture, uint32_t textureUnit) {
    if (texture == _tex.texture) return;
    if (texture) texture->retain();
    safeRelease(_tex.texture);
    _tex.texture = texture;
    // The GL name is read now and stored, and apply binds this number without asking the texture
    // again. A null texture gives 0.
    _tex.textureId = texture ? texture->getName() : 0;
    _tex.textureUnit = textureUnit;
    _type = Type::VALUE;
}

// ---- VertexAttribValue

void VertexAttribValue::apply() {
    if (!_enabled || !_vertexAttrib) return;
    if (_useCallback) {
        if (_callback) _callback(_vertexAttrib);
        return;
    }
    // The pointer is an address in client memory, or a byte offset when a buffer is bound to
    // GL_ARRAY_BUFFER, so the right buffer must be bound at apply time. Enabling the array is left
    // to applyAttributes.
    glVertexAttribPointer(_vertexAttrib->index, _pointer.size, _pointer.type, _pointer.normalized ? GL_TRUE : GL_FALSE,
                          _pointer.stride, _pointer.pointer);
}

// Copies the layout but not the vertex data. The last setter wins: this turns callback mode off,
// and setCallback turns it on.
void VertexAttribValue::setPointer(int32_t size, uint32_t type, bool normalized, int32_t stride, void* pointer) {
    _pointer.size = size;
    _pointer.type = type;
    _pointer.normalized = normalized;
    _pointer.stride = stride;
    _pointer.pointer = pointer;
    _useCallback = false;
    _enabled = true;
}

void VertexAttribValue::setCallback(const std::function<void(GLProgram::AttributeInfo*)>& callback) {
    _callback = callback;
    _useCallback = true;
    _enabled = true;
}

// ---- GLProgramState

GLProgramState* GLProgramState::create(GLProgram* glprogram) {
    auto* state = new (std::nothrow) GLProgramState();
    if (!state) return nullptr;
    state->init(glprogram);
    state->autorelease();
    return state;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* glprogram) {
    return GLProgramStateCache::getInstance()->getGLProgramState(glprogram);
}

// Returns null when no program is stored under the name. If this is the first use of the cache, it
// also builds the built-in programs.
GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& glProgramName) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(glProgramName);
    return program ? getOrCreateWithGLProgram(program) : nullptr;
}

// Picks the matching ETC1AS program when the texture has a separate alpha texture. For example,
// ShaderPositionTextureColor becomes #ShaderETC1ASPositionTextureColor; a name outside the three
// handled here is used as it is.
GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& glProgramName, Texture2D* texture) {
    std::string name = glProgramName;
    if (texture && texture->getAlphaTextureName() != 0) {
        if (name == GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR) {
            name = GLProgramCache::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR;
        } else if (name == GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP) {
            name = GLProgramCache::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR_NO_MVP;
        } else if (name == GLProgramCache::SHADER_NAME_POSITION_GRAYSCALE) {
            // The no-MVP variant fits because ShaderUIGrayScale is built with
            // positionTextureColor_noMVP_vert as well.
            name = GLProgramCache::SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY_NO_MVP;
        }
    }
    return getOrCreateWithGLProgramName(name);
}

GLProgramState::GLProgramState() = default;

GLProgramState::~GLProgramState() {
    // Values may hold textures; drop them before the program they refer to.
    _uniforms.clear();
    safeRelease(_glprogram);
}

bool GLProgramState::init(GLProgram* glprogram) {
    if (!glprogram) return false;
    // Retain comes first so that passing the program already held cannot drop its last reference.
    glprogram->retain();
    safeRelease(_glprogram);
    _glprogram = glprogram;
    // The const_cast is needed because slots keep non-const pointers into the program's own maps.
    // Those pointers are borrowed, which is one reason the state must retain the program.
    for (auto& attrib :
         const_cast<std::unordered_map<std::string, GLProgram::AttributeInfo>&>(_glprogram->getVertexAttribs())) {
        _attributes[attrib.first] = VertexAttribValue(&attrib.second);
    }
    for (auto& uniform :
         const_cast<std::unordered_map<std::string, GLProgram::UniformInfo>&>(_glprogram->getUniforms())) {
        // A name leads to a value in two steps: _uniformsByName gives the location and _uniforms
        // the slot. After a rebind this location is only a key; apply uses the one in the info.
        _uniforms.emplace(uniform.second.location, UniformValue(&uniform.second, _glprogram));
        _uniformsByName[uniform.first] = uniform.second.location;
    }
    return true;
}

// Later setters on one state do not affect the other, though both still read the same arrays given
// by pointer. _glprogram must not be null. Sampler names keep their texture units in the copy.
GLProgramState* GLProgramState::clone() const {
    auto* copy = new (std::nothrow) GLProgramState();
    if (!copy) return nullptr;
    // Balances the release in the copy's destructor, since init is not run here.
    _glprogram->retain();
    copy->_glprogram = _glprogram;
    copy->_uniformAttributeValueDirty = _uniformAttributeValueDirty;
    copy->_textureUnitIndex = _textureUnitIndex;
    copy->_vertexAttribsFlags = _vertexAttribsFlags;
    copy->_uniforms = _uniforms;
    copy->_attributes = _attributes;
    copy->_boundTextureUnits = _boundTextureUnits;
    copy->_uniformsByName = _uniformsByName;
    copy->autorelease();
    return copy;
}

// Does nothing unless the dirty flag is set. Then it looks each uniform and attribute up by name
// again, because a relinked program may report different info and locations.
void GLProgramState::refreshBindings() {
    if (!_uniformAttributeValueDirty) return;
    for (const auto& entry : _uniformsByName) {
        auto it = _uniforms.find(entry.second);
        GLProgram::UniformInfo* info = _glprogram->findUniform(entry.first);
        if (it != _uniforms.end()) it->second.rebind(info);
    }
    // The mask is built anew, since attribute indices may have moved. Enabled attributes at
    // indices 0 and 2 give 1 | 4 = 5.
    _vertexAttribsFlags = 0;
    for (auto& entry : _attributes) {
        GLProgram::AttributeInfo* info = _glprogram->findVertexAttrib(entry.first);
        entry.second.rebind(info);
        if (info && entry.second.isEnabled()) _vertexAttribsFlags |= 1u << info->index;
    }
    _uniformAttributeValueDirty = false;
}

// GL sets uniforms on the program in use, so use() must come before the built-in uniforms, and
// this method before applyUniforms.
void GLProgramState::applyProgram(const Mat4& modelView) {
    refreshBindings();
    _glprogram->use();
    _glprogram->setUniformsForBuiltins(modelView);
}

// Returns early when the mask has no attribute in it. With applyAttribFlags false, the caller must
// have enabled the vertex arrays itself.
void GLProgramState::applyAttributes(bool applyAttribFlags) {
    refreshBindings();
    if (_vertexAttribsFlags == 0) return;
    if (applyAttribFlags) glStateEnableVertexAttribs(_vertexAttribsFlags);
    for (auto& entry : _attributes) entry.second.apply();
}

void GLProgramState::applyUniforms() {
    refreshBindings();
    for (auto& entry : _uniforms) entry.second.apply();
}

void GLProgramState::apply(const Mat4& modelView) {
    applyProgram(modelView);
    applyAttributes(true);
    applyUniforms();
}

// The returned pointer leads into _uniforms and must not outlive the state; null means an unknown
// name.
UniformValue* GLProgramState::getUniformValue(const std::string& uniformName) {
    refreshBindings();
    auto name = _uniformsByName.find(uniformName);
    if (name == _uniformsByName.end()) return nullptr;
    auto it = _uniforms.find(name->second);
    return it == _uniforms.end() ? nullptr : &it->second;
}

VertexAttribValue* GLProgramState::getVertexAttribValue(const std::string& attributeName) {
    refreshBindings();
    auto it = _attributes.find(attributeName);
    return it == _attributes.end() ? nullptr : &it->second;
}

VertexAttribValue* GLProgramState::setVertexAttribPointer(const std::string& name, int32_t size, uint32_t type,
                                                          bool normalized, int32_t stride, void* pointer) {
    VertexAttribValue* value = getVertexAttribValue(name);
    if (!value) return nullptr;
    value->setPointer(size, type, normalized, stride, pointer);
    // Keeps the mask in step without waiting for refreshBindings: an attribute at index 3 adds the
    // value 8.
    _vertexAttribsFlags |= 1u << value->getVertexAttrib()->index;
    return value;
}

void GLProgramState::setVertexAttribCallback(const std::string& name,
                                             const std::function<void(GLProgram::AttributeInfo*)>& callback) {
    VertexAttribValue* value = getVertexAttribValue(name);
    if (!value) return;
    value->setCallback(callback);
    _vertexAttribsFlags |= 1u << value->getVertexAttrib()->index;
}

// Like the other uniform setters, this ignores a name the state does not know; a stored value goes
// to GL at the next applyUniforms.
void GLProgramState::setUniformInt(const std::string& uniformName, int value) {
    if (UniformValue* v = getUniformValue(uniformName)) v->setInt(value);
}

void GLProgramState::setUniformFloat(const std::string& uniformName, float value) {
    if (UniformValue* v = getUniformValue(uniformName)) v->setFloat(value);
}

void GLProgramState::setUniformFloatv(const std::string& uniformName, ssize_t size, const float* pointer) {
    if (UniformValue* v = getUniformValue(uniformName)) v->setFloatv(pointer, static_cast<int>(size));
}

void GLProgramState::setUniformVec2(const std::string& uniformName, const Vec2& value) {
    if (UniformValue* v = getUniformValue(uniformName)) v->setVec2(value);
}

void GLProgramState::setUniformVec3(const std::string& uniformName, const Vec3& value) {
    if (UniformValue* v = getUniformValue(uniformName)) v->setVec3(value);
}

void GLProgramState::setUniformVec3v(const std::string& uniformName, ssize_t size, const Vec3* pointer) {
    if (UniformValue* v = getUniformValue(uniformName)) v->setVec3v(pointer, static_cast<int>(size));
}

void GLProgramState::setUniformVec4(const std::string& uniformName, const Vec4& value) {
    if (UniformValue* v = getUniformValue(uniformName)) v->setVec4(value);
}

void GLProgramState::setUniformVec4v(const std::string& uniformName, ssize_t size, const Vec4* pointer) {
    if (UniformValue* v = getUniformValue(uniformName)) v->setVec4v(pointer, static_cast<int>(size));
}

void GLProgramState::setUniformMat4(const std::string& uniformName, const Mat4& value) {
    if (UniformValue* v = getUniformValue(uniformName)) v->setMat4(value);
}

// The callback runs at each applyUniforms and has to upload the value itself.
void GLProgramState::setUniformCallback(const std::string& uniformName,
                                        const std::function<void(GLProgram*, GLProgram::UniformInfo*)>& callback) {
    if (UniformValue* v = getUniformValue(uniformName)) v->setCallback(callback);
}

// Gives each sampler name a texture unit on first use and keeps it. If the counter stands at 2,
// the first name gets 2 and the next 3, and setting the first again reuses 2.
void GLProgramState::setUniformTexture(const std::string& uniformName, Texture2D* texture) {
    UniformValue* v = getUniformValue(uniformName);
    if (!v) return;
    int unit;
    auto it = _boundTextureUnits.find(uniformName);
    if (it != _boundTextureUnits.end()) {
        unit = it->second;
    } else {
        unit = _textureUnitIndex++;
        _boundTextureUnits[uniformName] = unit;
    }
    v->setTexture(texture, static_cast<uint32_t>(unit));
}

} // namespace ember
