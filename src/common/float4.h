#pragma once

#include <cstring>

namespace tarvo {

// Four floats that arithmetic operators work on lane by lane, each lane rounded exactly as
// the same scalar operation would be; the compiler maps them onto the target's vector
// registers (SSE on every x86-64). For the inner loops whose shape a compiler's vectoriser
// does not take on by itself.
using Float4 = float __attribute__((vector_size(16)));
// What comparing two Float4 gives: per lane all bits set (-1) where true, 0 where false.
using Int4 = int __attribute__((vector_size(16)));

// Any alignment.
inline Float4 load4(const float* from) {
    Float4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void store4(float* to, Float4 v) {
    std::memcpy(to, &v, sizeof v);
}

inline void store4(int* to, Int4 v) {
    std::memcpy(to, &v, sizeof v);
}

}  // namespace tarvo
