/*
 * Tests PayrollEntryService against a fixture database holding four employees and two loans of
 * employee 1. The tests cover saving the form, the exact failure texts of parsing and checks, the
 * field limits, the transport-days grid, loan repayments, and whether a save's answer equals a
 * later Get. They also cover forms left invalid by changed settings, locked months, the month
 * lists, and an engine without a FIX calculator. Several tests take a Snapshot before refused
 * calls and compare it afterwards, to prove that nothing was written. Most totals follow from the
 * rates that AddEmployee seeds, for example 160 hours at 6,25 KM giving 1.000,00 KM.
 */
#include "internal/application/payroll_entry_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "internal/application/payroll_entry_service_json.h"
#include "internal/application/payroll_test_support.h"
#include "internal/domain/errors.h"
#include "internal/domain/validation.h"

namespace kelmira {
namespace {

using sqlite::test_support::Discard;
using Items = std::vector<PayrollLoanRepaymentInput>;

// A March 2025 month with: 1 Iva Horvat (SAT, 6,25 KM an hour), 2 Marko
// Babić (SAT, transport 10,00 KM per day), 3 Ana Kos (no settings), 4 Luka
// Perić (FIX, 1.500,00 KM). Loans of employee 1: 10 (opening balance of
// 200,00 KM) and 11 (disbursement of 100,00 KM issued in the month).
class PayrollEntryServiceTest : public test_support::PayrollServiceFixture {
 protected:
  void SetUp() override {
    PayrollServiceFixture::SetUp();
    AddEmployee(1, "E-1", "Iva", "Horvat");
    AddEmployee(2, "E-2", "Marko", "Babić");
    // Money columns hold hundredths, so 1000 is 10,00 KM a day and 150000 below is 1.500,00 KM.
    Exec("UPDATE employee_pay_settings SET transport_money = 1000, transport_mode = 'PER_DAY' WHERE employee_id = 2");
    AddEmployee(3, "E-3", "Ana", "Kos", kPayrollTypeSAT, 1, /*with_settings=*/false);
    AddEmployee(4, "E-4", "Luka", "Perić", kPayrollTypeFIX);
    Exec("UPDATE employee_pay_settings SET fixed_amount_money = 150000 WHERE employee_id = 4");
    Exec(
        "INSERT INTO employee_loans (id, employee_id, loan_type, issued_on, principal_money) VALUES "
        "(10, 1, 'OPENING_BALANCE', '2024-12-01', 20000), (11, 1, 'DISBURSEMENT', '2025-03-05', 10000)");
    period_ = AddPeriod(2025, 3);
    // One fixture store serves as the entry, period and loan store. actors_ supplies the operator
    // that writes such as SetEmployeeIncluded record.
    service_ = std::make_unique<PayrollEntryService>(*store_, *store_, *engine_, *store_, &actors_, gate_);
  }

  // Always saves into the fixture's month. Tests that need another month or an invalid id call
  // service_->Save directly.
  Result<PayrollEntryView> SaveForm(std::int64_t employee, const PayrollEntryInput& input) {
    return service_->Save(ctx_, period_, employee, input);
  }

  std::int64_t period_ = 0;
  // Declared before service_, so the gate is built before the service that keeps a reference to
  // it, and destroyed after it.
  PayrollOperationGate gate_;
  std::unique_ptr<PayrollEntryService> service_;
};

TEST_F(PayrollEntryServiceTest, ABlankFormSavesADraftWithTheMonthsSettings) {
  const auto view = SaveForm(1, PayrollEntryInput{});
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  EXPECT_EQ(view->status, "DRAFT");
  EXPECT_EQ(view->status_label, "U tijeku");
  EXPECT_EQ(view->period_label, "Ožujak 2025");
  EXPECT_EQ(view->employee_name, "Iva Horvat");
  EXPECT_FALSE(view->read_only);
  // A blank form comes back in display form: times as 0:00, money as 0,00. Blank transport days
  // stay an empty text.
  EXPECT_EQ(view->input.regular_time, "0:00");
  EXPECT_EQ(view->input.advance, "0,00");
  EXPECT_EQ(view->input.transport_days, "");
  EXPECT_EQ(view->rates.regular_rate, "6,25 KM");
  EXPECT_EQ(view->rates.sunday_bonus, "0,00 %");
  // The disbursement of the month is paid out with it.
  EXPECT_EQ(view->result.loan_disbursement, "100,00 KM");
  EXPECT_EQ(view->result.total_time, "0:00");
  // The last column is 1 because blank transport days are stored as NULL, not as 0. The 625 is the
  // month's hourly rate snapshotted at save.
  EXPECT_EQ(Query("SELECT entry_status, calculation_version, regular_rate_snapshot, regular_minutes, "
                  "transport_days IS NULL FROM payroll_entries"),
            "DRAFT|SAT_VALIDATED_V2|625|0|1");
  ASSERT_TRUE(view->loans.has_value());
  ASSERT_EQ(view->loans->size(), 2u);
  EXPECT_EQ((*view->loans)[0].type_label, "Preneseno stanje");
  EXPECT_EQ((*view->loans)[0].remaining_before, "200,00 KM");
  EXPECT_EQ((*view->loans)[0].current_repayment, "0,00");
}

TEST_F(PayrollEntryServiceTest, EveryBadFieldIsRefusedWithItsTextAndWritesNothing) {
  Exec(
      "INSERT INTO employee_loans (id, employee_id, loan_type, issued_on, principal_money) VALUES "
      "(12, 2, 'OPENING_BALANCE', '2024-12-01', 5000)");
  // Leaves employee 4 out of the month, so the excluded-employee case below has someone to refuse.
  ASSERT_TRUE(service_->SetEmployeeIncluded(ctx_, period_, 4, false).has_value());
  // A stored entry exists before the refusals, so the Snapshot comparison also proves that no
  // refused save overwrote it.
  ASSERT_TRUE(SaveForm(1, test_support::Form("100:00")).has_value());
  const std::string before = Snapshot();

  constexpr char kTime[] = "mjesečni obračun nije ispravan: vrijeme mora biti u obliku sati:minute";
  constexpr char kDays[] = "mjesečni obračun nije ispravan: broj dana prijevoza mora biti cijeli broj od 0 do 31";
  constexpr char kMoney[] = "mjesečni obračun nije ispravan: novčani iznos nije ispravan";
  constexpr char kLoan[] = "podaci kredita nisu ispravni";
  constexpr char kRepayment[] = "podaci kredita nisu ispravni: iznos povrata kredita nije ispravan";
  constexpr char kTooLarge[] = "povrat kredita ne može biti veći od preostalog duga";
  struct Case {
    std::string name;
    std::int64_t period;  // 0: the fixture's month
    std::int64_t employee;
    std::function<void(PayrollEntryInput&)> edit;
    std::string text;
  };
  std::vector<Case> cases;
  const std::vector<std::string PayrollEntryInput::*> times = {
      &PayrollEntryInput::regular_time, &PayrollEntryInput::sunday_time,         &PayrollEntryInput::overtime_time,
      &PayrollEntryInput::night_time,   &PayrollEntryInput::sick_time,           &PayrollEntryInput::vacation_time,
      &PayrollEntryInput::holiday_time, &PayrollEntryInput::work_from_home_time, &PayrollEntryInput::waiting_time};
  for (std::size_t i = 0; i < times.size(); ++i) {
    // 744:01 is one minute above kMaxEntryMinutes (44640 = 744 × 60). 8:60 has a minutes part of
    // 60 or more, 8 has no colon, and the last text overflows the hours.
    for (const char* text : {"osam", "8", "8:60", "744:01", "-1:00", "99999999999999999999:00"}) {
      cases.push_back({"time " + std::to_string(i) + " " + text, 0, 1,
                       [m = times[i], text](PayrollEntryInput& in) { in.*m = text; }, kTime});
    }
  }
  // 32 is one above kMaxTransportDays. 3,5 is not an integer, and the last text overflows.
  for (const char* text : {"32", "-1", "3,5", "tri", "99999999999999999999"}) {
    cases.push_back(
        {std::string("days ") + text, 0, 1, [text](PayrollEntryInput& in) { in.transport_days = text; }, kDays});
  }
  const std::vector<std::string PayrollEntryInput::*> money = {
      &PayrollEntryInput::mobile_bill,   &PayrollEntryInput::advance,         &PayrollEntryInput::credit_repayment,
      &PayrollEntryInput::drinks,        &PayrollEntryInput::other_deduction, &PayrollEntryInput::stimulation,
      &PayrollEntryInput::destimulation, &PayrollEntryInput::other_allowance, &PayrollEntryInput::account_payment};
  for (std::size_t i = 0; i < money.size(); ++i) {
    // 1,234 has three decimals, -0,01 is negative, and the grouped figure is too large to hold.
    for (const char* text : {"sto", "-0,01", "99.999.999.999.999.999,99", "1,234"}) {
      cases.push_back({"money " + std::to_string(i) + " " + text, 0, 1,
                       [m = money[i], text](PayrollEntryInput& in) { in.*m = text; }, kMoney});
    }
  }
  // 2001 characters is one above kMaxEntryNoteChars.
  cases.push_back({"note 2001", 0, 1, [](PayrollEntryInput& in) { in.note = std::string(2001, 'n'); },
                   "mjesečni obračun nije ispravan"});
  cases.push_back({"note with a NUL", 0, 1, [](PayrollEntryInput& in) { in.note = std::string("a\0b", 3); },
                   "mjesečni obračun nije ispravan"});
  cases.push_back({"loan id 0", 0, 1, [](PayrollEntryInput& in) { in.loan_repayments = Items{{0, "5"}}; }, kLoan});
  cases.push_back({"loan twice", 0, 1,
                   [](PayrollEntryInput& in) {
                     // The same loan named twice is refused even though the second amount is zero,
                     // so the duplicate check does not depend on zero amounts being dropped.
                     in.loan_repayments = Items{{10, "5"}, {10, "0"}};
                   },
                   kLoan});
  cases.push_back({"negative repayment", 0, 1,
                   [](PayrollEntryInput& in) {
                     in.loan_repayments = Items{{10, "-5"}};
                   },
                   kRepayment});
  cases.push_back({"text repayment", 0, 1,
                   [](PayrollEntryInput& in) {
                     in.loan_repayments = Items{{10, "pet"}};
                   },
                   kRepayment});
  cases.push_back({"above the debt", 0, 1,
                   [](PayrollEntryInput& in) {
                     // 200,01 is one hundredth above the 200,00 balance of loan 10.
                     in.loan_repayments = Items{{10, "200,01"}};
                   },
                   kTooLarge});
  cases.push_back({"another employee's loan", 0, 1,
                   [](PayrollEntryInput& in) {
                     // Loan 12 belongs to employee 2. For employee 1 it gets the same text as a
                     // repayment above the debt, as does the unknown loan 999.
                     in.loan_repayments = Items{{12, "1"}};
                   },
                   kTooLarge});
  cases.push_back({"unknown loan", 0, 1,
                   [](PayrollEntryInput& in) {
                     in.loan_repayments = Items{{999, "1"}};
                   },
                   kTooLarge});
  // 5.000 means 5000 KM, far above the 1.000,00 KM that 160 hours at 6,25 KM pay.
  cases.push_back({"bank part above total", 0, 1, [](PayrollEntryInput& in) { in.account_payment = "5.000"; },
                   "iznos na račun ne može biti veći od ukupne isplate"});
  // Employee 2 has per-day transport. A completed form without days is refused, while a draft
  // without days is accepted.
  cases.push_back({"finished per-day without days", 0, 2, [](PayrollEntryInput& in) { in.completed = true; },
                   "mjesečni obračun nije ispravan: unesite broj dana prijevoza"});
  // -1 is mapped to period id 0 by the loop below, because 0 already means the fixture's month.
  cases.push_back({"period 0", -1, 1, [](PayrollEntryInput&) {}, "mjesečni obračun nije ispravan"});
  cases.push_back({"employee 0", 0, 0, [](PayrollEntryInput&) {}, "mjesečni obračun nije ispravan"});
  cases.push_back({"unknown period", 999, 1, [](PayrollEntryInput&) {}, "obračunski period nije pronađen"});
  cases.push_back(
      {"unknown employee", 0, 999, [](PayrollEntryInput&) {}, "djelatnik nije uključen u odabrani obračunski mjesec"});
  cases.push_back(
      {"excluded employee", 0, 4, [](PayrollEntryInput&) {}, "djelatnik nije uključen u odabrani obračunski mjesec"});
  cases.push_back(
      {"no settings", 0, 3, [](PayrollEntryInput&) {}, "postavke plaće za obračunski mjesec nisu pronađene"});

  // Every case starts from 160:00 regular time, so only the field the case edits can fail.
  for (const Case& c : cases) {
    PayrollEntryInput input;
    input.regular_time = "160:00";
    c.edit(input);
    const std::int64_t period = c.period == 0 ? period_ : (c.period < 0 ? 0 : c.period);
    const auto view = service_->Save(ctx_, period, c.employee, input);
    ASSERT_FALSE(view.has_value()) << c.name;
    EXPECT_EQ(view.error().Text(), c.text) << c.name;
  }
  // All refusals together leave the database exactly as it was after the one valid save.
  EXPECT_EQ(Snapshot(), before);

  // The texts stay recognisable through their wrapping.
  PayrollEntryInput sick;
  sick.sick_time = "x";
  const auto time = SaveForm(1, sick);
  ASSERT_FALSE(time.has_value());
  // Is matches the error kind beneath the detail text, so callers can branch on
  // kErrInvalidPayrollEntry and kErrInvalidLoan.
  EXPECT_TRUE(Is(time.error(), kErrInvalidPayrollEntry));
  PayrollEntryInput negative;
  negative.loan_repayments = Items{{10, "-1"}};
  const auto repayment = SaveForm(1, negative);
  ASSERT_FALSE(repayment.has_value());
  EXPECT_TRUE(Is(repayment.error(), kErrInvalidLoan));
}

TEST_F(PayrollEntryServiceTest, TheLimitsOfEveryFieldAreAccepted) {
  PayrollEntryInput input;
  input.regular_time = "744:00";
  // Surrounding spaces are trimmed, and the value comes back as 31.
  input.transport_days = " 31 ";
  // 1998 ASCII letters plus two letters of two bytes each make 2000 characters but 2002 bytes. The
  // stored length of 2000 shows that the limit counts characters.
  input.note = std::string(1998, 'n') + "čć";
  input.advance = "1.000,50";
  const auto view = SaveForm(2, input);
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  EXPECT_EQ(view->input.regular_time, "744:00");
  EXPECT_EQ(view->input.transport_days, "31");
  EXPECT_EQ(view->input.advance, "1.000,50");
  // 31 days × 10,00 KM = 310,00 KM.
  EXPECT_EQ(view->result.transport_amount, "310,00 KM");

  // 0 days is stored as 0, unlike a blank field, which is stored as NULL.
  input.transport_days = "0";
  const auto zero = SaveForm(2, input);
  ASSERT_TRUE(zero.has_value()) << zero.error().Text();
  EXPECT_EQ(zero->input.transport_days, "0");
  EXPECT_EQ(zero->result.transport_amount, "0,00 KM");
  // 44640 minutes is the 744:00 limit, 744 × 60.
  EXPECT_EQ(Query("SELECT transport_days, regular_minutes, length(note) FROM payroll_entries"), "0|44640|2000");
}

TEST_F(PayrollEntryServiceTest, ParseTransportDaysAcceptsZeroToThirtyOne) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> days;
    bool ok;
  };
  // Blank or all-space text is absent, not zero. A sign and leading zeros are accepted, so -0 is
  // 0, while a lone sign or an inner space is refused.
  const Case kCases[] = {{"", std::nullopt, true},
                         {"  ", std::nullopt, true},
                         {"0", 0, true},
                         {"+7", 7, true},
                         {"031", 31, true},
                         {"-0", 0, true},
                         {"32", std::nullopt, false},
                         {"-1", std::nullopt, false},
                         {"+", std::nullopt, false},
                         {"1 2", std::nullopt, false}};
  for (const Case& c : kCases) {
    const auto days = ParseTransportDays(c.text);
    ASSERT_EQ(days.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*days, c.days) << c.text;
    }
  }
}

TEST_F(PayrollEntryServiceTest, PerDayTransportNeedsDaysOnlyWhenFinished) {
  PayrollEntryInput input;
  input.regular_time = "160:00";
  // A per-day employee's draft saves without days.
  ASSERT_TRUE(SaveForm(2, input).has_value());
  input.completed = true;
  input.transport_days = "20";
  const auto done = SaveForm(2, input);
  ASSERT_TRUE(done.has_value()) << done.error().Text();
  EXPECT_EQ(done->status_label, "Dovršeno");
  EXPECT_TRUE(done->input.completed);
  EXPECT_EQ(done->result.transport_amount, "200,00 KM");
  // 160 h × 6,25 = 1.000,00, plus 20 days × 10,00 = 200,00, gives 1.200,00 KM.
  EXPECT_EQ(done->result.total_payment, "1.200,00 KM");
}

TEST_F(PayrollEntryServiceTest, LoanRepaymentsAddToTheTypedCreditRepayment) {
  PayrollEntryInput input;
  input.regular_time = "160:00";
  input.credit_repayment = "15";
  // The zero repayment on loan 11 is dropped, so only one repayment row is stored.
  input.loan_repayments = Items{{10, "200,00"}, {11, "0"}};
  const auto view = SaveForm(1, input);
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  EXPECT_EQ(Query("SELECT loan_id, amount_money FROM loan_repayments"), "10|20000");
  // The stored credit repayment 21500 is the typed 15,00 (1500) plus 200,00 (20000) repaid on loan
  // 10. The second column keeps only the typed part.
  EXPECT_EQ(Query("SELECT credit_repayment_money, legacy_credit_repayment_money FROM payroll_entries"), "21500|1500");
  // The form shows the typed part alone, not the sum that includes loan repayments.
  EXPECT_EQ(view->input.credit_repayment, "15,00");
  ASSERT_TRUE(view->input.loan_repayments.has_value());
  ASSERT_EQ(view->input.loan_repayments->size(), 2u);
  EXPECT_EQ((*view->input.loan_repayments)[0].loan_id, 10);
  EXPECT_EQ((*view->input.loan_repayments)[0].amount, "200,00");
  // Both loans are listed back, the one without a repayment with 0,00.
  EXPECT_EQ((*view->input.loan_repayments)[1].amount, "0,00");
  // The debt before this month stays what it was when the form is saved again.
  EXPECT_EQ((*view->loans)[0].remaining_before, "200,00 KM");
  // Repaying the whole 200,00 again is not refused as above the debt, because the balance before
  // the month is unchanged by this month's own repayment.
  ASSERT_TRUE(SaveForm(1, input).has_value());
}

// The answer of a save is built from what the save read and wrote, not read
// back: it must be the form a later Get reads, through first saves, changes,
// repayments added, changed and removed, and a repaid debt.
TEST_F(PayrollEntryServiceTest, SaveAnswersTheFormThatGetReadsBack) {
  // Loan 12 gives employee 2 a 50,00 KM debt with a planned installment of 10,00 KM.
  Exec(
      "INSERT INTO employee_loans (id, employee_id, loan_type, issued_on, principal_money, "
      "planned_installment_money, note) VALUES (12, 2, 'OPENING_BALANCE', '2024-11-01', 5000, 1000, 'stari dug')");
  struct Case {
    const char* name;
    std::int64_t employee;
    PayrollEntryInput input;
  };
  auto form = [](std::string time, std::string days, bool completed, std::string credit,
                 std::optional<Items> repayments) {
    PayrollEntryInput in = test_support::Form(std::move(time), std::move(days), completed);
    in.credit_repayment = std::move(credit);
    in.loan_repayments = std::move(repayments);
    in.advance = "20,50";
    in.note = "  bilješka ";
    return in;
  };
  // The cases run in order against the same month, so each save changes the entry left by the one
  // before.
  const Case kCases[] = {
      {"first draft", 1, PayrollEntryInput{}},
      {"repayments of both loans", 1, form("160:00", "", true, "15", Items{{10, "50,00"}, {11, "100"}})},
      {"one repayment changed, one removed", 1, form("150:30", "", true, "", Items{{10, "200,00"}, {11, "0"}})},
      {"repayments gone", 1, form("150:30", "", false, "5", Items{})},
      {"per-day transport", 2, form("160:00", "20", true, "", Items{{12, "50"}})},
      {"debt repaid in full, saved again", 2, form("160:00", "21", true, "", Items{{12, "50"}})},
      {"fixed amount", 4, form("", "", true, "", std::nullopt)},
  };
  for (const Case& c : kCases) {
    const auto saved = SaveForm(c.employee, c.input);
    ASSERT_TRUE(saved.has_value()) << c.name << ": " << saved.error().Text();
    const auto read = service_->Get(ctx_, period_, c.employee);
    ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().Text();
    // The encoded dumps are compared, so every field listed in the JSON field list must match
    // between the save's answer and Get.
    EXPECT_EQ(ToJSON(*saved).dump(), ToJSON(*read).dump()) << c.name;
  }
  // Employee 1's repayments were cleared by the "repayments gone" case. Only the 50,00 that repays
  // loan 12 in full remains.
  EXPECT_EQ(Query("SELECT loan_id, amount_money FROM loan_repayments ORDER BY loan_id"), "12|5000");
}

// Entries saved and then left behind by a change of the settings in force:
// the form still opens with the stored inputs, says what a save of them
// would refuse (beside its field, or for the whole form) and shows what can
// still be calculated.
TEST_F(PayrollEntryServiceTest, AFormThatNoLongerCalculatesOpensWithItsErrors) {
  struct Case {
    const char* name;
    const char* type;
    const char* before;  // the settings when the entry is saved, then after
    const char* after;
    PayrollEntryInput form;
    const char* field_errors;
    const char* form_error;
    const char* total;
    const char* cash;
  };
  auto form = [](const char* time, const char* drinks, const char* account) {
    PayrollEntryInput in = test_support::Form(time, "", true);
    in.drinks = drinks;
    in.account_payment = account;
    return in;
  };
  // Case one: a 1.500,00 bank part exceeds the fixed amount lowered to 1.000,00, giving a field
  // error while the total still shows. Case two: 160 h × 5,00 = 800,00 cannot cover 900 of drinks,
  // giving a form error and empty totals. Case three: per-day transport without days gives a field
  // error, with a total of 1.000,00 and no cash because all of it goes to the account. Case four:
  // a changed rate the entry does not use gives no errors.
  const Case kCases[] = {
      {"bank part above the lowered fixed amount", "FIX", "fixed_amount_money = 150000", "fixed_amount_money = 100000",
       form("", "", "1.500,00"), "accountPayment: iznos na račun ne može biti veći od ukupne isplate\n", "",
       "1.000,00 KM", ""},
      {"deductions above the lowered pay", "SAT", "regular_rate_money = 625", "regular_rate_money = 500",
       form("160:00", "900", ""), "", "mjesečni obračun nije ispravan", "", ""},
      {"transport now per day, no days entered", "SAT", "transport_money = 0",
       "transport_money = 500, transport_mode = 'PER_DAY'", form("160:00", "", "1.000,00"),
       "transportDays: mjesečni obračun nije ispravan: unesite broj dana prijevoza\n", "", "1.000,00 KM", "0,00 KM"},
      {"a rate the entry does not use", "FIX", "fixed_amount_money = 150000", "waiting_rate_money = 900",
       form("", "", "1.500,00"), "", "", "1.500,00 KM", "0,00 KM"},
  };
  // Each case adds its own employee, starting at 11, so the cases never share an entry.
  std::int64_t id = 10;
  for (const Case& c : kCases) {
    ++id;
    const std::string row = " WHERE employee_id = " + std::to_string(id);
    AddEmployee(id, "S-" + std::to_string(id), "Ivo", "Ban", c.type);
    Exec(std::string("UPDATE employee_pay_settings SET ") + c.before + row);
    ASSERT_TRUE(SaveForm(id, c.form).has_value()) << c.name;
    // The settings change after the save, so the stored snapshot differs from the settings in
    // force, and settings_changed is true in every case.
    Exec(std::string("UPDATE employee_pay_settings SET ") + c.after + row);

    const auto view = service_->Get(ctx_, period_, id);
    ASSERT_TRUE(view.has_value()) << c.name << ": " << view.error().Text();
    EXPECT_TRUE(view->settings_changed) << c.name;
    std::string errors;
    for (const PayrollEntryFieldError& e : view->field_errors) errors += e.field + ": " + e.message + "\n";
    EXPECT_EQ(errors, c.field_errors) << c.name;
    EXPECT_EQ(view->form_error, c.form_error) << c.name;
    EXPECT_EQ(view->result.total_payment, c.total) << c.name;
    EXPECT_EQ(view->result.cash_payment, c.cash) << c.name;
    // The stored inputs come back as they were saved.
    EXPECT_EQ(view->input.regular_time, IsBlank(c.form.regular_time) ? "0:00" : c.form.regular_time) << c.name;
    EXPECT_TRUE(view->input.completed) << c.name;
  }

  // A form saved with the settings in force says nothing.
  ASSERT_TRUE(SaveForm(1, test_support::Form("160:00", "", true)).has_value());
  const auto view = service_->Get(ctx_, period_, 1);
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  EXPECT_FALSE(view->settings_changed);
  EXPECT_TRUE(view->field_errors.empty());
  EXPECT_EQ(view->form_error, "");
}

// A row that no longer calculates carries its error; the others are shown
// as before, and the grid opens.
TEST_F(PayrollEntryServiceTest, OneFailingRowDoesNotStopTheTransportGrid) {
  // A per-day rate of 5,00 KM for 20 days gives 100,00 KM. Added to the 1.000,00 fixed amount, the
  // total of 1.100,00 all goes to the account.
  AddEmployee(5, "E-5", "Ema", "Vuk", kPayrollTypeFIX);
  Exec(
      "UPDATE employee_pay_settings SET fixed_amount_money = 100000, transport_money = 500, "
      "transport_mode = 'PER_DAY' WHERE employee_id = 5");
  PayrollEntryInput in = test_support::Form("", "20", true);
  in.account_payment = "1.100,00";
  ASSERT_TRUE(SaveForm(5, in).has_value());
  ASSERT_TRUE(service_->SaveTransportDays(ctx_, period_, 2, "10").has_value());
  // Lowering the fixed amount to 900,00 makes the total 1.000,00, below the stored 1.100,00 bank
  // part, so employee 5's row no longer calculates.
  Exec("UPDATE employee_pay_settings SET fixed_amount_money = 90000 WHERE employee_id = 5");

  const auto grid = service_->ListTransportEntries(ctx_, period_);
  ASSERT_TRUE(grid.has_value()) << grid.error().Text();
  std::string rows;
  for (const PayrollTransportEntryView& row : *grid) {
    rows += row.employee_code + "|" + row.transport_days + "|" + row.transport_amount + "|" + row.error + "\n";
  }
  // The failing row still shows its days and transport amount. Employee 2's row, 10 × 10,00 =
  // 100,00, is unaffected.
  EXPECT_EQ(rows,
            "E-5|20|100,00 KM|iznos na račun ne može biti veći od ukupne isplate\n"
            "E-2|10|100,00 KM|\n");
}

TEST_F(PayrollEntryServiceTest, ALockedMonthShowsItsStoredSnapshotAndRefusesWrites) {
  ASSERT_TRUE(SaveForm(1, test_support::Form("100:00")).has_value());
  // The rate rises to 7,00 KM after the save. The open month's Get shows the settings in force,
  // 100 h × 7,00 = 700,00, while the stored snapshot stays 625.
  Exec("UPDATE employee_pay_settings SET regular_rate_money = 700 WHERE employee_id = 1");
  const auto open = service_->Get(ctx_, period_, 1);
  ASSERT_TRUE(open.has_value()) << open.error().Text();
  EXPECT_EQ(open->rates.regular_rate, "7,00 KM");
  EXPECT_EQ(open->result.regular_amount, "700,00 KM");
  EXPECT_EQ(Query("SELECT regular_rate_snapshot FROM payroll_entries"), "625");

  // The completed save renews the snapshot to 7,00 KM. That snapshot is what the locked month
  // keeps showing after the rate changes to 8,00.
  ASSERT_TRUE(SaveForm(1, test_support::Form("100:00", "", true)).has_value());
  Exec("UPDATE employees SET active = 0 WHERE id IN (2, 3, 4)");
  Lock(period_);
  // A change made after the lock does not reach the locked month.
  Exec("UPDATE employee_pay_settings SET regular_rate_money = 800 WHERE employee_id = 1");
  const auto locked = service_->Get(ctx_, period_, 1);
  ASSERT_TRUE(locked.has_value()) << locked.error().Text();
  EXPECT_TRUE(locked->read_only);
  EXPECT_EQ(locked->period_status, "LOCKED");
  EXPECT_EQ(locked->rates.regular_rate, "7,00 KM");
  EXPECT_EQ(locked->result.regular_amount, "700,00 KM");

  const std::string before = Snapshot();
  // All three kinds of write are refused with the same locked-month text, and the Snapshot is
  // unchanged.
  for (const Status& status :
       {Discard(SaveForm(1, PayrollEntryInput{})), Discard(service_->SaveTransportDays(ctx_, period_, 2, "3")),
        service_->SetEmployeeIncluded(ctx_, period_, 1, false)}) {
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().Text(), "obračunski mjesec je zaključan");
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PayrollEntryServiceTest, TheTransportGridShowsOnlyPerDayEmployees) {
  auto grid = service_->ListTransportEntries(ctx_, period_);
  ASSERT_TRUE(grid.has_value()) << grid.error().Text();
  // Only employee 2 has PER_DAY transport, so the grid has one row.
  ASSERT_EQ(grid->size(), 1u);
  // The key order follows the field list in the JSON header. Before any entry exists, the days are
  // empty text and the amount is 0,00 KM.
  EXPECT_EQ(EncodeAuditJSON(ToJSON((*grid)[0])),
            "{\"employeeId\":2,\"employeeCode\":\"E-2\",\"employeeName\":\"Marko Babić\",\"departmentName\":"
            "\"Prodaja\",\"dailyRate\":\"10,00 KM\",\"transportDays\":\"\",\"transportAmount\":\"0,00 KM\","
            "\"status\":\"DRAFT\",\"statusLabel\":\"Nije započeto\",\"readOnly\":false,\"error\":\"\"}");

  // The days are trimmed, 12 × 10,00 = 120,00 KM, and the row becomes a draft.
  const auto row = service_->SaveTransportDays(ctx_, period_, 2, " 12 ");
  ASSERT_TRUE(row.has_value()) << row.error().Text();
  EXPECT_EQ(row->transport_days, "12");
  EXPECT_EQ(row->transport_amount, "120,00 KM");
  EXPECT_EQ(row->status_label, "U tijeku");

  // A finished entry stays finished and is calculated again.
  ASSERT_TRUE(SaveForm(2, test_support::Form("160:00", "12", true)).has_value());
  const auto again = service_->SaveTransportDays(ctx_, period_, 2, "15");
  ASSERT_TRUE(again.has_value()) << again.error().Text();
  EXPECT_EQ(again->status, "COMPLETED");
  // 15 days give 15000, and 100000 + 15000 = 115000. regular_minutes stays 9600 (160 × 60),
  // because the grid changes only the days.
  EXPECT_EQ(Query("SELECT entry_status, transport_days, transport_amount_money, total_payment_money, regular_minutes "
                  "FROM payroll_entries WHERE employee_id = 2"),
            "COMPLETED|15|15000|115000|9600");

  const std::string before = Snapshot();
  struct Case {
    std::int64_t employee;
    const char* days;
    const char* text;
  };
  // Employee 1 is not per-day, and employee 0 is invalid. Unlike the form, the grid refuses blank
  // days, along with the out-of-range 32.
  constexpr Case kCases[] = {
      {1, "3", "mjesečni obračun nije ispravan"},
      {2, "", "mjesečni obračun nije ispravan: broj dana prijevoza mora biti cijeli broj od 0 do 31"},
      {2, "32", "mjesečni obračun nije ispravan: broj dana prijevoza mora biti cijeli broj od 0 do 31"},
      {0, "3", "mjesečni obračun nije ispravan"},
  };
  for (const Case& c : kCases) {
    const auto refused = service_->SaveTransportDays(ctx_, period_, c.employee, c.days);
    ASSERT_FALSE(refused.has_value()) << c.employee << " " << c.days;
    EXPECT_EQ(refused.error().Text(), c.text) << c.employee << " " << c.days;
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PayrollEntryServiceTest, MonthListsShowStatesAndLeftOutEmployees) {
  // 1 hour × 6,25 KM, plus the 100,00 KM disbursement of loan 11, gives 106,25 KM.
  ASSERT_TRUE(SaveForm(1, test_support::Form("1:00", "", true)).has_value());
  ASSERT_TRUE(SaveForm(2, PayrollEntryInput{}).has_value());
  auto list = service_->ListEmployees(ctx_, period_);
  ASSERT_TRUE(list.has_value()) << list.error().Text();
  std::string rows;
  for (const PayrollEmployeeListItem& item : *list) {
    rows += item.full_name + "|" + item.status + "|" + item.status_label + "|" + item.total_payment + "\n";
  }
  // Rows come in name order. Employee 3 lacks settings and employee 4 has no entry, so both show
  // 0,00 KM.
  EXPECT_EQ(rows,
            "Ana Kos|MISSING_SETTINGS|Nedostaju postavke|0,00 KM\n"
            "Iva Horvat|COMPLETED|Dovršeno|106,25 KM\n"
            "Luka Perić|NOT_STARTED|Nije započeto|0,00 KM\n"
            "Marko Babić|DRAFT|U tijeku|0,00 KM\n");

  // After these exclusions, the candidates list the excluded employees with labels that follow
  // their saved entries. Employee 4 has none.
  ASSERT_TRUE(service_->SetEmployeeIncluded(ctx_, period_, 1, false).has_value());
  ASSERT_TRUE(service_->SetEmployeeIncluded(ctx_, period_, 2, false).has_value());
  ASSERT_TRUE(service_->SetEmployeeIncluded(ctx_, period_, 4, false).has_value());
  const auto candidates = service_->ListCandidates(ctx_, period_);
  ASSERT_TRUE(candidates.has_value()) << candidates.error().Text();
  rows.clear();
  for (const PayrollEmployeeCandidateView& c : *candidates) {
    rows += c.code + "|" + (c.has_saved_entry ? "1" : "0") + "|" + c.entry_label + "\n";
  }
  EXPECT_EQ(rows,
            "E-2|1|Spremljena skica\n"
            "E-1|1|Spremljen dovršeni obračun\n"
            "E-4|0|Nije radio ovaj mjesec\n");
  // The audit row records the operator that actors_ supplies.
  EXPECT_EQ(Query("SELECT action, actor FROM audit_log WHERE action = 'PAYROLL_EMPLOYEE_EXCLUDED' LIMIT 1"),
            "PAYROLL_EMPLOYEE_EXCLUDED|Ana");

  // Period ids 0 and -1 and employee id 0 are all refused with the invalid-period text.
  for (const Status& status :
       {service_->SetEmployeeIncluded(ctx_, 0, 1, true), service_->SetEmployeeIncluded(ctx_, period_, 0, true),
        Discard(service_->ListEmployees(ctx_, 0)), Discard(service_->ListCandidates(ctx_, -1)),
        Discard(service_->ListTransportEntries(ctx_, 0))}) {
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().Text(), "obračunski period nije ispravan");
  }
}

// An engine that knows only SAT: a FIX employee is shown but not editable.
TEST_F(PayrollEntryServiceTest, AnUnsupportedTypeIsShownReadOnlyWithNullLists) {
  // With no FIX calculator, employee 4's type is unsupported.
  const auto engine = NewCalculatorEngine({std::make_shared<SATCalculator>()});
  PayrollEntryService service(*store_, *store_, *engine, *store_, &actors_, gate_);
  const auto view = service.Get(ctx_, period_, 4);
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  const nlohmann::ordered_json json = ToJSON(*view);
  EXPECT_FALSE(view->supported);
  EXPECT_TRUE(view->read_only);
  EXPECT_TRUE(json["loans"].is_null());
  EXPECT_TRUE(json["input"]["loanRepayments"].is_null());
  // The input texts of an unsupported type stay empty rather than showing 0:00.
  EXPECT_EQ(json["input"]["regularTime"], "");
  EXPECT_EQ(json["result"]["totalPayment"], "");

  const auto list = service.ListEmployees(ctx_, period_);
  ASSERT_TRUE(list.has_value());
  // In name order, index 2 is employee 4.
  EXPECT_EQ((*list)[2].status_label, "Sljedeća faza");
  const auto saved = service.Save(ctx_, period_, 4, PayrollEntryInput{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().Text(), "vrsta obračuna još nije podržana u ovoj fazi");
}

}  // namespace
}  // namespace kelmira
