// The payroll operations as the page calls them: JSON arguments through the
// bound facade, Croatian texts back, and a refused call leaves the stored
// months exactly as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/testing/bound_app_fixture.h"

namespace kelmira::shell {
namespace {

using sqlite::test_support::CompletedEntry;

// Employees 1 (SAT), 2 (FIX), 3 (SEZ) and 4 (SAT, left out of March); an
// open March 2025 and a locked February 2025; the real backup manager.
class PayrollAppTest : public test_support::BoundAppFixture {
 protected:
  // All fixture rows are in place before BindApp, which runs last. February gets a completed entry
  // for each of the four employees before it is locked; March stays open with employee 4 excluded,
  // so its lock check lists only employees 1 to 3.
  void SetUp() override {
    BoundAppFixture::SetUp();
    AddEmployee(1, "E-1", "Iva", "Horvat");
    AddEmployee(2, "E-2", "Luka", "Perić", kPayrollTypeFIX);
    AddEmployee(3, "E-3", "Mia", "Sesar", kPayrollTypeSEZ);
    AddEmployee(4, "E-4", "Ante", "Zec");
    // Amounts are stored in hundredths: 150000 is 1.500,00 KM, as the last query of the
    // settings-change test shows with 90000 for 900,00.
    Exec("UPDATE employee_pay_settings SET fixed_amount_money = 150000 WHERE employee_id = 2");
    february_ = AddPeriod(2025, 2);
    for (std::int64_t id : {1, 2, 3, 4}) {
      // Each entry takes its employee's payroll type, and the FIX one also the fixed amount set
      // above, so February's entries agree with the settings.
      PayrollEntry entry = CompletedEntry(february_, id,
                                          id == 2   ? kPayrollTypeFIX
                                          : id == 3 ? kPayrollTypeSEZ
                                                    : kPayrollTypeSAT);
      if (id == 2) entry.fixed_amount = Money(150000);  // the settings' fixed amount
      Save(entry);
    }
    Lock(february_);
    march_ = AddPeriod(2025, 3);
    // The NOT_WORKED exclusion is why employee 4 is the only one ListAvailablePayrollEmployees
    // offers for March.
    Exec("INSERT INTO payroll_period_employee_exclusions (period_id, employee_id, reason) VALUES (" +
         std::to_string(march_) + ", 4, 'NOT_WORKED')");

    BindApp();
  }

  // `args` must be a JSON array of the operation's arguments in order; the binder checks their
  // count and shape, as the refusal texts below show.
  Result<nlohmann::ordered_json> Call(std::string_view operation, const std::string& args) {
    return binder_.Call(operation, nlohmann::json::parse(args));
  }

  std::int64_t february_ = 0;
  std::int64_t march_ = 0;
};

// The months, the lock check, the employees a month can take and the loans
// answer what the store holds.
TEST_F(PayrollAppTest, ReadingOperationsAnswerWhatIsStored) {
  const std::string m = std::to_string(march_);
  // Months come newest first, labelled with their Croatian month names.
  const auto periods = Call("ListPayrollPeriods", "[]");
  ASSERT_TRUE(periods.has_value()) << periods.error().Text();
  std::string months;
  for (const auto& p : *periods) {
    months += p["label"].get<std::string>() + "|" + p["status"].get<std::string>() + "\n";
  }
  EXPECT_EQ(months, "Ožujak 2025|OPEN\nVeljača 2025|LOCKED\n");

  const auto check = Call("ValidatePayrollPeriodLock", "[" + m + "]");
  ASSERT_TRUE(check.has_value()) << check.error().Text();
  // March has no entries yet, so each included employee blocks with MISSING_ENTRY; employee 4,
  // excluded, does not.
  EXPECT_FALSE((*check)["ready"].get<bool>());
  std::string blockers;
  for (const auto& b : (*check)["blockers"]) {
    blockers += b["code"].get<std::string>() + "|" + b["employeeCode"].get<std::string>() + "\n";
  }
  EXPECT_EQ(blockers, "MISSING_ENTRY|E-1\nMISSING_ENTRY|E-2\nMISSING_ENTRY|E-3\n");

  const auto candidates = Call("ListAvailablePayrollEmployees", "[" + m + "]");
  ASSERT_TRUE(candidates.has_value()) << candidates.error().Text();
  std::string codes;
  for (const auto& c : *candidates) codes += c["code"].get<std::string>() + "\n";
  EXPECT_EQ(codes, "E-4\n");

  const auto created =
      Call("CreateEmployeeLoan", R"([1,{"issuedOn":"2025-03-05","principal":"600,00","plannedInstallment":"100,00"}])");
  ASSERT_TRUE(created.has_value()) << created.error().Text();
  const auto loans = Call("ListEmployeeLoans", "[1]");
  ASSERT_TRUE(loans.has_value()) << loans.error().Text();
  ASSERT_EQ(loans->size(), 1u);
  EXPECT_EQ((*loans)[0]["id"], (*created)["id"]);
  EXPECT_EQ((*loans)[0]["principal"], "600,00 KM");
  EXPECT_EQ((*loans)[0]["remaining"], "600,00 KM");
  // Loans are per employee: employee 2 has none.
  EXPECT_EQ(Call("ListEmployeeLoans", "[2]")->size(), 0u);
}

// Days typed into the transport grid, one per-day employee for each case of
// testdata/cases/transport_estimate.json; the page's live estimate is tested
// against the same table.
TEST_F(PayrollAppTest, TransportDaysAnswerTheSharedTable) {
  // Each case gives a daily rate, the days as typed and the expected amount, or null when the days
  // must be refused.
  std::ifstream file(std::string(KELMIRA_TESTDATA_DIR) + "/cases/transport_estimate.json");
  ASSERT_TRUE(file.is_open());
  const nlohmann::json table = nlohmann::json::parse(file);
  ASSERT_FALSE(table.at("cases").empty());
  int n = 0;
  for (const nlohmann::json& c : table.at("cases")) {
    const std::string name = c.at("rate").get<std::string>() + " × \"" + c.at("days").get<std::string>() + "\"";
    // Each case creates a new employee with its own code, T-1, T-2 and so on, so the cases cannot
    // affect one another.
    const std::string code = "T-" + std::to_string(++n);
    nlohmann::json employee = nlohmann::json::array();
    employee.push_back(
        {{"employee", {{"code", code}, {"firstName", "Tea"}, {"lastName", "Prijevoz"}, {"payrollType", "SAT"}}},
         {"settings",
          {{"validFrom", "2025-01-01"},
           {"payrollType", "SAT"},
           {"regularRate", "6,25"},
           {"transport", c.at("rate")},
           {"transportMode", "PER_DAY"}}}});
    const auto created = binder_.Call("CreateEmployee", employee);
    ASSERT_TRUE(created.has_value()) << name << ": " << created.error().Text();
    const std::int64_t id = (*created)["employee"]["id"].get<std::int64_t>();

    // The arguments are the month, the employee and the days text as typed.
    const auto row = binder_.Call("SavePayrollTransportDays", nlohmann::json::array({march_, id, c.at("days")}));
    if (c.at("amount").is_null()) {
      // On an unexpected success the message shows the amount that was computed.
      ASSERT_FALSE(row.has_value()) << name << ": " << (*row)["transportAmount"];
      EXPECT_EQ(row.error().Text(),
                "mjesečni obračun nije ispravan: broj dana prijevoza mora biti cijeli broj od 0 do 31")
          << name;
      continue;
    }
    ASSERT_TRUE(row.has_value()) << name << ": " << row.error().Text();
    // The daily rate comes back in the same text the case gave.
    EXPECT_EQ((*row)["dailyRate"], c.at("rate")) << name;
    EXPECT_EQ((*row)["transportAmount"], c.at("amount")) << name;
    EXPECT_EQ((*row)["error"], "") << name;
  }
}

TEST_F(PayrollAppTest, BadInputGetsItsTextAndLeavesTheMonthsAsTheyWere) {
  // Taken once; every refused case below must leave it unchanged.
  const std::string before = Snapshot();
  const std::string m = std::to_string(march_);
  const std::string f = std::to_string(february_);
  // One character over the 500 a reopen reason may hold.
  const std::string reason501(501, 'r');
  constexpr char kTime[] = "mjesečni obračun nije ispravan: vrijeme mora biti u obliku sati:minute";
  constexpr char kDays[] = "mjesečni obračun nije ispravan: broj dana prijevoza mora biti cijeli broj od 0 do 31";
  constexpr char kMoney[] = "mjesečni obračun nije ispravan: novčani iznos nije ispravan";
  struct Case {
    std::string operation;
    std::string args;
    std::string text;
  };
  // Worked limits: 744:01 is one minute past 31 × 24 hours; 32 days is one past 31;
  // 92.233.720.368.547.758,08 is 9223372036854775808 hundredths, one more than the largest 64-bit
  // value; 12,5 is not in hours:minutes form. "4821" is the PIN a lock accepts later on, while
  // "1234" and "0000" are refused.
  const Case kCases[] = {
      {"SavePayrollEntry", "[" + m + ",1,{\"regularTime\":\"osam sati\"}]", kTime},
      {"SavePayrollEntry", "[" + m + ",1,{\"nightTime\":\"744:01\"}]", kTime},
      {"SavePayrollEntry", "[" + m + ",1,{\"waitingTime\":\"12,5\"}]", kTime},
      {"SavePayrollEntry", "[" + m + ",1,{\"transportDays\":\"32\"}]", kDays},
      {"SavePayrollEntry", "[" + m + ",1,{\"transportDays\":\"pet\"}]", kDays},
      {"SavePayrollEntry", "[" + m + ",1,{\"advance\":\"sto KM\"}]", kMoney},
      {"SavePayrollEntry", "[" + m + ",1,{\"drinks\":\"-3,00\"}]", kMoney},
      {"SavePayrollEntry", "[" + m + ",1,{\"stimulation\":\"92.233.720.368.547.758,08\"}]", kMoney},
      {"SavePayrollEntry", "[" + m + ",1,{\"accountPayment\":\"1e5\"}]", kMoney},
      {"SavePayrollEntry", "[" + m + ",1,{\"loanRepayments\":[{\"loanId\":5,\"amount\":\"-1\"}]}]",
       "podaci kredita nisu ispravni: iznos povrata kredita nije ispravan"},
      {"SavePayrollEntry", "[" + m + ",1,{\"regularTime\":8}]",
       "argument 3 operacije SavePayrollEntry nije ispravan: neispravan zapis"},
      {"SavePayrollEntry", "[" + m + ",1]",
       "neispravni argumenti operacije SavePayrollEntry: očekivano 3, primljeno 2"},
      {"SavePayrollEntry", "[999,1,{}]", "obračunski period nije pronađen"},
      {"SavePayrollEntry", "[" + m + ",999,{}]", "djelatnik nije uključen u odabrani obračunski mjesec"},
      {"SavePayrollEntry", "[" + m + ",4,{}]", "djelatnik nije uključen u odabrani obračunski mjesec"},
      {"SavePayrollEntry", "[" + f + ",1,{}]", "obračunski mjesec je zaključan"},
      {"SavePayrollEntry", "[0,1,{}]", "mjesečni obračun nije ispravan"},
      {"SavePayrollTransportDays", "[" + m + ",1,\"32\"]", kDays},
      {"SavePayrollTransportDays", "[" + m + ",1,\"\"]", kDays},
      {"SavePayrollTransportDays", "[" + f + ",1,\"3\"]", "obračunski mjesec je zaključan"},
      {"SetPayrollEmployeeIncluded", "[" + f + ",1,false]", "obračunski mjesec je zaključan"},
      {"SetPayrollEmployeeIncluded", "[" + m + ",999,false]", "djelatnik nije pronađen"},
      {"CreatePayrollPeriod", "[2025,13]", "obračunski period nije ispravan"},
      {"CreatePayrollPeriod", "[2025,2]", "obračunski period za odabrani mjesec već postoji"},
      {"LockPayrollPeriod", "[" + f + ",\"4821\"]", "obračunski mjesec je zaključan"},
      {"ReopenPayrollPeriod", "[" + f + ",\"  \",\"4821\"]", "razlog je obvezan"},
      {"ReopenPayrollPeriod", "[" + f + ",\"" + reason501 + "\",\"4821\"]",
       "razlog smije sadržavati najviše 500 znakova"},
      {"ReopenPayrollPeriod", "[" + f + ",\"ispravak\",\"1234\"]", "PIN operatora nije ispravan"},
      {"ReopenPayrollPeriod", "[" + m + ",\"ispravak\",\"4821\"]", "obračunski mjesec je već otvoren"},
      {"GetPayrollPeriodReopenSummary", "[" + m + "]", "obračunski mjesec je već otvoren"},
      {"ListPayrollPeriodAudit", "[-1]", "obračunski period nije ispravan"},
      {"CreateEmployeeLoan", "[1,{\"issuedOn\":\"2025-03-01\",\"principal\":\"0\"}]",
       "podaci kredita nisu ispravni: iznos kredita mora biti veći od nule"},
      {"CreateEmployeeLoan", "[1,{\"issuedOn\":\"2025-03-01\",\"principal\":\"-250,00\"}]",
       "podaci kredita nisu ispravni: iznos kredita mora biti veći od nule"},
      {"CreateEmployeeLoan", "[1,{\"issuedOn\":\"2025-02-10\",\"principal\":\"250,00\"}]",
       "obračunski mjesec je zaključan"},
      {"ListEmployeeLoans", "[0]", "podaci kredita nisu ispravni"},
  };
  // ASSERT_FALSE stops at the first case that is accepted, so no later case runs on a changed
  // store.
  for (const Case& c : kCases) {
    const auto result = Call(c.operation, c.args);
    ASSERT_FALSE(result.has_value()) << c.operation << " " << c.args;
    EXPECT_EQ(result.error().Text(), c.text) << c.operation << " " << c.args;
  }
  // None of the refusals wrote anything.
  EXPECT_EQ(Snapshot(), before);

  // A blocked lock is no error, and it leaves the PIN unexamined.
  const auto blocked = Call("LockPayrollPeriod", "[" + m + ",\"0000\"]");
  ASSERT_TRUE(blocked.has_value()) << blocked.error().Text();
  EXPECT_FALSE((*blocked)["locked"].get<bool>());
  EXPECT_EQ((*blocked)["blockers"][0]["code"], "MISSING_ENTRY");
  // With every entry finished, the wrong PIN is refused and nothing locked.
  for (const int id : {1, 2, 3}) {
    ASSERT_TRUE(Call("SavePayrollEntry",
                     "[" + m + "," + std::to_string(id) + ",{\"regularTime\":\"160:00\",\"completed\":true}]")
                    .has_value());
  }
  const std::string filled = Snapshot();
  // With nothing blocking, the PIN is checked and "0000" is refused.
  const auto wrong = Call("LockPayrollPeriod", "[" + m + ",\"0000\"]");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().Text(), "PIN operatora nije ispravan");
  EXPECT_EQ(Snapshot(), filled);
  // No backup was made: ListManaged is empty, while a successful lock names a backup file, as
  // AMonthFromOpeningToItsSecondLock shows.
  EXPECT_TRUE((*manager_->ListManaged()).empty());
}

// A page that sends a key the program's record does not have (a field renamed
// on one side only) is refused with the key named, before anything is saved;
// the same call without the key goes through, so the key alone was at fault.
TEST_F(PayrollAppTest, AnArgumentWithAKeyTheRecordDoesNotHaveIsRefused) {
  // Joins the snapshot with the employees, the count of pay settings, departments, branches,
  // operators and app settings, so every table the cases below write is covered.
  const auto everything = [this] {
    return Snapshot() + "|" +
           Query(
               "SELECT (SELECT GROUP_CONCAT(id || legacy_code || first_name || last_name || active, ',') FROM "
               "employees), "
               "(SELECT COUNT(*) FROM employee_pay_settings), (SELECT GROUP_CONCAT(code || name) FROM departments), "
               "(SELECT GROUP_CONCAT(code || name) FROM branches), (SELECT GROUP_CONCAT(display_name) FROM operators), "
               "(SELECT GROUP_CONCAT(key || value) FROM app_settings)");
  };
  const std::string m = std::to_string(march_);
  // The code is a parameter so each CreateEmployee case adds an employee with a code of its own
  // and the clean calls do not collide.
  const auto employee = [](std::string code) {
    return R"("id":0,"code":")" + code +
           R"(","firstName":"Ana","lastName":"Kos","departmentId":0,"branchId":0,"payrollType":"SAT")";
  };
  constexpr char kSettings[] = R"("validFrom":"2025-01-01","payrollType":"SAT","regularRate":"10,00")";
  struct Case {
    std::string operation;
    std::string args;  // "%" marks where the stray key goes
    std::string key;   // its path in the error text
    // Without the key the call goes through, or reaches the service and gets
    // this refusal of its own (the operators' store has no active operator).
    std::string service_error = "";
  };
  // The first three cases put the stray key at the top of the record, inside "employee" and inside
  // "settings", and the error path names it to match.
  const Case kCases[] = {
      {"CreateEmployee", R"([{"employee":{)" + employee("N-1") + R"(},"settings":{)" + kSettings + "}%}]",
       "srednjeIme"},
      {"CreateEmployee", R"([{"employee":{)" + employee("N-2") + R"(%},"settings":{)" + kSettings + "}}]",
       "employee.srednjeIme"},
      {"CreateEmployee", R"([{"employee":{)" + employee("N-3") + R"(},"settings":{)" + kSettings + "%}}]",
       "settings.srednjeIme"},
      {"UpdateEmployee",
       R"([{"id":1,"code":"E-1","firstName":"Iva","lastName":"Horvat-Kos","departmentId":0,"branchId":0,)"
       R"("payrollType":"SAT"%}])",
       "srednjeIme"},
      {"SaveEmployeePaySettings", std::string("[1,{") + kSettings + "%}]", "srednjeIme"},
      {"SaveDepartment", R"([{"id":0,"code":"D9","name":"Logistika","active":true%}])", "srednjeIme"},
      {"SaveBranch", R"([{"id":0,"code":"B9","name":"Sjever","active":true%}])", "srednjeIme"},
      {"SaveOrganizationSettings",
       R"([{"employerName":"Kos d.o.o.","employerAddress":"Ilica 1","employerTaxId":"","operatorName":"Ana"%}])",
       "srednjeIme"},
      {"CreateOperator", R"([{"displayName":"Marko","pin":"1357","pinConfirm":"1357","currentPin":"4821"%}])",
       "srednjeIme", "prije rada potrebno je postaviti aktivnog operatora"},
      {"UpdateOperator", R"([{"id":7,"displayName":"Ana Kos","newPin":"","newPinConfirm":"","currentPin":"4821"%}])",
       "srednjeIme", "prije rada potrebno je postaviti aktivnog operatora"},
      {"CreateEmployeeLoan", R"([1,{"issuedOn":"2025-03-01","principal":"250,00"%}])", "srednjeIme"},
      {"SavePayrollEntry", "[" + m + R"(,1,{"regularTime":"160:00"%}])", "srednjeIme"},
  };
  for (const Case& c : kCases) {
    // A case without the marker would leave nowhere to put the key, so it fails here.
    const std::size_t at = c.args.find('%');
    ASSERT_NE(at, std::string::npos) << c.operation;
    const std::string before = everything();
    std::string stray = c.args;
    // The inserted text begins with a comma, so each "%" must sit right after an existing member.
    stray.replace(at, 1, R"(,"srednjeIme":"x")");
    const auto refused = Call(c.operation, stray);
    ASSERT_FALSE(refused.has_value()) << c.operation << " " << stray;
    // The record is the last argument.
    const std::string argument = c.args.starts_with("[{") ? "1" : c.operation == "SavePayrollEntry" ? "3" : "2";
    EXPECT_EQ(refused.error().Text(), "argument " + argument + " operacije " + c.operation +
                                          " nije ispravan: neispravan JSON zapis: polje \"" + c.key + "\" nije poznato")
        << stray;
    // The refusal came before anything was saved.
    EXPECT_EQ(everything(), before) << stray;

    std::string clean = c.args;
    // The same call with the marker removed and no stray key.
    clean.erase(at, 1);
    const auto saved = Call(c.operation, clean);
    if (c.service_error.empty()) {
      EXPECT_TRUE(saved.has_value()) << clean << ": " << saved.error().Text();
      // A change proves the clean call reached the store, so the key alone caused the refusal.
      EXPECT_NE(everything(), before) << clean;
    } else {
      // These operations pass the record check and are then refused by the service itself, with
      // its own text.
      ASSERT_FALSE(saved.has_value()) << clean;
      EXPECT_EQ(saved.error().Text(), c.service_error) << clean;
    }
  }
}

// Open, fill one employee of each type, lock, reopen, lock again.
TEST_F(PayrollAppTest, AMonthFromOpeningToItsSecondLock) {
  // April is new, so it starts with no entries.
  const auto created = Call("CreatePayrollPeriod", "[2025,4]");
  ASSERT_TRUE(created.has_value()) << created.error().Text();
  EXPECT_EQ((*created)["label"], "Travanj 2025");
  const std::string april = std::to_string((*created)["id"].get<std::int64_t>());
  // Employee 4 is left out, which the audit records as not having worked this month.
  ASSERT_TRUE(Call("SetPayrollEmployeeIncluded", "[" + april + ",4,false]").has_value());

  // One form per employee, matching the types: 1 SAT with hours, overtime, advance and account
  // payment; 2 FIX with sick time and a stimulation; 3 SEZ with hours and drinks.
  const std::string forms[] = {
      "{\"regularTime\":\"168:00\",\"overtimeTime\":\"6:30\",\"advance\":\"200\",\"accountPayment\":\"800\","
      "\"completed\":true}",
      "{\"sickTime\":\"16:00\",\"stimulation\":\"150,00\",\"completed\":true}",
      "{\"regularTime\":\"120:00\",\"drinks\":\"12,40\",\"completed\":true}",
  };
  for (int id = 1; id <= 3; ++id) {
    const auto saved = Call("SavePayrollEntry", "[" + april + "," + std::to_string(id) + "," + forms[id - 1] + "]");
    ASSERT_TRUE(saved.has_value()) << saved.error().Text();
    EXPECT_EQ((*saved)["status"], "COMPLETED");
    EXPECT_TRUE((*saved)["loans"].is_array());
  }
  const auto listed = Call("ListPayrollEmployees", "[" + april + "]");
  ASSERT_TRUE(listed.has_value());
  // Three, since employee 4 is excluded.
  ASSERT_EQ(listed->size(), 3u);

  // A successful lock names a backup it made in the backup manager's folder.
  const auto locked = Call("LockPayrollPeriod", "[" + april + ",\"4821\"]");
  ASSERT_TRUE(locked.has_value()) << locked.error().Text();
  EXPECT_TRUE((*locked)["locked"].get<bool>());
  EXPECT_EQ((*locked)["period"]["statusLabel"], "ZAKLJUČAN");
  const std::string first_backup = (*locked)["backupFileName"].get<std::string>();
  EXPECT_TRUE(std::filesystem::is_regular_file(manager_->BackupDirectory() + "/" + first_backup));

  const auto summary = Call("GetPayrollPeriodReopenSummary", "[" + april + "]");
  ASSERT_TRUE(summary.has_value()) << summary.error().Text();
  // The three entries finished before the lock.
  EXPECT_EQ((*summary)["finalizedCount"], 3);
  const auto reopened = Call("ReopenPayrollPeriod", "[" + april + ",\"ispravak prekovremenih sati\",\"4821\"]");
  ASSERT_TRUE(reopened.has_value()) << reopened.error().Text();
  EXPECT_EQ((*reopened)["lastReopenReason"], "ispravak prekovremenih sati");
  // Entry 1 saved again after the reopen is audited as changed; employee 4, included again and
  // saved for the first time, as entered.
  ASSERT_TRUE(Call("SavePayrollEntry", "[" + april + ",1," + forms[0] + "]").has_value());
  ASSERT_TRUE(Call("SetPayrollEmployeeIncluded", "[" + april + ",4,true]").has_value());
  ASSERT_TRUE(Call("SavePayrollEntry", "[" + april + ",4," + forms[0] + "]").has_value());

  const auto again = Call("LockPayrollPeriod", "[" + april + ",\"4821\"]");
  ASSERT_TRUE(again.has_value()) << again.error().Text();
  EXPECT_TRUE((*again)["locked"].get<bool>());
  // Each lock makes a backup of its own.
  EXPECT_NE((*again)["backupFileName"], first_backup);

  const auto audit = Call("ListPayrollPeriodAudit", "[" + april + "]");
  ASSERT_TRUE(audit.has_value());
  std::string actions;
  for (const auto& row : *audit) actions += row["action"].get<std::string>() + "\n";
  // The audit lists newest first, so the lines run backwards from the calls above: opened,
  // employee 4 marked, locked, reopened, changed, included again, entered, locked again.
  EXPECT_EQ(actions,
            "Obračunski mjesec je zaključan\n"
            "Obračun djelatnika je unesen nakon ponovnog otvaranja\n"
            "Djelatnik je ponovno uključen u mjesečni obračun\n"
            "Obračun djelatnika je izmijenjen nakon ponovnog otvaranja\n"
            "Obračunski mjesec je ponovno otvoren\n"
            "Obračunski mjesec je zaključan\n"
            "Djelatnik je označen: nije radio ovaj mjesec\n"
            "Obračunski mjesec je otvoren\n");
}

// Sums beyond the 64-bit range answer the money text, never the database's
// English: four payouts of 46·10¹⁵ KM in locked January, and two loans of
// 50·10¹⁵ KM paid out to Iva in March.
TEST_F(PayrollAppTest, SumsBeyondTheMoneyRangeSayWhatFailed) {
  const std::int64_t january = AddPeriod(2025, 1);
  for (std::int64_t id : {1, 2, 3, 4}) {
    PayrollEntry e = CompletedEntry(january, id,
                                    id == 2   ? kPayrollTypeFIX
                                    : id == 3 ? kPayrollTypeSEZ
                                              : kPayrollTypeSAT);
    if (id == 2) e.fixed_amount = Money(150000);  // the settings' fixed amount
    // 4'600'000'000'000'000'000 hundredths is 46·10¹⁵ KM. Two such payouts, 9.2·10¹⁸, still fit
    // under the 64-bit limit of about 9.22·10¹⁸; all four, 18.4·10¹⁸, do not.
    e.total_payment = Money(4'600'000'000'000'000'000);
    e.account_payment = Money(0);
    // All of it in cash, so the entry's parts add up to its total.
    e.cash_payment = e.total_payment;
    Save(e);
  }
  // Locked, so January has a reopen summary over these payouts.
  Lock(january);
  for (const char* day : {"05", "20"}) {
    // 50.000.000.000.000.000,00 KM is 5·10¹⁸ hundredths and fits alone; the two loans together,
    // 10¹⁹, pass the 64-bit limit.
    const auto loan = Call("CreateEmployeeLoan", std::string("[1,{\"issuedOn\":\"2025-03-") + day +
                                                     "\",\"principal\":\"50.000.000.000.000.000,00\"}]");
    ASSERT_TRUE(loan.has_value()) << loan.error().Text();
  }

  const std::string m = std::to_string(march_);
  const struct {
    std::string operation;
    std::string args;
  } kCases[] = {
      {"GetPayrollPeriodReopenSummary", "[" + std::to_string(january) + "]"},
      {"GetPayrollEntry", "[" + m + ",1]"},
      {"SavePayrollEntry", "[" + m + ",1,{\"regularTime\":\"160:00\"}]"},
  };
  // Each operation must fail with the money text, not a database message.
  for (const auto& c : kCases) {
    const auto result = Call(c.operation, c.args);
    ASSERT_FALSE(result.has_value()) << c.operation;
    EXPECT_EQ(result.error().Text(), "novčani iznos je izvan podržanog raspona") << c.operation;
  }
}

// A FIX employee's fixed amount is lowered from the middle of an open month
// in which his finished entry was saved with the whole old amount to the
// bank. The entry no longer calculates; the form and the transport grid
// still open and say where it fails, the settings save says which month needs
// saving again, and the month cannot lock until the entry is saved anew.
TEST_F(PayrollAppTest, ASettingsChangeInsideAnOpenMonthIsShownAndBlocksTheLock) {
  const std::string m = std::to_string(march_);
  // FIX at 1.000,00 KM a month, with 5,00 KM transport per day.
  const auto created = Call("CreateEmployee",
                            R"([{"employee":{"code":"E-5","firstName":"Marko","lastName":"Kovač","payrollType":"FIX"},
                                 "settings":{"validFrom":"2025-01-01","payrollType":"FIX","fixedAmount":"1.000,00",
                                             "transport":"5,00","transportMode":"PER_DAY"}}])");
  ASSERT_TRUE(created.has_value()) << created.error().Text();
  const std::string fix = std::to_string((*created)["employee"]["id"].get<std::int64_t>());
  // A second per-day employee, whose grid row must keep working.
  const auto other = Call("CreateEmployee",
                          R"([{"employee":{"code":"E-6","firstName":"Nina","lastName":"Lovrić","payrollType":"SAT"},
                               "settings":{"validFrom":"2025-01-01","payrollType":"SAT","regularRate":"6,25",
                                           "transport":"4,00","transportMode":"PER_DAY"}}])");
  ASSERT_TRUE(other.has_value()) << other.error().Text();
  const std::string sat = std::to_string((*other)["employee"]["id"].get<std::int64_t>());

  // 20 days × 5,00 = 100,00 KM transport; with the 1.000,00 fixed amount the total is 1.100,00 KM,
  // all of it to the bank.
  const auto saved =
      Call("SavePayrollEntry",
           "[" + m + "," + fix + R"(,{"transportDays":"20","accountPayment":"1.100,00","completed":true}])");
  ASSERT_TRUE(saved.has_value()) << saved.error().Text();
  EXPECT_EQ((*saved)["result"]["totalPayment"], "1.100,00 KM");
  // Employees 1 to 3 and E-6 are finished, so later blockers can come only from E-5.
  for (const std::string& id : {std::string("1"), std::string("2"), std::string("3")}) {
    ASSERT_TRUE(
        Call("SavePayrollEntry", "[" + m + "," + id + R"(,{"regularTime":"160:00","completed":true}])").has_value())
        << id;
  }
  ASSERT_TRUE(Call("SavePayrollEntry",
                   "[" + m + "," + sat + R"(,{"regularTime":"160:00","transportDays":"20","completed":true}])")
                  .has_value());

  // Valid from 15 March, inside the open month, at 900,00 KM.
  const auto changed = Call("SaveEmployeePaySettings", "[" + fix + R"(,{"validFrom":"2025-03-15","payrollType":"FIX",
      "fixedAmount":"900,00","transport":"5,00","transportMode":"PER_DAY"}])");
  ASSERT_TRUE(changed.has_value()) << changed.error().Text();
  // The save goes through and names March as the month whose stored entry no longer agrees.
  EXPECT_EQ((*changed)["staleEntries"].dump(), R"([{"periodId":)" + m + R"(,"periodLabel":"Ožujak 2025"}])");

  // The form opens with the stored inputs and the failing field named.
  const auto form = Call("GetPayrollEntry", "[" + m + "," + fix + "]");
  ASSERT_TRUE(form.has_value()) << form.error().Text();
  EXPECT_EQ((*form)["input"]["accountPayment"], "1.100,00");
  EXPECT_EQ((*form)["input"]["transportDays"], "20");
  EXPECT_EQ((*form)["rates"]["fixedAmount"], "900,00 KM");
  // The new total is 900,00 + 100,00 = 1.000,00 KM, less than the stored 1.100,00 KM to the bank,
  // so the account payment field fails and no cash payment is shown.
  EXPECT_EQ((*form)["result"]["totalPayment"], "1.000,00 KM");
  EXPECT_EQ((*form)["result"]["cashPayment"], "");
  EXPECT_TRUE((*form)["settingsChanged"].get<bool>());
  EXPECT_EQ((*form)["fieldErrors"].dump(),
            R"([{"field":"accountPayment","message":"iznos na račun ne može biti veći od ukupne isplate"}])");
  EXPECT_EQ((*form)["formError"], "");

  // The grid lists both per-day employees; only the failing row says so.
  const auto grid = Call("ListPayrollTransportEntries", "[" + m + "]");
  ASSERT_TRUE(grid.has_value()) << grid.error().Text();
  ASSERT_EQ(grid->size(), 2u);
  std::string rows;
  for (const auto& row : *grid) {
    rows += row["employeeCode"].get<std::string>() + "|" + row["transportAmount"].get<std::string>() + "|" +
            row["error"].get<std::string>() + "\n";
  }
  EXPECT_EQ(rows,
            "E-5|100,00 KM|iznos na račun ne može biti veći od ukupne isplate\n"
            "E-6|80,00 KM|\n");

  // The month does not lock with the superseded figures.
  const auto blocked = Call("LockPayrollPeriod", "[" + m + ",\"4821\"]");
  ASSERT_TRUE(blocked.has_value()) << blocked.error().Text();
  EXPECT_FALSE((*blocked)["locked"].get<bool>());
  // The only blocker is E-5's, and it tells the user to open the entry and save it again.
  EXPECT_EQ((*blocked)["blockers"].dump(),
            R"([{"code":"SETTINGS_CHANGED","employeeId":)" + fix +
                R"(,"employeeCode":"E-5","message":"Marko Kovač: postavke plaće promijenjene su nakon unosa — )"
                R"(otvorite obračun i spremite ga ponovno."}])");
  // A blocked lock makes no backup.
  EXPECT_TRUE((*manager_->ListManaged()).empty());

  // Corrected and saved again, the entry carries the new amount and locks.
  const auto corrected =
      Call("SavePayrollEntry",
           "[" + m + "," + fix + R"(,{"transportDays":"20","accountPayment":"1.000,00","completed":true}])");
  ASSERT_TRUE(corrected.has_value()) << corrected.error().Text();
  EXPECT_FALSE((*corrected)["settingsChanged"].get<bool>());
  EXPECT_EQ((*corrected)["fieldErrors"].dump(), "[]");
  // The same settings saved again now find no stale entry.
  const auto again = Call("SaveEmployeePaySettings", "[" + fix + R"(,{"validFrom":"2025-03-15","payrollType":"FIX",
      "fixedAmount":"900,00","transport":"5,00","transportMode":"PER_DAY"}])");
  ASSERT_TRUE(again.has_value()) << again.error().Text();
  EXPECT_EQ((*again)["staleEntries"].dump(), "[]");
  const auto locked = Call("LockPayrollPeriod", "[" + m + ",\"4821\"]");
  ASSERT_TRUE(locked.has_value()) << locked.error().Text();
  EXPECT_TRUE((*locked)["locked"].get<bool>()) << (*locked)["blockers"].dump();
  // Stored in hundredths: the snapshot and the settings at 900,00, the total at 1.000,00 KM.
  EXPECT_EQ(Query("SELECT fixed_amount_snapshot, fixed_amount_money, total_payment_money FROM payroll_entries "
                  "WHERE employee_id = " +
                  fix),
            "90000|90000|100000");
}

}  // namespace
}  // namespace kelmira::shell
