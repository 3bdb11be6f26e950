#include <corvin/seqdist.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using corvin::sequence_type;
using corvin::sequence_vecs;
using namespace corvin::seqdist;

sequence_vecs alignment(const std::vector<std::string>& rows) {
  sequence_vecs v;
  for (std::size_t t = 0; t < rows.size(); ++t)
    v.append(sequence_type{"s" + std::to_string(t + 1), "", rows[t]});
  return v;
}

options with(model_type model, deletion_type deletion = deletion_type::PAIRWISE,
             std::optional<double> gamma = std::nullopt) {
  options o;
  o.model = model;
  o.deletion = deletion;
  o.gamma = gamma;
  return o;
}

// Every kind of missing data, both cases and U, then 20 sites that agree. Counted by hand:
//   s1-s2: s2 has N at 10; g and u agree with G and T. 31 sites: A-G at 1, G-T at 7.
//   s1-s3: s3 has "." at 5, R at 11, ? at 12. 29 sites: C-T at 2 and 8.
//   s2-s3: 28 sites (1-4, 6-9, 14-33): A-G at 1, C-T at 2 and 8, T-G at 7.
// Site 13 is missing everywhere. With complete deletion every pair compares sites 1-4, 6-9 and
// 14-33. Known states of the whole alignment: A 22, C 23, G 23, T 24.
const std::string agree = "ACGTACGTACGTACGTACGT";
const sequence_vecs three = alignment({"ACGTACGTACGT-" + agree,  //
                                       "GCGTACTTANgu*" + agree, "ATGT.CGCACR?n" + agree});

// What a pair of `three` has in common: compared sites, A-G and C-T transitions, transversions.
struct pair_counts {
  double sites, ag, ct, tv;
};
const pair_counts pairwise_counts[3] = {{31, 1, 0, 1}, {29, 0, 2, 0}, {28, 1, 2, 1}};
const pair_counts complete_counts[3] = {{28, 1, 0, 1}, {28, 0, 2, 0}, {28, 1, 2, 1}};
constexpr double fa = 22.0 / 92, fc = 23.0 / 92, fg = 23.0 / 92, ft = 24.0 / 92;

// The models as the literature writes them, from the counts; g(w) is -ln w, or its gamma form.
double expected(model_type model, const pair_counts& c, std::optional<double> alpha) {
  const auto g = [alpha](double w) {
    return alpha ? *alpha * (std::pow(w, -1.0 / *alpha) - 1.0) : -std::log(w);
  };
  const double p = (c.ag + c.ct + c.tv) / c.sites;
  const double s = (c.ag + c.ct) / c.sites, v = c.tv / c.sites;
  const double r = fa + fg, y = fc + ft;
  switch (model) {
    case model_type::RAW: return p;
    case model_type::N: return c.ag + c.ct + c.tv;
    case model_type::TS: return c.ag + c.ct;
    case model_type::TV: return c.tv;
    case model_type::JC69: return 0.75 * g(1.0 - 4.0 / 3.0 * p);
    case model_type::K80: return 0.5 * g(1.0 - 2.0 * s - v) + 0.25 * g(1.0 - 2.0 * v);
    case model_type::F81: {
      const double b = 1.0 - (fa * fa + fc * fc + fg * fg + ft * ft);
      return b * g(1.0 - p / b);
    }
    case model_type::TN93: {
      const double p1 = c.ag / c.sites, p2 = c.ct / c.sites;
      return 2.0 * fa * fg / r * g(1.0 - r / (2.0 * fa * fg) * p1 - v / (2.0 * r)) +
             2.0 * fc * ft / y * g(1.0 - y / (2.0 * fc * ft) * p2 - v / (2.0 * y)) +
             2.0 * (r * y - fa * fg * y / r - fc * ft * r / y) * g(1.0 - v / (2.0 * r * y));
    }
    default: return std::nan("");
  }
}

TEST(Seqdist, EveryNucleotideModelOnHandCountedPairs) {
  const model_type models[] = {model_type::RAW, model_type::N,    model_type::TS,
                               model_type::TV,  model_type::JC69, model_type::K80,
                               model_type::F81, model_type::TN93};
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const deletion_type deletion : {deletion_type::PAIRWISE, deletion_type::COMPLETE}) {
    const pair_counts* counts =
        deletion == deletion_type::PAIRWISE ? pairwise_counts : complete_counts;
    for (const model_type model : models) {
      for (const std::optional<double> alpha : {std::optional<double>(), std::optional(0.5)}) {
        if (alpha && !takes_gamma(model)) continue;
        const auto m = distances(three, with(model, deletion, alpha));
        SCOPED_TRACE(std::string(image(model)) + " " + std::string(image(deletion)) +
                     (alpha ? " gamma 0.5" : ""));
        ASSERT_EQ(m->ntax(), 3);
        EXPECT_EQ(m->labels()[2], "s3");
        for (int k = 0; k < 3; ++k) {
          const auto [i, j] = pairs[k];
          const float want = static_cast<float>(expected(model, counts[k], alpha));
          EXPECT_EQ(m->at(i, j), want) << i << "," << j;
          EXPECT_EQ(m->at(j, i), want);
          EXPECT_EQ(m->at(i, i), 0.0f);
        }
      }
    }
  }
}

TEST(Seqdist, LogDetOfAFullRankTable) {
  // Two A-C swaps on a background of two sites per identical state: F = [2 1 0 0; 1 2 0 0;
  // 0 0 2 0; 0 0 0 2] / 10, det F = 12 / 10^4.
  const auto m = distances(alignment({"AACCGGTTAC", "AACCGGTTCA"}), with(model_type::LOGDET));
  EXPECT_EQ(m->at(0, 1), static_cast<float>(-std::log(12e-4) / 4.0 - std::log(4.0)));
  // Identical sequences with equal frequencies are at distance 0, not a rounding trace below it.
  const auto same = distances(alignment({"ACGTACGT", "ACGTACGT"}), with(model_type::LOGDET));
  EXPECT_EQ(same->at(0, 1), 0.0f);
}

TEST(Seqdist, ProteinModels) {
  // a and A agree; B, X, J, Z, *, - are missing: 8 compared sites, L-I differs.
  const sequence_vecs prot = alignment({"MKVLAaGHXWJ-", "MKVIAAGBQWZ*"});
  const double p = 1.0 / 8.0;
  const std::pair<model_type, double> cases[] = {
      {model_type::RAW, p},
      {model_type::N, 1.0},
      {model_type::POISSON, -std::log(1.0 - p)},
      {model_type::KIMURA, -std::log(1.0 - p - 0.2 * p * p)}};
  for (const auto& [model, want] : cases)
    EXPECT_EQ(distances(prot, with(model))->at(0, 1), static_cast<float>(want)) << image(model);
  EXPECT_THROW(distances(prot, with(model_type::K80)), corvin::formula_error);
  // Read as nucleotides, only the A, a and G sites are known in both, and they agree.
  options as_dna = with(model_type::N);
  as_dna.alphabet = alphabet_type::NUCLEOTIDE;
  EXPECT_EQ(distances(prot, as_dna)->at(0, 1), 0.0f);
}

TEST(Seqdist, AlphabetDetection) {
  const std::pair<std::string, alphabet_type> cases[] = {
      {"ACGTU acgtu-.?*", alphabet_type::NUCLEOTIDE},
      {"RYKMSWBDHVN ryk", alphabet_type::NUCLEOTIDE},
      {"---", alphabet_type::NUCLEOTIDE},
      {"ACGTE", alphabet_type::AMINO_ACID},
      {"acgtx", alphabet_type::AMINO_ACID}};
  for (const auto& [text, want] : cases)
    EXPECT_EQ(detect_alphabet(alignment({text})), want) << text;
}

TEST(Seqdist, UndefinedDistancesNameThePair) {
  struct Case {
    std::vector<std::string> rows;
    options opts;
    std::string needle;
  };
  const Case cases[] = {
      {{"ACGT", "CATG"}, with(model_type::JC69), "4 of 4 compared sites differ (p = 1)"},
      {{"ACGT", "CATG"}, with(model_type::JC69, {}, 1.0), "4 of 4 compared sites"},
      // E = 1 - (7/8)² - (1/8)² = 7/32 < p
      {{"AAAA", "AAAC"}, with(model_type::F81), "the model saturates"},
      {{"AAAA", "AAAA"}, with(model_type::F81), "a base frequency of the alignment is zero"},
      {{"AC--", "--GT"}, with(model_type::RAW), "no site where both hold a known state"},
      {{"ACGT", "AC--", "--GT"},
       with(model_type::RAW, deletion_type::COMPLETE),
       "no site where every sequence holds a known state"},
      {{"MKVL", "AAAA"}, with(model_type::POISSON), "4 of 4 compared sites differ (p = 1)"},
  };
  for (const Case& c : cases) {
    try {
      distances(alignment(c.rows), c.opts);
      ADD_FAILURE() << c.needle;
    } catch (const undefined_distance_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.needle), std::string::npos) << what;
      EXPECT_NE(what.find("taxa \"s1\" and \"s2\""), std::string::npos) << what;
    }
  }
  // Counts need no compared site.
  EXPECT_EQ(distances(alignment({"AC--", "--GT"}), with(model_type::N))->at(0, 1), 0.0f);
  // The saturation message suggests the raw model.
  try {
    distances(alignment({"ACGT", "CATG"}), with(model_type::K80));
    ADD_FAILURE();
  } catch (const undefined_distance_error& e) {
    EXPECT_NE(std::string(e.what()).find("raw"), std::string::npos) << e.what();
  }
}

TEST(Seqdist, RefusedCalls) {
  const sequence_vecs two = alignment({"ACGT", "ACGA"});
  EXPECT_THROW(distances(sequence_vecs(), with(model_type::RAW)), corvin::empty_container_error);
  EXPECT_THROW(distances(alignment({"ACGT", "ACG"}), with(model_type::RAW)), corvin::data_error);
  EXPECT_THROW(distances(two, with(model_type::POISSON)), corvin::formula_error);
  EXPECT_THROW(distances(two, with(model_type::RAW, {}, 1.0)), corvin::formula_error);
  EXPECT_THROW(distances(two, with(model_type::LOGDET, {}, 1.0)), corvin::formula_error);
  for (const double bad : {0.0, -1.0, HUGE_VAL, std::nan("")})
    EXPECT_THROW(distances(two, with(model_type::JC69, {}, bad)), corvin::argument_error) << bad;
}

// A root sequence with a fifth of its sites replaced in each copy by any kind of symbol: sites of
// every kind, over several 64-site words, the last one partly filled.
sequence_vecs random_alignment(int n, int sites, std::uint32_t seed) {
  const std::string symbols = "ACGTACGTacgtuNn-.?RY";
  const auto draw = [&seed](std::size_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 12) % range;
  };
  std::string root;
  for (int k = 0; k < sites; ++k) root += "ACGT"[draw(4)];
  std::vector<std::string> rows;
  for (int t = 0; t < n; ++t) {
    std::string s = root;
    for (char& c : s)
      if (draw(5) == 0) c = symbols[draw(symbols.size())];
    rows.push_back(s);
  }
  return alignment(rows);
}

// A 0, G 1, C 2, T 3 (U read as T), any case; -1 for missing data.
int base(char c) {
  const std::size_t k = std::string_view("AGCTUagctu").find(c);
  return k == std::string_view::npos ? -1 : static_cast<int>(std::min<std::size_t>(k % 5, 3));
}

TEST(Seqdist, CountsAgreeWithASiteBySiteCount) {
  const sequence_vecs seqs = random_alignment(7, 200, 11);
  const auto raw = distances(seqs, with(model_type::RAW));
  const auto n = distances(seqs, with(model_type::N));
  const auto ts = distances(seqs, with(model_type::TS));
  const auto tv = distances(seqs, with(model_type::TV));
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) {
      int sites = 0, transitions = 0, transversions = 0;
      for (int k = 0; k < 200; ++k) {
        const int a = base(seqs.at(i).data[k]), b = base(seqs.at(j).data[k]);
        if (a < 0 || b < 0) continue;
        ++sites;
        transitions += a != b && a / 2 == b / 2;
        transversions += a / 2 != b / 2;
      }
      const int differences = transitions + transversions;
      EXPECT_EQ(raw->at(i, j), static_cast<float>(double(differences) / sites));
      EXPECT_EQ(n->at(i, j), static_cast<float>(differences));
      EXPECT_EQ(ts->at(i, j), static_cast<float>(transitions));
      EXPECT_EQ(tv->at(i, j), static_cast<float>(transversions));
    }
}

TEST(Seqdist, SameDistancesForEveryThreadCount) {
  const sequence_vecs seqs = random_alignment(60, 300, 5);
  for (const model_type model :
       {model_type::RAW, model_type::K80, model_type::TN93, model_type::LOGDET}) {
    options o = with(model);
    o.threads = 1;
    const auto one = distances(seqs, o);
    for (const int threads : {2, 3, 8, 0}) {
      o.threads = threads;
      EXPECT_EQ(*distances(seqs, o), *one) << image(model) << " " << threads;
    }
  }
  // The failure reported is the first in the order of the rows, whatever thread met it: s41
  // knows only sites 1-10, s51 only 11-20.
  sequence_vecs apart = seqs;
  apart.at(40).data.replace(10, 290, 290, '-');
  apart.at(50).data.replace(0, 10, 10, '-');
  apart.at(50).data.replace(20, 280, 280, '-');
  for (const int threads : {1, 4}) {
    options o = with(model_type::RAW);
    o.threads = threads;
    try {
      distances(apart, o);
      ADD_FAILURE();
    } catch (const undefined_distance_error& e) {
      EXPECT_NE(std::string(e.what()).find("\"s41\" and \"s51\""), std::string::npos) << e.what();
    }
  }
}

}  // namespace
