/*
 * Turns stored employee loans into display views, and validates and records new ones. List checks
 * the id, reads the loans from the store and maps each one through MakeEmployeeLoanView. Create
 * trims and checks every input field before it asks for the active operator and writes through the
 * store, so a refused input never reaches either. The view it returns is built from the local
 * record, not read back from the store.
 */
#include "internal/application/loan_service.h"

#include <string_view>
#include <utility>

#include "internal/domain/errors.h"
#include "internal/domain/money.h"
#include "internal/domain/validation.h"

namespace kelmira {

EmployeeLoanView MakeEmployeeLoanView(const EmployeeLoan& loan) {
  EmployeeLoanView view;
  view.id = loan.id;
  view.type = loan.type.Text();
  // Any type other than the opening balance gets the disbursement label.
  view.type_label = loan.type == kLoanTypeOpeningBalance ? "Preneseno stanje" : "Nova isplata";
  view.issued_on = loan.issued_on;
  view.principal = FormatKM(loan.principal);
  view.planned_installment = FormatKM(loan.planned_installment);
  view.repaid = FormatKM(loan.repaid);
  view.remaining = FormatKM(loan.remaining);
  // Status depends only on the remaining amount: exactly zero shows REPAID, anything else ACTIVE.
  const bool active = loan.remaining != Money(0);
  view.status = active ? "ACTIVE" : "REPAID";
  view.status_label = active ? "Aktivan" : "Otplaćen";
  view.note = loan.note;
  return view;
}

LoanService::LoanService(LoanStore& store, ActorProvider* actor)
    : store_(store), actor_(actor != nullptr ? *actor : SystemActorProvider()) {}

Result<std::vector<EmployeeLoanView>> LoanService::List(const Context& ctx, std::int64_t employee_id) {
  if (employee_id <= 0) return Fail(kErrInvalidLoan);
  ASSIGN_OR_RETURN(const std::vector<EmployeeLoan> loans, store_.ListEmployeeLoans(ctx, employee_id));
  std::vector<EmployeeLoanView> views;
  views.reserve(loans.size());
  for (const EmployeeLoan& loan : loans) views.push_back(MakeEmployeeLoanView(loan));
  return views;
}

Result<EmployeeLoanView> LoanService::Create(const Context& ctx, std::int64_t employee_id,
                                             const CreateLoanInput& input) {
  EmployeeLoan loan;
  loan.employee_id = employee_id;
  std::string_view type = TrimSpace(input.type);
  // A blank or all-space type defaults to a disbursement. The comparison below is exact, so
  // "disbursement" in lower case is refused.
  if (type.empty()) type = kLoanTypeDisbursement;
  if (type != kLoanTypeDisbursement && type != kLoanTypeOpeningBalance) return Fail(kErrInvalidLoan);
  loan.type = LoanType(type);

  loan.issued_on = std::string(TrimSpace(input.issued_on));
  // A non-positive employee id is refused here with no detail, before the store is touched.
  if (employee_id <= 0 || !IsValidDate(loan.issued_on)) return Fail(kErrInvalidLoan);

  const Result<Money> principal = ParseMoney(input.principal);
  // A failed parse and a non-positive amount share one detail, so a blank or text principal also
  // reports that the amount must be above zero.
  if (!principal.has_value() || *principal <= Money(0)) {
    return Fail(Error::WithDetail(kErrInvalidLoan, "iznos kredita mora biti veći od nule"));
  }
  loan.principal = *principal;

  const Result<Money> installment =
      IsBlank(input.planned_installment) ? Result<Money>(Money(0)) : ParseMoney(input.planned_installment);
  // The instalment may equal the principal but not exceed it: for 500, "500,00" passes and
  // "500,01" fails.
  if (!installment.has_value() || *installment < Money(0) || *installment > loan.principal) {
    return Fail(Error::WithDetail(kErrInvalidLoan, "planirana rata nije ispravna"));
  }
  loan.planned_installment = *installment;

  const std::string_view note = TrimSpace(input.note);
  // Length is counted in code points after trimming, and multi_line lets the note keep line
  // breaks.
  if (CodePointLength(note) > kMaxLoanNoteChars || !IsPlainText(note, /*multi_line=*/true))
    return Fail(kErrInvalidLoan);
  loan.note = std::string(note);

  // The operator is resolved only after all validation, so a missing operator fails before
  // anything is written.
  ASSIGN_OR_RETURN(const ActorContext actor, MakeActorContext(ctx, actor_));
  ASSIGN_OR_RETURN(loan.id, store_.CreateEmployeeLoan(actor.ctx, loan, actor.display_name));
  // The store returns only the id. A new loan has nothing repaid, so the balances are set here.
  loan.repaid = Money(0);
  loan.remaining = loan.principal;
  return MakeEmployeeLoanView(loan);
}

}  // namespace kelmira
