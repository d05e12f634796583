// The report exports through the bound facade: window readiness, no dialog
// after a failed generation, cancelling, create-only files with mode 0600,
// and the audit row that a kept file must have.
#include "shell/report_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "internal/application/reports/report_fixture.h"
#include "internal/application/reports/report_service_json.h"
#include "shell/app.h"
#include "shell/window/binding.h"

namespace kelmira::shell {
namespace {

// A window whose save dialog answers with `answer` (after running
// `on_dialog`, when set) and remembers what it was asked.
class ScriptedWindow final : public window::WindowContext {
 public:
  // Events sent to the page are dropped; none of these tests looks at them.
  void Emit(std::string_view, const nlohmann::json&) override {}
  // Records the options before answering, so a test can check that a refused export never got as
  // far as a dialog.
  Result<std::string> SaveFileDialog(const window::DialogOptions& options) override {
    asked.push_back(options);
    // Runs after the dialog is "shown" and before its answer returns, which lets a test change
    // state in the middle of an export.
    if (on_dialog) on_dialog();
    // An empty answer is how a cancelled dialog is modelled (see CancellingSavesNothing); any
    // other text is the chosen path.
    return answer;
  }
  // Always answers with an empty path.
  Result<std::string> OpenFileDialog(const window::DialogOptions&) override { return std::string(); }
  void Quit() override {}
  bool Done() const override { return false; }

  // The path the save dialog returns; it is reset per case where the file must differ.
  std::string answer;
  // Optional hook run inside SaveFileDialog; unset by default.
  std::function<void()> on_dialog;
  // One entry per save dialog shown, in call order.
  std::vector<window::DialogOptions> asked;
};

// Reads the whole file in binary mode so that magic bytes compare exactly; a file that cannot be
// opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds the report facade on the fixture's store and actors, so exports run against the fixture's
// March, April and May periods.
class ReportExportTest : public test_support::ReportFixture {
 protected:
  // The services come first because App holds references to them, and the report service is
  // attached before Bind.
  void SetUp() override {
    ReportFixture::SetUp();
    operators_ = std::make_unique<OperatorService>(*store_);
    employees_ = std::make_unique<EmployeeService>(*store_, &actors_);
    app_info_ = std::make_unique<AppInfoService>("Kelmira Vantor", "test", store_.get());
    reports_ = std::make_unique<ReportService>(*store_, &actors_);
    app_ = std::make_unique<App>(*app_info_, *operators_, *employees_);
    app_->SetReportService(reports_.get());
    app_->Bind(binder_);
    // The window is created here but handed to the binder only by Start, so a test that never
    // calls Start sees the window as not ready.
    window_ = std::make_shared<ScriptedWindow>();
  }

  void Start() { binder_.Startup(window_); }

  // The binder takes an argument list, so the single filter text is wrapped in a JSON array;
  // `filter` must therefore be one valid JSON value.
  Result<nlohmann::ordered_json> Call(std::string_view operation, const std::string& filter) {
    return binder_.Call(operation, nlohmann::json::parse("[" + filter + "]"));
  }

  // For march_ = 3, MarchFilter("CASH_ORDER") gives {"type":"CASH_ORDER","periodId":3}.
  std::string MarchFilter(std::string_view type) {
    return R"({"type":")" + std::string(type) + R"(","periodId":)" + std::to_string(march_) + "}";
  }

  // One "fileName|sha256" row per export audit, oldest first; tests read an empty result as "no
  // export was recorded".
  std::string AuditRows() {
    return Query(
        "SELECT json_extract(after_json, '$.fileName') || '|' || json_extract(after_json, '$.sha256') "
        "FROM audit_log WHERE action = 'REPORT_EXPORTED' ORDER BY id");
  }

  std::unique_ptr<OperatorService> operators_;
  std::unique_ptr<EmployeeService> employees_;
  std::unique_ptr<AppInfoService> app_info_;
  std::unique_ptr<ReportService> reports_;
  std::unique_ptr<App> app_;
  window::Binder binder_;
  std::shared_ptr<ScriptedWindow> window_;
};

// No Start call: the preview is expected to work without a ready window.
TEST_F(ReportExportTest, PreviewGoesThroughTheFacade) {
  Result<nlohmann::ordered_json> preview = Call("PreviewReport", MarchFilter("CASH_ORDER"));
  ASSERT_TRUE(preview.has_value()) << preview.error().Text();
  EXPECT_EQ((*preview)["title"], "Blagajnički nalog");
  EXPECT_EQ((*preview)["entryCount"], 2);
  EXPECT_EQ((*preview)["pdfFileName"], "blagajnicki-nalog-2025-03.pdf");
}

// The preview's text is written without a tree; the page must get the same
// bytes the tree gave, whatever the texts hold.
TEST_F(ReportExportTest, PreviewTextIsTheTreesText) {
  // Control characters, quotes, backslashes, markup, Croatian letters, empty
  // texts and leading blanks, as snapshots may hold them; the payslip adds
  // its deductions written as negative amounts.
  // The month is reopened behind the store's back for the change only.
  const std::string march = std::to_string(march_);
  // Reopening the month lets the snapshot columns be rewritten; it is locked again below so that
  // previews still see a locked month.
  Exec("UPDATE payroll_periods SET status = 'OPEN', locked_at = NULL, locked_by = NULL WHERE id = " + march);
  // Employee 1 gets quotes, a backslash, markup, control characters 1, 9, 10, 31 and 127, and an
  // empty code; its department gets Croatian letters.
  Exec(
      "UPDATE payroll_entries SET employee_name_snapshot = ' \"Ivo\" \\ <Šimić> & ' || char(1) || char(9) || "
      "char(10) || char(31) || char(127), employee_code_snapshot = '', department_name_snapshot = 'čćđšž ČĆĐŠŽ' "
      "WHERE employee_id = 1");
  Exec(
      "UPDATE payroll_entries SET employee_code_snapshot = '  B2\\\"', department_name_snapshot = '' "
      "WHERE employee_id = 2");
  // Restores the locked state so that the PAYSLIP preview is allowed.
  Exec(
      "UPDATE payroll_periods SET status = 'LOCKED', locked_at = '2025-04-02T08:00:00.000Z', "
      "locked_by = 'Ana Operaterka' WHERE id = " +
      march);
  // The employer fields get quotes, markup, a trailing backslash, an empty text and control
  // characters, so the header is escaped too.
  ASSERT_TRUE(store_
                  ->SaveOrganizationSettings(Context::Background(),
                                             OrganizationSettings{"  \"Firma\" <d.o.o.> & sin\\", "", "\b\f\r", "Đ"},
                                             "test")
                  .has_value());

  // Every type gets the same filter with departmentId and employeeId set, so the types that need
  // them have them.
  for (const char* type : {"MONTHLY_OVERVIEW", "CASH_ORDER", "PAYSLIP_BATCH", "DEPARTMENT_OVERVIEW", "PAYSLIP"}) {
    const std::string filter = R"({"type":")" + std::string(type) + R"(","periodId":)" + std::to_string(march_) +
                               R"(,"departmentId":1,"employeeId":1})";
    const nlohmann::json args = nlohmann::json::parse("[" + filter + "]");
    Result<ReportPreview> preview = reports_->Preview(Context::Background(), args[0].get<ReportFilterInput>());
    ASSERT_TRUE(preview.has_value()) << type << ": " << preview.error().Text();
    // The reference text: no indentation, non-ASCII written as is, invalid UTF-8 replaced; the
    // bound call must send exactly these bytes.
    const std::string tree_text =
        ToJSON(*preview).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);

    // CallText returns the serialized text itself, so the comparison is byte for byte and not
    // between parsed values.
    Result<std::string> sent = binder_.CallText("PreviewReport", args);
    ASSERT_TRUE(sent.has_value()) << type << ": " << sent.error().Text();
    EXPECT_EQ(*sent, tree_text) << type;
    if (std::string_view(type) == "PAYSLIP") {
      EXPECT_NE(sent->find("\"\u2212 20,00 KM\""), std::string::npos) << *sent;
    }
  }

  // The awkward texts did reach the overview.
  Result<std::string> overview =
      binder_.CallText("PreviewReport", nlohmann::json::parse("[" + MarchFilter("MONTHLY_OVERVIEW") + "]"));
  ASSERT_TRUE(overview.has_value()) << overview.error().Text();
  EXPECT_NE(overview->find(R"(" \"Ivo\" \\ <Šimić> & \u0001\t\n\u001f)"
                           "\x7f\""),
            std::string::npos)
      << *overview;
  // Checks both the escaping and the order of the three employer fields, with the empty address
  // kept as "".
  EXPECT_NE(overview->find(R"("employerName":"  \"Firma\" <d.o.o.> & sin\\","employerAddress":"",)"
                           R"("employerTaxId":"\b\f\r")"),
            std::string::npos)
      << *overview;
}

// Each refusal must fail with its exact text, show no dialog, write no file and leave no audit
// row.
TEST_F(ReportExportTest, RefusalsShowNoDialogAndWriteNothing) {
  struct Case {
    const char* name;
    bool started;
    const char* operation;
    std::string filter;
    std::string want;
  };
  // Only the first case runs before Start; every later case calls Start again before its export.
  const Case cases[] = {
      {"before the window", false, "ExportReportPDF", MarchFilter("CASH_ORDER"), "aplikacijski prozor nije spreman"},
      {"unknown type", true, "ExportReportPDF", MarchFilter("NOPE"), "parametri izvještaja nisu ispravni"},
      {"open month payslip", true, "ExportReportPDF",
       R"({"type":"PAYSLIP","periodId":)" + std::to_string(april_) + R"(,"employeeId":1})",
       "izvještaj je dostupan tek nakon zaključavanja mjeseca"},
      {"empty month", true, "ExportReportExcel",
       R"({"type":"MONTHLY_OVERVIEW","periodId":)" + std::to_string(may_) + "}",
       "nema dovršenih obračuna za odabrani izvještaj"},
      {"workbook of another type", true, "ExportReportExcel", MarchFilter("CASH_ORDER"),
       "parametri izvještaja nisu ispravni"},
      {"unknown period", true, "ExportReportPDF", R"({"type":"CASH_ORDER","periodId":999})",
       "obračunski period nije pronađen"},
  };
  // The dialog is given a real path, so a refusal that reached the dialog would leave never.pdf
  // behind, which the check below would catch.
  window_->answer = dir_.File("never.pdf");
  for (const Case& c : cases) {
    if (c.started) Start();
    Result<nlohmann::ordered_json> result = Call(c.operation, c.filter);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().Text(), c.want) << c.name;
    EXPECT_TRUE(window_->asked.empty()) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("never.pdf")));
  EXPECT_EQ(AuditRows(), "");
}

// Each kept export must return saved with its path, show one dialog with the expected title, name
// and filter, and write a 0600 file that starts with the format's magic bytes.
TEST_F(ReportExportTest, SavesANewFileAndRecordsIt) {
  Start();
  struct Case {
    const char* operation;
    std::string filter;
    const char* file;
    const char* title;
    const char* filter_name;
    const char* suggested;
    // "%PDF-" for PDF, and the ZIP local header "PK\x03\x04" for the workbook, given with an
    // explicit length of 4.
    std::string_view magic;
  };
  const Case cases[] = {
      {"ExportReportPDF", MarchFilter("CASH_ORDER"), "nalog.pdf", "Spremi PDF izvještaj", "PDF dokument (*.pdf)",
       "blagajnicki-nalog-2025-03.pdf", "%PDF-"},
      {"ExportReportExcel", MarchFilter("MONTHLY_OVERVIEW"), "pregled.xlsx", "Spremi Excel pregled mjeseca",
       "Excel radna knjiga (*.xlsx)", "mjesecni-pregled-2025-03.xlsx", std::string_view("PK\x03\x04", 4)},
  };
  // Grows across cases: the earlier rows, each with its hash, followed by this case's "file|"
  // prefix.
  std::string want_rows;
  for (const Case& c : cases) {
    // Cleared so that asked[0] is this export's dialog.
    window_->asked.clear();
    window_->answer = dir_.File(c.file);
    Result<nlohmann::ordered_json> result = Call(c.operation, c.filter);
    ASSERT_TRUE(result.has_value()) << c.operation << ": " << result.error().Text();
    EXPECT_EQ(*result, nlohmann::ordered_json({{"saved", true}, {"path", dir_.File(c.file)}})) << c.operation;
    ASSERT_EQ(window_->asked.size(), 1u) << c.operation;
    EXPECT_EQ(window_->asked[0].title, c.title);
    EXPECT_EQ(window_->asked[0].suggested_name, c.suggested);
    ASSERT_EQ(window_->asked[0].filters.size(), 1u);
    EXPECT_EQ(window_->asked[0].filters[0].name, c.filter_name);

    const std::string bytes = ReadFile(dir_.File(c.file));
    EXPECT_TRUE(bytes.starts_with(c.magic)) << c.operation;
    struct stat st {};
    ASSERT_EQ(stat(dir_.File(c.file).c_str(), &st), 0);
    // Only the permission bits are compared; the file must be readable and writable by its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.operation;
    if (!want_rows.empty()) want_rows += "\n";
    want_rows += std::string(c.file) + "|";
    const std::string rows = AuditRows();
    EXPECT_TRUE(rows.starts_with(want_rows)) << rows;
    // The text after the last '|' is the newest row's hash; a SHA-256 in hex is 64 characters.
    EXPECT_EQ(rows.substr(rows.rfind('|') + 1).size(), 64u) << rows;
    // Keeps the full rows, hashes included, so the next case's prefix check also covers the rows
    // already there.
    want_rows = rows;
  }
}

TEST_F(ReportExportTest, CancellingSavesNothing) {
  Start();
  // An empty answer stands for a cancelled dialog: a result with saved false and an empty path,
  // not an error.
  window_->answer = "";
  Result<nlohmann::ordered_json> result = Call("ExportReportPDF", MarchFilter("PAYSLIP_BATCH"));
  ASSERT_TRUE(result.has_value()) << result.error().Text();
  EXPECT_EQ(*result, nlohmann::ordered_json({{"saved", false}, {"path", ""}}));
  EXPECT_EQ(window_->asked.size(), 1u);
  EXPECT_EQ(AuditRows(), "");
}

TEST_F(ReportExportTest, AnExistingFileIsNeverOverwritten) {
  Start();
  const std::string path = dir_.File("postoji.pdf");
  // The file exists before the export, so an export that only creates new files must refuse and
  // leave its content untouched.
  std::ofstream(path) << "moj dokument";
  window_->answer = path;
  Result<nlohmann::ordered_json> result = Call("ExportReportPDF", MarchFilter("CASH_ORDER"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Text(), "odabrana datoteka već postoji; odaberite novi naziv");
  EXPECT_EQ(ReadFile(path), "moj dokument");
  EXPECT_EQ(AuditRows(), "");
}

TEST_F(ReportExportTest, AFailedAuditRemovesTheNewFile) {
  Start();
  const std::string path = dir_.File("bez-audita.pdf");
  window_->answer = path;
  // The operator goes away while the dialog is open: the export cannot be
  // recorded on anyone's behalf.
  window_->on_dialog = [this] { actors_.current.reset(); };
  // The dialog hook clears the operator, so the audit that follows fails and the file just written
  // must be removed.
  Result<nlohmann::ordered_json> result = Call("ExportReportPDF", MarchFilter("CASH_ORDER"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Text(),
            "izvoz nije potvrđen jer audit nije uspio; novostvorena datoteka je uklonjena: prije rada potrebno je "
            "postaviti aktivnog operatora");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(AuditRows(), "");
}

// The audit callback deletes the file itself and then fails, so the clean-up's own removal fails
// as well and both errors must reach the message.
TEST(SaveAuditedReportTest, SaysSoWhenTheFileCannotBeRemoved) {
  sqlite::test_support::TempDir dir;
  const std::string path = dir.File("r.pdf");
  const Status s = SaveAuditedReport(path, "%PDF-", [&]() -> Status {
    std::filesystem::remove(path);
    return Fail(Error::New("baza je zaključana"));
  });
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Text(),
            "kritično: izvoz je spremljen, audit nije uspio, a nova datoteka nije uklonjena: baza je zaključana "
            "(uklanjanje: Datoteka ili mapa ne postoji: provjerite putanju i pokušajte ponovno.)");
}

// The folder does not exist, so creating the file fails; Text gives the user-facing message and
// FullText adds the open call, the path and the system's reason.
TEST(WriteNewReportFileTest, LeavesNothingBehindOnAFailedCreate) {
  sqlite::test_support::TempDir dir;
  const std::string path = dir.File("nema/mape.pdf");
  const Status s = WriteNewReportFile(path, "x");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Text(), "Datoteka ili mapa ne postoji: provjerite putanju i pokušajte ponovno.");
  EXPECT_EQ(s.error().FullText(), "Datoteka ili mapa ne postoji: provjerite putanju i pokušajte ponovno. (open " +
                                      path + ": No such file or directory)");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace kelmira::shell
