// Cost of one operator PIN check: one PBKDF2-HMAC-SHA256 derivation with the
// production iteration count, compared in constant time with a stored record.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "internal/application/operator_service.h"

namespace {

void BM_VerifyOperatorPIN(benchmark::State& state) {
  auto stored = kelmira::DeriveOperatorPIN("482913");
  if (!stored.has_value()) {
    state.SkipWithError(stored.error().Text().c_str());
    return;
  }
  for (auto _ : state) {
    auto ok = kelmira::VerifyOperatorPIN(*stored, "482913");
    if (!ok.has_value()) {
      state.SkipWithError(ok.error().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(ok);
  }
  state.counters["iterations_pbkdf2"] = static_cast<double>(stored->iterations);
}
BENCHMARK(BM_VerifyOperatorPIN)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Creating a PIN record: salt from the random source plus one derivation.
void BM_DeriveOperatorPIN(benchmark::State& state) {
  for (auto _ : state) {
    auto record = kelmira::DeriveOperatorPIN("00000000");
    if (!record.has_value()) {
      state.SkipWithError(record.error().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_DeriveOperatorPIN)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
