/*
 * Declares the program object that draw code uses to reach a shader's attributes and uniforms. An
 * object is made by createWithByteArrays, or step by step with initWithByteArrays, link and
 * lookUpBuiltInUniforms, in that order. After that, use() binds it, setUniformsForBuiltins fills
 * the engine's uniforms and the setUniformLocationWith... methods fill the rest. All the setters
 * share one cache, keyed by location, which is right only while values go through this class and
 * the program is in use.
 */
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/renderer/GLContextGeneration.h"

namespace ember {

class Mat4;

// One GL program: shaders compiled with the engine's header, fixed attribute locations,
// the built-in uniforms, and a copy of the last value sent to every uniform location so
// that unchanged values cost no GL call. Main thread only.
class GLProgram : public Ref {
public:
    // Indexes _builtInUniforms and the name table in lookUpBuiltInUniforms, so a new entry needs a
    // name at the same place there. The four samplers must stay consecutive, since they are
    // reached as UNIFORM_SAMPLER0 plus the unit.
    enum BuiltInUniform : int {
        UNIFORM_AMBIENT_COLOR,
        UNIFORM_P_MATRIX,
        UNIFORM_MULTIVIEW_P_MATRIX,
        UNIFORM_MV_MATRIX,
        UNIFORM_MVP_MATRIX,
        UNIFORM_MULTIVIEW_MVP_MATRIX,
        UNIFORM_NORMAL_MATRIX,
        UNIFORM_TIME,
        UNIFORM_SIN_TIME,
        UNIFORM_COS_TIME,
        UNIFORM_RANDOM01,
        UNIFORM_SAMPLER0,
        UNIFORM_SAMPLER1,
        UNIFORM_SAMPLER2,
        UNIFORM_SAMPLER3,
        UNIFORM_MAX,
    };

    // The values are the actual GL attribute slots, 0 for position up to 6 for normal, bound
    // before each link.
    enum AttributeLocation : int {
        VERTEX_ATTRIB_POSITION,
        VERTEX_ATTRIB_COLOR,
        VERTEX_ATTRIB_TEX_COORD,
        VERTEX_ATTRIB_TEX_COORD1,
        VERTEX_ATTRIB_TEX_COORD2,
        VERTEX_ATTRIB_TEX_COORD3,
        VERTEX_ATTRIB_NORMAL,
        VERTEX_ATTRIB_MAX,
    };

    // Bits of the built-in flags.
    enum BuiltInFlag : uint8_t {
        // Set when any of the time, sine or cosine uniforms is active.
        FLAG_TIME = 0x01,
        FLAG_NORMAL_MATRIX = 0x02,
        FLAG_MVP_MATRIX = 0x04,
        FLAG_MULTIVIEW_MVP_MATRIX = 0x08,
        FLAG_MV_MATRIX = 0x10,
        FLAG_P_MATRIX = 0x20,
        FLAG_MULTIVIEW_P_MATRIX = 0x40,
        // The last free bit of the uint8_t; a further flag needs a wider type here, in _flags and
        // in getBuiltInFlags.
        FLAG_RANDOM = 0x80,
    };

    // One active uniform outside the EM_ set. For an array, name has no subscript and size is the
    // number of elements.
    struct UniformInfo {
        int32_t location = -1;
        int32_t size = 0;
        uint32_t type = 0;
        std::string name;
    };

    struct AttributeInfo {
        // The attribute's location in the linked program, not its position in GL's list of active
        // attributes.
        uint32_t index = 0;
        int32_t size = 0;
        uint32_t type = 0;
        std::string name;
    };

    static const char* UNIFORM_NAME_AMBIENT_COLOR;
    static const char* UNIFORM_NAME_P_MATRIX;
    static const char* UNIFORM_NAME_MULTIVIEW_P_MATRIX;
    static const char* UNIFORM_NAME_MV_MATRIX;
    static const char* UNIFORM_NAME_MVP_MATRIX;
    static const char* UNIFORM_NAME_MULTIVIEW_MVP_MATRIX;
    static const char* UNIFORM_NAME_NORMAL_MATRIX;
    static const char* UNIFORM_NAME_TIME;
    static const char* UNIFORM_NAME_SIN_TIME;
    static const char* UNIFORM_NAME_COS_TIME;
    static const char* UNIFORM_NAME_RANDOM01;
    static const char* UNIFORM_NAME_SAMPLER0;
    static const char* UNIFORM_NAME_SAMPLER1;
    static const char* UNIFORM_NAME_SAMPLER2;
    static const char* UNIFORM_NAME_SAMPLER3;
    static const char* UNIFORM_NAME_ALPHA_TEST_VALUE;

    static const char* ATTRIBUTE_NAME_COLOR;
    static const char* ATTRIBUTE_NAME_POSITION;
    static const char* ATTRIBUTE_NAME_TEX_COORD;
    static const char* ATTRIBUTE_NAME_TEX_COORD1;
    static const char* ATTRIBUTE_NAME_TEX_COORD2;
    static const char* ATTRIBUTE_NAME_TEX_COORD3;
    static const char* ATTRIBUTE_NAME_NORMAL;
    static const char* ATTRIBUTE_NAME_BLEND_WEIGHT;
    static const char* ATTRIBUTE_NAME_BLEND_INDEX;
    static const char* ATTRIBUTE_NAME_TANGENT;
    static const char* ATTRIBUTE_NAME_BINORMAL;

    static GLProgram* createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);
    static GLProgram* createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray,
                                           const std::string& compileTimeHeaders,
                                           const std::string& compileTimeDefines);

    // Makes no GL call; the GL program is created by initWithByteArrays.
    GLProgram();
    ~GLProgram() override;

    bool initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);
    bool initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray,
                            const std::string& compileTimeDefines);
    bool initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray,
                            const std::string& compileTimeHeaders, const std::string& compileTimeDefines);

    // Returns false, with the GL program deleted, when linking fails. Success refreshes the user
    // records but not the built-in locations.
    bool link();
    void use();
    // Also binds the program and points its samplers at units 0 to 3. Run it again after each
    // relink, as locations may change.
    void lookUpBuiltInUniforms();
    void reset();

    void bindAttribLocation(const std::string& attributeName, uint32_t index) const;
    int32_t getAttribLocation(const std::string& attributeName) const;
    int32_t getUniformLocation(const std::string& attributeName) const;
    // Null when no such uniform is active. The pointer belongs to the program and lasts until a
    // relink drops the name or the program is destroyed.
    UniformInfo* findUniform(const std::string& name);
    AttributeInfo* findVertexAttrib(const std::string& name);
    const std::unordered_map<std::string, UniformInfo>& getUniforms() const { return _userUniforms; }
    const std::unordered_map<std::string, AttributeInfo>& getVertexAttribs() const { return _vertexAttribs; }

    // Unchanged values and negative locations return without a GL call.
    void setUniformLocationWith1i(int32_t location, int32_t i1);
    void setUniformLocationWith1f(int32_t location, float f1);
    void setUniformLocationWith2f(int32_t location, float f1, float f2);
    void setUniformLocationWith3f(int32_t location, float f1, float f2, float f3);
    void setUniformLocationWith4f(int32_t location, float f1, float f2, float f3, float f4);
    void setUniformLocationWith1fv(int32_t location, const float* floats, unsigned int count);
    void setUniformLocationWith2fv(int32_t location, const float* floats, unsigned int count);
    void setUniformLocationWith3fv(int32_t location, const float* floats, unsigned int count);
    void setUniformLocationWith4fv(int32_t location, const float* floats, unsigned int count);
    // Each matrix is 9 floats here and 16 in the 4x4 version, in column order; count is the number
    // of matrices.
    void setUniformLocationWithMatrix3fv(int32_t location, const float* matrices, unsigned int count);
    void setUniformLocationWithMatrix4fv(int32_t location, const float* matrices, unsigned int count);

    void setUniformsForBuiltins();
    // Takes the model-view matrix from the caller, but the projections still come from the current
    // renderer's stack; without a renderer it does nothing.
    void setUniformsForBuiltins(const Mat4& modelView);

    virtual std::string getDescription() const;

    // 0 once the context that made the program has gone (as are its uses).
    uint32_t getProgram() const { return _context.isCurrent() ? _program : 0; }
    // -1 when the linked shader does not use the uniform.
    int32_t getBuiltInUniformLocation(BuiltInUniform uniform) const { return _builtInUniforms[uniform]; }
    uint8_t getBuiltInFlags() const { return _flags; }

    // Returns whether the value differs from the one last sent to the location (and records it).
    bool cacheUniformValue(int32_t location, const void* data, unsigned int bytes);

    // The four source strings a shader is compiled from; exposed for checks of the header.
    static std::vector<std::string> shaderSources(uint32_t type, const char* source, const std::string& headers,
                                                  const std::string& defineLines);
    static std::string makeDefineLines(const std::string& compileTimeDefines);

protected:
    // Writes the new handle to *shader even when compilation fails, so the caller's field still
    // owns it.
    bool compileShader(uint32_t* shader, uint32_t type, const char* source, const std::string& headers,
                       const std::string& defineLines);
    void bindFixedAttributeLocations();
    void collectActiveAttributes();
    void collectActiveUniforms();
    // Needed whenever the GL program is replaced, because the remembered bytes describe the old
    // one.
    void clearUniformCache();

    uint32_t _program = 0;
    // Non-zero between a compile and a successful link; link() hands the shaders over to the
    // program and clears both handles.
    uint32_t _vertShader = 0;
    uint32_t _fragShader = 0;
    GLContextGeneration _context; // the context the program and shaders belong to
    // Has no initialiser here; the constructor fills it with -1.
    int32_t _builtInUniforms[UNIFORM_MAX];
    std::unordered_map<std::string, UniformInfo> _userUniforms;
    std::unordered_map<std::string, AttributeInfo> _vertexAttribs;
    // Holds the full bytes last sent to each location, not a hash, so two different values can
    // never be taken for the same one.
    std::unordered_map<int32_t, std::vector<unsigned char>> _hashForUniforms;
    // Derived from _builtInUniforms at look-up, so setUniformsForBuiltins can skip computing
    // matrices that no uniform would receive.
    uint8_t _flags = 0;
};

} // namespace ember
