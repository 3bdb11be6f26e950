#include <corvin/seqdist.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace corvin::seqdist {

std::string_view image(alphabet_type v) {
  static constexpr std::string_view names[] = {"AUTO", "NUCLEOTIDE", "AMINO_ACID"};
  return names[static_cast<int>(v)];
}

std::string_view image(deletion_type v) {
  static constexpr std::string_view names[] = {"PAIRWISE", "COMPLETE"};
  return names[static_cast<int>(v)];
}

std::string_view image(model_type v) {
  static constexpr std::string_view names[] = {"RAW", "N",    "TS",     "TV",      "JC69",  "K80",
                                               "F81", "TN93", "LOGDET", "POISSON", "KIMURA"};
  return names[static_cast<int>(v)];
}

bool takes(model_type model, alphabet_type alphabet) {
  switch (model) {
    case model_type::RAW:
    case model_type::N: return true;
    case model_type::POISSON:
    case model_type::KIMURA: return alphabet == alphabet_type::AMINO_ACID;
    default: return alphabet == alphabet_type::NUCLEOTIDE;
  }
}

bool takes_gamma(model_type model) {
  return model == model_type::JC69 || model == model_type::K80 || model == model_type::F81 ||
         model == model_type::TN93;
}

namespace {

// What the encoder makes of each byte: bit 0 set for a known state, the state's code above it.
using state_table = std::array<std::uint8_t, 256>;

// Nucleotide codes: two bits, the high one set for the pyrimidines, so that a transition changes
// only the low bit. A 00, G 01, C 10, T 11.
constexpr int code_a = 0, code_g = 1, code_c = 2, code_t = 3;

constexpr state_table known_states(std::string_view upper_letters, const int* codes) {
  state_table t{};
  for (std::size_t k = 0; k < upper_letters.size(); ++k) {
    const auto v = static_cast<std::uint8_t>(1 | codes[k] << 1);
    const auto upper = static_cast<unsigned char>(upper_letters[k]);
    t[upper] = v;
    t[upper + ('a' - 'A')] = v;
  }
  return t;
}

constexpr int nucleotide_code_list[] = {code_a, code_g, code_c, code_t, code_t};
constexpr state_table nucleotide_states = known_states("AGCTU", nucleotide_code_list);

constexpr int amino_acid_code_list[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                        10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr state_table amino_acid_states =
    known_states("ACDEFGHIKLMNPQRSTVWY", amino_acid_code_list);

// The letters that leave an alignment nucleotide: the four bases, U and the ambiguity codes.
constexpr char_set nucleotide_letters{"ACGTURYKMSWBDHVNacgturykmswbdhvn"};
constexpr char_set letters = char_set::range('A', 'Z') | char_set::range('a', 'z');

// ------------------------------------------------------------------ encoding

// Each sequence as bit planes over 64-site words: for every word, a mask of the known sites
// followed by `planes` words holding bit p of the state's code at each site (0 where unknown).
struct encoded_alignment {
  int planes = 0;  // 2 for nucleotides, 5 for amino acids
  std::size_t words = 0;
  std::size_t stride = 0;  // words * (planes + 1)
  std::vector<std::uint64_t> bits;

  const std::uint64_t* sequence(std::size_t t) const { return bits.data() + t * stride; }
};

// One sequence's words: for each 64 sites, the known mask and the `Planes` code planes.
template <int Planes>
void encode_sequence(std::string_view data, const state_table& states, std::uint64_t* out) {
  constexpr std::size_t width = Planes + 1;
  for (std::size_t from = 0; from < data.size(); from += 64, out += width) {
    const std::size_t count = std::min<std::size_t>(64, data.size() - from);
    std::uint64_t plane[width] = {};
    for (std::size_t g = 0; g < count; g += 8) {
      std::uint64_t v = 0;  // eight sites' state bytes
      const std::size_t m = std::min<std::size_t>(8, count - g);
      for (std::size_t k = 0; k < m; ++k)
        v |= std::uint64_t{states[static_cast<unsigned char>(data[from + g + k])]} << (8 * k);
      // Bit p of each of the eight bytes, gathered into eight bits by one multiplication.
      for (std::size_t p = 0; p < width; ++p)
        plane[p] |= (((v >> p) & 0x0101010101010101u) * 0x0102040810204080u >> 56) << g;
    }
    std::copy(plane, plane + width, out);
  }
}

// Runs fn(0), ..., fn(count - 1) at once, fn(0) on the calling thread, and waits for all;
// count >= 1.
template <class Fn>
void in_threads(std::size_t count, Fn fn) {
  std::vector<std::jthread> helpers;
  helpers.reserve(count - 1);
  for (std::size_t t = 1; t < count; ++t) helpers.emplace_back(fn, t);
  fn(std::size_t{0});
}

// The counts of A, C, G and T over the known states of an encoded nucleotide alignment.
std::array<std::int64_t, 4> base_counts(const encoded_alignment& e, std::size_t n) {
  std::array<std::int64_t, 4> c{};
  const std::uint64_t* x = e.bits.data();
  for (std::size_t w = 0; w < n * e.words; ++w, x += 3) {
    c[0] += std::popcount(x[0] & ~x[1] & ~x[2]);
    c[1] += std::popcount(x[0] & ~x[1] & x[2]);
    c[2] += std::popcount(x[1] & ~x[2]);
    c[3] += std::popcount(x[1] & x[2]);
  }
  return c;
}

// The alignment as bit planes, the sequences split over `threads` threads; `frequencies`, when
// given, receives those of A, C, G and T over the known states before any deletion.
encoded_alignment encode(std::span<const sequence_type> seqs, alphabet_type alphabet,
                         deletion_type deletion, std::size_t threads,
                         std::array<double, 4>* frequencies) {
  encoded_alignment e;
  e.planes = alphabet == alphabet_type::NUCLEOTIDE ? 2 : 5;
  const std::size_t sites = seqs.front().data.size();
  e.words = (sites + 63) / 64;
  const auto width = static_cast<std::size_t>(e.planes) + 1;
  e.stride = e.words * width;
  e.bits.assign(seqs.size() * e.stride, 0);
  std::atomic<std::size_t> next{0};
  in_threads(std::min(threads, seqs.size()), [&](std::size_t) {
    for (std::size_t t = next.fetch_add(1); t < seqs.size(); t = next.fetch_add(1)) {
      std::uint64_t* out = e.bits.data() + t * e.stride;
      if (alphabet == alphabet_type::NUCLEOTIDE)
        encode_sequence<2>(seqs[t].data, nucleotide_states, out);
      else
        encode_sequence<5>(seqs[t].data, amino_acid_states, out);
    }
  });
  if (frequencies != nullptr) {
    const std::array<std::int64_t, 4> c = base_counts(e, seqs.size());
    const std::int64_t total = c[0] + c[1] + c[2] + c[3];
    for (std::size_t b = 0; b < 4; ++b)
      (*frequencies)[b] = total == 0 ? 0.0 : static_cast<double>(c[b]) / static_cast<double>(total);
  }
  if (deletion == deletion_type::COMPLETE) {
    // Only the sites known in every sequence stay known.
    std::vector<std::uint64_t> common(e.words, ~std::uint64_t{0});
    for (std::size_t t = 0; t < seqs.size(); ++t)
      for (std::size_t w = 0; w < e.words; ++w) common[w] &= e.sequence(t)[w * width];
    for (std::size_t t = 0; t < seqs.size(); ++t) {
      std::uint64_t* out = e.bits.data() + t * e.stride;
      for (std::size_t w = 0; w < e.words; ++w)
        for (std::size_t p = 0; p < width; ++p) out[w * width + p] &= common[w];
    }
  }
  return e;
}

// ------------------------------------------------------------------ counting

// What a pair of sequences shares: exact counts over its compared sites.
struct pair_counts {
  std::int64_t sites = 0;  // compared: both states known
  std::int64_t differences = 0;
  std::int64_t transitions_ag = 0;
  std::int64_t transitions_ct = 0;
  std::int64_t transversions = 0;
  std::array<std::int64_t, 16> table{};  // [4 * code of x + code of y]
};

// What the model needs counted.
enum class count_kind { DIFFERENCES_2, DIFFERENCES_5, CLASSES, TABLE };

count_kind needed(model_type model, alphabet_type alphabet) {
  switch (model) {
    case model_type::TS:
    case model_type::TV:
    case model_type::K80:
    case model_type::TN93: return count_kind::CLASSES;
    case model_type::LOGDET: return count_kind::TABLE;
    default:
      return alphabet == alphabet_type::NUCLEOTIDE ? count_kind::DIFFERENCES_2
                                                   : count_kind::DIFFERENCES_5;
  }
}

[[gnu::always_inline]] inline std::int64_t ones(std::uint64_t x) { return std::popcount(x); }

// The counts of one pair. Inlined into the tile loops, so that the population counts compile to
// the instruction the loop's target offers.
template <count_kind K>
[[gnu::always_inline]] inline pair_counts count_pair(const std::uint64_t* x, const std::uint64_t* y,
                                                     std::size_t words) {
  pair_counts c;
  if constexpr (K == count_kind::DIFFERENCES_2 || K == count_kind::DIFFERENCES_5) {
    constexpr std::size_t width = K == count_kind::DIFFERENCES_2 ? 3 : 6;
    std::int64_t sites = 0, differences = 0;
    for (std::size_t w = 0; w < words; ++w, x += width, y += width) {
      const std::uint64_t known = x[0] & y[0];
      std::uint64_t differ = 0;
      for (std::size_t p = 1; p < width; ++p) differ |= x[p] ^ y[p];
      sites += ones(known);
      differences += ones(known & differ);
    }
    c.sites = sites;
    c.differences = differences;
  } else if constexpr (K == count_kind::CLASSES) {
    std::int64_t sites = 0, ct = 0, ts = 0, tv = 0;
    for (std::size_t w = 0; w < words; ++w, x += 3, y += 3) {
      const std::uint64_t known = x[0] & y[0];
      const std::uint64_t low = x[1] ^ y[1];
      const std::uint64_t high = x[2] ^ y[2];
      const std::uint64_t transition = known & low & ~high;
      sites += ones(known);
      ts += ones(transition);
      ct += ones(transition & x[2]);  // both pyrimidines
      tv += ones(known & high);
    }
    c.sites = sites;
    c.transitions_ct = ct;
    c.transitions_ag = ts - ct;
    c.transversions = tv;
    c.differences = ts + tv;
  } else {
    for (std::size_t w = 0; w < words; ++w, x += 3, y += 3) {
      const std::uint64_t known = x[0] & y[0];
      std::uint64_t in_x[4], in_y[4];
      for (int s = 0; s < 4; ++s) {
        const std::uint64_t lx = s & 1 ? x[1] : ~x[1], hx = s & 2 ? x[2] : ~x[2];
        const std::uint64_t ly = s & 1 ? y[1] : ~y[1], hy = s & 2 ? y[2] : ~y[2];
        in_x[s] = known & lx & hx;
        in_y[s] = ly & hy;
      }
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
          c.table[static_cast<std::size_t>(4 * a + b)] += ones(in_x[a] & in_y[b]);
    }
    for (int a = 0; a < 4; ++a) {
      const std::int64_t row = c.table[static_cast<std::size_t>(4 * a)] +
                               c.table[static_cast<std::size_t>(4 * a + 1)] +
                               c.table[static_cast<std::size_t>(4 * a + 2)] +
                               c.table[static_cast<std::size_t>(4 * a + 3)];
      c.sites += row;
      c.differences += row - c.table[static_cast<std::size_t>(5 * a)];
    }
  }
  return c;
}

// ------------------------------------------------------------------ models

// Everything a model needs besides the counts of a pair.
struct model_context {
  model_type model;
  std::optional<double> gamma;
  std::array<double, 4> f{};  // A, C, G, T
};

// The logarithm's part of a distance: -ln(w), or α(w^(-1/α) - 1) with a gamma shape α.
double rate_term(double w, const std::optional<double>& gamma) {
  if (!gamma) return -std::log(w);
  return *gamma * (std::pow(w, -1.0 / *gamma) - 1.0);
}

// The distance of a pair, or NaN when the model cannot give it; `worst`, when given, receives the
// smallest argument of a logarithm (NaN when one is undefined).
double distance_of(const model_context& m, const pair_counts& c, double* worst = nullptr) {
  const auto count = [](std::int64_t k) { return static_cast<double>(k); };
  const bool counted =
      m.model == model_type::N || m.model == model_type::TS || m.model == model_type::TV;
  if (c.sites == 0 && !counted) {
    if (worst != nullptr) *worst = std::nan("");
    return std::nan("");
  }
  const double big_l = count(c.sites);
  const double p = count(c.differences) / big_l;
  double args[3] = {1.0, 1.0, 1.0};
  double weights[3] = {0.0, 0.0, 0.0};
  double constant = 0.0;
  switch (m.model) {
    case model_type::RAW: return p;
    case model_type::N: return count(c.differences);
    case model_type::TS: return count(c.transitions_ag + c.transitions_ct);
    case model_type::TV: return count(c.transversions);
    case model_type::JC69:
      args[0] = 1.0 - 4.0 * p / 3.0;
      weights[0] = 0.75;
      break;
    case model_type::K80: {
      const double s = count(c.transitions_ag + c.transitions_ct) / big_l;
      const double v = count(c.transversions) / big_l;
      args[0] = 1.0 - 2.0 * s - v;
      args[1] = 1.0 - 2.0 * v;
      weights[0] = 0.5;
      weights[1] = 0.25;
      break;
    }
    case model_type::F81: {
      const double e =
          1.0 - (m.f[0] * m.f[0] + m.f[1] * m.f[1] + m.f[2] * m.f[2] + m.f[3] * m.f[3]);
      args[0] = 1.0 - p / e;
      weights[0] = e;
      break;
    }
    case model_type::TN93: {
      const double fa = m.f[0], fc = m.f[1], fg = m.f[2], ft = m.f[3];
      const double gr = fa + fg, gy = fc + ft;
      const double k1 = 2.0 * fa * fg / gr;
      const double k2 = 2.0 * fc * ft / gy;
      const double k3 = 2.0 * (gr * gy - fa * fg * gy / gr - fc * ft * gr / gy);
      const double p1 = count(c.transitions_ag) / big_l;
      const double p2 = count(c.transitions_ct) / big_l;
      const double q = count(c.transversions) / big_l;
      args[0] = 1.0 - p1 / k1 - q / (2.0 * gr);
      args[1] = 1.0 - p2 / k2 - q / (2.0 * gy);
      args[2] = 1.0 - q / (2.0 * gr * gy);
      weights[0] = k1;
      weights[1] = k2;
      weights[2] = k3;
      break;
    }
    case model_type::LOGDET: {
      // The determinant of the 4 x 4 table divided by L, by Gaussian elimination with partial
      // pivoting.
      double a[4][4];
      for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t k = 0; k < 4; ++k) a[r][k] = count(c.table[4 * r + k]) / big_l;
      double det = 1.0;
      for (std::size_t k = 0; k < 4; ++k) {
        std::size_t pivot = k;
        for (std::size_t r = k + 1; r < 4; ++r)
          if (std::fabs(a[r][k]) > std::fabs(a[pivot][k])) pivot = r;
        if (a[pivot][k] == 0.0) {
          det = 0.0;
          break;
        }
        if (pivot != k) {
          for (std::size_t q = 0; q < 4; ++q) std::swap(a[k][q], a[pivot][q]);
          det = -det;
        }
        det *= a[k][k];
        for (std::size_t r = k + 1; r < 4; ++r) {
          const double factor = a[r][k] / a[k][k];
          for (std::size_t q = k; q < 4; ++q) a[r][q] -= factor * a[k][q];
        }
      }
      args[0] = det;
      weights[0] = 0.25;
      constant = -std::log(4.0);
      break;
    }
    case model_type::POISSON:
      args[0] = 1.0 - p;
      weights[0] = 1.0;
      break;
    case model_type::KIMURA:
      args[0] = 1.0 - p - 0.2 * p * p;
      weights[0] = 1.0;
      break;
  }
  double smallest = args[0];  // NaN once any argument is NaN
  for (const double w : args)
    if (std::isnan(w) || w < smallest) smallest = w;
  if (worst != nullptr) *worst = smallest;
  if (!(smallest > 0.0)) return std::nan("");
  // LogDet's constant makes 0 from an exact computation; rounding may leave a trace below it.
  const double d = weights[0] * rate_term(args[0], m.gamma) +
                   weights[1] * rate_term(args[1], m.gamma) +
                   weights[2] * rate_term(args[2], m.gamma) + constant;
  return d < 0.0 && d > -1e-12 ? 0.0 : d;
}

// True for a distance that single precision holds as a non-negative real.
bool storable(double d) { return d >= 0.0 && d < 0x1.ffffffp+127; }

// ------------------------------------------------------------------ the pairs

// The pairs (i, j), i < j, are split into fixed tiles: the rows of a band of `tile_rows`
// sequences against the columns of another band, or of the same band. A thread takes the next
// tile not taken. Each pair is computed alone, so the result does not depend on which thread took
// it; a tile's sequences stay in the cache while its pairs are counted.
constexpr std::size_t tile_rows = 16;

struct pair_job {
  const encoded_alignment* e;
  const model_context* m;
  fast_dist_mat_type* out;
  std::size_t n;
  std::size_t bands;                    // ceil(n / tile_rows)
  std::vector<std::size_t> band_start;  // tile number of (band, band)
  std::atomic<std::size_t> next_tile{0};

  std::size_t tiles() const { return bands * (bands + 1) / 2; }
  /// i * n + j of no pair: later in the order of the rows than every pair.
  std::size_t none() const { return n * n; }
};

// Computes the pairs of one tile into job.out; returns i * n + j of its first pair (in the order
// of the rows) whose distance is undefined, or job.none().
template <count_kind K>
[[gnu::always_inline]] inline std::size_t run_tile(pair_job& job, std::size_t tile) {
  const auto row_band = static_cast<std::size_t>(
      std::upper_bound(job.band_start.begin(), job.band_start.end(), tile) -
      job.band_start.begin() - 1);
  const std::size_t col_band = row_band + (tile - job.band_start[row_band]);
  const std::size_t rows_end = std::min(job.n, (row_band + 1) * tile_rows);
  const std::size_t cols_end = std::min(job.n, (col_band + 1) * tile_rows);
  std::size_t failed = job.none();
  for (std::size_t j = col_band * tile_rows; j < cols_end; ++j) {
    const std::uint64_t* y = job.e->sequence(j);
    for (std::size_t i = row_band * tile_rows; i < std::min(rows_end, j); ++i) {
      const pair_counts c = count_pair<K>(job.e->sequence(i), y, job.e->words);
      const double d = distance_of(*job.m, c);
      if (storable(d)) {
        const float x = static_cast<float>(d);
        job.out->set(static_cast<int>(i), static_cast<int>(j), x);
        job.out->set(static_cast<int>(j), static_cast<int>(i), x);
      } else {
        failed = std::min(failed, i * job.n + j);
      }
    }
  }
  return failed;
}

// Takes tiles until none is left; returns i * n + j of the first failing pair met, or
// job.none().
template <count_kind K>
[[gnu::always_inline]] inline std::size_t drain(pair_job& job) {
  std::size_t failed = job.none();
  for (std::size_t t = job.next_tile.fetch_add(1); t < job.tiles(); t = job.next_tile.fetch_add(1))
    failed = std::min(failed, run_tile<K>(job, t));
  return failed;
}

template <count_kind K>
std::size_t run_tiles_generic(pair_job& job) {
  return drain<K>(job);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same loop compiled for the population-count instruction, taken when the processor has it.
template <count_kind K>
[[gnu::target("popcnt")]] std::size_t run_tiles_popcnt(pair_job& job) {
  return drain<K>(job);
}
bool has_popcnt() { return __builtin_cpu_supports("popcnt"); }
#else
template <count_kind K>
std::size_t run_tiles_popcnt(pair_job& job) {
  return drain<K>(job);
}
bool has_popcnt() { return false; }
#endif

template <count_kind K>
std::size_t run_tiles(pair_job& job) {
  static const bool popcnt = has_popcnt();
  return popcnt ? run_tiles_popcnt<K>(job) : run_tiles_generic<K>(job);
}

std::size_t run_tiles(pair_job& job, count_kind kind) {
  switch (kind) {
    case count_kind::DIFFERENCES_2: return run_tiles<count_kind::DIFFERENCES_2>(job);
    case count_kind::DIFFERENCES_5: return run_tiles<count_kind::DIFFERENCES_5>(job);
    case count_kind::CLASSES: return run_tiles<count_kind::CLASSES>(job);
    case count_kind::TABLE: return run_tiles<count_kind::TABLE>(job);
  }
  return job.none();
}

pair_counts count_pair(const encoded_alignment& e, count_kind kind, std::size_t i, std::size_t j) {
  switch (kind) {
    case count_kind::DIFFERENCES_2:
      return count_pair<count_kind::DIFFERENCES_2>(e.sequence(i), e.sequence(j), e.words);
    case count_kind::DIFFERENCES_5:
      return count_pair<count_kind::DIFFERENCES_5>(e.sequence(i), e.sequence(j), e.words);
    case count_kind::CLASSES:
      return count_pair<count_kind::CLASSES>(e.sequence(i), e.sequence(j), e.words);
    case count_kind::TABLE: break;
  }
  return count_pair<count_kind::TABLE>(e.sequence(i), e.sequence(j), e.words);
}

std::string value_text(double x) {
  if (std::isnan(x)) return "not a number";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", x);
  return text;
}

[[noreturn]] void fail_pair(std::span<const sequence_type> seqs, const model_context& m,
                            deletion_type deletion, const pair_counts& c, std::size_t i,
                            std::size_t j) {
  const std::string model(image(m.model));
  std::string what = "the " + model + " distance of taxa " + quoted(seqs[i].label) + " and " +
                     quoted(seqs[j].label) + " is undefined: ";
  if (c.sites == 0) {
    what += deletion == deletion_type::PAIRWISE
                ? "no site where both hold a known state (0 compared sites, p undefined)"
                : "no site where every sequence holds a known state (0 compared sites, p "
                  "undefined)";
    throw undefined_distance_error(what + "; no model gives a distance without compared sites");
  }
  double worst = 0.0;
  const double d = distance_of(m, c, &worst);
  what += std::to_string(c.differences) + " of " + std::to_string(c.sites) +
          " compared sites differ (p = " +
          value_text(static_cast<double>(c.differences) / static_cast<double>(c.sites)) + "), ";
  if (std::isnan(worst))
    what += "a base frequency of the alignment is zero";
  else if (!(worst > 0.0))
    what += "the model saturates (the argument of its logarithm is " + value_text(worst) +
            ", not positive)";
  else
    what += "the distance " + value_text(d) + " is beyond single precision";
  throw undefined_distance_error(what + "; the raw model gives p");
}

std::size_t thread_count(int asked) {
  const std::size_t t =
      asked > 0 ? static_cast<std::size_t>(asked) : std::thread::hardware_concurrency();
  return std::max<std::size_t>(t, 1);
}

}  // namespace

alphabet_type detect_alphabet(std::span<const sequence_type> seqs) {
  for (const sequence_type& s : seqs)
    for (const char c : s.data)
      if (letters.contains(c) && !nucleotide_letters.contains(c)) return alphabet_type::AMINO_ACID;
  return alphabet_type::NUCLEOTIDE;
}

fast_dist_mat_access distances(std::span<const sequence_type> seqs, const options& opts) {
  if (seqs.empty()) throw empty_container_error("no sequence to compare");
  const auto n = seqs.size();
  if (n > static_cast<std::size_t>(max_ntax))
    throw range_error(std::to_string(n) + " sequences, more than the " + std::to_string(max_ntax) +
                      " of a distance matrix");
  const std::size_t sites = seqs.front().data.size();
  for (std::size_t t = 1; t < n; ++t)
    if (seqs[t].data.size() != sites)
      throw data_error("sequence " + std::to_string(t + 1) + ", " + quoted(seqs[t].label) +
                       ", has " + std::to_string(seqs[t].data.size()) + " sites, the first, " +
                       quoted(seqs.front().label) + ", has " + std::to_string(sites) +
                       ": the sequences are not aligned");
  const alphabet_type alphabet =
      opts.alphabet == alphabet_type::AUTO ? detect_alphabet(seqs) : opts.alphabet;
  if (!takes(opts.model, alphabet))
    throw formula_error("the model " + std::string(image(opts.model)) + " is not defined for " +
                        (alphabet == alphabet_type::NUCLEOTIDE ? "nucleotides" : "amino acids"));
  if (opts.gamma) {
    if (!takes_gamma(opts.model))
      throw formula_error("the model " + std::string(image(opts.model)) +
                          " has no gamma-rate form; JC69, K80, F81 and TN93 have one");
    if (!(*opts.gamma > 0.0 && std::isfinite(*opts.gamma)))
      throw argument_error("the gamma shape " + value_text(*opts.gamma) +
                           " is not a positive number");
  }

  model_context m{opts.model, opts.gamma, {}};
  const bool by_frequencies = opts.model == model_type::F81 || opts.model == model_type::TN93;
  const std::size_t threads = thread_count(opts.threads);
  const encoded_alignment e =
      encode(seqs, alphabet, opts.deletion, threads, by_frequencies ? &m.f : nullptr);
  const count_kind kind = needed(opts.model, alphabet);

  auto out =
      std::make_unique<fast_dist_mat_type>(static_cast<int>(n), static_cast<std::int64_t>(n * n));
  const std::size_t bands = (n + tile_rows - 1) / tile_rows;
  pair_job job{&e, &m, out.get(), n, bands, std::vector<std::size_t>(bands), {}};
  for (std::size_t b = 1; b < bands; ++b)
    job.band_start[b] = job.band_start[b - 1] + (bands - b + 1);

  std::vector<std::size_t> failed(std::min(threads, job.tiles()), job.none());
  in_threads(failed.size(), [&](std::size_t t) { failed[t] = run_tiles(job, kind); });
  const std::size_t first_failed = *std::min_element(failed.begin(), failed.end());
  if (first_failed != job.none()) {
    const std::size_t row = first_failed / n, col = first_failed % n;
    fail_pair(seqs, m, opts.deletion, count_pair(e, kind, row, col), row, col);
  }
  for (std::size_t t = 0; t < n; ++t) out->set_label(static_cast<int>(t), seqs[t].label);
  return out;
}

fast_dist_mat_access distances(const sequence_vecs& seqs, const options& opts) {
  return distances(std::span<const sequence_type>(seqs.begin(), seqs.end()), opts);
}

}  // namespace corvin::seqdist
