#pragma once

#include <cstddef>
#include <vector>

#include "ember/core/math/Mat4.h"

namespace ember {

enum class MatrixStackType : int {
    MODELVIEW = 0,
    PROJECTION = 1,
    TEXTURE = 2,
};

// The kind of projection the stacks are set up for (the director chooses it).
enum class ProjectionType : int {
    TWO_D = 0,
    THREE_D = 1,
    CUSTOM = 2,
    DEFAULT = THREE_D,
};

// The model-view, projection and texture matrix stacks that nodes push while they
// are visited and that programs read for their built-in uniforms. The projection
// stack has one list per view (index 0 is the one the plain calls use).
class MatrixStack {
public:
    // The running engine's stacks (its renderer's).
    static MatrixStack* getCurrent();

    MatrixStack() { init(); }

    void init();
    void push(MatrixStackType type);
    // A push that loads the matrix at once: a visit's push, without copying the top first.
    void push(MatrixStackType type, const Mat4& matrix);
    void pop(MatrixStackType type);
    void loadIdentity(MatrixStackType type) { load(type, Mat4::IDENTITY); }
    void load(MatrixStackType type, const Mat4& matrix);
    const Mat4& get(MatrixStackType type) const;

    size_t getProjectionStackCount() const { return _projection.size(); }
    void pushProjection(size_t index) { _projection[index].push_back(_projection[index].back()); }
    void popProjection(size_t index) { _projection[index].pop_back(); }
    void loadProjection(const Mat4& matrix, size_t index) { _projection[index].back() = matrix; }
    const Mat4& getProjection(size_t index) const { return _projection[index].back(); }

private:
    std::vector<Mat4>* stackOf(MatrixStackType type);

    std::vector<Mat4> _modelView;
    std::vector<std::vector<Mat4>> _projection;
    std::vector<Mat4> _texture;
};

} // namespace ember
