/*
 * Tests the JSON mapping of the domain records in both directions. A counting filler gives each
 * field of a record a distinct value. Typed tests then encode every serialised record type, decode
 * it back through several paths and compare the re-encoded text with the first encoding.
 * Fixed-text tests pin the key names, key order, null optionals and flattened records that stored
 * audit rows depend on. Decode tests cover strict type checks, field paths in error texts and
 * integer limits. The last tests check the escaping of EncodeAuditJSON and the key order of
 * SortedObject.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/json.h"
#include "internal/domain/json_text.h"
#include "internal/domain/records.h"

namespace kelmira {
namespace {

using nlohmann::ordered_json;

// Gives every field of a record a distinct non-default value (and every
// optional a value), so that a field lost or swapped in a round trip shows.
class Filler {
 public:
  // Recurses through records and optionals, so one call on a top-level record reaches every leaf
  // field. Each branch writes a value whose kind matches what the decoder expects for that field
  // type.
  template <typename T>
  void Fill(T& value) {
    // The counter advances on every call, records and optionals included, so leaf numbers skip.
    // Traced for Employee: the record takes 1, id takes 2 (written as 6), code 3, first and last
    // name 4 and 5. The optional department id takes 6 and its value 7 (written as 21). This gives
    // the numbers seen in the expected texts below.
    ++n_;
    // The record branch is tested first. The branches after it only ever see non-record types.
    if constexpr (json_detail::Record<T>) {
      // The key name is ignored here; only the field reference is needed to fill it.
      json_detail::Fields<T>::Visit(value, [this](const char*, auto& field) { Fill(field); });
    } else if constexpr (json_detail::IsOptional<T>::value) {
      // emplace makes every optional present, so null handling is left to the default-record
      // tests.
      value.emplace();
      Fill(*value);
    } else if constexpr (json_detail::IsTextCode<T>::value) {
      // Text codes get "CODE_" plus the counter. For example, Employee's payroll type at count 12
      // becomes "CODE_12".
      value = T("CODE_" + std::to_string(n_));
    } else if constexpr (json_detail::Amount<T>) {
      // The sign alternates with the counter, so negative amounts are exercised too. For example,
      // count 8 gives 8008 and count 9 gives -9009.
      value = T(n_ % 2 == 0 ? n_ * 1001 : -n_ * 1001);
    } else if constexpr (std::same_as<T, bool>) {
      // Bool is handled ahead of the integer branch, so it never gets a numeric value. Odd counts
      // give false, as Employee's "active" at 13 shows.
      value = n_ % 2 == 0;
    } else if constexpr (json_detail::Integer<T>) {
      // Integers are multiplied by 3, so they can be told apart from the ×1001 amounts with the
      // same count.
      value = static_cast<T>(n_ * 3);
    } else {
      // Remaining fields are strings. They carry markup characters, a quote, a backslash and a
      // non-ASCII letter, so every escaping rule shows up in the encoded text.
      value = "t" + std::to_string(n_) + " <č&\"\\>";
    }
  }

 private:
  // Starts at zero for each Filler, so each test that makes a new Filler gets the same numbering.
  int n_ = 0;
};

// An empty fixture; it only carries the record type into each typed test.
template <typename T>
class RecordJSONTest : public ::testing::Test {};

using SerialisedRecords =
    ::testing::Types<Employee, EmployeePaySettings, EmployeeDetail, Department, Branch, OrganizationSettings,
                     PayrollPeriod, PayrollEntry, PayrollEntryContext, PayrollEmployeeSummary, PayrollEmployeeCandidate,
                     PayrollPeriodLockBlocker, PayrollPeriodReopenSummary, EmployeeLoan, PayrollLoan, LoanRepayment,
                     Operator, AuditEntry, DataProtectionAuditEntry, ReportEntry, BackupInfo, RestorePlan>;
// Each TYPED_TEST below runs once per type in the list. A record type missing from the list is not
// covered by the round trips.
TYPED_TEST_SUITE(RecordJSONTest, SerialisedRecords);

// Fills every field, then checks three decoding paths. Each decoded record must re-encode to
// exactly the same text, which catches a dropped, renamed or swapped field.
TYPED_TEST(RecordJSONTest, RoundTripKeepsEveryField) {
  TypeParam filled{};
  Filler().Fill(filled);
  // The reference text. The later steps compare against it, not against each other.
  const std::string text = EncodeAuditJSON(ToJSON(filled));

  // Through an ordered value, and through parsed text (sorted keys).
  const auto direct = DecodeJSON<TypeParam>(ToJSON(filled));
  // ASSERT stops this type's test here, because the error text is only readable when decoding
  // failed.
  ASSERT_TRUE(direct.has_value()) << direct.error().Text();
  EXPECT_EQ(EncodeAuditJSON(ToJSON(*direct)), text);

  // dump() gives compact text without the audit escaping, so the text decoder is also exercised on
  // raw UTF-8 and unescaped markup.
  const auto parsed = DecodeJSONText<TypeParam>(ToJSON(filled).dump());
  ASSERT_TRUE(parsed.has_value()) << parsed.error().Text();
  EXPECT_EQ(EncodeAuditJSON(ToJSON(*parsed)), text);

  // nlohmann's own conversion hooks give the same.
  const nlohmann::json plain = filled;
  // Going through nlohmann::json loses the field order. Re-encoding through ToJSON must restore
  // it, because the record, not the tree, fixes the order.
  EXPECT_EQ(EncodeAuditJSON(ToJSON(plain.get<TypeParam>())), text);
}

// A default record has empty strings, zeros and absent optionals. It must also survive, which
// checks that null optionals and empty texts decode back to the same record.
TYPED_TEST(RecordJSONTest, DefaultRecordRoundTrips) {
  const TypeParam empty{};
  const std::string text = EncodeAuditJSON(ToJSON(empty));
  const auto decoded = DecodeJSONText<TypeParam>(text);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().Text();
  EXPECT_EQ(EncodeAuditJSON(ToJSON(*decoded)), text);
}

// ToJSONText must produce the same text as dumping the ToJSON tree compact, with raw UTF-8 and
// invalid bytes replaced. Both a default and a fully filled record are compared.
TYPED_TEST(RecordJSONTest, DirectTextIsTheTreesText) {
  TypeParam filled{};
  Filler().Fill(filled);
  for (const TypeParam& value : {TypeParam{}, filled}) {
    EXPECT_EQ(ToJSONText(value), ToJSON(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
}

// The wide records with every field filled: their keys, order and value
// forms are what stored audit rows and the page read.
TEST(RecordJSONKeysTest, WideRecordsKeepTheirFilledForm) {
  // Takes the record by value, so each case fills its own fresh copy with a counter starting from
  // zero.
  auto filled = [](auto record) {
    Filler().Fill(record);
    return EncodeAuditJSON(ToJSON(record));
  };
  struct Case {
    const char* name;
    std::string text;
    const char* want;
  };
  // Each expected text follows the Filler numbering traced above. A change to field order or to
  // the optional/required nature of a field shifts every later number.
  const Case kCases[] = {
      {"employee", filled(Employee{}),
       R"({"id":6,"code":"t3 \u003cč\u0026\"\\\u003e","firstName":"t4 \u003cč\u0026\"\\\u003e",)"
       R"("lastName":"t5 \u003cč\u0026\"\\\u003e","departmentId":21,)"
       R"("departmentName":"t8 \u003cč\u0026\"\\\u003e","branchId":30,)"
       R"("branchName":"t11 \u003cč\u0026\"\\\u003e","payrollType":"CODE_12","active":false,)"
       R"("createdAt":"t14 \u003cč\u0026\"\\\u003e","updatedAt":"t15 \u003cč\u0026\"\\\u003e"})"},
      {"pay settings", filled(EmployeePaySettings{}),
       R"({"id":6,"employeeId":9,"validFrom":"t4 \u003cč\u0026\"\\\u003e",)"
       R"("validTo":"t6 \u003cč\u0026\"\\\u003e","payrollType":"CODE_7","regularRate":8008,)"
       R"("sickRate":-9009,"vacationRate":10010,"holidayRate":-11011,"workFromHomeRate":12012,)"
       R"("waitingRate":-13013,"fixedAmount":14014,"transport":-15015,"transportMode":"CODE_16",)"
       R"("mobileAllowance":-17017,"sundayBonusBp":18018,"overtimeBonusBp":-19019,"nightBonusBp":20020,)"
       R"("createdAt":"t21 \u003cč\u0026\"\\\u003e"})"},
      {"period", filled(PayrollPeriod{}),
       R"({"id":6,"year":9,"month":12,"status":"CODE_5","createdAt":"t6 \u003cč\u0026\"\\\u003e",)"
       R"("lockedAt":"t8 \u003cč\u0026\"\\\u003e","lockedBy":"t10 \u003cč\u0026\"\\\u003e",)"
       R"("lockedByOperatorId":36,"updatedAt":"t13 \u003cč\u0026\"\\\u003e",)"
       R"("lastReopenReason":"t15 \u003cč\u0026\"\\\u003e"})"},
      {"entry", filled(PayrollEntry{}),
       R"({"id":6,"periodId":9,"employeeId":12,"status":"CODE_5","payrollType":"CODE_6",)"
       R"("employeeCodeSnapshot":"t7 \u003cč\u0026\"\\\u003e",)"
       R"("employeeNameSnapshot":"t8 \u003cč\u0026\"\\\u003e","departmentIdSnapshot":30,)"
       R"("departmentNameSnapshot":"t11 \u003cč\u0026\"\\\u003e","regularMinutes":12012,)"
       R"("sundayMinutes":-13013,"overtimeMinutes":14014,"nightMinutes":-15015,"sickMinutes":16016,)"
       R"("vacationMinutes":-17017,"holidayMinutes":18018,"workFromHomeMinutes":-19019,)"
       R"("waitingMinutes":20020,"mobileBill":-21021,"mobileDeduction":22022,"advance":-23023,)"
       R"("loanDisbursement":24024,"creditRepayment":-25025,"legacyCreditRepayment":26026,"drinks":-27027,)"
       R"("otherDeduction":28028,"stimulation":-29029,"destimulation":30030,"otherAllowance":-31031,)"
       R"("note":"t32 \u003cč\u0026\"\\\u003e","accountPayment":-33033,"cashPayment":34034,)"
       R"("regularRate":-35035,"sickRate":36036,"vacationRate":-37037,"holidayRate":38038,)"
       R"("workFromHomeRate":-39039,"waitingRate":40040,"fixedAmount":-41041,"transport":42042,)"
       R"("transportMode":"CODE_43","transportDays":135,"mobileAllowance":46046,"sundayBonusBp":-47047,)"
       R"("overtimeBonusBp":48048,"nightBonusBp":-49049,)"
       R"("calculationVersion":"t50 \u003cč\u0026\"\\\u003e","regularAmount":-51051,"sundayAmount":52052,)"
       R"("overtimeAmount":-53053,"nightAmount":54054,"sickAmount":-55055,"vacationAmount":56056,)"
       R"("holidayAmount":-57057,"workFromHomeAmount":58058,"waitingAmount":-59059,)"
       R"("fixedResultAmount":60060,"transportAmount":-61061,"hoursTotal":62062,"allowancesTotal":-63063,)"
       R"("deductionsTotal":64064,"totalPayment":-65065,"finalizedAt":"t67 \u003cč\u0026\"\\\u003e",)"
       R"("createdAt":"t68 \u003cč\u0026\"\\\u003e","updatedAt":"t69 \u003cč\u0026\"\\\u003e"})"},
  };
  // Collects all mismatches rather than stopping at the first; the name tells which record failed.
  for (const Case& c : kCases) EXPECT_EQ(c.text, c.want) << c.name;
}

TEST(RecordJSONKeysTest, EmployeeInFieldOrderWithNullOptional) {
  const Employee e{.id = 7,
                   .code = "D<1>",
                   .first_name = "Ana",
                   .last_name = "Kovač",
                   .department_id = std::nullopt,
                   .department_name = "",
                   .branch_id = 3,
                   .branch_name = "Centar & Jug",
                   .payroll_type = PayrollType("SAT"),
                   .active = true,
                   .created_at = "2024-01-02T03:04:05.000Z",
                   .updated_at = "2024-01-03T03:04:05.000Z"};
  // The key order in the expected text is the struct's field order, not alphabetical order.
  EXPECT_EQ(EncodeAuditJSON(ToJSON(e)),
            R"({"id":7,"code":"D\u003c1\u003e","firstName":"Ana","lastName":"Kovač","departmentId":null,)"
            R"("departmentName":"","branchId":3,"branchName":"Centar \u0026 Jug","payrollType":"SAT",)"
            R"("active":true,"createdAt":"2024-01-02T03:04:05.000Z","updatedAt":"2024-01-03T03:04:05.000Z"})");
}

// Only some fields are set. The rest show their defaults: id 0, unset amounts 0, the unset
// optional validTo as null and createdAt as an empty string.
TEST(RecordJSONKeysTest, PaySettingsImageHasIntegersAndNullValidTo) {
  EmployeePaySettings s;
  s.employee_id = 12;
  s.valid_from = "2024-02-01";
  s.payroll_type = PayrollType("FIX");
  s.regular_rate = Money(850);
  s.fixed_amount = Money(120000);
  s.transport = Money(5000);
  s.transport_mode = TransportMode("PER_DAY");
  s.sunday_bonus_bp = BasisPoints(3500);
  EXPECT_EQ(EncodeAuditJSON(ToJSON(s)),
            R"({"id":0,"employeeId":12,"validFrom":"2024-02-01","validTo":null,"payrollType":"FIX",)"
            R"("regularRate":850,"sickRate":0,"vacationRate":0,"holidayRate":0,"workFromHomeRate":0,)"
            R"("waitingRate":0,"fixedAmount":120000,"transport":5000,"transportMode":"PER_DAY",)"
            R"("mobileAllowance":0,"sundayBonusBp":3500,"overtimeBonusBp":0,"nightBonusBp":0,"createdAt":""})");
}

// The nested loan's fields are written at the top level of the object, followed by the two
// payroll-specific amounts, with no "loan" key.
TEST(RecordJSONKeysTest, PayrollLoanIsFlat) {
  PayrollLoan l;
  l.loan = EmployeeLoan{.id = 4,
                        .employee_id = 12,
                        .type = LoanType("DISBURSEMENT"),
                        .issued_on = "2024-01-15",
                        .principal = Money(100000),
                        .planned_installment = Money(10000),
                        .repaid = Money(20000),
                        .remaining = Money(80000),
                        .note = "",
                        .created_at = "2024-01-15T08:00:00.000Z"};
  // These two fields must come after every field of the nested loan in the output.
  l.current_repayment = Money(10000);
  l.remaining_before = Money(90000);
  EXPECT_EQ(EncodeAuditJSON(ToJSON(l)),
            R"({"id":4,"employeeId":12,"type":"DISBURSEMENT","issuedOn":"2024-01-15","principal":100000,)"
            R"("plannedInstallment":10000,"repaid":20000,"remaining":80000,"note":"",)"
            R"("createdAt":"2024-01-15T08:00:00.000Z","currentRepayment":10000,"remainingBefore":90000})");
}

// The entry's fields are flattened into the report object and the two period fields are appended
// last. That is exactly two keys more than the entry alone, and the first key is still "id".
TEST(RecordJSONKeysTest, ReportEntryIsFlatWithPeriodLast) {
  ReportEntry r;
  r.entry.id = 9;
  r.entry.transport_days = 21;
  r.period_year = 2024;
  r.period_month = 3;
  const ordered_json j = ToJSON(r);
  const ordered_json entry = ToJSON(r.entry);
  ASSERT_EQ(j.size(), entry.size() + 2);
  EXPECT_FALSE(j.contains("entry"));
  EXPECT_EQ(j.begin().key(), "id");
  EXPECT_EQ(j["transportDays"], 21);
  // An unset optional inside the flattened entry still appears as an explicit null, not as a
  // missing key.
  EXPECT_TRUE(j["finalizedAt"].is_null());
  EXPECT_TRUE(EncodeAuditJSON(j).ends_with(R"("updatedAt":"","periodYear":2024,"periodMonth":3})"))
      << EncodeAuditJSON(j);
}

// Optional nested records encode as null when absent. A nested record that is not optional, such
// as the context's settings, always encodes as an object, even when it is default.
TEST(RecordJSONKeysTest, NestedOptionalsAreNull) {
  const EmployeeDetail detail{};
  EXPECT_TRUE(ToJSON(detail)["settings"].is_null());
  const PayrollEntryContext context{};
  const ordered_json j = ToJSON(context);
  EXPECT_TRUE(j["entry"].is_null());
  EXPECT_TRUE(j["settings"].is_object());
  // A default PayrollPeriod shows which fields are optional (null) and which are required (0 or
  // "").
  EXPECT_EQ(EncodeAuditJSON(ToJSON(PayrollPeriod{})),
            R"({"id":0,"year":0,"month":0,"status":"","createdAt":"","lockedAt":null,"lockedBy":null,)"
            R"("lockedByOperatorId":null,"updatedAt":"","lastReopenReason":null})");
}

// The indented form uses two spaces, ": " between key and value and no trailing newline.
// Backslashes in the path are doubled by JSON escaping, seen here doubled again inside the C++
// literal.
TEST(RecordJSONKeysTest, ManifestIsIndentedWithTwoSpaces) {
  const BackupInfo b{.file_name = "kelmira-manual.db",
                     .path = "C:\\Podaci\\kelmira-manual.db",
                     .created_at = "2025-01-31T10:15:02Z",
                     .reason = "MANUAL",
                     .schema_version = 12,
                     .size_bytes = 40960,
                     .sha256 = "ab",
                     .valid = true,
                     .managed = false};
  EXPECT_EQ(EncodeIndentedJSON(ToJSON(b)),
            "{\n"
            "  \"fileName\": \"kelmira-manual.db\",\n"
            "  \"path\": \"C:\\\\Podaci\\\\kelmira-manual.db\",\n"
            "  \"createdAt\": \"2025-01-31T10:15:02Z\",\n"
            "  \"reason\": \"MANUAL\",\n"
            "  \"schemaVersion\": 12,\n"
            "  \"sizeBytes\": 40960,\n"
            "  \"sha256\": \"ab\",\n"
            "  \"valid\": true,\n"
            "  \"managed\": false\n"
            "}");
}

// Decoding is lenient about presence: missing keys keep their defaults, an explicit null clears an
// optional, and an unknown key such as "extra" is ignored.
TEST(RecordJSONDecodeTest, NullAndMissingOptionals) {
  const auto got = DecodeJSONText<PayrollPeriod>(
      R"({"id":3,"year":2024,"month":2,"status":"LOCKED","lockedAt":null,"lockedByOperatorId":5,"extra":[1]})");
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(got->id, 3);
  EXPECT_EQ(got->status.Text(), "LOCKED");
  EXPECT_FALSE(got->locked_at.has_value());
  EXPECT_FALSE(got->locked_by.has_value());
  EXPECT_EQ(got->locked_by_operator_id, 5);
  EXPECT_EQ(got->created_at, "");
}

using DecodeFn = Status (*)(const nlohmann::json&);

// Wraps DecodeJSON<T> in one signature so that decoders for different record types fit in one
// table of function pointers. Only the error is kept.
template <typename T>
Status DecodeAs(const nlohmann::json& j) {
  const auto got = DecodeJSON<T>(j);
  if (!got.has_value()) return Fail(got.error());
  return {};
}

// Decoding never coerces. Strings, fractions, whole-valued floats, booleans and null are all
// rejected where an integer is required, and numbers where text is required. The message names the
// failing field as a dotted path for nested records. Flattened fields appear under their own key
// only. Integers beyond the field's type report a range error rather than a type error.
TEST(RecordJSONDecodeTest, WrongTypesFailWithoutCoercion) {
  struct Case {
    const char* name;
    DecodeFn decode;
    const char* json;
    const char* want;
  };
  static constexpr Case kCases[] = {
      {"text for an id", &DecodeAs<Employee>, R"({"id":"7"})",
       R"(neispravan JSON zapis: polje "id": očekivan cijeli broj)"},
      {"fraction for an id", &DecodeAs<Employee>, R"({"id":7.5})",
       R"(neispravan JSON zapis: polje "id": očekivan cijeli broj)"},
      {"whole float for an amount", &DecodeAs<LoanRepayment>, R"({"amount":100.0})",
       R"(neispravan JSON zapis: polje "amount": očekivan cijeli broj)"},
      {"boolean for an amount", &DecodeAs<LoanRepayment>, R"({"amount":true})",
       R"(neispravan JSON zapis: polje "amount": očekivan cijeli broj)"},
      {"null for an amount", &DecodeAs<LoanRepayment>, R"({"amount":null})",
       R"(neispravan JSON zapis: polje "amount": očekivan cijeli broj)"},
      {"number for a text", &DecodeAs<Employee>, R"({"code":5})",
       R"(neispravan JSON zapis: polje "code": očekivan tekst)"},
      {"null for a text code", &DecodeAs<Employee>, R"({"payrollType":null})",
       R"(neispravan JSON zapis: polje "payrollType": očekivan tekst)"},
      {"number for a boolean", &DecodeAs<Employee>, R"({"active":1})",
       R"(neispravan JSON zapis: polje "active": očekivana logička vrijednost)"},
      {"text for an optional id", &DecodeAs<Employee>, R"({"departmentId":"3"})",
       R"(neispravan JSON zapis: polje "departmentId": očekivan cijeli broj)"},
      {"nested field", &DecodeAs<EmployeeDetail>, R"({"employee":{},"settings":{"sickRate":"8,50"}})",
       R"(neispravan JSON zapis: polje "settings.sickRate": očekivan cijeli broj)"},
      {"flat loan field", &DecodeAs<PayrollLoan>, R"({"principal":"1","currentRepayment":1})",
       R"(neispravan JSON zapis: polje "principal": očekivan cijeli broj)"},
      {"array for a nested record", &DecodeAs<RestorePlan>, R"({"backup":[]})",
       R"(neispravan JSON zapis: polje "backup": očekivan objekt)"},
      {"year beyond int", &DecodeAs<PayrollPeriod>, R"({"year":3000000000})",
       R"(neispravan JSON zapis: polje "year": broj je izvan dopuštenog raspona)"},
      {"amount beyond 64 bits", &DecodeAs<LoanRepayment>, R"({"amount":9223372036854775808})",
       R"(neispravan JSON zapis: polje "amount": broj je izvan dopuštenog raspona)"},
      {"array instead of a record", &DecodeAs<BackupInfo>, R"([])", R"(neispravan JSON zapis: očekivan objekt)"},
  };
  for (const Case& c : kCases) {
    // The input is parsed with plain nlohmann::json first, so these cases test the record decoder
    // only, not the text parser.
    const Status got = c.decode(nlohmann::json::parse(c.json));
    ASSERT_FALSE(got.has_value()) << c.name;
    // Every decode failure carries the invalid-JSON sentinel, whatever the cause.
    EXPECT_TRUE(Is(got.error(), kErrInvalidJSON)) << c.name;
    EXPECT_EQ(got.error().Text(), c.want) << c.name;
  }
}

// Both ends of the 64-bit range decode exactly. One past the upper end fails in the table above.
TEST(RecordJSONDecodeTest, Int64EdgesDecode) {
  const auto got = DecodeJSONText<LoanRepayment>(R"({"loanId":9223372036854775807,"amount":-9223372036854775808})");
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(got->loan_id, INT64_MAX);
  EXPECT_EQ(got->amount.Value(), INT64_MIN);
}

// The input is 12 bytes long and ends where a value is expected. The reported byte 13 is the first
// position past the end.
TEST(RecordJSONDecodeTest, BadTextFailsWithPosition) {
  const auto got = DecodeJSONText<BackupInfo>(R"({"fileName":)");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(Is(got.error(), kErrInvalidJSON));
  EXPECT_EQ(got.error().Text(), "neispravan JSON zapis: tekst nije ispravan JSON (bajt 13)");
}

// Unlike DecodeJSON, which returns an error, the nlohmann get<> hook reports a wrong type by
// throwing.
TEST(RecordJSONDecodeTest, NlohmannHookThrowsItsOwnTypeError) {
  const nlohmann::json j = nlohmann::json::parse(R"({"id":"7"})");
  EXPECT_THROW(j.get<Employee>(), nlohmann::json::type_error);
}

// Value types convert through the nlohmann hooks. Amounts become plain integers and codes become
// strings. Plain json orders the keys, so the dump lists bp, m, t, w.
TEST(ValueJSONTest, AmountsAreIntegersAndCodesAreTexts) {
  nlohmann::json j = {
      {"m", Money(-123456)}, {"bp", BasisPoints(1250)}, {"w", WorkMinutes(510)}, {"t", PayrollType("SEZ")}};
  EXPECT_EQ(j.dump(), R"({"bp":1250,"m":-123456,"t":"SEZ","w":510})");
  EXPECT_EQ(j["m"].get<Money>(), Money(-123456));
  EXPECT_EQ(j["t"].get<PayrollType>(), PayrollType("SEZ"));
  // An absent optional becomes null and a present one becomes its bare value.
  EXPECT_TRUE(ToJSON(std::optional<Money>()).is_null());
  EXPECT_EQ(ToJSON(std::optional<Money>(Money(5))), 5);
}

// Lists encode as arrays; an empty vector gives "[]". In decoding, a missing field in one element
// takes its default, while a wrong type fails with the element index in the path, such as
// "[1].amount".
TEST(ValueJSONTest, ListsAreArraysAndDecodeStrictly) {
  const std::vector<LoanRepayment> repayments = {{1, Money(500)}, {2, Money(750)}};
  EXPECT_EQ(EncodeAuditJSON(ToJSON(repayments)), R"([{"loanId":1,"amount":500},{"loanId":2,"amount":750}])");
  EXPECT_EQ(EncodeAuditJSON(ToJSON(std::vector<LoanRepayment>())), "[]");

  // The second element has no amount and decodes to Money(0) rather than failing.
  const auto back = DecodeJSONText<std::vector<LoanRepayment>>(R"([{"loanId":1,"amount":500},{"loanId":2}])");
  ASSERT_TRUE(back.has_value()) << back.error().Text();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[1].loan_id, 2);
  EXPECT_EQ((*back)[1].amount, Money(0));

  const auto bad = DecodeJSONText<std::vector<LoanRepayment>>(R"([{"loanId":1},{"amount":"5"}])");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), R"(neispravan JSON zapis: polje "[1].amount": očekivan cijeli broj)");
  // An object where a list is expected fails before any element is looked at.
  const auto not_list = DecodeJSONText<std::vector<LoanRepayment>>(R"({"loanId":1})");
  ASSERT_FALSE(not_list.has_value());
  EXPECT_EQ(not_list.error().Text(), "neispravan JSON zapis: očekivan niz");
}

TEST(EncodeAuditJSONTest, CompactEscapedUTF8) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  };
  static constexpr Case kCases[] = {
      {"markup characters", "<b>&", R"("\u003cb\u003e\u0026")"},
      {"diacritics kept as UTF-8", "čćžšđ ČĆŽŠĐ", "\"čćžšđ ČĆŽŠĐ\""},
      {"quote, backslash and controls", "a\"b\\c\n\t\x01", R"("a\"b\\c\n\t\u0001")"},
      {"invalid byte replaced",
       "a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"truncated sequence replaced", "x\xC4", "\"x\xEF\xBF\xBD\""},
  };
  for (const Case& c : kCases) EXPECT_EQ(EncodeAuditJSON(ordered_json(c.text)), c.want) << c.name;
}

// Keys get the same escaping as values, and the output is compact with no spaces after separators.
TEST(EncodeAuditJSONTest, KeysAreEscapedAndNoWhiteSpaceIsAdded) {
  const ordered_json j = {{"a<b", {1, 2}}, {"c", {{"d", nullptr}}}};
  EXPECT_EQ(EncodeAuditJSON(j), R"({"a\u003cb":[1,2],"c":{"d":null}})");
}

// SortedObject orders keys by raw bytes. Upper case sorts before lower case and multi-byte UTF-8
// keys after ASCII.
TEST(SortedObjectTest, KeysInAscendingByteOrder) {
  EXPECT_EQ(EncodeAuditJSON(SortedObject({{"year", 2024}, {"month", 1}, {"status", "OPEN"}})),
            R"({"month":1,"status":"OPEN","year":2024})");
  // Upper case sorts before lower case, multi-byte letters after ASCII.
  EXPECT_EQ(EncodeAuditJSON(SortedObject({{"b", 1}, {"é", 2}, {"B", 3}, {"a", 4}, {"b", 5}})),
            R"({"B":3,"a":4,"b":5,"é":2})");
  // A null from an absent optional can be a value in a sorted object.
  EXPECT_EQ(EncodeAuditJSON(SortedObject({{"employeeId", 3}, {"departmentId", ToJSON(std::optional<std::int64_t>())}})),
            R"({"departmentId":null,"employeeId":3})");
  // A nlohmann::json object converts with its keys already sorted.
  const nlohmann::json map = {{"year", 2024}, {"month", 2}, {"Zeta", true}};
  // A plain nlohmann::json object already keeps its keys sorted, so "Zeta" comes first without
  // SortedObject.
  EXPECT_EQ(EncodeAuditJSON(map), R"({"Zeta":true,"month":2,"year":2024})");
}

}  // namespace
}  // namespace kelmira
