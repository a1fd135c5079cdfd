#pragma once

namespace ember {

class GLProgramState;

// Something drawn with a program state of its own. A material's target (a node, which
// lives above the renderer) offers its state to the passes that have none.
class ProgramStateSource {
public:
    virtual GLProgramState* getGLProgramState() const = 0;

protected:
    ~ProgramStateSource() = default;
};

} // namespace ember
