// Four floats at a time for the mixer: SSE2 on x86-64 (its double-precision steps in one
// register with AVX), WebAssembly SIMD in the web build (-msimd128), plain loops
// elsewhere. Every lane computes exactly what the scalar expression computes: the same
// operations in single precision, the echo's scaling in double precision rounded back
// to single, no fused multiply-add.
#pragma once

#include <float.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__AVX__)
#include <immintrin.h>
#endif

typedef __m128 f4;
static inline f4 f4_load(const float *p) { return _mm_loadu_ps(p); }
static inline void f4_store(float *p, f4 v) { _mm_storeu_ps(p, v); }
static inline f4 f4_splat(float v) { return _mm_set1_ps(v); }
static inline f4 f4_add(f4 a, f4 b) { return _mm_add_ps(a, b); }
static inline f4 f4_mul(f4 a, f4 b) { return _mm_mul_ps(a, b); }
// (float)((double)v * c) in every lane.
// With AVX the four doubles fit in one register.
static inline f4 f4_scale_in_double(f4 v, double c)
{
#if defined(__AVX__)
    return _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(v), _mm256_set1_pd(c)));
#else
    const __m128d cc = _mm_set1_pd(c);
    const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(v), cc));
    const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), cc));
    return _mm_movelh_ps(lo, hi);
#endif
}
// Lanes below the smallest normal float in magnitude (denormals, both zeros) become +0.
static inline f4 f4_settle(f4 v)
{
    const __m128 abs = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    return _mm_and_ps(v, _mm_cmpge_ps(abs, _mm_set1_ps(FLT_MIN)));
}
// All bits set in the lanes that hold a denormal (not zero, below FLT_MIN in magnitude).
static inline f4 f4_denormal_mask(f4 v)
{
    const __m128 abs = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    return _mm_and_ps(_mm_cmplt_ps(abs, _mm_set1_ps(FLT_MIN)), _mm_cmpneq_ps(v, _mm_setzero_ps()));
}
static inline f4 f4_or(f4 a, f4 b) { return _mm_or_ps(a, b); }
static inline f4 f4_nonzero_mask(f4 v) { return _mm_cmpneq_ps(v, _mm_setzero_ps()); }
// The smaller of `smallest` and |v| in each lane, a zero in v left out: |v| one unit in the
// last place lower, as an integer, puts a zero's lane at a NaN, which the minimum skips.
// The result is below FLT_MIN only where a denormal was seen.
static inline f4 f4_min_nonzero_magnitude(f4 smallest, f4 v)
{
    const __m128i below = _mm_sub_epi32(_mm_castps_si128(_mm_andnot_ps(_mm_set1_ps(-0.0f), v)), _mm_set1_epi32(1));
    return _mm_min_ps(_mm_castsi128_ps(below), smallest);  // a NaN in the first operand gives the second
}
// Masks of a >= b, a < b.
static inline f4 f4_ge(f4 a, f4 b) { return _mm_cmpge_ps(a, b); }
static inline f4 f4_lt(f4 a, f4 b) { return _mm_cmplt_ps(a, b); }
// Every lane truncated toward zero to an int (in range), one in each of a, b, c, d. On
// x86-64 through two 64-bit moves out of the vector register, which take the two
// halves at a time (SSE2 moves one 32-bit lane at a time after a shuffle).
static inline void f4_trunc_lanes(f4 v, int &a, int &b, int &c, int &d)
{
    const __m128i i = _mm_cvttps_epi32(v);
#if defined(__x86_64__)
    const long long low = _mm_cvtsi128_si64(i), high = _mm_cvtsi128_si64(_mm_unpackhi_epi64(i, i));
    a = (int)low;
    b = (int)(low >> 32);
    c = (int)high;
    d = (int)(high >> 32);
#else
    a = _mm_cvtsi128_si32(i);
    b = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1));
    c = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 2));
    d = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 3));
#endif
}
// Bit i set when the sign bit of lane i is (all of a mask's lane).
static inline int f4_bits(f4 mask) { return _mm_movemask_ps(mask); }
// Four vectors as the rows of a 4x4 matrix, transposed: lane i of a becomes lane 0 of
// the i-th, and so on.
static inline void f4_transpose(f4 &a, f4 &b, f4 &c, f4 &d) { _MM_TRANSPOSE4_PS(a, b, c, d); }

// Four frames of left and right sums as 16-bit big-endian samples, left then right:
// each sum clamped to +-3.0 and scaled by 10922 in double precision, truncated toward zero.
static inline void f4_write_samples(short *out, f4 left, f4 right)
{
#if defined(__AVX__)
    const __m256d hi = _mm256_set1_pd(3.0), lo = _mm256_set1_pd(-3.0), scale = _mm256_set1_pd(10922.0);
    auto to_int = [&](__m128 v) {
        return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_min_pd(_mm256_max_pd(_mm256_cvtps_pd(v), lo), hi), scale));
    };
#else
    const __m128d hi = _mm_set1_pd(3.0), lo = _mm_set1_pd(-3.0), scale = _mm_set1_pd(10922.0);
    auto to_int = [&](__m128 v) {
        const __m128d a = _mm_mul_pd(_mm_min_pd(_mm_max_pd(_mm_cvtps_pd(v), lo), hi), scale);
        const __m128d b = _mm_mul_pd(_mm_min_pd(_mm_max_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), lo), hi), scale);
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
    };
#endif
    const __m128i l = to_int(left), r = to_int(right);
    // |sample| <= 32766: packing to 16 bits keeps every value.
    const __m128i v = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
    _mm_storeu_si128((__m128i *)out, _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
}

#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>

typedef v128_t f4;
static inline f4 f4_load(const float *p) { return wasm_v128_load(p); }
static inline void f4_store(float *p, f4 v) { wasm_v128_store(p, v); }
static inline f4 f4_splat(float v) { return wasm_f32x4_splat(v); }
static inline f4 f4_add(f4 a, f4 b) { return wasm_f32x4_add(a, b); }
static inline f4 f4_mul(f4 a, f4 b) { return wasm_f32x4_mul(a, b); }
static inline f4 f4_scale_in_double(f4 v, double c)
{
    const v128_t cc = wasm_f64x2_splat(c);
    const v128_t lo = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_mul(wasm_f64x2_promote_low_f32x4(v), cc));
    const v128_t hi = wasm_f32x4_demote_f64x2_zero(
        wasm_f64x2_mul(wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(v, v, 2, 3, 2, 3)), cc));
    return wasm_i32x4_shuffle(lo, hi, 0, 1, 4, 5);
}
static inline f4 f4_settle(f4 v)
{
    return wasm_v128_and(v, wasm_f32x4_ge(wasm_f32x4_abs(v), wasm_f32x4_splat(FLT_MIN)));
}
static inline f4 f4_denormal_mask(f4 v)
{
    return wasm_v128_and(wasm_f32x4_lt(wasm_f32x4_abs(v), wasm_f32x4_splat(FLT_MIN)),
                         wasm_f32x4_ne(v, wasm_f32x4_splat(0.0f)));
}
static inline f4 f4_or(f4 a, f4 b) { return wasm_v128_or(a, b); }
static inline f4 f4_nonzero_mask(f4 v) { return wasm_f32x4_ne(v, wasm_f32x4_splat(0.0f)); }
static inline f4 f4_min_nonzero_magnitude(f4 smallest, f4 v)
{
    const v128_t below = wasm_i32x4_sub(wasm_f32x4_abs(v), wasm_i32x4_splat(1));
    return wasm_f32x4_pmin(smallest, below);  // b < a ? b : a: a NaN in b gives a
}
static inline f4 f4_ge(f4 a, f4 b) { return wasm_f32x4_ge(a, b); }
static inline f4 f4_lt(f4 a, f4 b) { return wasm_f32x4_lt(a, b); }
static inline void f4_trunc_lanes(f4 v, int &a, int &b, int &c, int &d)
{
    const v128_t i = wasm_i32x4_trunc_sat_f32x4(v);
    a = wasm_i32x4_extract_lane(i, 0);
    b = wasm_i32x4_extract_lane(i, 1);
    c = wasm_i32x4_extract_lane(i, 2);
    d = wasm_i32x4_extract_lane(i, 3);
}
static inline void f4_write_samples(short *out, f4 left, f4 right)
{
    const v128_t hi = wasm_f64x2_splat(3.0), lo = wasm_f64x2_splat(-3.0), scale = wasm_f64x2_splat(10922.0);
    auto to_int = [&](v128_t v) {
        const v128_t a = wasm_f64x2_mul(wasm_f64x2_pmin(hi, wasm_f64x2_pmax(lo, wasm_f64x2_promote_low_f32x4(v))), scale);
        const v128_t b = wasm_f64x2_mul(
            wasm_f64x2_pmin(hi, wasm_f64x2_pmax(lo, wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(v, v, 2, 3, 2, 3)))),
            scale);
        return wasm_i32x4_shuffle(wasm_i32x4_trunc_sat_f64x2_zero(a), wasm_i32x4_trunc_sat_f64x2_zero(b), 0, 1, 4, 5);
    };
    const v128_t l = to_int(left), r = to_int(right);
    const v128_t v = wasm_i16x8_narrow_i32x4(wasm_i32x4_shuffle(l, r, 0, 4, 1, 5), wasm_i32x4_shuffle(l, r, 2, 6, 3, 7));
    wasm_v128_store(out, wasm_i8x16_shuffle(v, v, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
}
static inline int f4_bits(f4 mask) { return wasm_i32x4_bitmask(mask); }
static inline void f4_transpose(f4 &a, f4 &b, f4 &c, f4 &d)
{
    const v128_t ab_low = wasm_i32x4_shuffle(a, b, 0, 4, 1, 5), ab_high = wasm_i32x4_shuffle(a, b, 2, 6, 3, 7);
    const v128_t cd_low = wasm_i32x4_shuffle(c, d, 0, 4, 1, 5), cd_high = wasm_i32x4_shuffle(c, d, 2, 6, 3, 7);
    a = wasm_i64x2_shuffle(ab_low, cd_low, 0, 2);
    b = wasm_i64x2_shuffle(ab_low, cd_low, 1, 3);
    c = wasm_i64x2_shuffle(ab_high, cd_high, 0, 2);
    d = wasm_i64x2_shuffle(ab_high, cd_high, 1, 3);
}

#else
#include <string.h>

struct f4 {
    float v[4];
};
static inline f4 f4_load(const float *p) { return {{p[0], p[1], p[2], p[3]}}; }
static inline void f4_store(float *p, f4 a)
{
    for (int i = 0; i < 4; i++)
        p[i] = a.v[i];
}
static inline f4 f4_splat(float v) { return {{v, v, v, v}}; }
static inline f4 f4_add(f4 a, f4 b)
{
    for (int i = 0; i < 4; i++)
        a.v[i] = a.v[i] + b.v[i];
    return a;
}
static inline f4 f4_mul(f4 a, f4 b)
{
    for (int i = 0; i < 4; i++)
        a.v[i] = a.v[i] * b.v[i];
    return a;
}
static inline f4 f4_scale_in_double(f4 a, double c)
{
    for (int i = 0; i < 4; i++)
        a.v[i] = (float)(a.v[i] * c);
    return a;
}
static inline f4 f4_settle(f4 a)
{
    for (int i = 0; i < 4; i++)
        a.v[i] = a.v[i] < FLT_MIN && a.v[i] > -FLT_MIN ? 0.0f : a.v[i];
    return a;
}
// The masks of this version hold 1 or 0 in each lane.
static inline f4 f4_denormal_mask(f4 a)
{
    for (int i = 0; i < 4; i++)
        a.v[i] = a.v[i] != 0 && a.v[i] < FLT_MIN && a.v[i] > -FLT_MIN;
    return a;
}
static inline f4 f4_or(f4 a, f4 b)
{
    for (int i = 0; i < 4; i++)
        a.v[i] = a.v[i] != 0 || b.v[i] != 0;
    return a;
}
static inline f4 f4_nonzero_mask(f4 a)
{
    for (int i = 0; i < 4; i++)
        a.v[i] = a.v[i] != 0;
    return a;
}
static inline f4 f4_min_nonzero_magnitude(f4 smallest, f4 v)
{
    for (int i = 0; i < 4; i++) {
        const float m = v.v[i] < 0 ? -v.v[i] : v.v[i];
        if (m != 0 && m < smallest.v[i])
            smallest.v[i] = m;
    }
    return smallest;
}
static inline f4 f4_ge(f4 a, f4 b)
{
    for (int i = 0; i < 4; i++)
        a.v[i] = a.v[i] >= b.v[i];
    return a;
}
static inline f4 f4_lt(f4 a, f4 b)
{
    for (int i = 0; i < 4; i++)
        a.v[i] = a.v[i] < b.v[i];
    return a;
}
static inline void f4_trunc_lanes(f4 v, int &a, int &b, int &c, int &d)
{
    a = (int)v.v[0];
    b = (int)v.v[1];
    c = (int)v.v[2];
    d = (int)v.v[3];
}
static inline int f4_bits(f4 mask)
{
    int bits = 0;
    for (int i = 0; i < 4; i++)
        bits |= (mask.v[i] != 0) << i;
    return bits;
}
static inline void f4_transpose(f4 &a, f4 &b, f4 &c, f4 &d)
{
    f4 *rows[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; i++)
        for (int k = i + 1; k < 4; k++) {
            const float t = rows[i]->v[k];
            rows[i]->v[k] = rows[k]->v[i];
            rows[k]->v[i] = t;
        }
}
static inline void f4_write_samples(short *out, f4 left, f4 right)
{
    for (int i = 0; i < 4; i++) {
        double l = left.v[i], r = right.v[i];
        l = l > 3.0 ? 3.0 : l < -3.0 ? -3.0 : l;
        r = r > 3.0 ? 3.0 : r < -3.0 ? -3.0 : r;
        const unsigned short a = (unsigned short)(int)(l * 10922.0), b = (unsigned short)(int)(r * 10922.0);
        const unsigned char bytes[4] = {(unsigned char)(a >> 8), (unsigned char)a, (unsigned char)(b >> 8),
                                        (unsigned char)b};
        memcpy(out + 2 * i, bytes, 4);
    }
}
#endif
