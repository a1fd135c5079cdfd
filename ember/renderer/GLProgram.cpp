/*
 * Builds GL programs from shader source and sends uniform values to them, skipping the call when
 * the bytes match those last sent. Creation runs in a fixed order: compile, attach, bind attribute
 * locations, link, read back the active attributes and uniforms, then look up the engine's own EM_
 * uniforms. That look-up leaves a set of flags, and setUniformsForBuiltins goes by them to compute
 * just the matrices, times and random values the linked shader uses. The program handle is tied to
 * the context current at init, so getProgram() turns to 0 once that context has passed.
 */
#include "ember/renderer/GLProgram.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLCallCounter.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"

namespace ember {

// These strings must match the declarations in kBuiltInUniformBlock letter for letter, because
// lookUpBuiltInUniforms finds locations by name. EM_AmbientColor is not declared there, so a
// shader that wants it has to declare it itself.
const char* GLProgram::UNIFORM_NAME_AMBIENT_COLOR = "EM_AmbientColor";
const char* GLProgram::UNIFORM_NAME_P_MATRIX = "EM_PMatrix";
const char* GLProgram::UNIFORM_NAME_MULTIVIEW_P_MATRIX = "EM_MultiViewPMatrix";
const char* GLProgram::UNIFORM_NAME_MV_MATRIX = "EM_MVMatrix";
const char* GLProgram::UNIFORM_NAME_MVP_MATRIX = "EM_MVPMatrix";
const char* GLProgram::UNIFORM_NAME_MULTIVIEW_MVP_MATRIX = "EM_MultiViewMVPMatrix";
const char* GLProgram::UNIFORM_NAME_NORMAL_MATRIX = "EM_NormalMatrix";
const char* GLProgram::UNIFORM_NAME_TIME = "EM_Time";
const char* GLProgram::UNIFORM_NAME_SIN_TIME = "EM_SinTime";
const char* GLProgram::UNIFORM_NAME_COS_TIME = "EM_CosTime";
const char* GLProgram::UNIFORM_NAME_RANDOM01 = "EM_Random01";
const char* GLProgram::UNIFORM_NAME_SAMPLER0 = "EM_Texture0";
const char* GLProgram::UNIFORM_NAME_SAMPLER1 = "EM_Texture1";
const char* GLProgram::UNIFORM_NAME_SAMPLER2 = "EM_Texture2";
const char* GLProgram::UNIFORM_NAME_SAMPLER3 = "EM_Texture3";
// Has no declaration in the built-in block and no slot in the look-up table, and its EM_ prefix
// keeps it out of the user uniforms, so its location has to come from getUniformLocation.
const char* GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE = "EM_alpha_value";

const char* GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* GLProgram::ATTRIBUTE_NAME_TEX_COORD1 = "a_texCoord1";
const char* GLProgram::ATTRIBUTE_NAME_TEX_COORD2 = "a_texCoord2";
const char* GLProgram::ATTRIBUTE_NAME_TEX_COORD3 = "a_texCoord3";
const char* GLProgram::ATTRIBUTE_NAME_NORMAL = "a_normal";
// This name and the three below get no fixed location, so the linker picks one; take it from the
// attribute record's index.
const char* GLProgram::ATTRIBUTE_NAME_BLEND_WEIGHT = "a_blendWeight";
const char* GLProgram::ATTRIBUTE_NAME_BLEND_INDEX = "a_blendIndex";
const char* GLProgram::ATTRIBUTE_NAME_TANGENT = "a_tangent";
const char* GLProgram::ATTRIBUTE_NAME_BINORMAL = "a_binormal";

namespace {

// Placed ahead of the source of vertex and fragment shaders alike. A uniform the shader does not
// use is not active after linking and gets location -1, so declaring them all here causes no extra
// uniform calls.
const char* const kBuiltInUniformBlock =
    "uniform mat4 EM_PMatrix;\n"
    "uniform mat4 EM_MultiViewPMatrix[4];\n"
    "uniform mat4 EM_MVMatrix;\n"
    "uniform mat4 EM_MVPMatrix;\n"
    "uniform mat4 EM_MultiViewMVPMatrix[4];\n"
    "uniform mat3 EM_NormalMatrix;\n"
    "uniform vec4 EM_Time;\n"
    "uniform vec4 EM_SinTime;\n"
    "uniform vec4 EM_CosTime;\n"
    "uniform vec4 EM_Random01;\n"
    "uniform sampler2D EM_Texture0;\n"
    "uniform sampler2D EM_Texture1;\n"
    "uniform sampler2D EM_Texture2;\n"
    "uniform sampler2D EM_Texture3;\n"
    "//EM INCLUDES END\n\n";

// Must equal the array length of the two multi-view uniforms above; the identity initialisers in
// setUniformsForBuiltins also list four entries.
constexpr int kMaxViews = 4;

// Called after cacheUniformValue has said the value is new, so the count covers calls issued, not
// calls asked for.
void countUniform() { GLCallCounter::add(GLCallCounter::UNIFORM); }

} // namespace

GLProgram* GLProgram::createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray) {
    return createWithByteArrays(vShaderByteArray, fShaderByteArray, "", "");
}

// Returns null when allocation or compilation fails. A failed link still returns an object, but
// one whose getProgram() is 0 and whose built-in locations are all -1.
GLProgram* GLProgram::createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray,
                                           const std::string& compileTimeHeaders,
                                           const std::string& compileTimeDefines) {
    auto* program = new (std::nothrow) GLProgram();
    if (!program) return nullptr;
    if (!program->initWithByteArrays(vShaderByteArray, fShaderByteArray, compileTimeHeaders, compileTimeDefines)) {
        // Plain delete fits here because the object has not been autoreleased yet; the destructor
        // frees whatever program and shaders init had already made.
        delete program;
        return nullptr;
    }
    program->link();
    // Has to follow link(), since uniform locations do not exist before a program is linked.
    program->lookUpBuiltInUniforms();
    program->autorelease();
    return program;
}

GLProgram::GLProgram() {
    // -1 is GL's value for "no such uniform", and the setters ignore it, so an object that was
    // never linked sends nothing through these slots.
    for (auto& location : _builtInUniforms) location = -1;
}

GLProgram::~GLProgram() {
    // After the context has gone the numbers may name objects of a newer one, so deleting them
    // would hit the wrong objects.
    if (_context.isCurrent()) {
        if (_vertShader) glDeleteShader(_vertShader);
        if (_fragShader) glDeleteShader(_fragShader);
        // Goes through the same glState layer that use() binds with, not straight to
        // glDeleteProgram.
        if (_program) glStateDeleteProgram(_program);
    }
    _vertShader = _fragShader = 0;
    clearUniformCache();
}

bool GLProgram::initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray) {
    return initWithByteArrays(vShaderByteArray, fShaderByteArray, "", "");
}

bool GLProgram::initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray,
                                   const std::string& compileTimeDefines) {
    // The third string is taken as defines here, not as headers; the headers stay empty and so the
    // default precision lines apply.
    return initWithByteArrays(vShaderByteArray, fShaderByteArray, "", compileTimeDefines);
}

bool GLProgram::initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray,
                                   const std::string& compileTimeHeaders, const std::string& compileTimeDefines) {
    _program = glCreateProgram();
    // Without this mark getProgram() would return 0, link() would refuse to run and the destructor
    // would leave the GL objects undeleted.
    _context.markCurrent();
    const std::string defineLines = makeDefineLines(compileTimeDefines);
    _vertShader = _fragShader = 0;
    // A null source is skipped and is not an error at this stage. A source that fails to compile
    // ends init at once, leaving the handles set for the destructor to delete.
    if (vShaderByteArray &&
        !compileShader(&_vertShader, GL_VERTEX_SHADER, vShaderByteArray, compileTimeHeaders, defineLines)) {
        return false;
    }
    if (fShaderByteArray &&
        !compileShader(&_fragShader, GL_FRAGMENT_SHADER, fShaderByteArray, compileTimeHeaders, defineLines)) {
        return false;
    }
    if (_vertShader) glAttachShader(_program, _vertShader);
    if (_fragShader) glAttachShader(_program, _fragShader);
    // A newly made program starts with its uniforms at zero, so bytes remembered from an earlier
    // program would wrongly suppress the first sends.
    clearUniformCache();
    return true;
}

// Turns a semicolon-separated list into #define lines. "A 1;B" becomes "A 1;B;" and then
// "\n#define A 1\n#define B\n". Name and value are parted by a space, as in the directive itself.
std::string GLProgram::makeDefineLines(const std::string& compileTimeDefines) {
    if (compileTimeDefines.empty()) return "";
    std::string defines = compileTimeDefines;
    // With a closing semicolon guaranteed, find() below succeeds for every piece, so end is never
    // npos.
    if (defines.back() != ';') defines += ';';
    std::string lines;
    size_t start = 0;
    while (start < defines.size()) {
        const size_t end = defines.find(';', start);
        const std::string piece = defines.substr(start, end - start);
        // Doubled or leading semicolons give empty pieces; a bare #define would not compile.
        if (!piece.empty()) lines += "\n#define " + piece;
        start = end + 1;
    }
    lines += "\n";
    return lines;
}

std::vector<std::string> GLProgram::shaderSources(uint32_t type, const char* source, const std::string& headers,
                                                  const std::string& defineLines) {
    // Given headers replace the default precision lines instead of adding to them. They must then
    // set a float precision for fragment shaders, which have no default in GLSL ES, before the
    // uniform block uses floats. A #version directive also has to come in this way, since it must
    // stand before everything else.
    std::string first = headers;
    if (first.empty()) {
        first = type == GL_VERTEX_SHADER ? "precision highp float;\n precision highp int;\n"
                                         : "precision mediump float;\n precision mediump int;\n";
    }
    // The order matters: precision must be set before the uniforms are declared, and the defines
    // must come before the source that tests them.
    return {first, kBuiltInUniformBlock, defineLines, source ? source : ""};
}

bool GLProgram::compileShader(uint32_t* shader, uint32_t type, const char* source, const std::string& headers,
                              const std::string& defineLines) {
    if (!source) return false;
    const std::vector<std::string> sources = shaderSources(type, source, headers, defineLines);
    // These pointers borrow from sources, which has to outlive the glShaderSource call; GL copies
    // the text during that call.
    const GLchar* strings[4];
    for (size_t i = 0; i < 4; ++i) strings[i] = sources[i].c_str();
    *shader = glCreateShader(type);
    // Null lengths tell GL that each string ends at its terminating zero.
    glShaderSource(*shader, 4, strings, nullptr);
    glCompileShader(*shader);
    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (!status) {
        GLint length = 0;
        glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &length);
        // The reported length counts the terminating zero and is 0 when there is no log; the
        // minimum of one character keeps the buffer usable in that case.
        std::string infoLog(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(*shader, length, nullptr, &infoLog[0]);
        log("GLProgram: %s shader failed to compile: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
            infoLog.c_str());
        // *shader keeps its handle on failure, so the program's destructor can still delete it.
        return false;
    }
    return true;
}

// Gives the common attributes the same slots in every program, so vertex data set up for one
// shader suits another. Naming an attribute the shader lacks is allowed and has no effect.
void GLProgram::bindFixedAttributeLocations() {
    static const struct {
        const char* name;
        GLuint location;
    } attributes[] = {
        {ATTRIBUTE_NAME_POSITION, VERTEX_ATTRIB_POSITION},     {ATTRIBUTE_NAME_COLOR, VERTEX_ATTRIB_COLOR},
        {ATTRIBUTE_NAME_TEX_COORD, VERTEX_ATTRIB_TEX_COORD},   {ATTRIBUTE_NAME_TEX_COORD1, VERTEX_ATTRIB_TEX_COORD1},
        {ATTRIBUTE_NAME_TEX_COORD2, VERTEX_ATTRIB_TEX_COORD2}, {ATTRIBUTE_NAME_TEX_COORD3, VERTEX_ATTRIB_TEX_COORD3},
        {ATTRIBUTE_NAME_NORMAL, VERTEX_ATTRIB_NORMAL},
    };
    for (const auto& attribute : attributes) glBindAttribLocation(_program, attribute.location, attribute.name);
}

bool GLProgram::link() {
    // Covers a program never initialised, one whose link failed before, and one whose context has
    // gone.
    if (getProgram() == 0) return false;
    // Attribute bindings take effect at link time, so this must come before glLinkProgram.
    bindFixedAttributeLocations();
    glLinkProgram(_program);
    GLint status = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) {
        collectActiveAttributes();
        collectActiveUniforms();
        // The shaders are still attached, so GL just marks them and frees them along with the
        // program. Zeroing the handles keeps the destructor from deleting them a second time.
        if (_vertShader) glDeleteShader(_vertShader);
        if (_fragShader) glDeleteShader(_fragShader);
        _vertShader = _fragShader = 0;
        return true;
    }
    // A failed link gives up the program at once, and later calls see getProgram() as 0. The
    // shader handles stay set until the destructor deletes them.
    glStateDeleteProgram(_program);
    _program = 0;
    return false;
}

// The records are updated in place rather than rebuilt: program states keep pointers to
// them across a rebuild of the program in place.
template <typename Map>
void dropRecordsNotIn(Map& records, const std::unordered_map<std::string, bool>& seen) {
    // erase returns the next iterator, so the loop steps forward itself only for records it keeps.
    // Erasing from an unordered_map leaves pointers to the remaining records valid.
    for (auto it = records.begin(); it != records.end();) {
        if (seen.count(it->first))
            ++it;
        else
            it = records.erase(it);
    }
}

void GLProgram::collectActiveAttributes() {
    std::unordered_map<std::string, bool> seen;
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTES, &count);
    if (count < 1) {
        // With nothing active, seen is empty and every old record goes.
        dropRecordsNotIn(_vertexAttribs, seen);
        return;
    }
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    // The size is at least two characters even if GL reports a maximum length of 0, so name.data()
    // can be read as a string.
    std::vector<GLchar> name(static_cast<size_t>(maxLength > 0 ? maxLength : 1) + 1);
    for (GLint i = 0; i < count; ++i) {
        AttributeInfo info;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(_program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), nullptr, &size, &type,
                          name.data());
        info.name = name.data();
        info.size = size;
        info.type = type;
        info.index = static_cast<uint32_t>(glGetAttribLocation(_program, info.name.c_str()));
        // Assigning through operator[] overwrites an existing record at its old address, which
        // keeps pointers from findVertexAttrib valid and gives them the new index.
        _vertexAttribs[info.name] = info;
        seen[info.name] = true;
    }
    dropRecordsNotIn(_vertexAttribs, seen);
}

void GLProgram::collectActiveUniforms() {
    std::unordered_map<std::string, bool> seen;
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    if (count < 1) {
        dropRecordsNotIn(_userUniforms, seen);
        return;
    }
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    std::vector<GLchar> name(static_cast<size_t>(maxLength > 0 ? maxLength : 1) + 1);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(_program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), nullptr, &size, &type,
                           name.data());
        std::string uniformName = name.data();
        // Engine uniforms are handled by lookUpBuiltInUniforms and kept out of the user records.
        if (uniformName.compare(0, 3, "EM_") == 0) continue;
        // GL reports an array by its first element, so "bones[0]" is stored as "bones", with the
        // array length in size. The location of the bare name is that of element 0.
        const size_t bracket = uniformName.rfind('[');
        if (bracket != std::string::npos) uniformName.erase(bracket);
        UniformInfo info;
        info.name = uniformName;
        info.size = size;
        info.type = type;
        info.location = glGetUniformLocation(_program, uniformName.c_str());
        _userUniforms[uniformName] = info;
        seen[uniformName] = true;
    }
    dropRecordsNotIn(_userUniforms, seen);
}

void GLProgram::lookUpBuiltInUniforms() {
    // The entries must stand in the order of BuiltInUniform, because the loop below uses the enum
    // value as the index.
    static const char* const names[UNIFORM_MAX] = {
        UNIFORM_NAME_AMBIENT_COLOR, UNIFORM_NAME_P_MATRIX,   UNIFORM_NAME_MULTIVIEW_P_MATRIX,
        UNIFORM_NAME_MV_MATRIX,     UNIFORM_NAME_MVP_MATRIX, UNIFORM_NAME_MULTIVIEW_MVP_MATRIX,
        UNIFORM_NAME_NORMAL_MATRIX, UNIFORM_NAME_TIME,       UNIFORM_NAME_SIN_TIME,
        UNIFORM_NAME_COS_TIME,      UNIFORM_NAME_RANDOM01,   UNIFORM_NAME_SAMPLER0,
        UNIFORM_NAME_SAMPLER1,      UNIFORM_NAME_SAMPLER2,   UNIFORM_NAME_SAMPLER3,
    };
    // A program that failed to link has no uniforms at all.
    for (int i = 0; i < UNIFORM_MAX; ++i) {
        _builtInUniforms[i] = getProgram() ? glGetUniformLocation(_program, names[i]) : -1;
    }
    auto has = [this](BuiltInUniform uniform) { return _builtInUniforms[uniform] != -1; };
    // Rebuilt from zero so that no flag survives from an earlier link.
    _flags = 0;
    if (has(UNIFORM_P_MATRIX)) _flags |= FLAG_P_MATRIX;
    if (has(UNIFORM_MULTIVIEW_P_MATRIX)) _flags |= FLAG_MULTIVIEW_P_MATRIX;
    if (has(UNIFORM_MV_MATRIX)) _flags |= FLAG_MV_MATRIX;
    if (has(UNIFORM_MVP_MATRIX)) _flags |= FLAG_MVP_MATRIX;
    if (has(UNIFORM_MULTIVIEW_MVP_MATRIX)) _flags |= FLAG_MULTIVIEW_MVP_MATRIX;
    if (has(UNIFORM_NORMAL_MATRIX)) _flags |= FLAG_NORMAL_MATRIX;
    // One flag stands for three uniforms. If just one is present, the other two have location -1
    // and their sends are dropped by cacheUniformValue.
    if (has(UNIFORM_TIME) || has(UNIFORM_SIN_TIME) || has(UNIFORM_COS_TIME)) _flags |= FLAG_TIME;
    if (has(UNIFORM_RANDOM01)) _flags |= FLAG_RANDOM;
    // The flags are already 0 here, since every location was set to -1.
    if (!getProgram()) return;

    // glUniform calls act on the program in use, so it must be bound before the samplers are set.
    // It stays bound afterwards.
    use();
    for (int unit = 0; unit < 4; ++unit) {
        // Relies on the four sampler enum values being consecutive; EM_Texture2, for example, is
        // set to read texture unit 2.
        const int32_t location = _builtInUniforms[UNIFORM_SAMPLER0 + unit];
        if (location != -1) setUniformLocationWith1i(location, unit);
    }
    // Takes one pending error off GL so that a later check does not report it.
    glGetError();
}

// A program kept past its context uses none, so its uniforms reach no program of the new one.
void GLProgram::use() { glStateUseProgram(getProgram()); }

// Has no effect on a program that is already linked until it is linked again, and link() rebinds
// the fixed names first.
void GLProgram::bindAttribLocation(const std::string& attributeName, uint32_t index) const {
    glBindAttribLocation(getProgram(), index, attributeName.c_str());
}

int32_t GLProgram::getAttribLocation(const std::string& attributeName) const {
    return glGetAttribLocation(getProgram(), attributeName.c_str());
}

// Asks GL on each call; findUniform answers from the records instead, but does not know the EM_
// names.
int32_t GLProgram::getUniformLocation(const std::string& attributeName) const {
    return glGetUniformLocation(getProgram(), attributeName.c_str());
}

GLProgram::UniformInfo* GLProgram::findUniform(const std::string& name) {
    auto it = _userUniforms.find(name);
    return it == _userUniforms.end() ? nullptr : &it->second;
}

GLProgram::AttributeInfo* GLProgram::findVertexAttrib(const std::string& name) {
    auto it = _vertexAttribs.find(name);
    return it == _vertexAttribs.end() ? nullptr : &it->second;
}

// The comparison is on raw bytes, so 0.0f and -0.0f count as different, while a NaN with the same
// bits counts as unchanged.
bool GLProgram::cacheUniformValue(int32_t location, const void* data, unsigned int bytes) {
    // Answering "unchanged" for a missing uniform makes every setter return before it reaches GL.
    if (location < 0) return false;
    const auto* bytesIn = static_cast<const unsigned char*>(data);
    auto it = _hashForUniforms.find(location);
    if (it == _hashForUniforms.end()) {
        _hashForUniforms.emplace(location, std::vector<unsigned char>(bytesIn, bytesIn + bytes));
        return true;
    }
    std::vector<unsigned char>& cached = it->second;
    // A longer value replaces the whole record. A shorter one touches only its front: after four
    // vec4s (64 bytes), sending one vec4 compares and updates the first 16 bytes and keeps the
    // other 48, just as GL keeps the later array elements.
    if (cached.size() < bytes) {
        cached.assign(bytesIn, bytesIn + bytes);
        return true;
    }
    if (std::memcmp(cached.data(), bytesIn, bytes) == 0) return false;
    std::memcpy(cached.data(), bytesIn, bytes);
    return true;
}

void GLProgram::clearUniformCache() { _hashForUniforms.clear(); }

// Like the other setters, this needs the program to be in use. If another one were bound, the
// value would be recorded here but reach that other program, and a repeat of it would then be
// skipped.
void GLProgram::setUniformLocationWith1i(int32_t location, int32_t i1) {
    if (!cacheUniformValue(location, &i1, sizeof(i1))) return;
    countUniform();
    glUniform1i(location, i1);
}

void GLProgram::setUniformLocationWith1f(int32_t location, float f1) {
    if (!cacheUniformValue(location, &f1, sizeof(f1))) return;
    countUniform();
    glUniform1f(location, f1);
}

void GLProgram::setUniformLocationWith2f(int32_t location, float f1, float f2) {
    const float values[2] = {f1, f2};
    if (!cacheUniformValue(location, values, sizeof(values))) return;
    countUniform();
    glUniform2f(location, f1, f2);
}

void GLProgram::setUniformLocationWith3f(int32_t location, float f1, float f2, float f3) {
    const float values[3] = {f1, f2, f3};
    if (!cacheUniformValue(location, values, sizeof(values))) return;
    countUniform();
    glUniform3f(location, f1, f2, f3);
}

void GLProgram::setUniformLocationWith4f(int32_t location, float f1, float f2, float f3, float f4) {
    const float values[4] = {f1, f2, f3, f4};
    if (!cacheUniformValue(location, values, sizeof(values))) return;
    countUniform();
    glUniform4f(location, f1, f2, f3, f4);
}

// count is in elements, not floats, in this and the other array setters; the byte size multiplies
// it by the floats per element.
void GLProgram::setUniformLocationWith1fv(int32_t location, const float* floats, unsigned int count) {
    if (!cacheUniformValue(location, floats, sizeof(float) * count)) return;
    countUniform();
    glUniform1fv(location, static_cast<GLsizei>(count), floats);
}

void GLProgram::setUniformLocationWith2fv(int32_t location, const float* floats, unsigned int count) {
    if (!cacheUniformValue(location, floats, sizeof(float) * 2 * count)) return;
    countUniform();
    glUniform2fv(location, static_cast<GLsizei>(count), floats);
}

void GLProgram::setUniformLocationWith3fv(int32_t location, const float* floats, unsigned int count) {
    if (!cacheUniformValue(location, floats, sizeof(float) * 3 * count)) return;
    countUniform();
    glUniform3fv(location, static_cast<GLsizei>(count), floats);
}

void GLProgram::setUniformLocationWith4fv(int32_t location, const float* floats, unsigned int count) {
    if (!cacheUniformValue(location, floats, sizeof(float) * 4 * count)) return;
    countUniform();
    glUniform4fv(location, static_cast<GLsizei>(count), floats);
}

void GLProgram::setUniformLocationWithMatrix3fv(int32_t location, const float* matrices, unsigned int count) {
    if (!cacheUniformValue(location, matrices, sizeof(float) * 9 * count)) return;
    countUniform();
    // GL_FALSE means no transpose: the floats are already in column order, and ES 2.0 accepts
    // nothing else.
    glUniformMatrix3fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
}

void GLProgram::setUniformLocationWithMatrix4fv(int32_t location, const float* matrices, unsigned int count) {
    if (!cacheUniformValue(location, matrices, sizeof(float) * 16 * count)) return;
    countUniform();
    glUniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
}

void GLProgram::setUniformsForBuiltins() {
    // Uses the top of the current model-view stack; with no current stack the uniforms keep their
    // previous values.
    if (MatrixStack* stack = MatrixStack::getCurrent()) setUniformsForBuiltins(stack->get(MatrixStackType::MODELVIEW));
}

void GLProgram::setUniformsForBuiltins(const Mat4& modelView) {
    Renderer* renderer = Renderer::getCurrent();
    if (!renderer) return;
    const MatrixStack& stack = renderer->getMatrixStack();
    const Mat4& projection = stack.get(MatrixStackType::PROJECTION);
    // Views beyond the fourth are ignored, because the shader arrays have no room for them.
    const size_t views = std::min<size_t>(kMaxViews, stack.getProjectionStackCount());

    if (_flags & FLAG_P_MATRIX) {
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_P_MATRIX], projection.m, 1);
    }
    if (_flags & FLAG_MULTIVIEW_P_MATRIX) {
        // Unused views stay identity. With two projections on the stack, entries 0 and 1 are real
        // and 2 and 3 are identity, and all four are sent.
        Mat4 matrices[kMaxViews] = {Mat4::IDENTITY, Mat4::IDENTITY, Mat4::IDENTITY, Mat4::IDENTITY};
        for (size_t i = 0; i < views; ++i) matrices[i] = stack.getProjection(i);
        // Passing the first matrix for all four relies on Mat4 being nothing but its 16 floats, so
        // that the array is 64 floats in a row.
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MULTIVIEW_P_MATRIX], matrices[0].m, kMaxViews);
    }
    if (_flags & FLAG_MV_MATRIX) {
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MV_MATRIX], modelView.m, 1);
    }
    if (_flags & FLAG_MVP_MATRIX) {
        // Projection stands on the left because vectors are columns: the model-view transform
        // applies first.
        const Mat4 mvp = projection * modelView;
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MVP_MATRIX], mvp.m, 1);
    }
    if (_flags & FLAG_MULTIVIEW_MVP_MATRIX) {
        Mat4 matrices[kMaxViews] = {Mat4::IDENTITY, Mat4::IDENTITY, Mat4::IDENTITY, Mat4::IDENTITY};
        for (size_t i = 0; i < views; ++i) matrices[i] = stack.getProjection(i) * modelView;
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MULTIVIEW_MVP_MATRIX], matrices[0].m, kMaxViews);
    }
    if (_flags & FLAG_NORMAL_MATRIX) {
        // Normals need the inverse transpose so that they stay perpendicular under uneven scaling:
        // a scale of (2, 1, 1) gives (0.5, 1, 1) for normals.
        Mat4 mv = modelView;
        // Elements 12 to 14 hold the translation, which must not affect directions.
        mv.m[12] = mv.m[13] = mv.m[14] = 0.0f;
        Mat4 normalMatrix = mv.getInversed();
        normalMatrix.transpose();
        const float* m = normalMatrix.m;
        // Takes the upper-left 3x3 by columns, skipping the fourth element of each (3, 7 and 11).
        const float normal[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
        setUniformLocationWithMatrix3fv(_builtInUniforms[UNIFORM_NORMAL_MATRIX], normal, 1);
    }
    if (_flags & FLAG_TIME) {
        const float time = renderer->getProgramTime();
        // At time 2 this sends (0.2, 2, 4, 8), so a shader can pick a speed without multiplying.
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_TIME], time / 10.0f, time, time * 2, time * 4);
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_SIN_TIME], time / 8.0f, time / 4.0f, time / 2.0f,
                                 std::sin(time));
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_COS_TIME], time / 8.0f, time / 4.0f, time / 2.0f,
                                 std::cos(time));
    }
    if (_flags & FLAG_RANDOM) {
        // RAND_MAX rounds up to 1.0 in a float; keep every value below 1.
        auto random01 = [] { return std::min(static_cast<float>(std::rand() / 2147483648.0), 0.99999994f); };
        // New numbers are drawn on every call, so the uniform cache rarely saves this send.
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_RANDOM01], random01(), random01(), random01(), random01());
    }
}

// Forgets the handles without any GL delete call. The user uniform and attribute records stay, so
// pointers to them remain valid.
void GLProgram::reset() {
    _vertShader = _fragShader = 0;
    _program = 0;
    for (auto& location : _builtInUniforms) location = 0;
    clearUniformCache();
}

std::string GLProgram::getDescription() const {
    char text[160];
    // The program prints as 0 once its context has gone, while the shader fields print as stored;
    // after a successful link both are 0.
    std::snprintf(text, sizeof(text), "<GLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                  reinterpret_cast<size_t>(this), static_cast<int>(getProgram()), static_cast<int>(_vertShader),
                  static_cast<int>(_fragShader));
    return text;
}

} // namespace ember
