// PDF documents of the reports: payslip pages (A4 portrait) and tabular
// reports (A4 landscape), drawn with cairo into memory with the two faces
// embedded in the program. Pure functions: safe to use from several threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/reports/report_service.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

// PAYSLIP_BATCH: one payslip page per entry; PAYSLIP: the preview's page;
// every other type: the tabular report of the preview.
Result<std::string> RenderReportPDF(const std::vector<ReportEntry>& entries, const ReportPreview& preview);

// One document, one payslip per preview. Errors: kErrNoFinishedEntries
// (empty list), kErrInvalidReportFilter (fewer than 23 rows or a short row),
// "PDF font: …", "PDF podebljani font: …", "izrada PDF-a: …".
Result<std::string> RenderPayslipPDFs(const std::vector<ReportPreview>& previews);

// Errors: kErrInvalidReportFilter (no columns) and the font and writer
// errors above.
Result<std::string> RenderTabularReportPDF(const ReportPreview& preview);

// The characters of `text` (UTF-8) that the regular or the bold face has no
// glyph for, in order; empty when both faces draw all of them.
std::u32string MissingGlyphs(std::string_view text);

// Line breaks as blanks, trimmed; longer than n code points: the first n − 1
// and "…".
std::string Clipped(std::string_view text, std::size_t n);

}  // namespace kelmira
