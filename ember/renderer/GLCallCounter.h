#pragma once

#include <cstdint>

namespace ember {

// Counts the GL calls the state cache and the programs' uniform cache exist to avoid,
// so tests can see which calls were really issued.
class GLCallCounter {
public:
    enum Call : int {
        USE_PROGRAM,
        BIND_TEXTURE,
        ACTIVE_TEXTURE,
        BLEND_FUNC,
        ENABLE_BLEND,
        DISABLE_BLEND,
        ENABLE_ATTRIB,
        DISABLE_ATTRIB,
        BIND_VAO,
        UNIFORM,
        DEPTH_STATE,
        // State read back from GL.
        GET_STATE,
        CALL_COUNT,
    };

    static void add(Call call) { ++s_counts[call]; }
    static uint64_t get(Call call) { return s_counts[call]; }
    static void reset() {
        for (auto& count : s_counts) count = 0;
    }

private:
    static uint64_t s_counts[CALL_COUNT];
};

} // namespace ember
