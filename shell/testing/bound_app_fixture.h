// Test support: the payroll service fixture with the whole bound facade on
// top of it (application information, operators, employees, loans, payroll
// months and entries, the real backup manager), as the window host sees it.
// One thread, one test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "internal/application/backup/manager.h"
#include "internal/application/payroll_test_support.h"
#include "migrations/migrations.h"
#include "shell/app.h"
#include "shell/window/binding.h"

namespace kelmira::shell::test_support {

class BoundAppFixture : public kelmira::test_support::PayrollServiceFixture {
 protected:
  // Builds the services and binds the facade into binder_; call it after the
  // test's own rows are in place.
  void BindApp() {
    auto schema = backup::KnownSchemaOf(embedded::MigrationFiles());
    ASSERT_TRUE(schema.has_value());
    auto manager = backup::NewManager(db_, dir_.File("kelmira.db"), dir_.path().string(), *schema);
    ASSERT_TRUE(manager.has_value()) << manager.error().Text();
    manager_ = *std::move(manager);

    app_info_ = std::make_unique<AppInfoService>("Kelmira Vantor", "1.3.7", store_.get());
    operators_ = std::make_unique<OperatorService>(*store_);
    employees_ = std::make_unique<EmployeeService>(*store_, &actors_);
    loans_ = std::make_unique<LoanService>(*store_, &actors_);
    periods_ = std::make_unique<PayrollPeriodService>(*store_, &actors_, gate_, *manager_, *store_);
    entries_ = std::make_unique<PayrollEntryService>(*store_, *store_, *engine_, *store_, &actors_, gate_);
    app_ = std::make_unique<App>(*app_info_, *operators_, *employees_);
    app_->SetPayrollServices(PayrollServices{loans_.get(), periods_.get(), entries_.get()});
    app_->Bind(binder_);
  }

  PayrollOperationGate gate_;
  std::unique_ptr<backup::Manager> manager_;
  std::unique_ptr<AppInfoService> app_info_;
  std::unique_ptr<OperatorService> operators_;
  std::unique_ptr<EmployeeService> employees_;
  std::unique_ptr<LoanService> loans_;
  std::unique_ptr<PayrollPeriodService> periods_;
  std::unique_ptr<PayrollEntryService> entries_;
  std::unique_ptr<App> app_;
  window::Binder binder_;
};

}  // namespace kelmira::shell::test_support
