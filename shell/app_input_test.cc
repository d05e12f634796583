// Bad input at every bound operation, as a careless or hostile page could
// send it: whatever is refused is refused in the program's own words, never
// with a text of the database engine or the operating system.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/testing/bound_app_fixture.h"

namespace kelmira::shell {
namespace {

// Employee 1 "E-1" with department 1 and branch 1, an open March 2025; the
// employee, operator, application-information and payroll operations bound.
class AppInputTest : public test_support::BoundAppFixture {
 protected:
  void SetUp() override {
    BoundAppFixture::SetUp();
    Exec(
        "INSERT INTO departments (id, code, name) VALUES (1, 'D1', 'Prodaja');"
        "INSERT INTO branches (id, code, name) VALUES (1, 'B1', 'Centar');");
    AddEmployee(1, "E-1", "Iva", "Horvat");
    AddPeriod(2025, 3);

    BindApp();
  }
};

// Every message SQLite has for a result code, the ones it composes itself,
// and the C library's description of every errno value.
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
  for (int errnum = 1; errnum < 134; ++errnum) {
    if (const char* text = strerrordesc_np(errnum); text != nullptr) texts.emplace_back(text);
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
