#include "ocr/PackedTemplates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr size_t kLanes = PackedTemplates::kLanes;
constexpr unsigned kAllLanes = PackedTemplates::kAllLanes;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Float vectors of the register width: four floats in SSE registers, eight in
// AVX2 ones.
typedef float Floats4 __attribute__((vector_size(4 * sizeof(float))));
typedef float Floats8 __attribute__((vector_size(8 * sizeof(float))));
typedef double Doubles2 __attribute__((vector_size(2 * sizeof(double))));
typedef int Ints4 __attribute__((vector_size(4 * sizeof(int))));
typedef int Ints8 __attribute__((vector_size(8 * sizeof(int))));

// A float sum of products of vectors of lengths a and b, of up to 512 values
// (each rounded to a float first), stays well within 1e-4 (1 + a b) of the
// exact sum: the margin on every bound.
constexpr double kMargin = 1e-4;

// Templates and features with values beyond this (or not finite) are not
// screened in whole numbers: their products could leave the floats' range.
constexpr double kWholeRange = 1e12;
// The margin on the whole numbers' bounds, times 1 + a b as above: far above
// the rounding of the floats they are worked out in and of exact sums.
constexpr float kWholeMargin = 1e-5f;
// Templates are screened in bytes: whole numbers up to this, in blocks of
// this many templates side by side.
constexpr int kTemplateWholes = 127;
constexpr size_t kWholeLanes = 16;

// What a walk over blocks needs besides the templates.
struct Walk {
  const double* x;       // the features
  const float* rounded;  // the features as floats
  size_t count;          // templates
  size_t length, half;   // values per template; where the sums are looked at
  double xLength, xTail; // the features' length, all and from half on
  double limit;          // templates provably beyond it need no distance
  unsigned lanes;        // the lanes of a block whose distances are wanted
};

// The cosine measure's distance: four partial sums over every fourth value,
// the rest into the first, then 1 - ((p0 + p1) + (p2 + p3)). No fused
// multiply-add (the wide kernel's target has none), so each product is
// rounded as in the measure.
[[gnu::always_inline]] inline double ExactDistance(const double* t, const double* x, size_t n) {
  // Parts 0 and 1, 2 and 3 side by side, each lane rounded on its own.
  Doubles2 low = {0, 0}, high = {0, 0};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Doubles2 t0, t2, x0, x2;
    std::memcpy(&t0, t + i, sizeof t0);
    std::memcpy(&t2, t + i + 2, sizeof t2);
    std::memcpy(&x0, x + i, sizeof x0);
    std::memcpy(&x2, x + i + 2, sizeof x2);
    low += t0 * x0;
    high += t2 * x2;
  }
  double part0 = low[0];
  for (; i < n; ++i) part0 += t[i] * x[i];
  return 1.0 - ((part0 + low[1]) + (high[0] + high[1]));
}

// sum += the lanes at row, each times x. Vectors go by reference only: as
// values they would change the calling convention between the targets.
template <typename V>
[[gnu::always_inline]] inline void Accumulate(V& sum, const float* row, float x) {
  V v;
  std::memcpy(&v, row, sizeof v);
  sum += v * x;
}

// Block sums in V vectors: one or two of them per block, four partial sums
// each, held in named variables so that they stay in registers.
template <typename V>
struct BlockSums {
  static constexpr size_t kWidth = sizeof(V) / sizeof(float);
  static_assert(kLanes == kWidth || kLanes == 2 * kWidth);
  V a0 = {}, a1 = {}, a2 = {}, a3 = {}, b0 = {}, b1 = {}, b2 = {}, b3 = {};

  // Adds rows i .. i + 3 (row i at rows + i * kLanes).
  [[gnu::always_inline]] inline void Step(const float* rows, const float* x, size_t i) {
    const float* r = rows + i * kLanes;
    Accumulate(a0, r, x[i]);
    Accumulate(a1, r + kLanes, x[i + 1]);
    Accumulate(a2, r + 2 * kLanes, x[i + 2]);
    Accumulate(a3, r + 3 * kLanes, x[i + 3]);
    if constexpr (kLanes == 2 * kWidth) {
      Accumulate(b0, r + kWidth, x[i]);
      Accumulate(b1, r + kLanes + kWidth, x[i + 1]);
      Accumulate(b2, r + 2 * kLanes + kWidth, x[i + 2]);
      Accumulate(b3, r + 3 * kLanes + kWidth, x[i + 3]);
    }
  }
  [[gnu::always_inline]] inline void Single(const float* rows, const float* x, size_t i) {
    Accumulate(a0, rows + i * kLanes, x[i]);
    if constexpr (kLanes == 2 * kWidth) Accumulate(b0, rows + i * kLanes + kWidth, x[i]);
  }
  // The block's sums, one per template.
  [[gnu::always_inline]] inline void Sums(float* sums) const {
    const V a = (a0 + a1) + (a2 + a3);
    std::memcpy(sums, &a, sizeof a);
    if constexpr (kLanes == 2 * kWidth) {
      const V b = (b0 + b1) + (b2 + b3);
      std::memcpy(sums + kWidth, &b, sizeof b);
    }
  }
};

// The lanes of a comparison's result that hold true, as bits.
#if defined(__x86_64__)
[[gnu::always_inline]] inline unsigned LaneMask(Ints4 lanes) {
  return static_cast<unsigned>(__builtin_ia32_movmskps(reinterpret_cast<Floats4>(lanes)));
}
// Eight as two fours: the callers' target decides the instructions.
[[gnu::always_inline]] inline unsigned LaneMask(Ints8 lanes) {
  return LaneMask(Ints4(__builtin_shufflevector(lanes, lanes, 0, 1, 2, 3))) |
         LaneMask(Ints4(__builtin_shufflevector(lanes, lanes, 4, 5, 6, 7))) << 4;
}
#else
template <typename I>
[[gnu::always_inline]] inline unsigned LaneMask(I lanes) {
  unsigned mask = 0;
  for (size_t l = 0; l < sizeof(I) / sizeof(int); ++l) mask |= (lanes[l] != 0 ? 1u : 0u) << l;
  return mask;
}
#endif

// The lanes of the block provably beyond the limit, as a mask (bit l: lane
// l): their float sums plus what their tails may add and the margin stay
// below 1 - limit. Worked out for all lanes at once in floats, whose
// rounding the margin covers as well. NaN (values out of the floats' range)
// never counts as beyond.
template <typename V>
[[gnu::always_inline]] inline unsigned Beyond(const float* sums, const float* lengths, const float* tails, float xTail,
                                              const Walk& walk) {
  constexpr size_t kWidth = sizeof(V) / sizeof(float);
  const float xLength = static_cast<float>(walk.xLength);
  const float threshold = static_cast<float>(1.0 - walk.limit);
  unsigned mask = 0;
  for (size_t at = 0; at < kLanes; at += kWidth) {
    V sum, length, tail;
    std::memcpy(&sum, sums + at, sizeof sum);
    std::memcpy(&length, lengths + at, sizeof length);
    std::memcpy(&tail, tails + at, sizeof tail);
    const auto below = sum + tail * xTail + static_cast<float>(kMargin) * (1.0f + length * xLength) < threshold;
    mask |= LaneMask(below) << at;
  }
  return mask;
}

// The distances of the block of templates first .. first + kLanes - 1, whose
// float rows start at `rows` (the first half) and `tailRows` (the second).
// +infinity for those provably beyond the limit. Always inlined, so that it
// is compiled for its caller's target.
template <typename V>
[[gnu::always_inline]] inline void BlockDistances(const float* rows, const float* tailRows, const double* exact,
                                                  const float* lengths, const float* tails, size_t first,
                                                  const Walk& walk, double* out) {
  // The lanes whose distances are wanted and exist.
  unsigned wanted = walk.lanes & kAllLanes;
  if (first + kLanes > walk.count) wanted &= (1u << (walk.count - first)) - 1;
  if (walk.limit < kInfinity) {
    static constexpr float kNoTail[kLanes] = {};
    BlockSums<V> sums;
    float sum[kLanes];
    size_t i = 0;
    for (; i < walk.half; i += 4) sums.Step(rows, walk.rounded, i);
    if (walk.half > 0) {
      sums.Sums(sum);
      if (Beyond<V>(sum, lengths, tails, static_cast<float>(walk.xTail), walk) == kAllLanes) {
        std::fill(out, out + kLanes, kInfinity);
        return;
      }
    }
    // The rest from the tail rows, row i at tailRows + (i - half) * kLanes.
    const float* rest = tailRows - walk.half * kLanes;
    for (; i + 4 <= walk.length; i += 4) sums.Step(rest, walk.rounded, i);
    for (; i < walk.length; ++i) sums.Single(rest, walk.rounded, i);
    sums.Sums(sum);
    wanted &= ~Beyond<V>(sum, lengths, kNoTail, 0.0f, walk);
  }
  std::fill(out, out + kLanes, kInfinity);
  for (; wanted != 0; wanted &= wanted - 1) {
    const size_t l = static_cast<size_t>(__builtin_ctz(wanted));
    out[l] = ExactDistance(exact + (first + l) * walk.length, walk.x, walk.length);
  }
}

template <typename V>
[[gnu::always_inline]] inline void WalkBlocks(const float* rounded, const double* exact, const float* lengths,
                                              const float* tails, const Walk& walk, size_t first, size_t n,
                                              double* out) {
  const size_t blocks = (walk.count + kLanes - 1) / kLanes;
  double block[kLanes];
  for (size_t t = first; t < first + n; t += kLanes) {
    const float* rows = rounded + (t / kLanes) * walk.half * kLanes;
    const float* tailRows = rounded + (blocks * walk.half + (t / kLanes) * (walk.length - walk.half)) * kLanes;
    // A whole block is written in place, the last one through `block`.
    double* to = first + n - t >= kLanes ? out + (t - first) : block;
    BlockDistances<V>(rows, tailRows, exact, lengths + t, tails + t, t, walk, to);
    if (to == block)
      for (size_t l = 0; l < first + n - t; ++l) out[t - first + l] = block[l];
  }
}

void WalkPortable(const float* rounded, const double* exact, const float* lengths, const float* tails,
                  const Walk& walk, size_t first, size_t n, double* out) {
  WalkBlocks<Floats4>(rounded, exact, lengths, tails, walk, first, n, out);
}

#if defined(__x86_64__)
#define VQ_WIDE_KERNEL 1
__attribute__((target("avx2"))) void WalkWide(const float* rounded, const double* exact, const float* lengths,
                                               const float* tails, const Walk& walk, size_t first, size_t n,
                                               double* out) {
  WalkBlocks<Floats8>(rounded, exact, lengths, tails, walk, first, n, out);
}
#endif

// The length of n values.
double LengthOf(const double* v, size_t n) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}

// Scales n values to whole numbers of at most `limit` (the largest value to
// about the limit): writes them, their scale (a float, as the bounds use it)
// and the length of what they leave out. False when a value is out of range.
bool ToWhole(const double* v, size_t n, int limit, int16_t* whole, float* scale, double* error) {
  double largest = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double a = std::fabs(v[i]);
    if (!(a <= kWholeRange)) return false;
    largest = std::max(largest, a);
  }
  *scale = static_cast<float>(largest / limit);
  const double s = *scale, most = limit;
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double q = s > 0.0 ? std::clamp(std::nearbyint(v[i] / s), -most, most) : 0.0;
    whole[i] = static_cast<int16_t>(q);
    const double left = v[i] - q * s;
    sum += left * left;
  }
  *error = std::sqrt(sum);
  return true;
}

// What bounding a block's distances needs besides the templates.
struct WholeWalk {
  const int8_t* whole;   // the templates' blocks
  const float *scales, *errors, *lengths;  // per template
  const int32_t* pairs;  // the features' whole numbers, two to an int
  size_t rows;           // pairs per template
  float scale;           // the features' scale
  float xLength, xError; // the features' length and what their whole numbers leave out

  const int8_t* Rows(size_t block) const { return whole + block * rows * 2 * kWholeLanes; }
};

// The sums of one block's whole-number products, one per lane: a row holds
// two bytes of every lane, multiplied by the features' pair of that row.
// Integer sums: the same in any order and with any instructions.
#if defined(__x86_64__)
[[gnu::always_inline]] inline void WholeSumsPortable(const int8_t* rows, const WholeWalk& walk, int32_t* sums) {
  static_assert(kWholeLanes == 16);
  __m128i part[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  for (size_t r = 0; r < walk.rows; ++r) {
    const __m128i x = _mm_set1_epi32(walk.pairs[r]);
    for (int half = 0; half < 2; ++half) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + r * 2 * kWholeLanes + 16 * half));
      // Bytes to 16 bits with their signs: each byte in the high half, shifted down.
      const __m128i first = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
      const __m128i second = _mm_srai_epi16(_mm_unpackhi_epi8(bytes, bytes), 8);
      part[2 * half] = _mm_add_epi32(part[2 * half], _mm_madd_epi16(first, x));
      part[2 * half + 1] = _mm_add_epi32(part[2 * half + 1], _mm_madd_epi16(second, x));
    }
  }
  for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * i), part[i]);
}

[[gnu::always_inline]] __attribute__((target("avx2"))) inline void WholeSumsWide(const int8_t* rows,
                                                                                   const WholeWalk& walk,
                                                                                   int32_t* sums) {
  __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
  for (size_t r = 0; r < walk.rows; ++r) {
    const int8_t* row = rows + r * 2 * kWholeLanes;
    const __m256i x = _mm256_set1_epi32(walk.pairs[r]);
    const __m256i first = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
    const __m256i second = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)));
    low = _mm256_add_epi32(low, _mm256_madd_epi16(first, x));
    high = _mm256_add_epi32(high, _mm256_madd_epi16(second, x));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums), low);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 8), high);
}

#define VQ_WIDEST_KERNEL_TARGET "avx512f,avx512bw,avx512vnni"
[[gnu::always_inline]] __attribute__((target(VQ_WIDEST_KERNEL_TARGET))) inline void WholeSumsWidest(
    const int8_t* rows, const WholeWalk& walk, int32_t* sums) {
  // A whole row in one register, products and sum in one instruction; two
  // sums, so that consecutive rows need not wait for each other.
  __m512i even = _mm512_setzero_si512(), odd = _mm512_setzero_si512();
  size_t r = 0;
  for (; r + 2 <= walk.rows; r += 2) {
    const int8_t* row = rows + r * 2 * kWholeLanes;
    even = _mm512_dpwssd_epi32(even, _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row))),
                               _mm512_set1_epi32(walk.pairs[r]));
    odd = _mm512_dpwssd_epi32(
        odd, _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * kWholeLanes))),
        _mm512_set1_epi32(walk.pairs[r + 1]));
  }
  if (r < walk.rows)
    even = _mm512_dpwssd_epi32(
        even, _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + r * 2 * kWholeLanes))),
        _mm512_set1_epi32(walk.pairs[r]));
  _mm512_storeu_si512(sums, _mm512_add_epi32(even, odd));
}
#else
[[gnu::always_inline]] inline void WholeSumsPortable(const int8_t* rows, const WholeWalk& walk, int32_t* sums) {
  for (size_t l = 0; l < kWholeLanes; ++l) sums[l] = 0;
  for (size_t r = 0; r < walk.rows; ++r) {
    const int32_t first = static_cast<int16_t>(walk.pairs[r] & 0xFFFF), second = walk.pairs[r] >> 16;
    for (size_t l = 0; l < kWholeLanes; ++l)
      sums[l] += rows[r * 2 * kWholeLanes + 2 * l] * first + rows[r * 2 * kWholeLanes + 2 * l + 1] * second;
  }
}
#endif

// Bounds on the distances of one block's lanes from their sums, F vectors at
// a time. With a template's exact values m, the features' x, their whole
// numbers times the scales m' and x': m x - m' x' = (m - m') x + m' (x - x'),
// of size at most |m - m'| |x| + (|m| + |m - m'|) |x - x'|.
template <typename F>
[[gnu::always_inline]] inline void Bounds(const int32_t* sums, const WholeWalk& walk, size_t block, float* lower,
                                          float* upper) {
  constexpr size_t kWidth = sizeof(F) / sizeof(float);
  typedef int I __attribute__((vector_size(sizeof(F))));
  for (size_t at = 0; at < kWholeLanes; at += kWidth) {
    I sum;
    F scale, error, length;
    const size_t t = block * kWholeLanes + at;
    std::memcpy(&sum, sums + at, sizeof sum);
    std::memcpy(&scale, walk.scales + t, sizeof scale);
    std::memcpy(&error, walk.errors + t, sizeof error);
    std::memcpy(&length, walk.lengths + t, sizeof length);
    const F distance = 1.0f - __builtin_convertvector(sum, F) * scale * walk.scale;
    const F radius =
        error * walk.xLength + (length + error) * walk.xError + kWholeMargin * (1.0f + length * walk.xLength);
    const F low = distance - radius, high = distance + radius;
    std::memcpy(lower + at, &low, sizeof low);
    std::memcpy(upper + at, &high, sizeof high);
  }
}

// Bounds of blocks first .. first + blocks - 1, kWholeLanes values each.
void WholeBoundsPortable(const WholeWalk& walk, size_t first, size_t blocks, float* lower, float* upper) {
  for (size_t b = first, to = 0; b < first + blocks; ++b, to += kWholeLanes) {
    int32_t sums[kWholeLanes];
    WholeSumsPortable(walk.Rows(b), walk, sums);
    Bounds<Floats4>(sums, walk, b, lower + to, upper + to);
  }
}

#ifdef VQ_WIDE_KERNEL
typedef float Floats16 __attribute__((vector_size(16 * sizeof(float))));

__attribute__((target("avx2"))) void WholeBoundsWide(const WholeWalk& walk, size_t first, size_t blocks, float* lower,
                                                     float* upper) {
  for (size_t b = first, to = 0; b < first + blocks; ++b, to += kWholeLanes) {
    int32_t sums[kWholeLanes];
    WholeSumsWide(walk.Rows(b), walk, sums);
    Bounds<Floats8>(sums, walk, b, lower + to, upper + to);
  }
}

__attribute__((target(VQ_WIDEST_KERNEL_TARGET))) void WholeBoundsWidest(const WholeWalk& walk, size_t first,
                                                                       size_t blocks, float* lower, float* upper) {
  for (size_t b = first, to = 0; b < first + blocks; ++b, to += kWholeLanes) {
    int32_t sums[kWholeLanes];
    WholeSumsWidest(walk.Rows(b), walk, sums);
    Bounds<Floats16>(sums, walk, b, lower + to, upper + to);
  }
}
#endif

// The smallest value of a block of whole-number bounds.
float SmallestOf(const float* values) {
  Floats4 m;
  std::memcpy(&m, values, sizeof m);
  for (size_t at = 4; at < kWholeLanes; at += 4) {
    Floats4 v;
    std::memcpy(&v, values + at, sizeof v);
    m = m < v ? m : v;
  }
  const Floats4 swapped = __builtin_shufflevector(m, m, 2, 3, 0, 1);
  m = m < swapped ? m : swapped;
  return std::min(m[0], m[1]);
}

// The lanes of such a block (bit l: lane l) whose value is at most the limit.
unsigned LanesAtMost(const float* values, float limit) {
  unsigned mask = 0;
  for (size_t at = 0; at < kWholeLanes; at += 4) {
    Floats4 v;
    std::memcpy(&v, values + at, sizeof v);
    mask |= LaneMask(v <= limit) << at;
  }
  return mask;
}

}  // namespace

void PackedTemplates::Assign(const std::vector<const double*>& vectors, size_t length) {
  count_ = vectors.size();
  length_ = length;
  const size_t blocks = (count_ + kLanes - 1) / kLanes, wholeBlocks = (count_ + kWholeLanes - 1) / kWholeLanes;
  half_ = length / 2 / 4 * 4;
  exact_.resize(count_ * length);
  rounded_.assign(blocks * length * kLanes, 0.0f);
  lengths_.assign(std::max(blocks * kLanes, wholeBlocks * kWholeLanes), 0.0f);
  tailLengths_.assign(blocks * kLanes, -std::numeric_limits<float>::infinity());
  for (size_t t = 0; t < count_; ++t) {
    std::copy(vectors[t], vectors[t] + length, exact_.begin() + static_cast<std::ptrdiff_t>(t * length));
    for (size_t i = 0; i < length; ++i) {
      const size_t row = i < half_ ? (t / kLanes) * half_ + i
                                   : blocks * half_ + (t / kLanes) * (length - half_) + (i - half_);
      rounded_[row * kLanes + t % kLanes] = static_cast<float>(vectors[t][i]);
    }
    lengths_[t] = static_cast<float>(LengthOf(vectors[t], length));
    tailLengths_[t] = static_cast<float>(LengthOf(vectors[t] + half_, length - half_));
  }

  pairs_ = (length + 1) / 2;
  whole_.assign(wholeBlocks * pairs_ * kWholeLanes * 2, 0);
  scales_.assign(wholeBlocks * kWholeLanes, 0.0f);
  wholeErrors_.assign(wholeBlocks * kWholeLanes, 0.0f);
  wholeScreened_ = count_ > 0 && length > 0;
  std::vector<int16_t> values(length);
  for (size_t t = 0; t < count_ && wholeScreened_; ++t) {
    double error = 0.0;
    wholeScreened_ = ToWhole(vectors[t], length, kTemplateWholes, values.data(), &scales_[t], &error);
    wholeErrors_[t] = static_cast<float>(error);
    for (size_t i = 0; i < length; ++i)
      whole_[(((t / kWholeLanes) * pairs_ + i / 2) * kWholeLanes + t % kWholeLanes) * 2 + i % 2] =
          static_cast<int8_t>(values[i]);
  }
  if (!wholeScreened_) whole_.clear();
}

void PackedTemplates::Prefetch(size_t t) const {
  if (t >= count_) return;
  const size_t blocks = (count_ + kLanes - 1) / kLanes, block = t / kLanes;
  const float* rows = rounded_.data() + block * half_ * kLanes;
  const float* tail = rounded_.data() + (blocks * half_ + block * (length_ - half_)) * kLanes;
  // Four lines of each part: the rest follows in order, which the processor
  // sees for itself.
  for (size_t line = 0; line < 4; ++line) {
    __builtin_prefetch(rows + line * 16);
    __builtin_prefetch(tail + line * 16);
  }
}

void PackedTemplates::PrefetchExact(size_t t) const {
  if (t >= count_) return;
  const double* row = exact_.data() + t * length_;
  for (size_t at = 0; at < length_; at += 8) __builtin_prefetch(row + at);
}

double PackedTemplates::CosineDistance(const double* features, size_t t) const {
  return t < count_ ? ExactDistance(exact_.data() + t * length_, features, length_) : kInfinity;
}

bool PackedTemplates::WideKernelAvailable() {
#ifdef VQ_WIDE_KERNEL
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

bool PackedTemplates::WidestKernelAvailable() {
#ifdef VQ_WIDE_KERNEL
  static const bool available = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
  return available;
#else
  return false;
#endif
}

PackedTemplates::Query PackedTemplates::Prepare(const double* features) const {
  Query query{features, std::vector<float>(features, features + length_), LengthOf(features, length_),
              LengthOf(features + half_, length_ - half_), {}, 0.0f, 0.0};
  if (wholeScreened_) {
    // No sum of 2 pairs_ products with the templates' bytes leaves an int.
    const int limit = static_cast<int>(std::min<size_t>(32767, 2147483647 / (2 * pairs_ * kTemplateWholes)));
    std::vector<int16_t> values(2 * pairs_, 0);
    if (ToWhole(features, length_, limit, values.data(), &query.scale, &query.wholeError)) {
      query.wholePairs.resize(pairs_);
      for (size_t r = 0; r < pairs_; ++r) {
        const uint32_t first = static_cast<uint16_t>(values[2 * r]), second = static_cast<uint16_t>(values[2 * r + 1]);
        query.wholePairs[r] = static_cast<int32_t>(first | second << 16);
      }
    }
  }
  return query;
}

bool PackedTemplates::WholeBounds(const Query& query, size_t firstBlock, size_t blocks, float* lower, float* upper,
                                  Kernel kernel) const {
  if (!wholeScreened_ || query.wholePairs.size() != pairs_) return false;
  const WholeWalk walk = {whole_.data(), scales_.data(), wholeErrors_.data(), lengths_.data(),
                          query.wholePairs.data(), pairs_, query.scale, static_cast<float>(query.length),
                          static_cast<float>(query.wholeError)};
  if (kernel == Kernel::kAuto) kernel = Kernel::kWidest;
#ifdef VQ_WIDE_KERNEL
  if (kernel == Kernel::kWidest && WidestKernelAvailable()) {
    WholeBoundsWidest(walk, firstBlock, blocks, lower, upper);
    return true;
  }
  if (kernel != Kernel::kPortable && WideKernelAvailable()) {
    WholeBoundsWide(walk, firstBlock, blocks, lower, upper);
    return true;
  }
#endif
  WholeBoundsPortable(walk, firstBlock, blocks, lower, upper);
  return true;
}

bool PackedTemplates::DistanceBounds(const Query& query, size_t first, size_t n, float* lower, float* upper,
                                     Kernel kernel) const {
  if (n == 0 || first + n > count_) return false;
  const size_t firstBlock = first / kWholeLanes, blocks = (first + n + kWholeLanes - 1) / kWholeLanes - firstBlock;
  std::vector<float> low(blocks * kWholeLanes), high(blocks * kWholeLanes);
  if (!WholeBounds(query, firstBlock, blocks, low.data(), high.data(), kernel)) return false;
  const auto from = static_cast<std::ptrdiff_t>(first - firstBlock * kWholeLanes);
  const auto to = from + static_cast<std::ptrdiff_t>(n);
  std::copy(low.begin() + from, low.begin() + to, lower);
  std::copy(high.begin() + from, high.begin() + to, upper);
  return true;
}

bool PackedTemplates::LowerBounds(const Query& query, const std::vector<size_t>& templates, float* lower,
                                  Kernel kernel) const {
  for (size_t t : templates)
    if (t >= count_) return false;
  float low[kWholeLanes], high[kWholeLanes];
  for (size_t i = 0; i < templates.size();) {
    const size_t block = templates[i] / kWholeLanes;
    // The next block wanted, while this one is worked on: blocks of
    // different labels lie far apart.
    for (size_t j = i; j < templates.size(); ++j)
      if (templates[j] / kWholeLanes != block) {
        const int8_t* next = whole_.data() + (templates[j] / kWholeLanes) * pairs_ * kWholeLanes * 2;
        for (size_t at = 0; at < pairs_ * kWholeLanes * 2; at += 64) __builtin_prefetch(next + at);
        break;
      }
    if (!WholeBounds(query, block, 1, low, high, kernel)) return false;
    for (; i < templates.size() && templates[i] / kWholeLanes == block; ++i) lower[i] = low[templates[i] % kWholeLanes];
  }
  return true;
}

std::vector<size_t> PackedTemplates::Nearest(const double* features, size_t count, Kernel kernel) const {
  const Query query = Prepare(features);
  const size_t blocks = (count_ + kWholeLanes - 1) / kWholeLanes;
  // Lower and upper bounds, worked out below.
  const std::unique_ptr<float[]> bounds(new float[2 * blocks * kWholeLanes]);
  float* lower = bounds.get();
  float* upper = lower + blocks * kWholeLanes;
  if (!WholeBounds(query, 0, blocks, lower, upper, kernel)) return NearestScreenedInFloats(query, count);
  count = std::min(count, count_);
  if (count == 0) return {};
  std::fill(upper + count_, upper + blocks * kWholeLanes, std::numeric_limits<float>::infinity());
  // A limit all the nearest lie within: as many templates as wanted have
  // upper bounds up to it, one in each of as many blocks (the smallest of
  // their blocks), or all upper bounds when there are fewer blocks.
  float limit;
  if (count <= blocks) {
    // The smallest of the blocks' smallest so far, ascending: most blocks
    // are turned away by the last one.
    std::vector<float> kept(count);
    for (size_t b = 0; b < count; ++b) kept[b] = SmallestOf(upper + b * kWholeLanes);
    std::sort(kept.begin(), kept.end());
    for (size_t b = count; b < blocks; ++b) {
      const float smallest = SmallestOf(upper + b * kWholeLanes);
      if (!(smallest < kept[count - 1])) continue;
      size_t at = count - 1;
      for (; at > 0 && kept[at - 1] > smallest; --at) kept[at] = kept[at - 1];
      kept[at] = smallest;
    }
    limit = kept[count - 1];
  } else {
    std::nth_element(upper, upper + (count - 1), upper + count_);
    limit = upper[count - 1];
  }
  // No template whose lower bound lies beyond the limit is among the
  // nearest. The exact distances of the others, their rows fetched first.
  std::vector<std::pair<double, size_t>> near;
  near.reserve(2 * count);
  for (size_t first = 0; first < count_; first += kWholeLanes) {
    unsigned lanes = LanesAtMost(lower + first, limit);
    if (first + kWholeLanes > count_) lanes &= (1u << (count_ - first)) - 1;
    for (; lanes != 0; lanes &= lanes - 1) {
      const size_t t = first + static_cast<size_t>(__builtin_ctz(lanes));
      PrefetchExact(t);
      near.emplace_back(0.0, t);
    }
  }
  for (auto& [distance, t] : near) distance = ExactDistance(exact_.data() + t * length_, features, length_);
  std::sort(near.begin(), near.end());
  std::vector<size_t> nearest;
  for (size_t i = 0; i < count && i < near.size(); ++i) nearest.push_back(near[i].second);
  return nearest;
}

std::vector<size_t> PackedTemplates::NearestScreenedInFloats(const Query& query, size_t count) const {
  constexpr size_t kChunk = 8 * kLanes;
  double d[kChunk];
  std::vector<std::pair<double, size_t>> heap;  // the largest distance on top
  heap.reserve(count + 1);
  // Once the heap is full, the distance on its top; kept at hand, as most
  // templates are turned away.
  bool full = count == 0;
  double top = -kInfinity;
  for (size_t first = 0; first < count_; first += kChunk) {
    const size_t n = std::min(kChunk, count_ - first);
    CosineDistances(query, first, n, d, full ? top : kInfinity);
    for (size_t i = 0; i < n; ++i) {
      if (full && !(d[i] < top)) continue;
      heap.emplace_back(d[i], first + i);
      std::push_heap(heap.begin(), heap.end());
      if (heap.size() > count) {
        std::pop_heap(heap.begin(), heap.end());
        heap.pop_back();
      }
      full = heap.size() == count;
      if (full) top = heap.front().first;
    }
  }
  std::vector<size_t> nearest;
  for (const auto& entry : heap) nearest.push_back(entry.second);
  return nearest;
}

void PackedTemplates::CosineDistances(const Query& query, size_t first, size_t n, double* out, double limit,
                                      Kernel kernel, unsigned lanes) const {
  if (n == 0 || first % kLanes != 0 || first + n > count_ || query.rounded.size() != length_) return;
  if (kernel == Kernel::kAuto || kernel == Kernel::kWidest)
    kernel = WideKernelAvailable() ? Kernel::kWide : Kernel::kPortable;
  // Vectors long enough for float rounding to matter are not screened.
  // Values out of the floats' range make infinite or undefined sums, which
  // never count as beyond the limit.
  if (length_ > kMaxScreenedLength) limit = kInfinity;
  const Walk walk = {query.features, query.rounded.data(), count_, length_, half_, query.length, query.tailLength,
                     limit, lanes};
#ifdef VQ_WIDE_KERNEL
  if (kernel == Kernel::kWide && WideKernelAvailable()) {
    WalkWide(rounded_.data(), exact_.data(), lengths_.data(), tailLengths_.data(), walk, first, n, out);
    return;
  }
#endif
  WalkPortable(rounded_.data(), exact_.data(), lengths_.data(), tailLengths_.data(), walk, first, n, out);
}
