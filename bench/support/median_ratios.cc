/*
 * Runs the registered benchmarks with random interleaving forced on and prints, after all runs,
 * the quotient of two benchmarks' median real times for each configured pair. RatioReporter shows
 * the usual console table and, as runs arrive in ReportRuns, stores each median aggregate under
 * its function name. Finalize then looks up every numerator and denominator pair. A pair needs
 * both functions to have run with repetitions, since only then does the library emit a median.
 */
#include "bench/support/median_ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace kelmira::bench_support {
namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(const std::vector<MedianRatio>& ratios) : ConsoleReporter(OO_Tabular), ratios_(ratios) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Error runs and non-median rows are skipped; a later median under the same function name
      // replaces the stored one.
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const MedianRatio& ratio : ratios_) {
      const auto numerator = medians_.find(ratio.numerator);
      const auto denominator = medians_.find(ratio.denominator);
      // A pair is left out silently if either median is missing or the denominator is not
      // positive.
      if (numerator == medians_.end() || denominator == medians_.end() || denominator->second <= 0) continue;
      std::printf("%s (medians): %.3f (%s)\n", ratio.label.c_str(), numerator->second / denominator->second,
                  ratio.target.c_str());
    }
  }

 private:
  // Held by reference, so the caller's vector must outlive the reporter, which holds within
  // RunWithMedianRatios.
  const std::vector<MedianRatio>& ratios_;
  std::map<std::string, double> medians_;
};

}  // namespace

int RunWithMedianRatios(int argc, char** argv, const std::vector<MedianRatio>& ratios) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  // Inserted right after the program name, so the user's own arguments are parsed after it.
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  // The trailing nullptr keeps the argv convention while argc counts only the real arguments.
  args.push_back(nullptr);
  benchmark::Initialize(&argc, args.data());
  if (benchmark::ReportUnrecognizedArguments(argc, args.data())) return 1;
  RatioReporter reporter(ratios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace kelmira::bench_support
