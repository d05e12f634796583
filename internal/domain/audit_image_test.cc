/*
 * Checks the hand-written audit images against the JSON-tree encoder: awkward texts, every Add
 * overload, key order and repeated keys, and the images of the three wide records.
 */
#include "internal/domain/audit_image.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/domain/json.h"
#include "internal/domain/record_fields.h"

namespace kelmira {
namespace {

using nlohmann::ordered_json;

// Texts the encoder must get right: markup, quotes and controls, kept
// diacritics, and bytes that are not UTF-8.
constexpr const char* kAwkwardTexts[] = {
    "A&B <d.o.o.>",
    "a\"b\\c\n\t\x01\x1f",
    "čćžšđ ČĆŽŠĐ",
    "a\xFF"
    "b",
    "x\xC4",
    "",
};

TEST(AuditImageTest, MembersAreWrittenAsTheTreeEncoderWritesThem) {
  for (const char* text : kAwkwardTexts) {
    // The const char* and std::string overloads get the same text, and the key "a<b" checks that
    // keys are escaped too.
    const AuditImage image = AuditImage().Add("name", text).Add("a<b", std::string(text));
    EXPECT_EQ(image.Text(), EncodeAuditJSON(SortedObject({{"name", text}, {"a<b", text}}))) << text;
  }
  const std::vector<std::string> versions{"v1", "<v2>"};
  // The minimum int64 is written as -9223372036854775807 - 1 because the literal
  // 9223372036854775808 alone does not fit the type.
  const AuditImage image = AuditImage()
                               .Add("year", 2024)
                               .Add("big", std::int64_t{-9223372036854775807 - 1})
                               .Add("on", true)
                               .Add("off", false)
                               .Add("none", std::optional<std::int64_t>())
                               .Add("some", std::optional<std::int64_t>(7))
                               .Add("versions", versions)
                               .Add("empty", std::vector<std::string>());
  // Members come out sorted by key whatever order they were added in; an empty optional becomes
  // null and an empty vector becomes [], not null.
  EXPECT_EQ(image.Text(), R"({"big":-9223372036854775808,"empty":[],"none":null,"off":false,"on":true,"some":7,)"
                          R"("versions":["v1","\u003cv2\u003e"],"year":2024})");
}

TEST(AuditImageTest, KeysInAscendingByteOrderAndTheLastValueWins) {
  EXPECT_EQ(AuditImage().Text(), "{}");
  // "B" (byte 0x42) sorts before "a" (0x61), the multi-byte "é" sorts after every ASCII key, and
  // the second "b" replaces 1 with 5.
  const AuditImage image = AuditImage().Add("b", 1).Add("é", 2).Add("B", 3).Add("a", 4).Add("b", 5);
  EXPECT_EQ(image.Text(), R"({"B":3,"a":4,"b":5,"é":2})");
}

// The images of the wide records: the same bytes as the record's JSON tree
// (for the audit fields, keyed by their audit keys and sorted).
template <typename R>
std::string TreeAuditFields(const R& record) {
  // std::map sorts the audit keys in the same byte order that Put keeps.
  std::map<std::string, ordered_json> sorted;
  ForEachField<R>([&](const auto& field) {
    if (!field.audit.empty()) sorted.emplace(std::string(field.audit), ToJSON(record.*(field.member)));
  });
  ordered_json object = ordered_json::object();
  // ordered_json keeps insertion order, so the map's sorted order reaches the encoder unchanged.
  for (auto& [key, value] : sorted) object.emplace(key, std::move(value));
  return EncodeAuditJSON(object);
}

TEST(AuditImageTest, RecordImagesMatchTheirJSONForms) {
  for (const char* text : kAwkwardTexts) {
    Employee employee;
    employee.code = text;
    employee.first_name = text;
    employee.department_id = 4;
    // Wrapper types such as PayrollType also get the awkward text, not only the plain string
    // fields.
    employee.payroll_type = PayrollType(text);
    employee.active = true;
    EXPECT_EQ(AuditFieldsImage(employee).Text(), TreeAuditFields(employee)) << text;

    PayrollEntry entry;
    entry.period_id = 2;
    entry.calculation_version = text;
    entry.transport_mode = TransportMode(text);
    entry.regular_minutes = WorkMinutes(480);
    entry.advance = Money(-250);
    EXPECT_EQ(AuditFieldsImage(entry).Text(), TreeAuditFields(entry)) << text;

    EmployeePaySettings settings;
    settings.employee_id = 3;
    settings.valid_from = text;
    settings.valid_to = text;
    settings.transport_mode = TransportMode(text);
    EXPECT_EQ(JSONImage(settings).Text(), EncodeAuditJSON(ToJSON(settings))) << text;
    // Clearing valid_to also checks the null form of an optional field.
    settings.valid_to.reset();
    EXPECT_EQ(JSONImage(settings).Text(), EncodeAuditJSON(ToJSON(settings))) << text;
  }
}

}  // namespace
}  // namespace kelmira
