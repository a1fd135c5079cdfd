/*
 * Keeps the matrix stacks as vectors whose last element is the current matrix. Callers push before
 * changing a matrix and pop afterwards, which brings the earlier matrix back. init leaves one
 * identity matrix on each stack, and the other methods rely on no stack ever being empty.
 */
#include "ember/renderer/MatrixStack.h"

#include "ember/renderer/Renderer.h"

namespace ember {

MatrixStack* MatrixStack::getCurrent() {
    Renderer* renderer = Renderer::getCurrent();
    return renderer ? &renderer->getMatrixStack() : nullptr;
}

void MatrixStack::init() {
    _modelView.assign(1, Mat4::IDENTITY);
    // stackOf and get index list 0 without a check, so it has to exist from the start.
    _projection.assign(1, std::vector<Mat4>(1, Mat4::IDENTITY));
    _texture.assign(1, Mat4::IDENTITY);
}

// Unknown types name no stack: changes to them are ignored.
std::vector<Mat4>* MatrixStack::stackOf(MatrixStackType type) {
    switch (type) {
        case MatrixStackType::MODELVIEW:
            return &_modelView;
        case MatrixStackType::PROJECTION:
            return &_projection[0];
        case MatrixStackType::TEXTURE:
            return &_texture;
    }
    return nullptr;
}

void MatrixStack::push(MatrixStackType type) {
    if (std::vector<Mat4>* stack = stackOf(type)) stack->push_back(stack->back());
}

void MatrixStack::push(MatrixStackType type, const Mat4& matrix) {
    if (std::vector<Mat4>* stack = stackOf(type)) stack->push_back(matrix);
}

void MatrixStack::pop(MatrixStackType type) {
    // Needs a matching push: popping the entry made by init would leave back() undefined.
    if (std::vector<Mat4>* stack = stackOf(type)) stack->pop_back();
}

void MatrixStack::load(MatrixStackType type, const Mat4& matrix) {
    if (std::vector<Mat4>* stack = stackOf(type)) stack->back() = matrix;
}

const Mat4& MatrixStack::get(MatrixStackType type) const {
    if (type == MatrixStackType::PROJECTION) return _projection[0].back();
    if (type == MatrixStackType::TEXTURE) return _texture.back();
    // Any other type reads the model-view matrix.
    return _modelView.back();
}

} // namespace ember
