#pragma once

namespace skeleton_test {

// Frees what the runtime made through its own dispose function, for std::unique_ptr.
template <typename T>
struct Disposer {
    void operator()(T* object) const { T::dispose(object); }
};

} // namespace skeleton_test
