// The main of a benchmark that compares two of its measurements: runs the
// benchmarks in random interleaved order (the machine's load then falls on
// both sides alike) and prints, after the usual table, each ratio of two
// benchmarks' median real times.
#pragma once

#include <string>
#include <vector>

namespace kelmira::bench_support {

// Printed as "<label> (medians): <time(numerator) / time(denominator)>
// (<target>)" when both benchmarks ran with repetitions and without error.
struct MedianRatio {
  std::string label;
  std::string numerator;    // benchmark function name
  std::string denominator;  // benchmark function name
  std::string target;       // e.g. "target >= 0.8"
};

// Flags on the command line come after the interleaving default and win.
int RunWithMedianRatios(int argc, char** argv, const std::vector<MedianRatio>& ratios);

}  // namespace kelmira::bench_support
