/*
 * Keeps the inputs that a GL program needs for a draw, so that several states can feed one program
 * with different values. GLProgramState owns them: _uniformsByName turns a uniform's name into an
 * integer key, and that key finds its UniformValue in _uniforms, while attributes are found by
 * name directly. Each value points at a GLProgram record, and rebind() swaps that record without
 * touching the stored value. A new state starts out dirty, with no program, no values and no node.
 */
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "ember/core/Ref.h"
#include "ember/renderer/GLProgram.h"

namespace ember {

// Declared only, since this header uses them just by pointer and reference. Inline code here must
// not look inside them. GLProgram needs its full header because its nested info types cannot be
// declared ahead.
class Mat4;
class Node;
class Texture2D;
class Vec2;
class Vec3;
class Vec4;

// One user uniform's value: plain, a pointer to caller-owned floats, or a callback.
class UniformValue {
public:
    // VALUE alone does not say where the data sits: it covers a float, an int, the float array and
    // a texture, so the uniform's own GL type has to decide between those.
    enum class Type : int { VALUE = 0, POINTER = 1, CALLBACK_FN = 2 };

    UniformValue();
    UniformValue(GLProgram::UniformInfo* uniform, GLProgram* glprogram);
    // Copying is written out because _callback is a raw pointer. A memberwise copy would leave two
    // values holding the same function object.
    UniformValue(const UniformValue& other);
    UniformValue& operator=(const UniformValue& other);
    ~UniformValue();

    void apply();
    void setFloat(float value);
    void setInt(int value);
    void setFloatv(const float* pointer, int size);
    void setVec2(const Vec2& value);
    void setVec3(const Vec3& value);
    void setVec4(const Vec4& value);
    void setVec3v(const Vec3* pointer, int size);
    void setVec4v(const Vec4* pointer, int size);
    void setMat4(const Mat4& value);
    void setCallback(const std::function<void(GLProgram*, GLProgram::UniformInfo*)>& callback);
    void setTexture(uint32_t textureId, uint32_t textureUnit);
    void setTexture(Texture2D* texture, uint32_t textureUnit);

    // Points the value at the program's current record for its uniform.
    void rebind(GLProgram::UniformInfo* uniform) { _uniform = uniform; }
    const GLProgram::UniformInfo* getUniform() const { return _uniform; }
    Type getType() const { return _type; }
    // Stays 0 until a texture is set, so 0 does not prove that unit 0 was chosen.
    uint32_t getTextureUnit() const { return _tex.textureUnit; }
    Texture2D* getTexture() const { return _tex.texture; }

private:
    void copyFrom(const UniformValue& other);
    void releaseValue();

    GLProgram::UniformInfo* _uniform = nullptr;
    GLProgram* _glprogram = nullptr;
    Type _type = Type::VALUE;
    float _floatValue = 0.0f;
    int _intValue = 0;
    // Sixteen floats are enough for the largest plain value, a 4x4 matrix; a Vec2, Vec3 or Vec4
    // needs only 2, 3 or 4 of them.
    float _v[16] = {};
    struct {
        uint32_t textureId = 0;
        uint32_t textureUnit = 0;
        Texture2D* texture = nullptr;
    } _tex;
    // There is room for an address and a size only, not for the floats. The caller's array must
    // stay alive and in place for as long as this value can still be applied.
    struct {
        const float* pointer = nullptr;
        int size = 0;
    } _pointer;
    std::function<void(GLProgram*, GLProgram::UniformInfo*)>* _callback = nullptr;
};

// One vertex attribute's pointer description, or a callback that sets it.
class VertexAttribValue {
public:
    VertexAttribValue() = default;
    // Explicit, so that a bare attribute record is never turned into a value by accident. The new
    // value is disabled and has no pointer or callback yet.
    explicit VertexAttribValue(GLProgram::AttributeInfo* vertexAttrib) : _vertexAttrib(vertexAttrib) {}

    void apply();
    void setPointer(int32_t size, uint32_t type, bool normalized, int32_t stride, void* pointer);
    void setCallback(const std::function<void(GLProgram::AttributeInfo*)>& callback);
    void rebind(GLProgram::AttributeInfo* vertexAttrib) { _vertexAttrib = vertexAttrib; }
    bool isEnabled() const { return _enabled; }
    const GLProgram::AttributeInfo* getVertexAttrib() const { return _vertexAttrib; }

private:
    GLProgram::AttributeInfo* _vertexAttrib = nullptr;
    bool _useCallback = false;
    bool _enabled = false;
    struct {
        int32_t size = 0;
        uint32_t type = 0;
        bool normalized = false;
        int32_t stride = 0;
        void* pointer = nullptr;
    } _pointer;
    // Held by value, unlike the callback in UniformValue, so the implicit copy and destruction of
    // this class are enough.
    std::function<void(GLProgram::AttributeInfo*)> _callback;
};

// A program with the values to feed it: one per user uniform and one per vertex attribute.
// Main thread only.
class GLProgramState : public Ref {
public:
    static GLProgramState* create(GLProgram* glprogram);
    static GLProgramState* getOrCreateWithGLProgram(GLProgram* glprogram);
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& glProgramName);
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& glProgramName, Texture2D* texture);

    // Public along with init(), because GLProgramStateCache makes its states with new and then
    // init() instead of going through create().
    GLProgramState();
    ~GLProgramState() override;

    bool init(GLProgram* program);
    GLProgramState* clone() const;

    void apply(const Mat4& modelView);
    void applyProgram(const Mat4& modelView);
    void applyAttributes(bool applyAttribFlags = true);
    void applyUniforms();

    GLProgram* getGLProgram() const { return _glprogram; }
    // Stores the bare pointer. If the state is held for longer than the node lives, pass null here
    // before the node goes, or getNodeBinding() returns a dangling pointer.
    void setNodeBinding(Node* node) { _nodeBinding = node; }
    Node* getNodeBinding() const { return _nodeBinding; }

    uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }
    ssize_t getVertexAttribCount() const { return static_cast<ssize_t>(_attributes.size()); }
    VertexAttribValue* setVertexAttribPointer(const std::string& name, int32_t size, uint32_t type, bool normalized,
                                              int32_t stride, void* pointer);
    void setVertexAttribCallback(const std::string& name,
                                 const std::function<void(GLProgram::AttributeInfo*)>& callback);

    // Counts the stored values, not the names in _uniformsByName.
    ssize_t getUniformCount() const { return static_cast<ssize_t>(_uniforms.size()); }
    void setUniformInt(const std::string& uniformName, int value);
    void setUniformFloat(const std::string& uniformName, float value);
    void setUniformFloatv(const std::string& uniformName, ssize_t size, const float* pointer);
    void setUniformVec2(const std::string& uniformName, const Vec2& value);
    void setUniformVec3(const std::string& uniformName, const Vec3& value);
    void setUniformVec3v(const std::string& uniformName, ssize_t size, const Vec3* pointer);
    void setUniformVec4(const std::string& uniformName, const Vec4& value);
    void setUniformVec4v(const std::string& uniformName, ssize_t size, const Vec4* pointer);
    void setUniformMat4(const std::string& uniformName, const Mat4& value);
    void setUniformCallback(const std::string& uniformName,
                            const std::function<void(GLProgram*, GLProgram::UniformInfo*)>& callback);
    void setUniformTexture(const std::string& uniformName, Texture2D* texture);

    UniformValue* getUniformValue(const std::string& uniformName);
    VertexAttribValue* getVertexAttribValue(const std::string& attributeName);

protected:
    void refreshBindings();

    bool _uniformAttributeValueDirty = true;
    std::unordered_map<std::string, int32_t> _uniformsByName;
    // An unordered_map keeps its elements in place when it grows, but not when an entry is erased.
    // A pointer to a UniformValue in here is therefore good only until its entry is removed or the
    // map is cleared.
    std::unordered_map<int32_t, UniformValue> _uniforms;
    std::unordered_map<std::string, VertexAttribValue> _attributes;
    std::unordered_map<std::string, int> _boundTextureUnits;
    // Counting starts at 4, above units 0 and 1, which glStateBindTextureObject() uses for a
    // texture and its alpha texture.
    int _textureUnitIndex = 4;
    uint32_t _vertexAttribsFlags = 0;
    GLProgram* _glprogram = nullptr;
    // Not retained: the node owns this state.
    Node* _nodeBinding = nullptr;
};

} // namespace ember
