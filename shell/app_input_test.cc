// Bad input at every bound operation, as a careless or hostile page could
// send it: whatever is refused is refused in the program's own words, never
// with a text of the database engine.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/application/payroll_test_support.h"
#include "internal/platform/backup/manager.h"
#include "migrations/migrations.h"
#include "shell/app.h"

namespace kelmira::shell {
namespace {

// Employee 1 "E-1" with department 1 and branch 1, an open March 2025; the
// employee, operator, application-information and payroll operations bound.
class AppInputTest : public test_support::PayrollServiceFixture {
 protected:
  void SetUp() override {
    PayrollServiceFixture::SetUp();
    Exec("INSERT INTO departments (id, code, name) VALUES (1, 'D1', 'Prodaja');"
         "INSERT INTO branches (id, code, name) VALUES (1, 'B1', 'Centar');");
    AddEmployee(1, "E-1", "Iva", "Horvat");
    AddPeriod(2025, 3);

    auto schema = backup::KnownSchemaOf(embedded::MigrationFiles());
    ASSERT_TRUE(schema.has_value());
    auto manager = backup::NewManager(db_, dir_.File("kelmira.db"), dir_.path().string(), *schema);
    ASSERT_TRUE(manager.has_value()) << manager.error().Text();
    manager_ = *std::move(manager);

    app_info_ = std::make_unique<AppInfoService>("Kelmira Vantor", "1.3.7", db_);
    operators_ = std::make_unique<OperatorService>(*store_);
    employees_ = std::make_unique<EmployeeService>(*store_, &actors_);
    loans_ = std::make_unique<LoanService>(*store_, &actors_);
    periods_ = std::make_unique<PayrollPeriodService>(*store_, &actors_, &gate_, manager_.get(), store_.get());
    entries_ = std::make_unique<PayrollEntryService>(*store_, *store_, *engine_, store_.get(), &actors_, &gate_);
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

// Every message SQLite has for a result code, and the ones it composes itself.
std::vector<std::string> EngineTexts() {
  std::vector<std::string> texts;
  for (int rc = 1; rc <= SQLITE_WARNING; ++rc) {
    const std::string text = sqlite3_errstr(rc);
    if (text != "unknown error") texts.push_back(text);
  }
  for (const char* text : {"constraint failed", "LIKE or GLOB pattern too complex", "no such ", "too many ",
                           "syntax error", "datatype mismatch", "integer overflow", "out of memory"}) {
    texts.emplace_back(text);
  }
  return texts;
}

TEST_F(AppInputTest, NoOperationAnswersWithADatabaseEngineText) {
  const std::string huge(50000, 'a');
  const std::string pattern = std::string(25000, '%') + std::string(25000, '_');
  const std::string employee =
      R"({"id": 0, "code": "N-1", "firstName": "Ana", "lastName": "Horvat", "departmentId": 999, "branchId": 999,
          "payrollType": "SAT"})";
  const std::string settings = R"({"validFrom": "2024-01-01", "payrollType": "SAT", "regularRate": "10,00"})";
  const std::vector<std::string> argument_lists = {
      "[]",
      "[null]",
      "[0]",
      "[-1]",
      "[1]",
      "[9223372036854775807]",
      "[1, 1]",
      "[1, 1, 1]",
      "[1, 1, true]",
      "[2025, 13]",
      "[1, \"\\u0000\", \"1234\"]",
      "[\"S\\u0000\", true]",
      "[\"" + huge + "\", true]",
      "[\"" + pattern + "\", false]",
      "[1, \"" + huge + "\"]",
      "[1, \"" + huge + "\", \"1234\"]",
      "[1, 1, \"" + huge + "\"]",
      "[{}]",
      "[1, {}]",
      "[1, 1, {}]",
      R"([{"id": 1, "code": "S\u0000", "name": "Sa\u0000b", "active": true}])",
      R"([{"id": 999, "code": "X", "name": "Y", "active": true}])",
      "[{\"employee\": " + employee + ", \"settings\": " + settings + "}]",
      "[" + employee + "]",
      R"([{"id": 1, "code": "E-1", "firstName": "Iva", "lastName": "Horvat", "departmentId": 1, "branchId": 999,
           "payrollType": "SAT"}])",
      R"([{"id": 1, "code": "E-1", "firstName": "Iva", "lastName": "Horvat", "departmentId": 999, "branchId": 1,
           "payrollType": "SAT"}])",
      R"([{"employerName": "F\u0000", "employerAddress": "", "employerTaxId": "", "operatorName": ""}])",
      R"([{"displayName": "A\u0000", "pin": "1234", "pinConfirm": "1234"}])",
      "[999, {\"amount\": \"" + huge + "\"}]",
      "[1, 999, {}]",
      "[999, 999, true]",
      "[999, 1, \"" + huge + "\"]",
  };
  const std::vector<std::string> engine_texts = EngineTexts();
  ASSERT_FALSE(binder_.Operations().empty());
  for (const std::string& name : binder_.Operations()) {
    for (const std::string& args : argument_lists) {
      const Result<nlohmann::ordered_json> result = binder_.Call(name, nlohmann::json::parse(args));
      if (result.has_value()) continue;
      const std::string text = result.error().Text();
      for (const std::string& engine : engine_texts) {
        EXPECT_EQ(text.find(engine), std::string::npos) << name << " " << args.substr(0, 120) << ": " << text;
      }
    }
  }
}

}  // namespace
}  // namespace kelmira::shell
