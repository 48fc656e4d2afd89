// The libdivide normalisation reference, AVX2 build (this file is
// compiled with -mavx2 and only called where the CPU has AVX2).

#include <immintrin.h>

#define LIBDIVIDE_AVX2
#include <libdivide.h>

#define CAPTFG_VECTOR __m256i
#define CAPTFG_LOAD _mm256_loadu_si256
#define CAPTFG_STORE _mm256_storeu_si256
#define CAPTFG_NORMALISE NormaliseAvx2
#include "bench/libdivide_normalise.inc"
