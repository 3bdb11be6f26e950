// --ties and --ties=ABS: the options, and the built program's output in every form.
#include "run.hpp"

#include "../support/program.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using corvin::stats::ties_type;
using corvin::testing::outcome;

struct scratch : corvin::testing::scratch {
  outcome run(const std::string& command) const {
    return shell(corvin::testing::shell_quoted(VARNOX_BINARY) + " " + command);
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Ties, Options) {
  struct Case {
    std::vector<std::string_view> args;
    ties_type mode;
    double absolute;
  };
  for (const Case& c :
       {Case{{"f"}, ties_type::OFF, 0.0}, Case{{"--ties", "f"}, ties_type::QUANTUM, 0.0},
        Case{{"f", "--ties=0"}, ties_type::ABSOLUTE, 0.0},
        Case{{"--ties=2.5e-3", "f"}, ties_type::ABSOLUTE, 2.5e-3},
        Case{{"--ties=1e-4", "--ties", "f"}, ties_type::ABSOLUTE, 1e-4}}) {
    std::vector<std::string_view> args = c.args;
    const varnox::run_settings s = varnox::parse_arguments(args);
    EXPECT_EQ(s.ties.mode, c.mode) << c.args.front();
    EXPECT_EQ(s.ties.absolute, c.absolute) << c.args.front();
    EXPECT_EQ(args, std::vector<std::string_view>{"f"});
  }
  for (const char* bad : {"--ties=", "--ties=-1", "--ties=x", "--ties=1e-3x", "--ties=inf",
                          "--ties=nan", "--ties=1e999"}) {
    std::vector<std::string_view> args{bad, "f"};
    EXPECT_THROW(varnox::parse_arguments(args), corvin::argument_error) << bad;
  }
}

// A metric matrix of ratios (Hamming distances of five sequences of seven sites over 7), written
// with six decimals: triangle equalities broken by the rounding.
const char* const ratios = "5\n"
                           "a 0.000000 0.285714 0.428571 0.714286 0.142857\n"
                           "b 0.285714 0.000000 0.142857 0.428571 0.428571\n"
                           "c 0.428571 0.142857 0.000000 0.285714 0.571429\n"
                           "d 0.714286 0.428571 0.285714 0.000000 0.857143\n"
                           "e 0.142857 0.428571 0.571429 0.857143 0.000000\n";

TEST(Ties, EveryOutputForm) {
  scratch s;
  s.write("r.phy", ratios);
  const outcome plain = s.run("-T r.phy");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("Non_metricity:      0.00000E+00"), std::string::npos) << plain.out;
  const outcome tied = s.run("-T --ties r.phy");
  ASSERT_EQ(tied.status, 0) << tied.err;
  EXPECT_NE(tied.out.find("Non_metricity:      0.00000E+00"), std::string::npos) << tied.out;

  // Quartets: the degenerate quartets of the counts, seen in Δ and ε.
  const outcome quartets = s.run("--ties -i r.phy");
  EXPECT_NE(quartets.out, s.run("-i r.phy").out);
  EXPECT_EQ(quartets.out, s.run("--ties=2e-6 -i r.phy").out);

  for (const char* kind : {"-Q", "-T"}) {
    const std::string k(kind);
    std::vector<std::string> lines = lines_of(s.run(k + " --ties --output=tsv r.phy").out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("\ttie_tolerance")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("\t2.0000002e-06")) << lines[1];
    lines = lines_of(s.run(k + " --ties=0 -i --output=tsv r.phy").out);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[0].ends_with("\ttie_tolerance")) << lines[0];
    for (std::size_t t = 1; t < lines.size(); ++t)
      EXPECT_TRUE(lines[t].ends_with("\t0.0")) << lines[t];
    const std::string json = s.run(k + " --ties=1e-3 -i --output=jsonl r.phy").out;
    EXPECT_NE(json.find("\"tie_tolerance\":0.001,\"per_taxon\":["), std::string::npos) << json;
    // Without the option, no trace of it.
    EXPECT_EQ(s.run(k + " -i --output=jsonl r.phy").out.find("tie"), std::string::npos);
  }
}

// Data without ties, written with many digits: the same bytes with --ties as without.
TEST(Ties, ContinuousDataUnchanged) {
  scratch s;
  s.write("ml.phy",
          "6\n"
          "Hen  0.0000000000 0.5983127740 0.6931203317 0.7362219844 0.8541273002 0.6924455181\n"
          "Ibis 0.5983127740 0.0000000000 0.8381246618 0.1230971542 0.4720012873 0.8551184406\n"
          "Jay  0.6931203317 0.8381246618 0.0000000000 0.6190343561 0.8210944719 0.1910284432\n"
          "Kite 0.7362219844 0.1230971542 0.6190343561 0.0000000000 0.4750917626 0.2970512258\n"
          "Lark 0.8541273002 0.4720012873 0.8210944719 0.4750917626 0.0000000000 0.5350192371\n"
          "Myna 0.6924455181 0.8551184406 0.1910284432 0.2970512258 0.5350192371 0.0000000000\n");
  for (const char* args : {"-i ml.phy", "-T -i ml.phy"}) {
    const outcome plain = s.run(args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(s.run(std::string("--ties ") + args).out, plain.out) << args;
  }
}

}  // namespace
