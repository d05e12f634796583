/*
 * Tests ReportService against a fixture store in which March is locked, April is open with one
 * completed entry and May is open with none, and tests the PDF and workbook helpers on their own.
 * Most tests run tables of requests through Preview, often also through GeneratePDF and
 * GenerateExcel. They check the sentinel error of each refusal, the layout and totals of every
 * report type, the control printout of an open month and the export audit row with its stored
 * JSON. Further tests cover byte-identical workbooks read back with libzip, leaving out an
 * excluded employee, and refusing totals beyond the money range. Several tests count
 * REPORT_EXPORTED rows in the audit log to show that failed calls write nothing.
 */
#include "internal/application/reports/report_service.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/reports/report_fixture.h"
#include "internal/application/reports/report_pdf.h"
#include "internal/application/reports/report_xlsx.h"
#include "internal/domain/errors.h"
#include "internal/repository/sqlite/testing/payroll_fixture.h"

namespace kelmira {
namespace {

using sqlite::test_support::CompletedEntry;

// Gives these tests the fixture's store, period ids and helpers.
class ReportServiceTest : public test_support::ReportFixture {};

// Each case goes through both Preview and GeneratePDF; they share Prepare and so must refuse
// alike. Inputs read {type, period, department, employee}.
TEST_F(ReportServiceTest, RefusesBadRequestsWithTheirOwnText) {
  struct Case {
    const char* name;
    ReportFilterInput input;
    const Sentinel* want;
  };
  // Used as an unknown id for a period, a department and an employee.
  const std::int64_t missing = 999;
  // An unknown period is the only not-found error. An unknown employee or department just leaves
  // the entry list empty, so it yields kErrNoFinishedEntries.
  const Case cases[] = {
      {"unknown type", {"PAYSLIPS", march_, 0, 1}, &kErrInvalidReportFilter},
      {"lower-case type", {"payslip", march_, 0, 1}, &kErrInvalidReportFilter},
      {"payslip without employee", {"PAYSLIP", march_, 0, 0}, &kErrInvalidReportFilter},
      {"card without employee", {"EMPLOYEE_CARD", 0, 0, 0}, &kErrInvalidReportFilter},
      {"department overview without department", {"DEPARTMENT_OVERVIEW", march_, 0, 0}, &kErrInvalidReportFilter},
      {"no period", {"CASH_ORDER", 0, 0, 0}, &kErrInvalidReportFilter},
      {"unknown period", {"PAYSLIP_BATCH", missing, 0, 0}, &kErrPayrollPeriodNotFound},
      {"payslip of an open month", {"PAYSLIP", april_, 0, 1}, &kErrReportRequiresLockedPeriod},
      {"open month without completed entries", {"MONTHLY_OVERVIEW", may_, 0, 0}, &kErrNoFinishedEntries},
      {"unknown employee", {"PAYSLIP", march_, 0, missing}, &kErrNoFinishedEntries},
      {"unknown department", {"DEPARTMENT_OVERVIEW", march_, missing, 0}, &kErrNoFinishedEntries},
      {"employee card of an unknown employee", {"EMPLOYEE_CARD", 0, 0, missing}, &kErrNoFinishedEntries},
  };
  ReportService service = Service();
  for (const Case& c : cases) {
    Result<ReportPreview> preview = service.Preview(ctx_, c.input);
    ASSERT_FALSE(preview.has_value()) << c.name;
    EXPECT_TRUE(Is(preview.error(), *c.want)) << c.name << ": " << preview.error().Text();
    Result<GeneratedReport> pdf = service.GeneratePDF(ctx_, c.input);
    ASSERT_FALSE(pdf.has_value()) << c.name;
    EXPECT_TRUE(Is(pdf.error(), *c.want)) << c.name << ": " << pdf.error().Text();
  }
  // No refused request leaves an audit row.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log WHERE action = 'REPORT_EXPORTED'"), "0");
}

TEST_F(ReportServiceTest, NeedsAnActiveOperator) {
  // With no current actor the provider fails, and so does even a preview.
  actors_.current.reset();
  Result<ReportPreview> preview = Service().Preview(ctx_, {"PAYSLIP_BATCH", march_, 0, 0});
  ASSERT_FALSE(preview.has_value());
  EXPECT_TRUE(Is(preview.error(), kErrNoActiveOperator));
}

// The counts follow Prepare: 5 columns and 23 rows for a payslip; 7, 4 and 9 columns for batch,
// cash order and card; 24 for the month overview, with one total row more than there are entries;
// 10 for the department overview. Ids a type does not use are ignored, such as the payslip's
// department 5 and the card's April period. The batch type is padded with blanks to show trimming.
TEST_F(ReportServiceTest, BuildsEveryReportType) {
  struct Case {
    const char* name;
    ReportFilterInput input;
    std::string_view title, subtitle, file;
    std::size_t columns, rows;
    std::int64_t entries;
    bool locked;
    std::vector<std::string> first_row;
  };
  // A vector, not an array on the stack: g++ 12 at -O3 reports the array's
  // strings as maybe uninitialised when it is destroyed.
  const std::vector<Case> cases = {
      {"payslip",
       {"PAYSLIP", march_, 5, 1},
       "Platni listić",
       "Ožujak 2025 · AB 12/č · Ivo Šimić",
       "platni-listic-ab-12-2025-03.pdf",
       5,
       23,
       1,
       true,
       {"Redovni rad", "160:00", "", "6,25 KM", "1.000,00 KM"}},
      {"batch",
       {" PAYSLIP_BATCH ", march_, 0, 0},
       "Skupni platni listići",
       "Ožujak 2025",
       "platni-listici-skupno-2025-03.pdf",
       7,
       3,
       3,
       true,
       {"B2", "  & <Žarko> \"Ćiro\"", "Nabava", "SAT", "1.000,00 KM", "1.000,00 KM", "0,00 KM"}},
      {"cash order",
       {"CASH_ORDER", march_, 0, 0},
       "Blagajnički nalog",
       "Ožujak 2025",
       "blagajnicki-nalog-2025-03.pdf",
       4,
       2,
       2,
       true,
       {"AB 12/č", "Ivo Šimić", "Prodaja", "585,00 KM"}},
      {"employee card",
       {"EMPLOYEE_CARD", april_, 0, 1},
       "Kartica djelatnika",
       "Svi zaključani mjeseci · AB 12/č · Ivo Šimić",
       "kartica-djelatnika-ab-12.pdf",
       9,
       1,
       1,
       true,
       {"03/2025", "Prodaja", "SAT", "161:30", "205,00 KM", "20,00 KM", "1.185,00 KM", "600,00 KM", "585,00 KM"}},
      {"monthly overview",
       {"MONTHLY_OVERVIEW", march_, 0, 0},
       "Mjesečni pregled obračuna",
       "Ožujak 2025",
       "mjesecni-pregled-2025-03.pdf",
       24,
       4,
       3,
       true,
       {}},
      {"open monthly overview",
       {"MONTHLY_OVERVIEW", april_, 0, 0},
       "Mjesečni pregled obračuna",
       "Travanj 2025",
       "mjesecni-pregled-2025-04.pdf",
       24,
       2,
       1,
       false,
       {}},
      {"department overview",
       {"DEPARTMENT_OVERVIEW", march_, 2, 0},
       "Pregled obračuna po odjelu",
       "Ožujak 2025 · Nabava",
       "pregled-odjela-2025-03.pdf",
       10,
       1,
       1,
       true,
       {"B2", "  & <Žarko> \"Ćiro\"", "Nabava", "SAT", "160:00", "0,00 KM", "0,00 KM", "1.000,00 KM", "1.000,00 KM",
        "0,00 KM"}},
  };
  ReportService service = Service();
  for (const Case& c : cases) {
    Result<ReportPreview> p = service.Preview(ctx_, c.input);
    ASSERT_TRUE(p.has_value()) << c.name << ": " << p.error().Text();
    EXPECT_EQ(p->title, c.title) << c.name;
    EXPECT_EQ(p->subtitle, c.subtitle) << c.name;
    EXPECT_EQ(p->pdf_file_name, c.file) << c.name;
    EXPECT_EQ(p->columns.size(), c.columns) << c.name;
    EXPECT_EQ(p->rows.size(), c.rows) << c.name;
    EXPECT_EQ(p->entry_count, c.entries) << c.name;
    EXPECT_EQ(p->locked, c.locked) << c.name;
    // Every type takes the operator name from Prepare, so one value fits all cases.
    EXPECT_EQ(p->operator_name, "Ana Operaterka") << c.name;
    // Cases with an empty first_row check no row contents.
    if (!c.first_row.empty() && !p->rows.empty()) {
      EXPECT_EQ(p->rows.front(), c.first_row) << c.name;
    }
  }
}

// The closing row sums each field on its own, 480:00 regular and 1:30 overtime, while the second
// total adds all nine fields into 481:30. The money columns agree: 2.200,00 KM to accounts plus
// 985,00 KM in cash is the 3.185,00 KM paid.
TEST_F(ReportServiceTest, MonthlyOverviewClosesWithTheTotalRow) {
  Result<ReportPreview> p = Service().Preview(ctx_, {"MONTHLY_OVERVIEW", march_, 0, 0});
  ASSERT_TRUE(p.has_value()) << p.error().Text();
  ASSERT_EQ(p->rows.size(), 4u);
  const std::vector<std::string> want = {
      "UKUPNO",  "3 djelatnika", "480:00",  "0:00",     "1:30",      "0:00",        "0:00",        "0:00",
      "0:00",    "0:00",         "0:00",    "50,00 KM", "105,00 KM", "100,00 KM",   "0,00 KM",     "0,00 KM",
      "0,00 KM", "0,00 KM",      "0,00 KM", "0,00 KM",  "0,00 KM",   "3.185,00 KM", "2.200,00 KM", "985,00 KM"};
  EXPECT_EQ(p->rows.back(), want);
  ASSERT_EQ(p->totals.size(), 7u);
  EXPECT_EQ(p->totals[0].label, "Broj djelatnika");
  EXPECT_EQ(p->totals[0].value, "3");
  EXPECT_EQ(p->totals[1].value, "481:30");
  EXPECT_EQ(p->totals[4].label, "Ukupna isplata");
  EXPECT_EQ(p->totals[4].value, "3.185,00 KM");
}

// Rows are checked by index. 21 days at 5,00 KM make the 105,00 KM transport. A 50,00 KM phone
// bill with 30,00 KM approved leaves a 20,00 KM deduction, shown with the minus prefix. The note
// keeps its line break.
TEST_F(ReportServiceTest, PayslipRowsFollowTheEntry) {
  Result<ReportPreview> p = Service().Preview(ctx_, {"PAYSLIP", march_, 0, 1});
  ASSERT_TRUE(p.has_value()) << p.error().Text();
  ASSERT_EQ(p->rows.size(), 23u);
  EXPECT_EQ(p->rows[1], (std::vector<std::string>{"Prekovremeni rad", "1:30", "50,00 %", "6,25 KM", "0,00 KM"}));
  EXPECT_EQ(p->rows[9], (std::vector<std::string>{"Fiksni dio", "—", "SAT", "0,00 KM", "0,00 KM"}));
  EXPECT_EQ(p->rows[10], (std::vector<std::string>{"Ukupno obračunati sati", "161:30", "", "", "1.000,00 KM"}));
  EXPECT_EQ(p->rows[12], (std::vector<std::string>{"Prijevoz", "21 dana", "", "5,00 KM/dan", "105,00 KM"}));
  EXPECT_EQ(p->rows[16], (std::vector<std::string>{"Ukupno naknade", "bez akontacije", "", "", "105,00 KM"}));
  EXPECT_EQ(p->rows[17], (std::vector<std::string>{"Odbitak za telefon", "račun 50,00 KM / odobreno 30,00 KM", "", "",
                                                   "− 20,00 KM"}));
  EXPECT_EQ(p->rows[22], (std::vector<std::string>{"Ukupno obustave", "", "", "", "− 20,00 KM"}));
  EXPECT_EQ(p->note, "prvi red\ndrugi red");
  EXPECT_EQ(p->employee_code, "AB 12/č");
  EXPECT_EQ(p->department_name, "Prodaja");
  ASSERT_EQ(p->totals.size(), 6u);
  EXPECT_EQ(p->totals[3].label, "Ukupno za isplatu");
  EXPECT_EQ(p->totals[3].value, "1.185,00 KM");
}

// Built without the service, from a default base and an entry that holds only transport data.
// Money(250) shows as 2,50 KM. Zero days still give "0 dana", and the fixed mode leaves the rate
// empty even when days are set.
TEST(PayslipPreviewTest, TransportRowByMode) {
  struct Case {
    const char* name;
    std::string_view mode;
    std::optional<std::int64_t> days;
    std::string_view text, rate;
  };
  const Case cases[] = {
      {"per day, nothing recorded", kTransportModePerDay, std::nullopt, "nije uneseno", "2,50 KM/dan"},
      {"per day, one day", kTransportModePerDay, 1, "1 dan", "2,50 KM/dan"},
      {"per day, zero days", kTransportModePerDay, 0, "0 dana", "2,50 KM/dan"},
      {"per day, 21 days", kTransportModePerDay, 21, "21 dana", "2,50 KM/dan"},
      {"fixed", kTransportModeFixed, 21, "fiksno mjesečno", ""},
  };
  for (const Case& c : cases) {
    ReportEntry e;
    e.entry.transport_mode = TransportMode(c.mode);
    e.entry.transport_days = c.days;
    e.entry.transport = Money(250);
    const ReportPreview p = BuildPayslipPreview(ReportPreview{}, "Ožujak 2025", e);
    ASSERT_EQ(p.rows.size(), 23u) << c.name;
    EXPECT_EQ(p.rows[12][1], c.text) << c.name;
    EXPECT_EQ(p.rows[12][3], c.rate) << c.name;
  }
}

// The PDF of an open month's overview gets the control prefix and the workbook does not.
// GenerateExcel refuses any other type before reading the store.
TEST_F(ReportServiceTest, OpenMonthIsAControlPrintout) {
  ReportService service = Service();
  const ReportFilterInput input{"MONTHLY_OVERVIEW", april_, 0, 0};
  Result<GeneratedReport> pdf = service.GeneratePDF(ctx_, input);
  ASSERT_TRUE(pdf.has_value()) << pdf.error().Text();
  EXPECT_EQ(pdf->file_name, "kontrolni-mjesecni-pregled-2025-04.pdf");
  Result<GeneratedSpreadsheet> xlsx = service.GenerateExcel(ctx_, input);
  ASSERT_TRUE(xlsx.has_value()) << xlsx.error().Text();
  EXPECT_EQ(xlsx->file_name, "mjesecni-pregled-2025-04.xlsx");

  Result<GeneratedSpreadsheet> other = service.GenerateExcel(ctx_, {"CASH_ORDER", march_, 0, 0});
  ASSERT_FALSE(other.has_value());
  EXPECT_TRUE(Is(other.error(), kErrInvalidReportFilter));
}

// March's cash order lists only cash payments, 985,00 KM in all. The June entry pays 1.000,00 KM
// to the account and nothing in cash, so the cash order has no row and is refused even though the
// month has an entry.
TEST_F(ReportServiceTest, CashOrderWithoutCashIsRefused) {
  Result<ReportPreview> p = Service().Preview(ctx_, {"CASH_ORDER", march_, 0, 0});
  ASSERT_TRUE(p.has_value()) << p.error().Text();
  ASSERT_EQ(p->totals.size(), 1u);
  EXPECT_EQ(p->totals[0].label, "Ukupno za isplatu u gotovini");
  EXPECT_EQ(p->totals[0].value, "985,00 KM");

  const std::int64_t june = AddPeriod(2025, 6);
  PayrollEntry account_only = CompletedEntry(june, 2);
  account_only.account_payment = Money(100000);
  account_only.cash_payment = Money(0);
  Save(account_only);
  ExcludeAllBut(june, 2);
  Lock(june);
  Result<ReportPreview> none = Service().Preview(ctx_, {"CASH_ORDER", june, 0, 0});
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(Is(none.error(), kErrNoFinishedEntries));
}

// The batch request carries stray department and employee ids, yet the audit has neither, because
// Prepare copies only the ids a type needs. Its total 318500 is the 3.185,00 KM of all payments,
// while the cash order's 98500 counts cash only. Versions come out sorted and unique, and the
// digest is 64 hex digits.
TEST_F(ReportServiceTest, ExportAuditCarriesVersionsTotalsAndTheDigest) {
  ReportService service = Service();
  Result<GeneratedReport> batch = service.GeneratePDF(ctx_, {"PAYSLIP_BATCH", march_, 4, 9});
  ASSERT_TRUE(batch.has_value()) << batch.error().Text();
  EXPECT_EQ(batch->audit.calculation_versions, (std::vector<std::string>{"FIX_LEGACY_PARITY_V3", "SAT_VALIDATED_V2"}));
  EXPECT_EQ(batch->audit.total_amount, Money(318500));
  EXPECT_EQ(batch->audit.sha256.size(), 64u);
  EXPECT_FALSE(batch->audit.department_id.has_value());
  EXPECT_FALSE(batch->audit.employee_id.has_value());

  Result<GeneratedReport> cash = service.GeneratePDF(ctx_, {"CASH_ORDER", march_, 0, 0});
  ASSERT_TRUE(cash.has_value()) << cash.error().Text();
  EXPECT_EQ(cash->audit.total_amount, Money(98500));
  EXPECT_EQ(cash->audit.calculation_versions, (std::vector<std::string>{"FIX_LEGACY_PARITY_V3", "SAT_VALIDATED_V2"}));

  // The saved name is trimmed before it is stored. The expected row uses the period id as entity
  // id and lists the JSON keys in alphabetical order.
  ASSERT_TRUE(service.RecordExport(ctx_, *cash, " nalog.pdf ").has_value());
  EXPECT_EQ(Query("SELECT actor_id, entity_type, entity_id, after_json FROM audit_log WHERE action = "
                  "'REPORT_EXPORTED'"),
            "7|report_export|" + std::to_string(march_) +
                "|{\"calculationVersions\":[\"FIX_LEGACY_PARITY_V3\",\"SAT_VALIDATED_V2\"],\"departmentId\":null,"
                "\"employeeId\":null,\"fileName\":\"nalog.pdf\",\"periodId\":" +
                std::to_string(march_) + ",\"reportType\":\"CASH_ORDER\",\"sha256\":\"" + cash->audit.sha256 +
                "\",\"totalAmountMoney\":98500}");
}

// Blank names trim to empty. A slash anywhere, leading or trailing, is refused just like "." and
// "..", and none of these writes an audit row.
TEST_F(ReportServiceTest, RecordingNeedsABareFileName) {
  ReportService service = Service();
  Result<GeneratedSpreadsheet> sheet = service.GenerateExcel(ctx_, {"MONTHLY_OVERVIEW", march_, 0, 0});
  ASSERT_TRUE(sheet.has_value()) << sheet.error().Text();
  for (const char* name : {"", "  ", ".", "..", "a/b.xlsx", "/tmp/x.xlsx", "dir/"}) {
    Status s = service.RecordSpreadsheetExport(ctx_, *sheet, name);
    ASSERT_FALSE(s.has_value()) << Quote(name);
    EXPECT_TRUE(Is(s.error(), kErrInvalidReportFilter)) << Quote(name);
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log WHERE action = 'REPORT_EXPORTED'"), "0");
}

// Non-ASCII letters and "/" vanish, blanks turn into dashes one by one, and an empty result falls
// back to "djelatnik".
TEST(SafeFilePartTest, KeepsOnlyPlainLettersDigitsAndDashes) {
  struct Case {
    std::string_view in, want;
  };
  constexpr Case kCases[] = {
      {"AB 12/č", "ab-12"}, {"ČĆŽ", "djelatnik"}, {"  x_Y-1  ", "x_y-1"}, {"", "djelatnik"}, {"a  b", "a--b"}};
  for (const Case& c : kCases) EXPECT_EQ(SafeFilePart(c.in), c.want) << c.in;
}

// Clipped counts code points, not bytes. "Šimićević" has nine, so a limit of 8 keeps seven and
// appends "…", which counts as one. A line break becomes a blank and outer blanks are trimmed.
TEST(ClippedTest, CountsCodePoints) {
  struct Case {
    std::string_view in;
    std::size_t n;
    std::string_view want;
  };
  constexpr Case kCases[] = {
      {"Šimić", 5, "Šimić"},
      {"Šimićević", 8, "Šimićev…"},
      {" a\nb ", 5, "a b"},
      {"čćđšžčćđšž", 4, "čćđ…"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Clipped(c.in, c.n), c.want) << c.in;
  // 150 characters clipped at 100 keep 99 plus the ellipsis, and at 120 keep 119.
  const std::string note(150, 'x');
  EXPECT_EQ(Clipped(note, 100), std::string(99, 'x') + "…");
  EXPECT_EQ(Clipped(note, 120), std::string(119, 'x') + "…");
}

// ExcelDuration turns minutes into a fraction of a day with ten decimals: 480/1440 = 0.3333333333,
// 90/1440 = 0.0625, 1800/1440 = 1.25. ExcelMoney prints cents with two decimals, down to
// INT64_MIN. ColumnLetters counts in letters without a zero digit, so 27 is AA and 702 = 26·27 is
// ZZ. XmlText escapes the five XML special characters.
TEST(WorkbookValuesTest, NumberAndTextForms) {
  EXPECT_EQ(ExcelDuration(480), "0.3333333333");
  EXPECT_EQ(ExcelDuration(0), "0.0000000000");
  EXPECT_EQ(ExcelDuration(90), "0.0625000000");
  EXPECT_EQ(ExcelDuration(1800), "1.2500000000");
  EXPECT_EQ(ExcelMoney(12345), "123.45");
  EXPECT_EQ(ExcelMoney(-5), "-0.05");
  EXPECT_EQ(ExcelMoney(0), "0.00");
  EXPECT_EQ(ExcelMoney(INT64_MIN), "-92233720368547758.08");
  EXPECT_EQ(ColumnLetters(1), "A");
  EXPECT_EQ(ColumnLetters(24), "X");
  EXPECT_EQ(ColumnLetters(26), "Z");
  EXPECT_EQ(ColumnLetters(27), "AA");
  EXPECT_EQ(ColumnLetters(702), "ZZ");
  EXPECT_EQ(XmlText("a&<>\"'b"), "a&amp;&lt;&gt;&quot;&apos;b");
}

// The archive's entries: name, compression method, DOS time and date, text.
struct ZipPart {
  std::string name;
  int method = 0;
  std::uint32_t mtime_dos = 0;
  std::string text;
};

// Opens the in-memory archive read-only with a consistency check and reads each entry whole, by
// the size zip_stat_index reports. Bytes that are not an archive count as a test failure and yield
// no parts.
std::vector<ZipPart> ReadZip(const std::string& bytes) {
  std::vector<ZipPart> parts;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, which still belongs to `bytes`.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (za == nullptr) {
    zip_source_free(src);
    ADD_FAILURE() << "not a ZIP archive";
    return parts;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    ZipPart part;
    part.name = st.name;
    part.method = st.comp_method;
    part.text.resize(st.size);
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, part.text.data(), st.size);
    zip_fclose(f);
    parts.push_back(std::move(part));
  }
  zip_close(za);
  return parts;
}

// Every central directory record's DOS time and date (offsets 12..15).
std::vector<std::uint32_t> CentralDosTimes(const std::string& bytes) {
  std::vector<std::uint32_t> out;
  // The four-byte signature that opens each central directory record of a ZIP archive.
  const std::string_view signature("PK\x01\x02", 4);
  // Each search resumes four bytes past the last match.
  for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k])); };
    // Little-endian, as ZIP stores it: the time in the low 16 bits and the date in the high 16.
    out.push_back(b(12) | b(13) << 8 | b(14) << 16 | b(15) << 24);
  }
  return out;
}

// Two builds from the same data must match byte for byte and so share a digest. The sheet has
// three rows above the header, the header in row 4, the three entries in rows 5 to 7 and the SUM
// row 8. That gives a dimension of A1:X8 and a filter over A4:X7.
TEST_F(ReportServiceTest, WorkbookIsTheSameForTheSameData) {
  ReportService service = Service();
  Result<GeneratedSpreadsheet> first = service.GenerateExcel(ctx_, {"MONTHLY_OVERVIEW", march_, 0, 0});
  Result<GeneratedSpreadsheet> second = service.GenerateExcel(ctx_, {"MONTHLY_OVERVIEW", march_, 0, 0});
  ASSERT_TRUE(first.has_value()) << first.error().Text();
  ASSERT_TRUE(second.has_value()) << second.error().Text();
  EXPECT_EQ(first->xlsx, second->xlsx);
  EXPECT_EQ(first->audit.sha256, second->audit.sha256);

  const std::vector<ZipPart> parts = ReadZip(first->xlsx);
  std::vector<std::string> names;
  for (const ZipPart& p : parts) {
    names.push_back(p.name);
    EXPECT_EQ(p.method, ZIP_CM_DEFLATE) << p.name;
    EXPECT_TRUE(p.text.starts_with(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)")) << p.name;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                      "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml"}));
  // Zero times in all six central records show that no clock time enters the archive.
  EXPECT_EQ(CentralDosTimes(first->xlsx), std::vector<std::uint32_t>(6, 0));
  ASSERT_EQ(parts.size(), 6u);
  const std::string& sheet = parts[5].text;
  // The sheet XML is written without line breaks.
  EXPECT_EQ(sheet.find('\n'), std::string::npos);
  EXPECT_NE(sheet.find(R"(<dimension ref="A1:X8"/>)"), std::string::npos);
  EXPECT_NE(sheet.find(R"(<autoFilter ref="A4:X7"/>)"), std::string::npos);
  EXPECT_NE(sheet.find(R"(<row r="3"/>)"), std::string::npos);
  // The name keeps its leading blanks through xml:space, and its special characters are escaped.
  EXPECT_NE(
      sheet.find(
          R"(<c r="A5" s="0" t="inlineStr"><is><t xml:space="preserve">  &amp; &lt;Žarko&gt; &quot;Ćiro&quot;</t></is></c>)"),
      std::string::npos)
      << sheet.substr(0, 2000);
  // Column C holds regular time in days: 480 hours are 20 days. V8 is the payment total, 3185.00.
  EXPECT_NE(sheet.find(R"(<c r="C8" s="6"><f>SUM(C5:C7)</f><v>20.0000000000</v></c>)"), std::string::npos);
  EXPECT_NE(sheet.find(R"(<c r="V8" s="7"><f>SUM(V5:V7)</f><v>3185.00</v></c>)"), std::string::npos);
  EXPECT_NE(sheet.find(R"(<c r="X4" s="2" t="inlineStr"><is><t xml:space="preserve">Gotovina</t></is></c>)"),
            std::string::npos);
}

// Đuro (B2) has completed entries in open April and in June and is marked as
// not worked in both after they were saved; June is then locked. No report
// of either month shows him: not the preview, the PDF (its audit total) nor
// the workbook.
TEST_F(ReportServiceTest, LeftOutEmployeeIsInNoReportOfTheMonth) {
  Save(CompletedEntry(april_, 2));
  Exclude(april_, 2);
  const std::int64_t june = AddPeriod(2025, 6);
  Save(EntryAsSet(june, 1));
  Save(EntryAsSet(june, 2));
  Save(EntryAsSet(june, 3, kPayrollTypeFIX));
  Exclude(june, 2);
  Lock(june);

  struct Case {
    const char* name;
    ReportFilterInput input;
    std::int64_t entries;  // 0: refused, there is nothing of his to show
    Money total;           // of the export audit
  };
  const Case cases[] = {
      {"open month overview", {"MONTHLY_OVERVIEW", april_, 0, 0}, 1, Money(100000)},
      {"locked month overview", {"MONTHLY_OVERVIEW", june, 0, 0}, 2, Money(200000)},
      {"batch payslips", {"PAYSLIP_BATCH", june, 0, 0}, 2, Money(200000)},
      {"cash order", {"CASH_ORDER", june, 0, 0}, 2, Money(80000)},
      {"overview of his department", {"DEPARTMENT_OVERVIEW", june, 2, 0}, 0, Money(0)},
      {"his payslip", {"PAYSLIP", june, 0, 2}, 0, Money(0)},
      {"his card has March only", {"EMPLOYEE_CARD", 0, 0, 2}, 1, Money(100000)},
  };
  ReportService service = Service();
  for (const Case& c : cases) {
    Result<ReportPreview> preview = service.Preview(ctx_, c.input);
    Result<GeneratedReport> pdf = service.GeneratePDF(ctx_, c.input);
    // A zero count marks a request whose only entries are his, which must fail as empty.
    if (c.entries == 0) {
      ASSERT_FALSE(preview.has_value()) << c.name;
      EXPECT_TRUE(Is(preview.error(), kErrNoFinishedEntries)) << c.name << ": " << preview.error().Text();
      ASSERT_FALSE(pdf.has_value()) << c.name;
      EXPECT_TRUE(Is(pdf.error(), kErrNoFinishedEntries)) << c.name << ": " << pdf.error().Text();
      continue;
    }
    ASSERT_TRUE(preview.has_value()) << c.name << ": " << preview.error().Text();
    EXPECT_EQ(preview->entry_count, c.entries) << c.name;
    for (const std::vector<std::string>& row : preview->rows) {
      // No cell may carry his code, and no card row may show June.
      EXPECT_EQ(std::ranges::count(row, std::string("B2")), 0) << c.name;
      if (!row.empty()) {
        EXPECT_NE(row.front(), "06/2025") << c.name;
      }
    }
    ASSERT_TRUE(pdf.has_value()) << c.name << ": " << pdf.error().Text();
    EXPECT_EQ(pdf->audit.total_amount.Value(), c.total.Value()) << c.name;
    if (c.input.type != kReportTypeMonthlyOverview) continue;
    Result<GeneratedSpreadsheet> xlsx = service.GenerateExcel(ctx_, c.input);
    ASSERT_TRUE(xlsx.has_value()) << c.name << ": " << xlsx.error().Text();
    const std::vector<ZipPart> parts = ReadZip(xlsx->xlsx);
    ASSERT_EQ(parts.size(), 6u) << c.name;
    EXPECT_EQ(parts[5].text.find(">B2<"), std::string::npos) << c.name;
    // The sheet's last row is entries + 5, four rows above the entries plus the total row, e.g.
    // two entries end at X7.
    EXPECT_NE(parts[5].text.find("<dimension ref=\"A1:X" + std::to_string(c.entries + 5) + "\"/>"), std::string::npos)
        << c.name;
  }
}

// 46·10¹⁵ KM: two of them still fit in 64 bits, three do not.
constexpr Money kNearHalfOfTheRange(4'600'000'000'000'000'000);

// Every employee in Prodaja with 46·10¹⁵ KM paid in cash in open May and in
// locked June, July and August: each total of these reports adds three such
// amounts and is refused, never shown wrapped around.
TEST_F(ReportServiceTest, TotalsBeyondTheMoneyRangeAreRefused) {
  // Moves every employee into department 1, so the department overview also sums three entries.
  Exec("UPDATE employees SET department_id = 1");
  // Each entry pays 46·10¹⁵ KM, all of it in cash, so every total, cash or not, adds three such
  // amounts.
  const auto fill = [&](std::int64_t period_id) {
    for (std::int64_t id : {1, 2, 3}) {
      PayrollEntry e = EntryAsSet(period_id, id, id == 3 ? kPayrollTypeFIX : kPayrollTypeSAT);
      e.total_payment = kNearHalfOfTheRange;
      e.account_payment = Money(0);
      e.cash_payment = kNearHalfOfTheRange;
      Save(e);
    }
  };
  fill(may_);
  std::int64_t june = 0;
  // Locks June, July and August in turn; the card of employee 1 then adds at least these three
  // months and overflows as well.
  for (int month : {6, 7, 8}) {
    const std::int64_t id = AddPeriod(2025, month);
    fill(id);
    Lock(id);
    if (month == 6) june = id;
  }

  const struct {
    const char* name;
    ReportFilterInput input;
  } cases[] = {
      {"open month overview", {"MONTHLY_OVERVIEW", may_, 0, 0}},
      {"locked month overview", {"MONTHLY_OVERVIEW", june, 0, 0}},
      {"batch payslips", {"PAYSLIP_BATCH", june, 0, 0}},
      {"cash order", {"CASH_ORDER", june, 0, 0}},
      {"department overview", {"DEPARTMENT_OVERVIEW", june, 1, 0}},
      {"employee card", {"EMPLOYEE_CARD", 0, 0, 1}},
  };
  ReportService service = Service();
  for (const auto& c : cases) {
    Result<ReportPreview> preview = service.Preview(ctx_, c.input);
    ASSERT_FALSE(preview.has_value()) << c.name;
    EXPECT_TRUE(Is(preview.error(), kErrMoneyOutOfRange)) << c.name << ": " << preview.error().Text();
    Result<GeneratedReport> pdf = service.GeneratePDF(ctx_, c.input);
    ASSERT_FALSE(pdf.has_value()) << c.name;
    EXPECT_TRUE(Is(pdf.error(), kErrMoneyOutOfRange)) << c.name << ": " << pdf.error().Text();
    // Only the month overview has a workbook to check.
    if (c.input.type != kReportTypeMonthlyOverview) continue;
    Result<GeneratedSpreadsheet> xlsx = service.GenerateExcel(ctx_, c.input);
    ASSERT_FALSE(xlsx.has_value()) << c.name;
    EXPECT_TRUE(Is(xlsx.error(), kErrMoneyOutOfRange)) << c.name << ": " << xlsx.error().Text();
  }

  // One such payslip adds nothing up and is shown.
  Result<ReportPreview> payslip = service.Preview(ctx_, {"PAYSLIP", june, 0, 1});
  // A single payslip sums nothing, so its huge amount is shown in full.
  ASSERT_TRUE(payslip.has_value()) << payslip.error().Text();
  EXPECT_EQ(payslip->totals[3].value, "46.000.000.000.000.000,00 KM");
}

// The workbook writer sums on its own. Three entries of 4.6·10¹⁸ cents each exceed the 64-bit
// limit of about 9.22·10¹⁸, while two, 9.2·10¹⁸, still fit.
TEST(WorkbookTest, RefusesTotalsBeyondTheMoneyRange) {
  ReportPreview p;
  p.type = std::string(kReportTypeMonthlyOverview);
  std::vector<ReportEntry> entries(3);
  for (ReportEntry& e : entries) e.entry.other_allowance = kNearHalfOfTheRange;
  Result<std::string> xlsx = RenderMonthlyOverviewXLSX(entries, p);
  ASSERT_FALSE(xlsx.has_value());
  EXPECT_TRUE(Is(xlsx.error(), kErrMoneyOutOfRange)) << xlsx.error().Text();
  entries.pop_back();
  EXPECT_TRUE(RenderMonthlyOverviewXLSX(entries, p).has_value());
}

// An empty list and any type other than the month overview are refused with
// kErrInvalidReportFilter.
TEST(WorkbookTest, RefusesOtherTypesAndEmptyLists) {
  ReportPreview p;
  p.type = std::string(kReportTypeMonthlyOverview);
  Result<std::string> empty = RenderMonthlyOverviewXLSX({}, p);
  ASSERT_FALSE(empty.has_value());
  EXPECT_TRUE(Is(empty.error(), kErrInvalidReportFilter));
  p.type = std::string(kReportTypeCashOrder);
  Result<std::string> other = RenderMonthlyOverviewXLSX({ReportEntry{}}, p);
  ASSERT_FALSE(other.has_value());
  EXPECT_TRUE(Is(other.error(), kErrInvalidReportFilter));
}

// MissingGlyphs returns, as UTF-32, the characters the PDF faces cannot draw. Every character the
// reports use gives an empty result, and a character outside that set comes back alone.
TEST(ReportPdfTest, BothFacesDrawEveryCharacterOfTheReports) {
  const std::string text = "ČĆĐŠŽčćđšž · — − … ABCXYZabcxyz0123456789 &<>\"'%/:.,;-_()[]+=*#@!?";
  EXPECT_EQ(MissingGlyphs(text), U"");
  EXPECT_EQ(MissingGlyphs("a\u4E2Db"), U"\u4E2D");
}

// The payslip renderer refuses an empty list with kErrNoFinishedEntries, and a payslip with 22
// rows or a four-cell row with kErrInvalidReportFilter. The table renderer refuses a preview
// without columns.
TEST(ReportPdfTest, RefusesShortPayslipsAndTablesWithoutColumns) {
  Result<std::string> none = RenderPayslipPDFs({});
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(Is(none.error(), kErrNoFinishedEntries));

  ReportPreview p = BuildPayslipPreview(ReportPreview{}, "Ožujak 2025", ReportEntry{});
  p.rows.pop_back();
  Result<std::string> short_rows = RenderPayslipPDFs({p});
  ASSERT_FALSE(short_rows.has_value());
  EXPECT_TRUE(Is(short_rows.error(), kErrInvalidReportFilter));

  p = BuildPayslipPreview(ReportPreview{}, "Ožujak 2025", ReportEntry{});
  // Row 20 is "Destimulacija"; cutting it to four cells makes it short.
  p.rows[20].resize(4);
  Result<std::string> short_cells = RenderPayslipPDFs({p});
  ASSERT_FALSE(short_cells.has_value());
  EXPECT_TRUE(Is(short_cells.error(), kErrInvalidReportFilter));

  ReportPreview table;
  table.type = std::string(kReportTypeCashOrder);
  Result<std::string> no_columns = RenderTabularReportPDF(table);
  ASSERT_FALSE(no_columns.has_value());
  EXPECT_TRUE(Is(no_columns.error(), kErrInvalidReportFilter));
}

}  // namespace
}  // namespace kelmira
