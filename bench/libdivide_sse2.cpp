// The libdivide normalisation reference, SSE2 build.

#include <emmintrin.h>

#define LIBDIVIDE_SSE2
#include <libdivide.h>

#define CAPTFG_VECTOR __m128i
#define CAPTFG_LOAD _mm_loadu_si128
#define CAPTFG_STORE _mm_storeu_si128
#define CAPTFG_NORMALISE NormaliseSse2
#include "bench/libdivide_normalise.inc"
