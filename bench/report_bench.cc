// Report generation on a realistic database: the batch payslip PDF of 1,000
// entries, the month-overview workbook of 5,000 entries, and the preview of a
// 5,000-entry monthly overview through the bound facade.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/payroll_bench_db.h"
#include "internal/application/app_info_service.h"
#include "internal/application/employee_service.h"
#include "internal/application/operator_service.h"
#include "internal/application/reports/report_pdf.h"
#include "internal/application/reports/report_service.h"
#include "internal/application/reports/report_xlsx.h"
#include "shell/app.h"
#include "shell/window/binding.h"

namespace kelmira {
namespace {

class BenchActor final : public ActorProvider {
 public:
  Result<AuditActor> CurrentActor(const Context&) override { return AuditActor{1, "Ana Operaterka"}; }
  Result<AuditActor> AuthorizeCurrentActor(const Context& ctx, std::string_view) override { return CurrentActor(ctx); }
};

// One database per size for the whole run: one locked month of `employees`
// finalized entries.
bench::PayrollBenchDatabase& Database(int employees) {
  static std::map<int, std::unique_ptr<bench::PayrollBenchDatabase>> databases;
  auto& db = databases[employees];
  if (db == nullptr) {
    bench::PayrollBenchOptions options;
    options.employees = employees;
    options.locked_months = 1;
    options.complete_open_month = false;
    auto built = bench::PayrollBenchDatabase::Build(Context::Background(), options);
    if (!built.has_value()) std::abort();
    db = std::move(*built);
  }
  return *db;
}

ReportFilterInput Filter(bench::PayrollBenchDatabase& db, std::string type) {
  return ReportFilterInput{std::move(type), db.locked_period_ids().front(), 0, 0};
}

// Whole generation as the export runs it: entries read, previews built, one
// page per entry drawn, fonts subset once for the document.
void BM_BatchPayslipPDF(benchmark::State& state) {
  bench::PayrollBenchDatabase& db = Database(static_cast<int>(state.range(0)));
  BenchActor actor;
  ReportService service(db.store(), &actor);
  std::size_t bytes = 0;
  for (auto _ : state) {
    Result<GeneratedReport> pdf = service.GeneratePDF(Context::Background(), Filter(db, "PAYSLIP_BATCH"));
    if (!pdf.has_value()) {
      state.SkipWithError(pdf.error().Text().c_str());
      return;
    }
    bytes = pdf->pdf.size();
    benchmark::DoNotOptimize(pdf->pdf.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bytes_per_page"] = static_cast<double>(bytes) / static_cast<double>(state.range(0));
  state.counters["pages"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BatchPayslipPDF)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The workbook writer alone, on entries and preview read once.
void BM_MonthlyOverviewXLSX(benchmark::State& state) {
  bench::PayrollBenchDatabase& db = Database(static_cast<int>(state.range(0)));
  BenchActor actor;
  ReportService service(db.store(), &actor);
  const ReportFilterInput filter = Filter(db, "MONTHLY_OVERVIEW");
  ReportFilter store_filter;
  store_filter.type = ReportType("MONTHLY_OVERVIEW");
  store_filter.period_id = filter.period_id;
  Result<std::vector<ReportEntry>> entries = db.store().ListReportEntries(Context::Background(), store_filter);
  Result<ReportPreview> preview = service.Preview(Context::Background(), filter);
  if (!entries.has_value() || !preview.has_value()) {
    state.SkipWithError("no data");
    return;
  }
  std::string first;
  for (auto _ : state) {
    Result<std::string> xlsx = RenderMonthlyOverviewXLSX(*entries, *preview);
    if (!xlsx.has_value()) {
      state.SkipWithError(xlsx.error().Text().c_str());
      return;
    }
    if (first.empty()) first = *xlsx;
    if (*xlsx != first) {
      state.SkipWithError("two runs gave different workbooks");
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(first.size());
  state.counters["entries"] = static_cast<double>(entries->size());
}
BENCHMARK(BM_MonthlyOverviewXLSX)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of the preview: the store's selection alone, then the service
// (selection and texts) without the JSON of the facade.
void BM_MonthlyOverviewEntries(benchmark::State& state) {
  bench::PayrollBenchDatabase& db = Database(static_cast<int>(state.range(0)));
  ReportFilter filter;
  filter.type = ReportType("MONTHLY_OVERVIEW");
  filter.period_id = db.locked_period_ids().front();
  for (auto _ : state) {
    Result<std::vector<ReportEntry>> entries = db.store().ListReportEntries(Context::Background(), filter);
    if (!entries.has_value()) {
      state.SkipWithError(entries.error().Text().c_str());
      return;
    }
  }
}
BENCHMARK(BM_MonthlyOverviewEntries)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MonthlyOverviewPreviewService(benchmark::State& state) {
  bench::PayrollBenchDatabase& db = Database(static_cast<int>(state.range(0)));
  BenchActor actor;
  ReportService service(db.store(), &actor);
  for (auto _ : state) {
    Result<ReportPreview> preview = service.Preview(Context::Background(), Filter(db, "MONTHLY_OVERVIEW"));
    if (!preview.has_value()) {
      state.SkipWithError(preview.error().Text().c_str());
      return;
    }
  }
}
BENCHMARK(BM_MonthlyOverviewPreviewService)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bound call as the page makes it: JSON arguments in, the preview's JSON
// text out, as both hosts take it from the binder.
void BM_PreviewReportFacade(benchmark::State& state) {
  bench::PayrollBenchDatabase& db = Database(static_cast<int>(state.range(0)));
  BenchActor actor;
  OperatorService operators(db.store());
  EmployeeService employees(db.store(), &actor);
  AppInfoService app_info("Kelmira Vantor", "bench", &db.store());
  ReportService reports(db.store(), &actor);
  shell::App app(app_info, operators, employees);
  app.SetReportService(&reports);
  window::Binder binder;
  app.Bind(binder);
  const nlohmann::json args =
      nlohmann::json::array({{{"type", "MONTHLY_OVERVIEW"}, {"periodId", db.locked_period_ids().front()}}});
  std::size_t size = 0;
  for (auto _ : state) {
    Result<std::string> preview = binder.CallText("PreviewReport", args);
    if (!preview.has_value()) {
      state.SkipWithError(preview.error().Text().c_str());
      return;
    }
    size = preview->size();
  }
  state.counters["json_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PreviewReportFacade)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelmira

BENCHMARK_MAIN();
