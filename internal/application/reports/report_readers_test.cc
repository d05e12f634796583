// The report files as real readers see them: poppler's pdfinfo, pdffonts and
// pdftotext, qpdf's structure check, and LibreOffice opening the workbook,
// recalculating it and writing the sheet out as CSV. A reader that is not
// installed skips its test (scripts/setup.sh installs all of them).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/reports/report_fixture.h"
#include "internal/application/reports/report_pdf.h"
#include "internal/application/reports/report_service.h"
#include "internal/application/reports/report_xlsx.h"
#include "internal/domain/errors.h"

namespace kelmira {
namespace {

struct Output {
  int status = -1;
  std::string text;
};

// Runs a shell command line, standard error joined to the output.
Output RunCommand(const std::string& command) {
  Output out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

bool Installed(std::string_view program) {
  return RunCommand("command -v " + std::string(program) + " >/dev/null").status == 0;
}

// The value of a "Name:   value" line of pdfinfo.
std::string Field(const std::string& text, std::string_view name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(std::string(name) + ":")) {
      const std::size_t value = line.find_first_not_of(' ', name.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "";
}

std::string Shell(std::string_view path) { return "'" + std::string(path) + "'"; }

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReportReadersTest : public test_support::ReportFixture {
 protected:
  // Writes the PDF and checks what every layout must give: a clean structure,
  // the page count and size, both faces embedded as subsets, and the texts.
  void CheckPdf(const std::string& name, const std::string& pdf, int pages, std::string_view page_size,
                const std::vector<std::string>& texts) {
    const std::string path = dir_.File(name);
    WriteFile(path, pdf);
    if (const char* keep = std::getenv("KELMIRA_REPORT_SAMPLES")) WriteFile(std::string(keep) + "/" + name, pdf);

    const Output check = RunCommand("qpdf --check " + Shell(path));
    EXPECT_EQ(check.status, 0) << name << "\n" << check.text;

    const Output info = RunCommand("pdfinfo " + Shell(path));
    ASSERT_EQ(info.status, 0) << name << "\n" << info.text;
    EXPECT_EQ(Field(info.text, "Pages"), std::to_string(pages)) << name << "\n" << info.text;
    EXPECT_EQ(Field(info.text, "Page size"), page_size) << name << "\n" << info.text;

    const Output fonts = RunCommand("pdffonts " + Shell(path));
    ASSERT_EQ(fonts.status, 0) << name << "\n" << fonts.text;
    // cairo subsets each face into a simple and a composite font; every
    // font in the file must be one of our two faces, embedded as a subset
    // with a Unicode map, and both faces must be there.
    std::istringstream lines(fonts.text);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    bool regular = false, bold = false;
    while (std::getline(lines, line)) {
      const std::size_t plus = line.find('+');
      ASSERT_EQ(plus, 6u) << name << ": not a subset: " << line;
      const std::string face = line.substr(7, line.find(' ') - 7);
      regular = regular || face == "Lato-Regular";
      bold = bold || face == "Lato-Bold";
      EXPECT_TRUE(face == "Lato-Regular" || face == "Lato-Bold") << name << ": " << line;
      EXPECT_NE(line.find(" yes yes yes "), std::string::npos) << name << ": " << line;
    }
    EXPECT_TRUE(regular && bold) << name << "\n" << fonts.text;

    const Output text = RunCommand("pdftotext -enc UTF-8 " + Shell(path) + " -");
    ASSERT_EQ(text.status, 0) << name << "\n" << text.text;
    for (const std::string& want : texts) {
      EXPECT_NE(text.text.find(want), std::string::npos) << name << ": \"" << want << "\" not in\n" << text.text;
    }
  }

  Result<GeneratedReport> Pdf(std::string_view type, std::int64_t period, std::int64_t department,
                              std::int64_t employee) {
    return Service().GeneratePDF(ctx_, {std::string(type), period, department, employee});
  }
};

TEST_F(ReportReadersTest, EveryPdfLayoutReadsBack) {
  for (const char* tool : {"qpdf", "pdfinfo", "pdffonts", "pdftotext"}) {
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed (poppler-utils, qpdf: scripts/setup.sh)";
  }
  constexpr std::string_view kPortrait = "595 x 842 pts (A4)";
  constexpr std::string_view kLandscape = "842 x 595 pts (A4)";
  struct Case {
    const char* file;
    const char* type;
    std::int64_t department, employee;
    int pages;
    std::string_view size;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"payslip.pdf",
       "PAYSLIP",
       0,
       1,
       1,
       kPortrait,
       {"PLATNI LISTIĆ · SAT",
        "Izvještaj za mjesec: Ožujak 2025",
        "Odjel: Prodaja",
        "Djelatnik: Ivo Šimić",
        "Šifra: AB 12/č",
        "OBRAČUN SATI",
        "NAKNADE I DODACI",
        "Čekanje",
        "Godišnji odmor",
        "Fiksni dio",
        "—",
        "Odbitak za telefon",
        "račun 50,00 KM / odobreno 30,00 KM",
        "− 20,00 KM",
        "REKAPITULACIJA",
        "Prvi dio",
        "Drugi dio",
        "1.185,00 KM",
        "Napomena: prvi red drugi red",
        "Operater: Ana Operaterka",
        "Potpis djelatnika",
        "21 dana",
        "5,00 KM/dan"}},
      {"batch.pdf",
       "PAYSLIP_BATCH",
       0,
       0,
       3,
       kPortrait,
       {"Djelatnik: & <Žarko> \"Ćiro\"", "Djelatnik: Ivo Šimić", "Djelatnik: Zora Zec", "PLATNI LISTIĆ · FIX",
        "Odjel: Nabava"}},
      {"cash-order.pdf",
       "CASH_ORDER",
       0,
       0,
       1,
       kLandscape,
       {"Blagajnički nalog", "Ožujak 2025", "Šifra", "Djelatnik", "Gotovina", "Ivo Šimić", "585,00 KM",
        "Ukupno za isplatu u gotovini", "985,00 KM"}},
      {"employee-card.pdf",
       "EMPLOYEE_CARD",
       0,
       1,
       1,
       kLandscape,
       {"Kartica djelatnika", "Svi zaključani mjeseci · AB 12/č · Ivo Šimić", "03/2025", "161:30", "Broj djelatnika",
        "Ukupno sati"}},
      {"monthly-overview.pdf",
       "MONTHLY_OVERVIEW",
       0,
       0,
       1,
       kLandscape,
       {"Mjesečni pregled obračuna", "& <Žarko> \"Ćiro\"", "Zora Zec", "Ukupna isplata", "3.185,00 KM", "481:30"}},
      {"department-overview.pdf",
       "DEPARTMENT_OVERVIEW",
       2,
       0,
       1,
       kLandscape,
       {"Pregled obračuna po odjelu", "Ožujak 2025 · Nabava", "Nabava", "1.000,00 KM"}},
  };
  for (const Case& c : cases) {
    Result<GeneratedReport> pdf = Pdf(c.type, march_, c.department, c.employee);
    ASSERT_TRUE(pdf.has_value()) << c.file << ": " << pdf.error().Text();
    CheckPdf(c.file, pdf->pdf, c.pages, c.size, c.texts);
  }
}

// Long tables: the 17th row opens a page with the head repeated, a nearly full
// last page pushes the totals onto a page of their own, and long cell texts
// and notes are clipped with "…".
TEST_F(ReportReadersTest, TablesFlowOntoNewPages) {
  for (const char* tool : {"qpdf", "pdfinfo", "pdffonts", "pdftotext"}) {
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed (poppler-utils, qpdf: scripts/setup.sh)";
  }
  ReportPreview p;
  p.type = "CASH_ORDER";
  p.title = "Blagajnički nalog";
  p.subtitle = "Ožujak 2025";
  p.columns = {"Šifra", "Djelatnik", "Odjel", "Gotovina"};
  p.totals = {{"Ukupno za isplatu u gotovini", "17,00 KM"}};
  p.note = std::string(150, 'n');
  for (int i = 1; i <= 17; ++i) {
    p.rows.push_back({"E" + std::to_string(i), "Đurđica Čičak-Žužić " + std::to_string(i), "Prodaja", "1,00 KM"});
  }
  p.rows[0][1] = std::string(120, 'z');
  Result<std::string> two_pages = RenderTabularReportPDF(p);
  ASSERT_TRUE(two_pages.has_value()) << two_pages.error().Text();
  // Column 2 is 36/100 of 766 points: 72 characters.
  CheckPdf("cash-17.pdf", *two_pages, 2, "842 x 595 pts (A4)",
           {"Đurđica Čičak-Žužić 17", std::string(71, 'z') + "…", std::string(119, 'n') + "…"});
  const Output text = RunCommand("pdftotext -f 2 -l 2 -enc UTF-8 " + Shell(dir_.File("cash-17.pdf")) + " -");
  EXPECT_NE(text.text.find("Blagajnički nalog"), std::string::npos) << text.text;
  EXPECT_NE(text.text.find("Gotovina"), std::string::npos) << text.text;

  p.rows.resize(16);
  p.totals.assign(7, ReportValueView{"Ukupno", "1,00 KM"});
  Result<std::string> totals_apart = RenderTabularReportPDF(p);
  ASSERT_TRUE(totals_apart.has_value()) << totals_apart.error().Text();
  CheckPdf("cash-16-totals.pdf", *totals_apart, 2, "842 x 595 pts (A4)", {"Ukupno"});
  const Output last = RunCommand("pdftotext -f 2 -l 2 -enc UTF-8 " + Shell(dir_.File("cash-16-totals.pdf")) + " -");
  EXPECT_EQ(last.text.find("Blagajnički nalog"), std::string::npos) << last.text;
}

TEST_F(ReportReadersTest, WorkbookOpensAndRecalculatesInLibreOffice) {
  if (!Installed("soffice")) GTEST_SKIP() << "soffice is not installed (libreoffice-calc-nogui: scripts/setup.sh)";
  Result<GeneratedSpreadsheet> sheet = Service().GenerateExcel(ctx_, {"MONTHLY_OVERVIEW", march_, 0, 0});
  ASSERT_TRUE(sheet.has_value()) << sheet.error().Text();
  Result<ReportPreview> preview = Service().Preview(ctx_, {"MONTHLY_OVERVIEW", march_, 0, 0});
  ASSERT_TRUE(preview.has_value()) << preview.error().Text();
  const std::string path = dir_.File("pregled.xlsx");
  WriteFile(path, sheet->xlsx);
  if (const char* keep = std::getenv("KELMIRA_REPORT_SAMPLES"))
    WriteFile(std::string(keep) + "/pregled.xlsx", sheet->xlsx);

  // A profile of its own that recalculates every formula of a loaded
  // workbook instead of trusting the stored values.
  const std::string profile = dir_.File("profile");
  std::filesystem::create_directories(profile + "/user");
  WriteFile(profile + "/user/registrymodifications.xcu",
            R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
  const Output convert =
      RunCommand("HOME=" + Shell(dir_.File("")) + " soffice --headless --norestore -env:UserInstallation=file://" +
                 profile + " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir " +
                 Shell(dir_.File("out")) + " " + Shell(path));
  ASSERT_EQ(convert.status, 0) << convert.text;
  const std::string csv = ReadFile(dir_.File("out/pregled.csv"));
  ASSERT_FALSE(csv.empty()) << convert.text;

  std::vector<std::string> lines;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u) << csv;
  // Text cells come quoted, numbers as the cell formats show them.
  EXPECT_EQ(lines[0].substr(0, lines[0].find(',')), "\"Mjesečni pregled obračuna\"");
  EXPECT_TRUE(lines[4].starts_with("\"  & <Žarko> \"\"Ćiro\"\"\",\"B2\",160:00,0:00,0:00,")) << lines[4];

  // The total row as the spreadsheet computed it, compared with the
  // preview's total row in the spreadsheet's number forms.
  std::string want;
  std::size_t column = 0;
  for (const std::string& cell : preview->rows.back()) {
    std::string v;
    for (char ch : cell) {
      if (ch == '.') continue;
      v += ch == ',' ? '.' : ch;
    }
    if (!want.empty()) want += ',';
    want += column++ < 2 ? "\"" + v + "\"" : v;
  }
  EXPECT_EQ(lines[7], want);
}

}  // namespace
}  // namespace kelmira
