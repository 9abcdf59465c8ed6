#pragma once
// The one place that decides which vector paths the library runs.
//
// ORBELIN_X86_VECTORS() is 1 where the vector paths are compiled: an x86-64
// build (SSE2 is part of that architecture, so the 16-byte paths need no
// check) whose CMake option ORBELIN_VECTOR_PATHS is ON. With the option OFF
// the build defines ORBELIN_NO_VECTOR_PATHS and every vector path is compiled
// out, so the portable fallbacks run even on a processor that has AVX2.
//
// The macro is function-like so that a file testing it without including this
// header fails to compile instead of quietly taking the fallbacks.
#if defined(__x86_64__) && !defined(ORBELIN_NO_VECTOR_PATHS)
#define ORBELIN_X86_VECTORS() 1
#else
#define ORBELIN_X86_VECTORS() 0
#endif

namespace orbelin {

// Whether the AVX2 paths run: compiled in and supported by this processor.
// The processor is asked once per process; later calls only read the answer.
bool hasAvx2();

}  // namespace orbelin
