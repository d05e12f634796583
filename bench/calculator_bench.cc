// Throughput of the calculation engine over a realistic month: every kind of
// work time, bonuses, per-day transport, a mobile bill above its allowance,
// an advance, drinks and a bank part. Target: 2 million entries per second
// on one core.
#include <benchmark/benchmark.h>

#include <string>

#include "internal/domain/records.h"
#include "internal/payroll/calculator.h"
#include "internal/payroll/engine.h"

namespace kelmira {
namespace {

// Every duration is hours × 60 + minutes; for example, regular time is 168 × 60 + 30 = 10,110. The
// mobile bill of 4785 exceeds its allowance of 3000. Transport is 450 per day over 21 days. The
// bonuses are in basis points, so 5000 is 50 %.
PayrollEntry RealisticEntry() {
  PayrollEntry e;
  e.id = 4711;
  e.period_id = 12;
  e.employee_id = 318;
  e.status = PayrollEntryStatus(kEntryStatusDraft);
  e.payroll_type = PayrollType(kPayrollTypeSAT);
  e.employee_code_snapshot = "D-0318";
  e.employee_name_snapshot = "Marković Ana-Marija";
  e.department_name_snapshot = "Proizvodnja i skladište";
  e.regular_minutes = WorkMinutes(168 * 60 + 30);
  e.sunday_minutes = WorkMinutes(16 * 60);
  e.overtime_minutes = WorkMinutes(12 * 60 + 45);
  e.night_minutes = WorkMinutes(24 * 60);
  e.sick_minutes = WorkMinutes(8 * 60);
  e.vacation_minutes = WorkMinutes(16 * 60);
  e.holiday_minutes = WorkMinutes(8 * 60);
  e.work_from_home_minutes = WorkMinutes(6 * 60 + 15);
  e.waiting_minutes = WorkMinutes(2 * 60 + 20);
  e.regular_rate = Money(1375);
  e.sick_rate = Money(1100);
  e.vacation_rate = Money(1375);
  e.holiday_rate = Money(1650);
  e.work_from_home_rate = Money(1250);
  e.waiting_rate = Money(900);
  e.sunday_bonus_bp = BasisPoints(5000);
  e.overtime_bonus_bp = BasisPoints(3000);
  e.night_bonus_bp = BasisPoints(2500);
  e.transport = Money(450);
  e.transport_mode = TransportMode(kTransportModePerDay);
  e.transport_days = 21;
  e.mobile_bill = Money(4785);
  e.mobile_allowance = Money(3000);
  e.advance = Money(30000);
  e.stimulation = Money(12500);
  e.other_allowance = Money(2000);
  e.credit_repayment = Money(15000);
  e.drinks = Money(1840);
  e.other_deduction = Money(500);
  e.account_payment = Money(200000);
  e.note = "Prekovremeni rad odobren rješenjem voditelja smjene.";
  e.calculation_version = std::string(kSATCalculationVersion);
  e.created_at = "2024-03-01T07:15:00.000Z";
  e.updated_at = "2024-03-31T16:42:10.125Z";
  return e;
}

void BM_CalculatorEngineCalculate(benchmark::State& state) {
  const auto engine = NewCalculatorEngine(ProductionCalculators());
  const PayrollEntry entry = RealisticEntry();
  // Checked once before the loop, so an entry that fails to calculate skips the benchmark instead
  // of timing the error path.
  if (!engine->Calculate(entry).has_value()) {
    state.SkipWithError("the realistic entry does not calculate");
    return;
  }
  for (auto _ : state) {
    auto result = engine->Calculate(entry);
    benchmark::DoNotOptimize(result);
  }
  // One item per call, so the report shows entries per second to set against the 2-million target.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalculatorEngineCalculate);

}  // namespace
}  // namespace kelmira

// Supplies main for this binary.
BENCHMARK_MAIN();
