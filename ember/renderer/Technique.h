/*
 * Declares a render state that keeps its passes in the order they were added and can be built from
 * a program state or cloned.
 */
#pragma once

#include <string>

#include "ember/core/Vector.h"
#include "ember/renderer/Pass.h"
#include "ember/renderer/RenderState.h"

namespace ember {

class GLProgramState;
class Material;
class Pass;

// An ordered list of passes; a material draws with one technique at a time.
class Technique : public RenderState {
public:
    static Technique* createWithGLProgramState(Material* material, GLProgramState* programState);
    static Technique* create(Material* material);
    ~Technique() override;

    void addPass(Pass* pass);
    Pass* getPassByIndex(size_t index) const;
    size_t getPassCount() const { return _passes.size(); }
    // Refers to the live list, so it must not outlive the technique or be walked while addPass is
    // called.
    const Vector<Pass*>& getPasses() const { return _passes; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }

    Technique* clone() const;

protected:
    // Protected, so outside code goes through the create methods, which also autorelease.
    Technique() = default;

    std::string _name;
    Vector<Pass*> _passes;

    friend class Material;
};

} // namespace ember
