#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ember/core/Ref.h"

// One kind of object that holds GL names, made in one engine and let go after that engine
// has ended and a second one has started (its context new, numbering its objects from 1 again).
struct GLHolderKind {
    struct Held {
        std::shared_ptr<void> holder; // resetting it destroys the holder
        // Optional: the holder used in the second engine. It must not own the holder.
        std::function<void()> useAgain;
    };
    const char* what;
    // Runs in the first engine; the holder has made its GL objects when this returns.
    std::function<Held()> make;
};

// Holds a reference-counted object, released when the holder is reset.
template <typename T>
std::shared_ptr<void> holdRef(T* object) {
    object->retain();
    return std::shared_ptr<void>(object, [](void* held) { static_cast<T*>(held)->release(); });
}

// Makes every kind in a first engine and ends it; starts a second, whose context then has a
// live object under every name the first had in use (buffers, textures, programs and shaders,
// frame buffers, vertex arrays); uses each old holder again and destroys it, and expects every
// one of those objects unchanged (buffers keep their store's size) after each step.
void expectHoldersLetGoAcrossRestart(const std::vector<GLHolderKind>& kinds);
