#pragma once

#include <string>

#include "ember/core/Vector.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Technique.h"

namespace ember {

class GLProgramState;
class Node;
class ProgramStateSource;
class Technique;

// How a mesh is drawn: techniques of passes, one technique current at a time.
class Material : public RenderState {
public:
    static Material* createWithProgramState(GLProgramState* programState);
    ~Material() override;

    virtual Material* clone() const;

    const Vector<Technique*>& getTechniques() const { return _techniques; }
    Technique* getTechniqueByName(const std::string& name) const;
    Technique* getTechnique() const { return _currentTechnique; }
    void setTechnique(const std::string& name);
    void addTechnique(Technique* technique);
    size_t getTechniqueCount() const { return _techniques.size(); }

    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }

    // The node whose program state a pass without one falls back to.
    Node* getTarget() const { return _target; }
    // The node passes without a program state of their own take theirs from.
    template <class Target>
    void setTarget(Target* target) {
        _target = target;
        _targetState = target;
    }
    ProgramStateSource* getTargetProgramStateSource() const { return _targetState; }

protected:
    Material() = default;
    bool initWithProgramState(GLProgramState* programState);
    // Render state and cloned techniques into a new material; for subclasses' clones.
    void copyInto(Material* material) const;

    std::string _name;
    Vector<Technique*> _techniques;
    Technique* _currentTechnique = nullptr; // not owned beyond _techniques
    Node* _target = nullptr;                // not owned
    ProgramStateSource* _targetState = nullptr;
};

} // namespace ember
