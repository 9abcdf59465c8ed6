#pragma once
// The one place that decides which vector paths the library runs.
//
// ORBELIN_X86_VECTORS() is 1 where the vector paths are compiled: an x86-64
// build (SSE2 is part of that architecture, so the 16-byte paths need no
// processor check) whose CMake option ORBELIN_VECTOR_PATHS is ON. With the
// option OFF the build defines ORBELIN_NO_VECTOR_PATHS and every vector path
// is compiled out.
//
// Where they are compiled, the environment variable ORBELIN_FORCE_SCALAR=1
// turns them all off at run time, so that the portable fallbacks run on a
// processor that has AVX2 too and the same build tests both.
//
// The macro is function-like so that a file testing it without including this
// header fails to compile instead of quietly taking the fallbacks.
#if defined(__x86_64__) && !defined(ORBELIN_NO_VECTOR_PATHS)
#define ORBELIN_X86_VECTORS() 1
#else
#define ORBELIN_X86_VECTORS() 0
#endif

namespace orbelin {

// Whether the vector paths run at all: compiled in, and not turned off by
// ORBELIN_FORCE_SCALAR=1. The environment is read once per process, by the
// first caller; later calls only read the answer.
bool hasVectorPaths();

// Whether the AVX2 paths run: the vector paths run and this processor has
// AVX2. The processor too is asked once per process.
bool hasAvx2();

}  // namespace orbelin
