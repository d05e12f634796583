/*
 * Builds a one-sheet XLSX workbook in memory for the monthly overview report.
 * RenderMonthlyOverviewXLSX checks the request and has Worksheet render the sheet XML: a title, a
 * subtitle, a header row, one row per entry, and a totals row of SUM formulas with precomputed
 * cached values. It zips that XML with five fixed package parts into a libzip buffer source, reads
 * the finished bytes back, and ZeroTimestamps clears the DOS time and date fields in the zip
 * headers. The formatting helpers turn minutes into fractions of a day and hundredths into
 * two-decimal text.
 */
#include "internal/application/reports/report_xlsx.h"

#include <zip.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "internal/domain/errors.h"

namespace kelmira {
namespace {

// Only the worksheet, which is built at run time, needs this declaration; the fixed parts below
// carry it inline.
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Every part name overridden here must match a path in the parts array of
// RenderMonthlyOverviewXLSX. No shared-strings part is listed because every text cell is written
// inline.
constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
</Types>)";

constexpr std::string_view kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";

// The sheet's r:id resolves through kWorkbookRels to worksheets/sheet1.xml.
constexpr std::string_view kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets>
<sheet name="Pregled mjeseca" sheetId="1" r:id="rId1"/>
</sheets>
<calcPr calcId="191029" calcMode="auto"/>
</workbook>)";

constexpr std::string_view kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";

// The position of each cellXfs entry is the s= index used by Worksheet. 0 is plain text, 1 is the
// large bold title font, 2 is the header (bold white on a solid fill, centred, wrapped, bordered),
// 3 is a bordered [h]:mm duration, and 4 is bordered money with a KM suffix. 5, 6 and 7 are the
// title font with a border as text, duration and money. Reordering the entries changes every
// cell's look.
constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2">
<numFmt numFmtId="164" formatCode="[h]:mm"/>
<numFmt numFmtId="165" formatCode="#0.00 &quot;KM&quot;"/>
</numFmts>
<fonts count="3">
<font><sz val="10"/><name val="Arial"/></font>
<font><b/><sz val="15"/><color rgb="FF193550"/><name val="Arial"/></font>
<font><b/><sz val="10"/><color rgb="FFFFFFFF"/><name val="Arial"/></font>
</fonts>
<fills count="3">
<fill><patternFill patternType="none"/></fill>
<fill><patternFill patternType="gray125"/></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FF1C5385"/><bgColor indexed="64"/></patternFill></fill>
</fills>
<borders count="2">
<border><left/><right/><top/><bottom/><diagonal/></border>
<border><left style="thin"><color rgb="FFD7E0E7"/></left><right style="thin"><color rgb="FFD7E0E7"/></right><top style="thin"><color rgb="FFD7E0E7"/></top><bottom style="thin"><color rgb="FFD7E0E7"/></bottom><diagonal/></border>
</borders>
<cellStyleXfs count="1">
<xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>
</cellStyleXfs>
<cellXfs count="8">
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>
<xf numFmtId="0" fontId="2" fillId="2" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf>
<xf numFmtId="164" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/>
<xf numFmtId="165" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/>
<xf numFmtId="0" fontId="1" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1"/>
<xf numFmtId="164" fontId="1" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyFont="1" applyBorder="1"/>
<xf numFmtId="165" fontId="1" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyFont="1" applyBorder="1"/>
</cellXfs>
<cellStyles count="1">
<cellStyle name="Normal" xfId="0" builtinId="0"/>
</cellStyles>
</styleSheet>)";

// Replaces the five XML special characters, so the text fits both element content and
// double-quoted attribute values; all other bytes, including UTF-8 sequences, are copied as they
// are.
void AppendXmlText(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
}

// Writes an inline string, so no shared-strings table is needed; xml:space="preserve" keeps
// leading and trailing spaces. ref is not escaped, and callers pass only generated references.
void AppendStringCell(std::string& out, std::string_view ref, int style, std::string_view text) {
  out += "<c r=\"";
  out += ref;
  out += "\" s=\"" + std::to_string(style) + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
  AppendXmlText(out, text);
  out += "</t></is></c>";
}

// number goes into <v> unescaped, so it must already be numeric text such as ExcelDuration or
// ExcelMoney output.
void AppendNumberCell(std::string& out, std::string_view ref, int style, std::string_view number) {
  out += "<c r=\"";
  out += ref;
  out += "\" s=\"" + std::to_string(style) + "\"><v>";
  out += number;
  out += "</v></c>";
}

// The cached value is what a reader shows before it recalculates the formula.
void AppendFormulaCell(std::string& out, std::string_view ref, int style, std::string_view formula,
                       std::string_view cached) {
  out += "<c r=\"";
  out += ref;
  out += "\" s=\"" + std::to_string(style) + "\"><f>";
  AppendXmlText(out, formula);
  out += "</f><v>";
  out += cached;
  out += "</v></c>";
}

// customHeight="1" makes the given height in points take effect instead of the default.
void OpenRow(std::string& out, std::int64_t row, std::string_view height) {
  out += "<row r=\"" + std::to_string(row) + "\" ht=\"";
  out += height;
  out += "\" customHeight=\"1\">";
}

// The cached money totals are added with Money's overflow check
// (kErrMoneyOutOfRange); minutes stay plain sums, as the entry form takes at
// most 44,640 a field.
Result<std::string> Worksheet(const std::vector<ReportEntry>& entries, const ReportPreview& preview) {
  // Layout: row 1 title, row 2 subtitle, row 3 blank, row 4 header, entries in rows 5 to n+4,
  // totals in row n+5. With 3 entries, data fills rows 5-7, last is "7", totals sit in row 8 and
  // the dimension is A1:X8.
  const std::int64_t n = static_cast<std::int64_t>(entries.size());
  const std::string last = std::to_string(n + 4);
  // Columns A..X: A name, B code, C-K the nine minute fields, L-X the thirteen money fields.
  std::array<std::string, 24> letters;
  for (int c = 0; c < 24; ++c) letters[c] = ColumnLetters(c + 1);

  std::string out;
  // Only a capacity hint; output longer than this still grows normally.
  out.reserve(static_cast<std::size_t>(n) * 1400 + 4096);
  out += kDeclaration;
  out += R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  out += "<dimension ref=\"A1:X" + std::to_string(n + 5) + "\"/>";
  // Freezes rows 1-4 so the header stays visible while scrolling.
  out +=
      R"(<sheetViews><sheetView workbookViewId="0"><pane ySplit="4" topLeftCell="A5" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>)";
  out += R"(<sheetFormatPr defaultRowHeight="15"/>)";
  out +=
      R"(<cols><col min="1" max="1" width="28" customWidth="1"/><col min="2" max="2" width="11" customWidth="1"/><col min="3" max="11" width="12" customWidth="1"/><col min="12" max="24" width="15" customWidth="1"/></cols>)";
  out += "<sheetData>";
  OpenRow(out, 1, "26");
  AppendStringCell(out, "A1", 1, preview.title);
  out += "</row>";
  OpenRow(out, 2, "19");
  AppendStringCell(out, "A2", 5, preview.subtitle);
  out += "</row>";
  out += R"(<row r="3"/>)";
  OpenRow(out, 4, "34");
  // Header labels past the 24th are dropped; fewer labels leave the remaining header cells absent.
  for (std::size_t c = 0; c < preview.columns.size() && c < letters.size(); ++c) {
    AppendStringCell(out, letters[c] + "4", 2, preview.columns[c]);
  }
  out += "</row>";

  // Sums are indexed like the minutes and money arrays below, whose index k maps to column 2+k or
  // 11+k.
  std::array<std::int64_t, 9> minute_sums{};
  std::array<Money, 13> money_sums{};
  std::string ref;
  for (std::int64_t i = 0; i < n; ++i) {
    const PayrollEntry& e = entries[static_cast<std::size_t>(i)].entry;
    const std::string row = std::to_string(i + 5);
    OpenRow(out, i + 5, "20");
    AppendStringCell(out, "A" + row, 0, e.employee_name_snapshot);
    AppendStringCell(out, "B" + row, 0, e.employee_code_snapshot);
    // This order fixes the columns: regular in C through holiday in K.
    const std::array<std::int64_t, 9> minutes = {
        e.regular_minutes.Value(), e.sunday_minutes.Value(),         e.overtime_minutes.Value(),
        e.night_minutes.Value(),   e.work_from_home_minutes.Value(), e.waiting_minutes.Value(),
        e.sick_minutes.Value(),    e.vacation_minutes.Value(),       e.holiday_minutes.Value()};
    for (std::size_t k = 0; k < minutes.size(); ++k) {
      minute_sums[k] += minutes[k];
      ref = letters[2 + k] + row;
      AppendNumberCell(out, ref, 3, ExcelDuration(minutes[k]));
    }
    // Likewise fixed: mobile_bill in L through cash_payment in X.
    const std::array<Money, 13> money = {e.mobile_bill,      e.transport_amount, e.advance,       e.loan_disbursement,
                                         e.credit_repayment, e.drinks,           e.stimulation,   e.destimulation,
                                         e.other_allowance,  e.other_deduction,  e.total_payment, e.account_payment,
                                         e.cash_payment};
    for (std::size_t k = 0; k < money.size(); ++k) {
      // An overflowing total fails the whole render with Add's error, and the partly built XML is
      // discarded.
      ASSIGN_OR_RETURN(money_sums[k], money_sums[k].Add(money[k]));
      ref = letters[11 + k] + row;
      AppendNumberCell(out, ref, 4, ExcelMoney(money[k].Value()));
    }
    out += "</row>";
  }

  // Each total is SUM over rows 5..last of its column, e.g. C5:C7 for 3 entries, with the Go-side
  // sum as its cached value.
  const std::string total_row = std::to_string(n + 5);
  OpenRow(out, n + 5, "22");
  AppendStringCell(out, "A" + total_row, 5, "UKUPNO");
  // The count shown is the number of entries.
  AppendStringCell(out, "B" + total_row, 5, std::to_string(n) + " djelatnika");
  for (std::size_t k = 0; k < minute_sums.size(); ++k) {
    const std::string& col = letters[2 + k];
    AppendFormulaCell(out, col + total_row, 6, "SUM(" + col + "5:" + col + last + ")", ExcelDuration(minute_sums[k]));
  }
  for (std::size_t k = 0; k < money_sums.size(); ++k) {
    const std::string& col = letters[11 + k];
    AppendFormulaCell(out, col + total_row, 7, "SUM(" + col + "5:" + col + last + ")",
                      ExcelMoney(money_sums[k].Value()));
  }
  out += "</row></sheetData>";
  // The filter covers the header and data rows but not the totals row, so filtering or sorting
  // leaves the totals out.
  out += "<autoFilter ref=\"A4:X" + last + "\"/>";
  // Merges the title and subtitle across all 24 columns.
  out += R"(<mergeCells count="2"><mergeCell ref="A1:X1"/><mergeCell ref="A2:X2"/></mergeCells>)";
  out += R"(<pageMargins left="0.25" right="0.25" top="0.5" bottom="0.5" header="0.2" footer="0.2"/>)";
  out += R"(<pageSetup orientation="landscape" fitToWidth="1" fitToHeight="0"/>)";
  out += "</worksheet>";
  return out;
}

// Wraps libzip's message for error under prefix.
Error ZipError(std::string_view prefix, zip_error_t* error) {
  return Error::Wrap(prefix, Error::New(zip_error_strerror(error)));
}

// Uses the archive's last recorded libzip error.
Error ArchiveError(std::string_view prefix, zip_t* archive) { return ZipError(prefix, zip_get_error(archive)); }

// zip_source_free drops one reference, which is why the buffer survives zip_close after
// zip_source_keep.
struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

// Zip header fields are little-endian. The caller must keep at+1 inside b.
std::uint32_t Read16(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
std::uint32_t Read32(const std::string& b, std::size_t at) { return Read16(b, at) | Read16(b, at + 2) << 16; }

// libzip keeps modification times as calendar time and writes no earlier date
// than 1980, so the zero DOS date and time are set in the finished archive:
// in every central directory record and in the local header it points to.
// Headers are outside the checksummed data, so the archive stays valid.
Status ZeroTimestamps(std::string& b) {
  // The end-of-central-directory record is 22 bytes with no archive comment and is looked for only
  // at the very end, so an archive comment would make this fail.
  constexpr std::size_t kEndRecord = 22;
  const auto bad = [] { return Fail(Error::Format("završetak Excel datoteke: %w", Error::New("neispravna arhiva"))); };
  if (b.size() < kEndRecord || Read32(b, b.size() - kEndRecord) != 0x06054b50) return bad();
  const std::size_t end = b.size() - kEndRecord;
  // Offset 10 holds the total entry count and offset 16 the central directory's start offset.
  const std::uint32_t count = Read16(b, end + 10);
  std::size_t at = Read32(b, end + 16);
  for (std::uint32_t i = 0; i < count; ++i) {
    // A central record is at least 46 bytes and must end before the end record; its local header
    // is at least 30 bytes and must start before the central record.
    if (at + 46 > end || Read32(b, at) != 0x02014b50) return bad();
    const std::size_t local = Read32(b, at + 42);
    if (local + 30 > at || Read32(b, local) != 0x04034b50) return bad();
    // Offset 12 in a central record and offset 10 in a local header each hold the 2-byte time
    // followed by the 2-byte date.
    std::memset(b.data() + at + 12, 0, 4);
    std::memset(b.data() + local + 10, 0, 4);
    // Moves to the next central record: 46 fixed bytes plus the name (offset 28), extra (offset
    // 30) and comment (offset 32) lengths.
    at += 46 + Read16(b, at + 28) + Read16(b, at + 30) + Read16(b, at + 32);
  }
  return {};
}

// Deflate level: the fastest one; the parts are small and repetitive, and the
// size gain of higher levels is a few per cent at several times the cost.
constexpr zip_uint32_t kDeflateLevel = 1;

}  // namespace

// The reserved size is a minimum, since each escape adds bytes.
std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendXmlText(out, text);
  return out;
}

// Excel counts time in days, 1440 minutes each: 90 minutes gives "0.0625000000", shown as 1:30
// under [h]:mm. Ten decimals keep the rounding far below a minute.
std::string ExcelDuration(std::int64_t minutes) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.10f", static_cast<double>(minutes) / 1440.0);
  return buffer;
}

// Converts exactly, without floating point: -12345 gives "-123.45", 5 gives "0.05".
std::string ExcelMoney(std::int64_t hundredths) {
  const bool negative = hundredths < 0;
  // Unsigned so that the most negative value has an absolute value too.
  const std::uint64_t abs =
      negative ? 0 - static_cast<std::uint64_t>(hundredths) : static_cast<std::uint64_t>(hundredths);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%s%llu.%02llu", negative ? "-" : "", static_cast<unsigned long long>(abs / 100),
                static_cast<unsigned long long>(abs % 100));
  return buffer;
}

// Bijective base 26: 1→A, 26→Z, 27→AA. Tracing 27: rem 0 gives 'A' and column becomes 1; rem 0
// again gives "AA". Zero or a negative column gives an empty string.
std::string ColumnLetters(int column) {
  std::string out;
  while (column > 0) {
    const int rem = (column - 1) % 26;
    out.insert(out.begin(), static_cast<char>('A' + rem));
    column = (column - 1) / 26;
  }
  return out;
}

Result<std::string> RenderMonthlyOverviewXLSX(const std::vector<ReportEntry>& entries, const ReportPreview& preview) {
  // A wrong report type or an empty entry list fails before any XML is built.
  if (preview.type != kReportTypeMonthlyOverview || entries.empty()) return Fail(kErrInvalidReportFilter);
  ASSIGN_OR_RETURN(const std::string sheet, Worksheet(entries, preview));
  // The parts are views, and zip_source_buffer with freep 0 does not copy them, so sheet and the
  // constants must stay alive until zip_close, when libzip reads them.
  const std::array<std::pair<const char*, std::string_view>, 6> parts{{
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kRootRels},
      {"xl/workbook.xml", kWorkbook},
      {"xl/_rels/workbook.xml.rels", kWorkbookRels},
      {"xl/styles.xml", kStyles},
      {"xl/worksheets/sheet1.xml", sheet},
  }};

  zip_error_t error;
  zip_error_init(&error);
  // Creates an empty writable memory source; ZIP_TRUNCATE below starts a new archive inside it.
  std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (buffer == nullptr) {
    Error e = ZipError("izrada Excel datoteke", &error);
    zip_error_fini(&error);
    return Fail(e);
  }
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    Error e = ZipError("izrada Excel datoteke", &error);
    zip_error_fini(&error);
    return Fail(e);
  }
  zip_error_fini(&error);
  // The archive now shares the buffer source; keep it alive past zip_close.
  zip_source_keep(buffer.get());

  for (const auto& [name, content] : parts) {
    // On this failure no source exists, so only the archive is discarded.
    zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (data == nullptr) {
      Error e = ArchiveError("izrada Excel datoteke", archive);
      zip_discard(archive);
      return Fail(e);
    }
    const zip_int64_t index = zip_file_add(archive, name, data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      Error e = ArchiveError("izrada Excel datoteke", archive);
      // zip_file_add leaves a failed source owned by the caller, so it is freed here.
      zip_source_free(data);
      zip_discard(archive);
      return Fail(e);
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
        zip_file_set_dostime(archive, i, 0, 0, 0) != 0) {
      Error e = ArchiveError("zapis Excel datoteke", archive);
      zip_discard(archive);
      return Fail(e);
    }
  }
  // zip_close writes the archive into buffer and frees archive on success; on failure the archive
  // is still open, so it is discarded.
  if (zip_close(archive) != 0) {
    Error e = ArchiveError("završetak Excel datoteke", archive);
    zip_discard(archive);
    return Fail(e);
  }

  zip_stat_t stat;
  // The source must be stat'ed for its total size and opened before it can be read.
  if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0) {
    return Fail(ZipError("završetak Excel datoteke", zip_source_error(buffer.get())));
  }
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), stat.size);
  zip_source_close(buffer.get());
  // A short read counts as failure, as would a negative one.
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
    return Fail(ZipError("završetak Excel datoteke", zip_source_error(buffer.get())));
  }
  // A malformed zip structure fails the render here instead of returning unpatched bytes.
  RETURN_IF_ERROR(ZeroTimestamps(bytes));
  return bytes;
}

}  // namespace kelmira
