// The month-overview workbook: six SpreadsheetML parts in a ZIP archive built
// in memory, byte for byte the same for the same data. Pure functions: safe
// to use from several threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/application/reports/report_service.h"
#include "internal/domain/error.h"
#include "internal/domain/money.h"
#include "internal/domain/records.h"

namespace kelmira {

// The workbook of a MONTHLY_OVERVIEW preview and the entries it was built
// from. Errors: kErrInvalidReportFilter (other type, no entries);
// kErrMoneyOutOfRange (a column's total beyond the 64-bit range); archive
// failures wrapped as "izrada Excel datoteke", "zapis Excel datoteke" or
// "završetak Excel datoteke".
Result<std::string> RenderMonthlyOverviewXLSX(const std::vector<ReportEntry>& entries, const ReportPreview& preview);

// The cell and value forms of the worksheet.
std::string XmlText(std::string_view text);
// Minutes as a fraction of a day with ten decimals: 480 → "0.3333333333".
std::string ExcelDuration(std::int64_t minutes);
// Hundredths as "123.45" / "-0.05".
std::string ExcelMoney(std::int64_t hundredths);
// 1 → "A", 26 → "Z", 27 → "AA".
std::string ColumnLetters(int column);

}  // namespace kelmira
