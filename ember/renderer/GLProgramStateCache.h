#pragma once

#include <unordered_map>

namespace ember {

class GLProgram;
class GLProgramState;

// One shared program state per program, for the nodes that need no private uniform values.
class GLProgramStateCache {
public:
    static GLProgramStateCache* getInstance();
    static void destroyInstance();

    ~GLProgramStateCache();

    GLProgramState* getGLProgramState(GLProgram* program);
    void addGLProgramState(GLProgram* program, GLProgramState* state);
    void removeAllGLProgramStates();

private:
    GLProgramStateCache() = default;

    std::unordered_map<GLProgram*, GLProgramState*> _glProgramStates;
    static GLProgramStateCache* s_instance;
};

} // namespace ember
