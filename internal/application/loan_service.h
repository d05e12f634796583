// An employee's loans and carried-over debts as the interface shows them, and
// recording a new one on behalf of the active operator. Keeps no state
// between calls: safe to use from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/application/actor_provider.h"
#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/repository/loan_store.h"

namespace kelmira {

inline constexpr std::size_t kMaxLoanNoteChars = 500;

struct CreateLoanInput {
  std::string type;  // "DISBURSEMENT" (also when blank) or "OPENING_BALANCE"
  std::string issued_on;
  std::string principal;
  std::string planned_installment;  // blank means 0
  std::string note;
};

struct EmployeeLoanView {
  std::int64_t id = 0;
  std::string type;
  std::string type_label;
  std::string issued_on;
  std::string principal;  // "500,00 KM"
  std::string planned_installment;
  std::string repaid;
  std::string remaining;
  std::string status;  // ACTIVE or REPAID
  std::string status_label;
  std::string note;
};

// The view of a stored loan: amounts in KM, labels added.
EmployeeLoanView MakeEmployeeLoanView(const EmployeeLoan& loan);

class LoanService {
 public:
  // `actor` null means SystemActorProvider(). Both must outlive the service.
  LoanService(LoanStore& store, ActorProvider* actor);

  // Newest issue first. Errors: kErrInvalidLoan (id <= 0).
  Result<std::vector<EmployeeLoanView>> List(const Context& ctx, std::int64_t employee_id);

  // Records the loan. Errors: kErrInvalidLoan (with a detail for the
  // principal and the instalment), kErrNoActiveOperator, the store's errors
  // (kErrEmployeeNotFound, kErrPayrollPeriodLocked, …).
  Result<EmployeeLoanView> Create(const Context& ctx, std::int64_t employee_id, const CreateLoanInput& input);

 private:
  LoanStore& store_;
  ActorProvider& actor_;
};

}  // namespace kelmira
