/*
 * Turns a report request into a preview laid out as texts, then into a PDF or the month-overview
 * workbook with the data of its export audit row, and stores that row once a file is saved.
 * Prepare checks the request against the per-type rule table. It then loads the period, entries,
 * organization settings and current actor from the store and fills the preview for one of six
 * report types. Preview, GeneratePDF and GenerateExcel all start from Prepare, so an export shows
 * the same rows as its preview. The generators render bytes, digest them with SHA-256 and hand
 * them to ExportAudit, and Record digests the saved bytes again before the store writes the row.
 * Every money sum goes through Money's Add, so an overflowing total fails the whole call instead
 * of producing a report.
 */
#include "internal/application/reports/report_service.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <set>
#include <utility>

#include "internal/application/payroll_period_service.h"
#include "internal/application/reports/report_pdf.h"
#include "internal/application/reports/report_xlsx.h"
#include "internal/domain/errors.h"
#include "internal/domain/sha256.h"
#include "internal/domain/validation.h"

namespace kelmira {
namespace {

// Goes before deduction amounts on the payslip, so 20,00 KM shows as "− 20,00 KM", with a minus
// sign and not a hyphen.
constexpr std::string_view kMinusPrefix = "\u2212 ";
// Fills the hours cell of the payslip's fixed-part row, which has no minutes of its own.
constexpr std::string_view kEmDash = "\u2014";

// snprintf writes at most 63 characters and a terminating NUL, so an over-long result is cut short
// instead of running past the buffer. The two formats used here need far less: "%02d/%04d" with 3
// and 2025 gives "03/2025".
std::string Printf(const char* format, int a, int b) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// Zero-padded year and month, e.g. 2025 and 3 give "2025-03", the suffix of most PDF names and of
// the workbook name.
std::string PeriodKey(int year, int month) { return Printf("%04d-%02d", year, month); }

// The separator goes in only once something has been written, so {"Ožujak 2025", "AB 12/č", "Ivo
// Šimić"} gives "Ožujak 2025 · AB 12/č · Ivo Šimić" with no leading separator. An empty part that
// follows written text still gets its separator.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += kReportSeparator;
    out += part;
  }
  return out;
}

// Money totals are added with Money's overflow check: a total beyond the
// 64-bit range is refused (kErrMoneyOutOfRange), never shown wrapped
// around. Minutes stay plain sums: the entry form takes at most 44,640 a field.
struct Sums {
  std::int64_t minutes = 0;
  Money allowances, deductions, total, account, cash;
};

// One pass over the entries. The first Add that overflows returns kErrMoneyOutOfRange at once and
// the partial sums are dropped. Hours come from TotalMinutes, so all nine minute fields of each
// entry count.
Result<Sums> Sum(const std::vector<const ReportEntry*>& entries) {
  Sums s;
  for (const ReportEntry* re : entries) {
    const PayrollEntry& e = re->entry;
    s.minutes += TotalMinutes(e).Value();
    ASSIGN_OR_RETURN(s.allowances, s.allowances.Add(e.allowances_total));
    ASSIGN_OR_RETURN(s.deductions, s.deductions.Add(e.deductions_total));
    ASSIGN_OR_RETURN(s.total, s.total.Add(e.total_payment));
    ASSIGN_OR_RETURN(s.account, s.account.Add(e.account_payment));
    ASSIGN_OR_RETURN(s.cash, s.cash.Add(e.cash_payment));
  }
  return s;
}

// The seven label/value pairs shown under most tables. The count is the number of entries passed
// in, not of rows; the three March entries of the tests give "3", "481:30" and "3.185,00 KM". Any
// overflow in Sum fails the whole call.
Result<std::vector<ReportValueView>> AggregateTotals(const std::vector<const ReportEntry*>& entries) {
  ASSIGN_OR_RETURN(const Sums s, Sum(entries));
  return std::vector<ReportValueView>{
      {"Broj djelatnika", std::to_string(entries.size())},
      {"Ukupno sati", FormatHoursMinutes(WorkMinutes(s.minutes))},
      {"Naknade", FormatKM(s.allowances)},
      {"Obustave", FormatKM(s.deductions)},
      {"Ukupna isplata", FormatKM(s.total)},
      {"Na račun", FormatKM(s.account)},
      {"Gotovina", FormatKM(s.cash)},
  };
}

// One cell per DepartmentColumns column in the same order, ten in all; the hours cell is the
// nine-field sum from TotalMinutes. It is used by both the department overview and the compact
// monthly PDF, so a change here changes both.
std::vector<std::string> DepartmentRow(const PayrollEntry& e) {
  return {e.employee_code_snapshot,
          e.employee_name_snapshot,
          e.department_name_snapshot,
          e.payroll_type.Text(),
          FormatHoursMinutes(TotalMinutes(e)),
          FormatKM(e.allowances_total),
          FormatKM(e.deductions_total),
          FormatKM(e.total_payment),
          FormatKM(e.account_payment),
          FormatKM(e.cash_payment)};
}

// Built once on first call; callers copy it into their preview's columns.
const std::vector<std::string>& DepartmentColumns() {
  static const std::vector<std::string> columns = {"Šifra",   "Djelatnik", "Odjel",  "Vrsta", "Sati",
                                                   "Naknade", "Obustave",  "Ukupno", "Račun", "Gotovina"};
  return columns;
}

// The nine minute fields in the overview's column order.
std::array<WorkMinutes, 9> OverviewMinutes(const PayrollEntry& e) {
  // Position i of this array is added into minutes[i] in AddMonthlyOverview and sits in column 3 +
  // i of its column list, so any reordering here must be repeated there.
  return {e.regular_minutes, e.sunday_minutes, e.overtime_minutes, e.night_minutes,  e.work_from_home_minutes,
          e.waiting_minutes, e.sick_minutes,   e.vacation_minutes, e.holiday_minutes};
}

// The thirteen money fields in the overview's column order.
std::array<Money, 13> OverviewMoney(const PayrollEntry& e) {
  // Position i here likewise feeds money[i] and column 12 + i, from "Račun mob." to "Gotovina".
  return {e.mobile_bill,   e.transport_amount, e.advance,       e.loan_disbursement, e.credit_repayment,
          e.drinks,        e.stimulation,      e.destimulation, e.other_allowance,   e.other_deduction,
          e.total_payment, e.account_payment,  e.cash_payment};
}

// Errors: kErrMoneyOutOfRange.
Status AddMonthlyOverview(ReportPreview& p, const std::vector<ReportEntry>& entries) {
  // Twenty-four columns: name and code, the nine minute fields, then the thirteen money fields.
  // Each entry row and the closing total row push exactly that many cells, so every row lines up
  // with the header.
  p.columns = {"Djelatnik",     "Šifra",         "Redovni",         "Nedjelja",          "Prekovremeni", "Noćni",
               "Od kuće",       "Čekanje",       "Bolovanje",       "God. odmor",        "Blagdani",     "Račun mob.",
               "Prijevoz",      "Akontacija",    "Isplata kredita", "Povrat kredita",    "Piće",         "Stimulacija",
               "Destimulacija", "Ostali dodaci", "Ostali odbici",   "Ukupno za isplatu", "Na račun",     "Gotovina"};
  // Per-column running totals for the closing row. Minutes are plain sums, money goes through Add.
  std::array<std::int64_t, 9> minutes{};
  std::array<Money, 13> money{};
  // One row per entry plus the total row.
  p.rows.reserve(entries.size() + 1);
  for (const ReportEntry& re : entries) {
    std::vector<std::string> row;
    row.reserve(24);
    row.push_back(re.entry.employee_name_snapshot);
    row.push_back(re.entry.employee_code_snapshot);
    const auto m = OverviewMinutes(re.entry);
    for (std::size_t i = 0; i < m.size(); ++i) {
      minutes[i] += m[i].Value();
      row.push_back(FormatHoursMinutes(m[i]));
    }
    const auto k = OverviewMoney(re.entry);
    for (std::size_t i = 0; i < k.size(); ++i) {
      // An overflow in any money column returns kErrMoneyOutOfRange after rows have already been
      // added to p. Prepare passes the error on, so that partial preview is never returned.
      ASSIGN_OR_RETURN(money[i], money[i].Add(k[i]));
      row.push_back(FormatKM(k[i]));
    }
    p.rows.push_back(std::move(row));
  }
  std::vector<std::string> total;
  total.reserve(24);
  total.push_back("UKUPNO");
  // Counts entries, e.g. "3 djelatnika" for three.
  total.push_back(std::to_string(entries.size()) + " djelatnika");
  // Sums each field on its own, e.g. the regular minutes of three entries giving "480:00".
  // AggregateTotals instead adds all nine fields into a single hours total.
  for (std::int64_t v : minutes) total.push_back(FormatHoursMinutes(WorkMinutes(v)));
  for (Money v : money) total.push_back(FormatKM(v));
  p.rows.push_back(std::move(total));
  return {};
}

// What each report type asks of a request: an employee id, a department id, and a period id whose
// month is loaded.
struct TypeRule {
  std::string_view type;
  bool needs_employee;
  bool needs_department;
  bool has_period;
};

// Six types; Prepare refuses a type that is not listed with kErrInvalidReportFilter. The employee
// card alone has no period, so its entries span whatever months the store returns.
constexpr std::array<TypeRule, 6> kTypeRules{{
    {kReportTypePayslip, true, false, true},
    {kReportTypePayslipBatch, false, false, true},
    {kReportTypeCashOrder, false, false, true},
    {kReportTypeEmployeeCard, true, false, false},
    {kReportTypeMonthlyOverview, false, false, true},
    {kReportTypeDepartmentOverview, false, true, true},
}};

// Pointers into `entries`. They stay valid only while that vector is neither destroyed nor
// resized, which holds for Prepare's entries once they are loaded.
std::vector<const ReportEntry*> Pointers(const std::vector<ReportEntry>& entries) {
  std::vector<const ReportEntry*> out;
  out.reserve(entries.size());
  for (const ReportEntry& e : entries) out.push_back(&e);
  return out;
}

// For a cash order only entries with a positive cash payment count, matching the rows its preview
// lists; every other type keeps all entries.
std::vector<const ReportEntry*> AuditedEntries(std::string_view type, const std::vector<ReportEntry>& entries) {
  std::vector<const ReportEntry*> out;
  for (const ReportEntry& e : entries) {
    if (type != kReportTypeCashOrder || e.entry.cash_payment.Value() > 0) out.push_back(&e);
  }
  return out;
}

// Errors: kErrMoneyOutOfRange.
Result<ReportExportAudit> ExportAudit(const ReportFilter& filter, const std::vector<ReportEntry>& entries,
                                      std::string sha256) {
  // Copies the filter as Prepare set it, so ids a type does not use stay unset in the audit.
  // Example: a March cash order with cash payments of 585,00 and 400,00 KM audits 98500 as its
  // total.
  ReportExportAudit audit;
  audit.report_type = filter.type;
  audit.period_id = filter.period_id;
  audit.department_id = filter.department_id;
  audit.employee_id = filter.employee_id;
  const bool cash = filter.type == kReportTypeCashOrder;
  // A std::set drops duplicate versions and sorts them, so three entries on two versions give a
  // two-element list in ascending order.
  std::set<std::string> versions;
  Money total(0);
  // The audited amount is the cash payment for a cash order and the total payment otherwise; an
  // overflow returns kErrMoneyOutOfRange.
  for (const ReportEntry* e : AuditedEntries(filter.type.Text(), entries)) {
    // Entries with an empty version add nothing to the list.
    if (!e->entry.calculation_version.empty()) versions.insert(e->entry.calculation_version);
    ASSIGN_OR_RETURN(total, total.Add(cash ? e->entry.cash_payment : e->entry.total_payment));
  }
  audit.calculation_versions.assign(versions.begin(), versions.end());
  audit.total_amount = total;
  audit.sha256 = std::move(sha256);
  return audit;
}

}  // namespace

// A plain sum with no overflow check, e.g. 160:00 regular and 1:30 overtime give 161:30.
WorkMinutes TotalMinutes(const PayrollEntry& e) {
  return WorkMinutes(e.regular_minutes.Value() + e.sunday_minutes.Value() + e.overtime_minutes.Value() +
                     e.night_minutes.Value() + e.sick_minutes.Value() + e.vacation_minutes.Value() +
                     e.holiday_minutes.Value() + e.work_from_home_minutes.Value() + e.waiting_minutes.Value());
}

// Works byte by byte. ASCII capitals are lowered; letters, digits, "-" and "_" are kept; each
// blank becomes "-"; everything else is dropped, including every byte of a multi-byte UTF-8
// character. Example: "AB 12/č" yields "ab-12", and "a  b" gives "a--b".
std::string SafeFilePart(std::string_view text) {
  std::string out;
  for (char c : TrimSpace(text)) {
    // Only ASCII capitals are lowered. Bytes of non-ASCII characters fail every range test below,
    // whether char is signed or not.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '-';
    }
  }
  // Fallback for text with nothing usable, e.g. an empty text or "ČĆŽ".
  return out.empty() ? "djelatnik" : out;
}

// Builds a fresh preview. From `base` it takes only the lock flag, the file name and the employer
// and operator texts; the rest comes from the one entry. The 23 rows of five cells keep a fixed
// order that the payslip PDF checks: it refuses fewer rows or shorter ones.
ReportPreview BuildPayslipPreview(const ReportPreview& base, std::string_view label, const ReportEntry& report_entry) {
  const PayrollEntry& e = report_entry.entry;
  ReportPreview p;
  p.type = std::string(kReportTypePayslip);
  p.title = "Platni listić";
  p.subtitle = Join({label, e.employee_code_snapshot, e.employee_name_snapshot});
  p.entry_count = 1;
  p.locked = base.locked;
  p.pdf_file_name = base.pdf_file_name;
  p.employer_name = base.employer_name;
  p.employer_address = base.employer_address;
  p.employer_tax_id = base.employer_tax_id;
  p.operator_name = base.operator_name;
  p.employee_code = e.employee_code_snapshot;
  p.employee_name = e.employee_name_snapshot;
  p.department_name = e.department_name_snapshot;
  p.payroll_type = e.payroll_type.Text();
  p.note = e.note;
  p.columns = {"Stavka", "Sati / opis", "Dodatak", "Satnica", "Iznos"};

  const auto hm = [](WorkMinutes m) { return FormatHoursMinutes(m); };
  const auto km = [](Money m) { return FormatKM(m); };
  const auto minus = [](Money m) { return std::string(kMinusPrefix) + FormatKM(m); };
  // Used for any mode other than per day, and then the rate stays empty.
  std::string transport_text = "fiksno mjesečno";
  std::string transport_rate;
  // Per day: no recorded days gives "nije uneseno", one day "1 dan", and any other count, zero
  // included, "N dana". The rate is the daily amount, e.g. 250 is shown as "2,50 KM/dan".
  if (e.transport_mode == kTransportModePerDay) {
    if (!e.transport_days.has_value()) {
      transport_text = "nije uneseno";
    } else if (*e.transport_days == 1) {
      transport_text = "1 dan";
    } else {
      transport_text = std::to_string(*e.transport_days) + " dana";
    }
    transport_rate = FormatKM(e.transport) + "/dan";
  }
  // The tests rely on these row indexes: 0 regular work, 1 overtime, 9 fixed part, 10 total hours,
  // 12 transport, 16 allowances, 17 phone deduction, 22 total deductions. The overtime, night and
  // Sunday rows show the regular rate together with their bonus percent. The allowance total
  // leaves out the advance: 205,00 KM of allowances that include a 100,00 KM advance shows as
  // 105,00 KM.
  p.rows = {
      {"Redovni rad", hm(e.regular_minutes), "", km(e.regular_rate), km(e.regular_amount)},
      {"Prekovremeni rad", hm(e.overtime_minutes), FormatPercent(e.overtime_bonus_bp), km(e.regular_rate),
       km(e.overtime_amount)},
      {"Noćni rad", hm(e.night_minutes), FormatPercent(e.night_bonus_bp), km(e.regular_rate), km(e.night_amount)},
      {"Rad nedjeljom", hm(e.sunday_minutes), FormatPercent(e.sunday_bonus_bp), km(e.regular_rate),
       km(e.sunday_amount)},
      {"Bolovanje", hm(e.sick_minutes), "", km(e.sick_rate), km(e.sick_amount)},
      {"Godišnji odmor", hm(e.vacation_minutes), "", km(e.vacation_rate), km(e.vacation_amount)},
      {"Blagdani", hm(e.holiday_minutes), "", km(e.holiday_rate), km(e.holiday_amount)},
      {"Rad od kuće", hm(e.work_from_home_minutes), "", km(e.work_from_home_rate), km(e.work_from_home_amount)},
      {"Čekanje", hm(e.waiting_minutes), "", km(e.waiting_rate), km(e.waiting_amount)},
      {"Fiksni dio", std::string(kEmDash), e.payroll_type.Text(), km(e.fixed_amount), km(e.fixed_result_amount)},
      {"Ukupno obračunati sati", hm(TotalMinutes(e)), "", "", km(e.hours_total)},
      {"Akontacija", "dodatna isplata", "", "", km(e.advance)},
      {"Prijevoz", transport_text, "", transport_rate, km(e.transport_amount)},
      {"Isplata kredita", "isplata evidentirana na kartici djelatnika", "", "", km(e.loan_disbursement)},
      {"Stimulacija", "naknada", "", "", km(e.stimulation)},
      {"Ostali dodaci", "naknada", "", "", km(e.other_allowance)},
      {"Ukupno naknade", "bez akontacije", "", "", km(Money(e.allowances_total.Value() - e.advance.Value()))},
      {"Odbitak za telefon", "račun " + km(e.mobile_bill) + " / odobreno " + km(e.mobile_allowance), "", "",
       minus(e.mobile_deduction)},
      {"Povrat kredita", "obustava", "", "", minus(e.credit_repayment)},
      {"Piće", "obustava", "", "", minus(e.drinks)},
      {"Destimulacija", "obustava", "", "", minus(e.destimulation)},
      {"Ostali odbici", "obustava", "", "", minus(e.other_deduction)},
      {"Ukupno obustave", "", "", "", minus(e.deductions_total)},
  };
  // Six pairs in a fixed order; index 3 is the amount to pay.
  p.totals = {
      {"Obračunati sati", km(e.hours_total)}, {"Naknade", km(e.allowances_total)},
      {"Obustave", km(e.deductions_total)},   {"Ukupno za isplatu", km(e.total_payment)},
      {"Na račun", km(e.account_payment)},    {"Gotovina", km(e.cash_payment)},
  };
  return p;
}

// Copies every field except columns and rows. It then lays the entries out in the ten
// department-overview columns with no total row, for the PDF of a month overview; the totals pairs
// stay.
ReportPreview BuildCompactMonthlyPreview(const ReportPreview& preview, const std::vector<ReportEntry>& entries) {
  ReportPreview p;
  p.type = preview.type;
  p.title = preview.title;
  p.subtitle = preview.subtitle;
  p.totals = preview.totals;
  p.note = preview.note;
  p.entry_count = preview.entry_count;
  p.locked = preview.locked;
  p.pdf_file_name = preview.pdf_file_name;
  p.employer_name = preview.employer_name;
  p.employer_address = preview.employer_address;
  p.employer_tax_id = preview.employer_tax_id;
  p.operator_name = preview.operator_name;
  p.employee_code = preview.employee_code;
  p.employee_name = preview.employee_name;
  p.department_name = preview.department_name;
  p.payroll_type = preview.payroll_type;
  p.columns = DepartmentColumns();
  p.rows.reserve(entries.size());
  for (const ReportEntry& e : entries) p.rows.push_back(DepartmentRow(e.entry));
  return p;
}

// A null provider binds actors_ to the object SystemActorProvider() returns.
ReportService::ReportService(ReportStore& store, ActorProvider* actors)
    : store_(store), actors_(actors != nullptr ? *actors : SystemActorProvider()) {}

// The order matters: type and ids are checked before any store read, the period before the
// entries, and the entries before settings and actor, so a bad request fails with the first error
// that applies. The type is trimmed but compared case-sensitively, so "payslip" is refused.
Result<ReportService::Prepared> ReportService::Prepare(const Context& ctx, const ReportFilterInput& input) {
  const std::string_view type = TrimSpace(input.type);
  const auto rule =
      std::find_if(kTypeRules.begin(), kTypeRules.end(), [type](const TypeRule& r) { return r.type == type; });
  if (rule == kTypeRules.end()) return Fail(kErrInvalidReportFilter);
  if (rule->needs_employee && input.employee_id <= 0) return Fail(kErrInvalidReportFilter);
  if (rule->needs_department && input.department_id <= 0) return Fail(kErrInvalidReportFilter);

  Prepared prep;
  prep.filter.type = ReportType(type);
  // Only the ids the type needs enter the filter, so stray ids in the request neither narrow the
  // entries nor reach the audit row.
  if (rule->needs_employee) prep.filter.employee_id = input.employee_id;
  if (rule->needs_department) prep.filter.department_id = input.department_id;
  if (rule->has_period) {
    if (input.period_id <= 0) return Fail(kErrInvalidReportFilter);
    prep.filter.period_id = input.period_id;
    ASSIGN_OR_RETURN(prep.period, store_.GetPayrollPeriod(ctx, input.period_id));
    const bool locked = prep.period.status == kPeriodStatusLocked;
    // Only the month overview may be built from a month that is not locked.
    if (!locked && type != kReportTypeMonthlyOverview) return Fail(kErrReportRequiresLockedPeriod);
    // Entries not yet finalized are requested only for the overview of an open month, the control
    // printout.
    prep.filter.include_unfinalized = type == kReportTypeMonthlyOverview && prep.period.status == kPeriodStatusOpen;
  }

  ASSIGN_OR_RETURN(prep.entries, store_.ListReportEntries(ctx, prep.filter));
  // Also the outcome for an unknown employee or department, since neither is looked up on its own.
  if (prep.entries.empty()) return Fail(kErrNoFinishedEntries);
  ASSIGN_OR_RETURN(const OrganizationSettings settings, store_.GetOrganizationSettings(ctx));
  // The actor is needed even for a preview; a provider without a current operator fails the call.
  ASSIGN_OR_RETURN(const AuditActor actor, actors_.CurrentActor(ctx));

  ReportPreview& p = prep.preview;
  p.type = std::string(type);
  const bool card = type == kReportTypeEmployeeCard;
  // The card has no period, so its label is fixed and prep.period keeps its defaults; the card's
  // file name does not use key.
  const std::string label = card ? "Svi zaključani mjeseci" : PayrollPeriodLabel(prep.period.year, prep.period.month);
  const std::string key = PeriodKey(prep.period.year, prep.period.month);
  p.subtitle = label;
  // The cash order overwrites this with its row count.
  p.entry_count = static_cast<std::int64_t>(prep.entries.size());
  // The card is always marked locked.
  p.locked = card || prep.period.status == kPeriodStatusLocked;
  p.employer_name = settings.employer_name;
  p.employer_address = settings.employer_address;
  p.employer_tax_id = settings.employer_tax_id;
  // The actor's name when it has an operator id, else the organization's operator name.
  p.operator_name = actor.operator_id > 0 ? actor.display_name : settings.operator_name;

  // entries is non-empty here, so front() exists. The payslip file name, the card and the
  // department subtitle read it.
  const PayrollEntry& first = prep.entries.front().entry;
  const std::vector<const ReportEntry*> all = Pointers(prep.entries);
  if (type == kReportTypePayslip) {
    // base carries the organization, operator and lock texts. The payslip then replaces p entirely
    // and uses only the first entry.
    ReportPreview base = p;
    base.pdf_file_name = "platni-listic-" + SafeFilePart(first.employee_code_snapshot) + "-" + key + ".pdf";
    p = BuildPayslipPreview(base, label, prep.entries.front());
  } else if (type == kReportTypePayslipBatch) {
    p.title = "Skupni platni listići";
    p.columns = {"Šifra", "Djelatnik", "Odjel", "Vrsta", "Ukupno", "Račun", "Gotovina"};
    for (const ReportEntry& re : prep.entries) {
      const PayrollEntry& e = re.entry;
      p.rows.push_back({e.employee_code_snapshot, e.employee_name_snapshot, e.department_name_snapshot,
                        e.payroll_type.Text(), FormatKM(e.total_payment), FormatKM(e.account_payment),
                        FormatKM(e.cash_payment)});
    }
    ASSIGN_OR_RETURN(p.totals, AggregateTotals(all));
    p.pdf_file_name = "platni-listici-skupno-" + key + ".pdf";
  } else if (type == kReportTypeCashOrder) {
    p.title = "Blagajnički nalog";
    p.columns = {"Šifra", "Djelatnik", "Odjel", "Gotovina"};
    Money cash(0);
    for (const ReportEntry& re : prep.entries) {
      const PayrollEntry& e = re.entry;
      // Entries without positive cash are left out. If none remains, the request fails with
      // kErrNoFinishedEntries even though entries were found, and otherwise entry_count becomes
      // the row count.
      if (e.cash_payment.Value() <= 0) continue;
      ASSIGN_OR_RETURN(cash, cash.Add(e.cash_payment));
      p.rows.push_back(
          {e.employee_code_snapshot, e.employee_name_snapshot, e.department_name_snapshot, FormatKM(e.cash_payment)});
    }
    if (p.rows.empty()) return Fail(kErrNoFinishedEntries);
    p.entry_count = static_cast<std::int64_t>(p.rows.size());
    p.totals = {{"Ukupno za isplatu u gotovini", FormatKM(cash)}};
    p.pdf_file_name = "blagajnicki-nalog-" + key + ".pdf";
  } else if (card) {
    p.title = "Kartica djelatnika";
    p.subtitle = Join({label, first.employee_code_snapshot, first.employee_name_snapshot});
    p.columns = {"Mjesec", "Odjel", "Vrsta", "Sati", "Naknade", "Obustave", "Ukupno", "Račun", "Gotovina"};
    for (const ReportEntry& re : prep.entries) {
      const PayrollEntry& e = re.entry;
      // Month first, then year, e.g. 3 and 2025 give "03/2025".
      p.rows.push_back({Printf("%02d/%04d", re.period_month, re.period_year), e.department_name_snapshot,
                        e.payroll_type.Text(), FormatHoursMinutes(TotalMinutes(e)), FormatKM(e.allowances_total),
                        FormatKM(e.deductions_total), FormatKM(e.total_payment), FormatKM(e.account_payment),
                        FormatKM(e.cash_payment)});
    }
    ASSIGN_OR_RETURN(p.totals, AggregateTotals(all));
    p.pdf_file_name = "kartica-djelatnika-" + SafeFilePart(first.employee_code_snapshot) + ".pdf";
  } else if (type == kReportTypeMonthlyOverview) {
    p.title = "Mjesečni pregled obračuna";
    RETURN_IF_ERROR(AddMonthlyOverview(p, prep.entries));
    ASSIGN_OR_RETURN(p.totals, AggregateTotals(all));
    p.pdf_file_name = "mjesecni-pregled-" + key + ".pdf";
  } else {
    p.title = "Pregled obračuna po odjelu";
    p.subtitle = Join({label, first.department_name_snapshot});
    p.columns = DepartmentColumns();
    for (const ReportEntry& re : prep.entries) p.rows.push_back(DepartmentRow(re.entry));
    ASSIGN_OR_RETURN(p.totals, AggregateTotals(all));
    p.pdf_file_name = "pregled-odjela-" + key + ".pdf";
  }
  return prep;
}

Result<ReportPreview> ReportService::Preview(const Context& ctx, const ReportFilterInput& input) {
  ASSIGN_OR_RETURN(Prepared prep, Prepare(ctx, input));
  return std::move(prep.preview);
}

// A month overview is rendered in the compact ten-column layout, while the returned preview keeps
// the full one.
Result<GeneratedReport> ReportService::GeneratePDF(const Context& ctx, const ReportFilterInput& input) {
  ASSIGN_OR_RETURN(Prepared prep, Prepare(ctx, input));
  const bool monthly = prep.filter.type == kReportTypeMonthlyOverview;
  GeneratedReport out;
  if (monthly) {
    ASSIGN_OR_RETURN(out.pdf, RenderReportPDF(prep.entries, BuildCompactMonthlyPreview(prep.preview, prep.entries)));
  } else {
    ASSIGN_OR_RETURN(out.pdf, RenderReportPDF(prep.entries, prep.preview));
  }
  out.file_name = prep.preview.pdf_file_name;
  // The overview of a month that is not locked is named as a control printout, e.g.
  // "kontrolni-mjesecni-pregled-2025-04.pdf".
  if (monthly && prep.period.status != kPeriodStatusLocked) out.file_name = "kontrolni-" + out.file_name;
  // The digest covers exactly the rendered bytes.
  ASSIGN_OR_RETURN(out.audit, ExportAudit(prep.filter, prep.entries, Sha256Hex(out.pdf)));
  out.preview = std::move(prep.preview);
  return out;
}

Result<GeneratedSpreadsheet> ReportService::GenerateExcel(const Context& ctx, const ReportFilterInput& input) {
  // Checked before Prepare, so other types cost no store reads.
  if (TrimSpace(input.type) != kReportTypeMonthlyOverview) return Fail(kErrInvalidReportFilter);
  ASSIGN_OR_RETURN(Prepared prep, Prepare(ctx, input));
  GeneratedSpreadsheet out;
  ASSIGN_OR_RETURN(out.xlsx, RenderMonthlyOverviewXLSX(prep.entries, prep.preview));
  const ReportEntry& first = prep.entries.front();
  // Named after the first entry's period, and without the control prefix even for an open month.
  out.file_name = "mjesecni-pregled-" + PeriodKey(first.period_year, first.period_month) + ".xlsx";
  ASSIGN_OR_RETURN(out.audit, ExportAudit(prep.filter, prep.entries, Sha256Hex(out.xlsx)));
  out.preview = std::move(prep.preview);
  return out;
}

// The rules apply to the trimmed name: empty, "." and ".." are refused, and so is any name
// containing "/". The audit is taken by value, so the caller's copy keeps its digest. This copy
// gets the digest of `bytes` and the name, and the store then writes it under the actor context.
Status ReportService::Record(const Context& ctx, ReportExportAudit audit, std::string_view bytes,
                             std::string_view saved_name) {
  const std::string_view name = TrimSpace(saved_name);
  const std::size_t slash = name.find_last_of('/');
  if (name.empty() || name == "." || name == ".." || slash != std::string_view::npos) {
    return Fail(kErrInvalidReportFilter);
  }
  audit.sha256 = Sha256Hex(bytes);
  audit.file_name = std::string(name);
  ASSIGN_OR_RETURN(const ActorContext actor, MakeActorContext(ctx, actors_));
  return store_.RecordReportExportAudit(actor.ctx, audit);
}

Status ReportService::RecordExport(const Context& ctx, const GeneratedReport& report, std::string_view saved_name) {
  return Record(ctx, report.audit, report.pdf, saved_name);
}

Status ReportService::RecordSpreadsheetExport(const Context& ctx, const GeneratedSpreadsheet& sheet,
                                              std::string_view saved_name) {
  return Record(ctx, sheet.audit, sheet.xlsx, saved_name);
}

}  // namespace kelmira
