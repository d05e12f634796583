// Edge counters for code instrumented by g++ with -fsanitize-coverage=trace-pc.
// libFuzzer no longer accepts that callback under its own name, so run.sh
// renames it in the g++ objects to kelmira_cov_trace_pc, which hashes the
// calling block's address into a counter table registered with libFuzzer as
// ordinary inline 8-bit counters. Compiled by clang without instrumentation.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);

namespace {

constexpr std::size_t kCounters = std::size_t{1} << 16;
alignas(64) std::uint8_t counters[kCounters];

__attribute__((constructor)) void RegisterCounters() {
  __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
}

}  // namespace

extern "C" __attribute__((no_sanitize("all"))) void kelmira_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  ++counters[(pc ^ (pc >> 16)) & (kCounters - 1)];
}
