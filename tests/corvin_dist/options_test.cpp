#include "dist_options.hpp"

#include "../support/failure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace corvin_dist;
using corvin::distfunc::dist_conv_type;
using corvin::distfunc::dist_form_type;

settings parsed(std::vector<std::string_view> args) { return parse_options(args); }

TEST(Options, DefaultsWithoutArguments) {
  const settings s = parsed({});
  EXPECT_EQ(s.format, input_format::DETECT);
  EXPECT_EQ(s.kind, corvin::matrix_type::QUANT);
  EXPECT_EQ(s.distance, dist_form_type::EUKLIDEAN);
  EXPECT_EQ(s.conversion, dist_conv_type::NONE);
  EXPECT_EQ(s.output, corvin::dist_format_type::EXTENDED_PHYLIP);
  EXPECT_EQ(s.input, "-");
  EXPECT_FALSE(s.help || s.version);
}

// Every value of every option reaches the setting it names.
TEST(Options, EveryValue) {
  using F = input_format;
  const std::pair<const char*, F> formats[] = {
      {"fasta", F::FASTA},         {"phylip", F::PHYLIP}, {"extended", F::EXTENDED},
      {"commented", F::COMMENTED}, {"nexus", F::NEXUS},   {"nexus-enclosed", F::NEXUS_ENCLOSED}};
  for (const auto& [name, v] : formats) EXPECT_EQ(parsed({"-f", name}).format, v) << name;

  using M = corvin::matrix_type;
  const std::pair<const char*, M> kinds[] = {
      {"quant", M::QUANT}, {"discr", M::DISCR}, {"count", M::CNTCH}};
  for (const auto& [name, v] : kinds) EXPECT_EQ(parsed({"-k", name}).kind, v) << name;

  using D = dist_form_type;
  const std::pair<const char*, D> distances[] = {
      {"euclidean", D::EUKLIDEAN},
      {"standardized-euclidean", D::STANDARDIZED_EUKLIDEAN},
      {"chord", D::CHORD},
      {"canberra", D::CANBERRA},
      {"manhattan", D::MANHATTAN},
      {"bray-curtis", D::BRAY_CURTIS},
      {"edgar", D::EDGAR},
      {"pearson", D::PEARSON},
      {"exclusive-euclidean", D::EXCLUSIVE_EUKLIDEAN}};
  for (const auto& [name, v] : distances) {
    EXPECT_EQ(parsed({"-d", name}).distance, v) << name;
    EXPECT_EQ(option_name(v), name);
  }

  using C = dist_conv_type;
  const std::pair<const char*, C> conversions[] = {
      {"none", C::NONE},     {"neg-log", C::NEG_LOG},         {"exp", C::EXP},
      {"square", C::SQUARE}, {"square-root", C::SQUARE_ROOT}, {"ranging", C::RANGING},
      {"arcsin", C::ARCSIN}};
  for (const auto& [name, v] : conversions) {
    EXPECT_EQ(parsed({"-c", name}).conversion, v) << name;
    EXPECT_EQ(option_name(v), name);
  }

  using O = corvin::dist_format_type;
  const std::pair<const char*, O> outputs[] = {
      {"extended", O::EXTENDED_PHYLIP}, {"phylip", O::PHYLIP}, {"tab", O::TAB}};
  for (const auto& [name, v] : outputs) EXPECT_EQ(parsed({"-o", name}).output, v) << name;
}

TEST(Options, SequenceOptions) {
  using corvin::seqdist::model_type;
  const settings plain = parsed({});
  EXPECT_EQ(plain.model, model_type::RAW);
  EXPECT_EQ(plain.threads, 0);
  EXPECT_FALSE(plain.sequence_options);
  // Model names in any case, as the literature and R spell them.
  for (const char* name : {"TN93", "tn93", "Tn93"})
    EXPECT_EQ(parsed({"-m", name}).model, model_type::TN93) << name;
  EXPECT_EQ(parsed({"-mlogdet"}).model, model_type::LOGDET);
  EXPECT_EQ(option_name(model_type::KIMURA), "kimura");
  const settings s =
      parsed({"--deletion=complete", "--alphabet", "protein", "--gamma", "0.5", "-j", "3"});
  EXPECT_EQ(s.deletion, corvin::seqdist::deletion_type::COMPLETE);
  EXPECT_EQ(s.alphabet, corvin::seqdist::alphabet_type::AMINO_ACID);
  EXPECT_EQ(s.gamma, 0.5);
  EXPECT_EQ(s.threads, 3);
  EXPECT_TRUE(s.sequence_options);
  EXPECT_FALSE(parsed({"-j", "2"}).sequence_options);  // threads are harmless anywhere
}

// The spellings of getopt_long: all of these ask for the same run.
TEST(Options, Spellings) {
  const std::vector<std::vector<std::string_view>> lines = {
      {"-d", "chord", "-o", "tab", "in.txt"},
      {"-dchord", "-otab", "in.txt"},
      {"--distance", "chord", "--output", "tab", "in.txt"},
      {"--distance=chord", "--output=tab", "in.txt"},
      {"--dist=chord", "--o", "tab", "in.txt"},               // unambiguous prefixes
      {"in.txt", "-d", "chord", "--output=tab"},              // options after the input
      {"-d", "euclidean", "-o", "tab", "-dchord", "in.txt"},  // the last one wins
      {"-d", "chord", "-o", "tab", "--", "in.txt"},
  };
  for (const auto& line : lines) {
    const settings s = parse_options(line);
    EXPECT_EQ(s.distance, dist_form_type::CHORD) << line[0];
    EXPECT_EQ(s.output, corvin::dist_format_type::TAB) << line[0];
    EXPECT_EQ(s.input, "in.txt") << line[0];
  }
  EXPECT_EQ(parsed({"--", "-d"}).input, "-d");  // after "--", a name that starts with "-"
  EXPECT_EQ(parsed({"-"}).input, "-");
}

TEST(Options, HelpAndVersionStopTheParse) {
  EXPECT_TRUE(parsed({"-h"}).help);
  EXPECT_TRUE(parsed({"--help", "--bogus"}).help);
  EXPECT_TRUE(parsed({"-d", "chord", "--he"}).help);
  EXPECT_TRUE(parsed({"--version", "a", "b"}).version);
}

TEST(Options, Errors) {
  struct Case {
    std::vector<std::string_view> args;
    const char* message;
  };
  const Case cases[] = {
      {{"-x"},
       "unknown option '-x'; the options are -f/--format, -k/--kind, -d/--distance, "
       "-c/--convert, -o/--output, -m/--model, --deletion, --gamma, --alphabet, "
       "-j/--threads, -h/--help, --version"},
      {{"--d", "x"}, "option '--d' is ambiguous"},
      {{"-m", "K81"},
       "unknown model 'K81' for -m/--model; accepted: raw, N, TS, TV, JC69, K80, "
       "F81, TN93, logdet, poisson, kimura"},
      {{"--deletion", "global"},
       "unknown deletion 'global' for --deletion; accepted: pairwise, "
       "complete"},
      {{"--alphabet=rna"}, "unknown alphabet 'rna' for --alphabet; accepted: auto, dna, protein"},
      {{"--gamma"}, "option --gamma needs a value: a positive number"},
      {{"--gamma", "0"}, "--gamma needs a positive number, not '0'"},
      {{"--gamma=1x"}, "--gamma needs a positive number, not '1x'"},
      {{"--gamma=inf"}, "--gamma needs a positive number"},
      {{"-j", "0"}, "-j/--threads needs a number of threads, 1 or more, not '0'"},
      {{"-j2.5"}, "-j/--threads needs a number of threads"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--"}, ""},  // no error: "--" alone ends the options
      {{"-d", "euclidian"},
       "unknown distance 'euclidian' for -d/--distance; accepted: euclidean, "
       "standardized-euclidean, chord, canberra, manhattan, bray-curtis, "
       "edgar, pearson, exclusive-euclidean"},
      {{"-k", "Quant"},
       "unknown character kind 'Quant' for -k/--kind; accepted: quant, discr, "
       "count"},
      {{"--format="},
       "unknown input format '' for -f/--format; accepted: fasta, phylip, "
       "extended, commented, nexus, nexus-enclosed"},
      {{"-c", "log"},
       "unknown conversion 'log' for -c/--convert; accepted: none, neg-log, exp, "
       "square, square-root, ranging, arcsin"},
      {{"-o", "nexus"},
       "unknown output format 'nexus' for -o/--output; accepted: extended, "
       "phylip, tab"},
      {{"-o"}, "option -o/--output needs a value: extended, phylip, tab"},
      {{"-f", "-"}, "unknown input format '-'"},  // the next argument is the value, whatever it is
      {{"--kind"}, "option -k/--kind needs a value: quant, discr, count"},
      {{"--help=yes"}, "option -h/--help takes no value"},
      {{"a.fasta", "b.fasta"}, "only one input may be given, not both 'a.fasta' and 'b.fasta'"},
      {{"-", "-"}, "only one input may be given"},
  };
  for (const Case& c : cases) {
    if (*c.message == '\0') {
      EXPECT_NO_THROW(parse_options(c.args));
      continue;
    }
    const std::string what =
        corvin::testing::failure_message<usage_error>([&] { parse_options(c.args); });
    EXPECT_EQ(what.find(c.message), 0u) << c.args[0] << ": " << what;
  }
}

}  // namespace
