/*
 * Tests LoanService against the payroll fixture's database, with one employee (id 1) added in
 * SetUp and the fixture's actor provider. The refusal test runs every bad input, plus a call with
 * no operator, against one database snapshot. The creation test checks the encoded view, the
 * stored integer amounts and the audit row. The list test seeds loans and repayments directly,
 * then checks the order, the balances and the statuses.
 */
#include "internal/application/loan_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "internal/application/loan_service_json.h"
#include "internal/application/payroll_test_support.h"
#include "internal/domain/errors.h"

namespace kelmira {
namespace {

// Fixed date and empty note. Leaving the instalment and type empty exercises their defaults.
CreateLoanInput Loan(std::string principal, std::string installment = "", std::string type = "") {
  return CreateLoanInput{std::move(type), "2025-03-10", std::move(principal), std::move(installment), ""};
}

class LoanServiceTest : public test_support::PayrollServiceFixture {
 protected:
  void SetUp() override {
    PayrollServiceFixture::SetUp();
    AddEmployee(1, "E-1", "Iva", "Horvat");
    service_ = std::make_unique<LoanService>(*store_, &actors_);
  }
  std::unique_ptr<LoanService> service_;
};

TEST_F(LoanServiceTest, RefusedInputWritesNothing) {
  struct Case {
    const char* name;
    std::int64_t employee_id;
    CreateLoanInput input;
    const char* text;
  };
  // One character over kMaxLoanNoteChars (500).
  const std::string long_note(501, 'n');
  const Case kCases[] = {
      {"lower-case type", 1, Loan("500", "", "disbursement"), "podaci kredita nisu ispravni"},
      {"unknown type", 1, Loan("500", "", "GIFT"), "podaci kredita nisu ispravni"},
      {"employee 0", 0, Loan("500"), "podaci kredita nisu ispravni"},
      {"bad date", 1, CreateLoanInput{"", "2025-02-30", "500", "", ""}, "podaci kredita nisu ispravni"},
      {"date form", 1, CreateLoanInput{"", "10.3.2025", "500", "", ""}, "podaci kredita nisu ispravni"},
      {"zero principal", 1, Loan("0,00"), "podaci kredita nisu ispravni: iznos kredita mora biti veći od nule"},
      {"negative principal", 1, Loan("-5"), "podaci kredita nisu ispravni: iznos kredita mora biti veći od nule"},
      {"blank principal", 1, Loan(" "), "podaci kredita nisu ispravni: iznos kredita mora biti veći od nule"},
      {"text principal", 1, Loan("pet"), "podaci kredita nisu ispravni: iznos kredita mora biti veći od nule"},
      {"instalment above principal", 1, Loan("500", "500,01"),
       "podaci kredita nisu ispravni: planirana rata nije ispravna"},
      {"negative instalment", 1, Loan("500", "-1"), "podaci kredita nisu ispravni: planirana rata nije ispravna"},
      {"text instalment", 1, Loan("500", "x"), "podaci kredita nisu ispravni: planirana rata nije ispravna"},
      {"long note", 1, CreateLoanInput{"", "2025-03-10", "500", "", long_note}, "podaci kredita nisu ispravni"},
      {"note with a control character", 1, CreateLoanInput{"", "2025-03-10", "500", "", "rata\x07"},
       "podaci kredita nisu ispravni"},
      {"unknown employee", 99, Loan("500"), "djelatnik nije pronađen"},
  };
  // The snapshot is compared only once, after every case and the no-operator call, so a partial
  // write by any refused call fails the test.
  const std::string before = Snapshot();
  for (const Case& c : kCases) {
    const auto view = service_->Create(ctx_, c.employee_id, c.input);
    ASSERT_FALSE(view.has_value()) << c.name;
    EXPECT_EQ(view.error().Text(), c.text) << c.name;
    // Only employee 99 passes validation and reaches the store, which reports it as not found.
    // Every other case is refused by validation.
    EXPECT_TRUE(Is(view.error(), c.employee_id == 99 ? kErrEmployeeNotFound : kErrInvalidLoan)) << c.name;
  }
  // With no current operator, MakeActorContext fails even though the input is valid.
  actors_.current.reset();
  const auto no_operator = service_->Create(ctx_, 1, Loan("500"));
  ASSERT_FALSE(no_operator.has_value());
  EXPECT_EQ(no_operator.error().Text(), "prije rada potrebno je postaviti aktivnog operatora");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(LoanServiceTest, CreateReturnsTheNewLoanAsActive) {
  // The padded principal still parses, and the all-space type falls back to DISBURSEMENT.
  const auto view = service_->Create(ctx_, 1, Loan(" 500,00 ", "", "  "));
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  EXPECT_EQ(EncodeAuditJSON(ToJSON(*view)),
            "{\"id\":1,\"type\":\"DISBURSEMENT\",\"typeLabel\":\"Nova isplata\",\"issuedOn\":\"2025-03-10\","
            "\"principal\":\"500,00 KM\",\"plannedInstallment\":\"0,00 KM\",\"repaid\":\"0,00 KM\","
            "\"remaining\":\"500,00 KM\",\"status\":\"ACTIVE\",\"statusLabel\":\"Aktivan\",\"note\":\"\"}");
  // Amounts are stored as integers in hundredths: 500,00 becomes 50000. A blank instalment is
  // stored as 0.
  EXPECT_EQ(Query("SELECT loan_type, principal_money, planned_installment_money FROM employee_loans"),
            "DISBURSEMENT|50000|0");
  // The audit row's actor name and id come from the fixture's active operator.
  EXPECT_EQ(Query("SELECT actor, actor_id FROM audit_log WHERE action = 'EMPLOYEE_LOAN_CREATED'"), "Ana|7");

  // Checks the upper boundary, an instalment equal to the principal, on an opening-balance loan.
  const auto equal = service_->Create(ctx_, 1, Loan("300", "300,00", "OPENING_BALANCE"));
  ASSERT_TRUE(equal.has_value()) << equal.error().Text();
  EXPECT_EQ(equal->type_label, "Preneseno stanje");
  EXPECT_EQ(equal->planned_installment, "300,00 KM");
}

TEST_F(LoanServiceTest, ListShowsBalancesNewestFirst) {
  // Inserted directly so the balances come only from the repayments below: loan 1 is 200,00 and
  // loan 2 is 100,00.
  Exec(
      "INSERT INTO employee_loans (id, employee_id, loan_type, issued_on, principal_money) VALUES "
      "(1, 1, 'OPENING_BALANCE', '2024-01-05', 20000), (2, 1, 'DISBURSEMENT', '2025-01-05', 10000)");
  const std::int64_t period = AddPeriod(2025, 1);
  PayrollEntry entry = sqlite::test_support::CompletedEntry(period, 1);
  entry.status = PayrollEntryStatus(kEntryStatusDraft);
  // Loan 1 is repaid in full (20000) and loan 2 by 2500, which leaves 75,00 of its 100,00.
  const auto saved =
      store_->SavePayrollEntryWithLoanRepayments(ctx_, entry, {{1, Money(20000)}, {2, Money(2500)}}, "Ana");
  ASSERT_TRUE(saved.has_value()) << saved.error().Text();

  const auto list = service_->List(ctx_, 1);
  ASSERT_TRUE(list.has_value()) << list.error().Text();
  ASSERT_EQ(list->size(), 2u);
  // Loan 2 was issued in 2025 and loan 1 in 2024, so newest first puts loan 2 at index 0.
  EXPECT_EQ((*list)[0].id, 2);
  EXPECT_EQ((*list)[0].repaid, "25,00 KM");
  EXPECT_EQ((*list)[0].remaining, "75,00 KM");
  EXPECT_EQ((*list)[0].status_label, "Aktivan");
  EXPECT_EQ((*list)[1].status, "REPAID");
  EXPECT_EQ((*list)[1].status_label, "Otplaćen");
  EXPECT_EQ((*list)[1].remaining, "0,00 KM");

  // An employee with no loans gives an empty list, not an error.
  EXPECT_EQ(ToJSON(*service_->List(ctx_, 5)).dump(), "[]");
  // Id 0 is refused before the store, with the bare text and no detail.
  const auto bad = service_->List(ctx_, 0);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "podaci kredita nisu ispravni");
}

}  // namespace
}  // namespace kelmira
