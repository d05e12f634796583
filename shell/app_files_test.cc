// The bound operations that read or write a file the user chose in a dialog:
// a path the system cannot name exactly is refused before anything is
// written, and what the system refuses (a full disk, a read-only one, a
// missing folder, an overlong name) reaches the page as a Croatian sentence
// and the process log in the system's own words.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "internal/application/backup/manager.h"
#include "internal/application/data_protection_service.h"
#include "internal/application/reports/report_fixture.h"
#include "internal/repository/sqlite/testing/small_disk.h"
#include "migrations/migrations.h"
#include "shell/app.h"
#include "shell/window/binding.h"

namespace kelmira::shell {
namespace {

using namespace std::string_literals;

constexpr std::string_view kUnsupportedPath =
    "putanja datoteke sadrži znakove koje sustav ne podržava; odaberite drugi naziv";

// A window whose save and open dialogs both answer with `answer` and that
// remembers the events sent to the page.
class ChoosingWindow final : public window::WindowContext {
 public:
  void Emit(std::string_view name, const nlohmann::json&) override {
    std::lock_guard lock(mu_);
    events_.emplace(name);
    cv_.notify_all();
  }
  Result<std::string> SaveFileDialog(const window::DialogOptions&) override { return answer; }
  Result<std::string> OpenFileDialog(const window::DialogOptions&) override { return answer; }
  void Quit() override {}
  bool Done() const override { return false; }

  void WaitForEvent(const std::string& name) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return events_.contains(name); });
  }

  std::string answer;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<std::string> events_;
};

// The report fixture's locked March with the whole facade over it: reports,
// data protection with the real backup manager. The start's monthly backup
// is made before a test begins, and a valid manual backup lies in the folder
// "chosen", where the dialogs point.
class AppFilesTest : public test_support::ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    auto schema = backup::KnownSchemaOf(embedded::MigrationFiles());
    ASSERT_TRUE(schema.has_value());
    auto manager = backup::NewManager(db_, dir_.File("kelmira.db"), dir_.path().string(), *schema);
    ASSERT_TRUE(manager.has_value()) << manager.error().Text();
    manager_ = *std::move(manager);
    operators_ = std::make_unique<OperatorService>(*store_);
    employees_ = std::make_unique<EmployeeService>(*store_, &actors_);
    app_info_ = std::make_unique<AppInfoService>("Kelmira Vantor", "test", store_.get());
    reports_ = std::make_unique<ReportService>(*store_, &actors_);
    data_ = std::make_unique<DataProtectionService>(*manager_, *store_, "production", &actors_);
    app_ = std::make_unique<App>(*app_info_, *operators_, *employees_, data_.get());
    app_->SetReportService(reports_.get());
    app_->Bind(binder_);

    window_ = std::make_shared<ChoosingWindow>();
    binder_.Startup(window_);
    window_->WaitForEvent(std::string(kDataProtectionUpdatedEvent));

    chosen_ = dir_.path() / "chosen";
    std::filesystem::create_directory(chosen_);
    const Result<BackupInfo> valid = manager_->CreateManual(ctx_, (chosen_ / "valid.db").string());
    ASSERT_TRUE(valid.has_value()) << valid.error().Text();
  }

  void TearDown() override { app_->Shutdown(); }

  // Every file and folder under the test's folder, with its size, and the
  // audit rows: what a refused call must leave as it was.
  std::string Snapshot() {
    std::string out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      const std::string name = entry.path().string();
      if (name.ends_with("-wal") || name.ends_with("-shm")) continue;
      out += name + (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : "/") + "\n";
    }
    return out + Query("SELECT COUNT(*) FROM audit_log");
  }

  std::string MarchFilter(std::string_view type) {
    return R"({"type":")" + std::string(type) + R"(","periodId":)" + std::to_string(march_) + "}";
  }

  std::unique_ptr<backup::Manager> manager_;
  std::unique_ptr<OperatorService> operators_;
  std::unique_ptr<EmployeeService> employees_;
  std::unique_ptr<AppInfoService> app_info_;
  std::unique_ptr<ReportService> reports_;
  std::unique_ptr<DataProtectionService> data_;
  std::unique_ptr<App> app_;
  window::Binder binder_;
  std::shared_ptr<ChoosingWindow> window_;
  std::filesystem::path chosen_;
};

// A NUL would cut the path short in every system call (the backup, the
// export or the validation would then act on another file than the one
// named); a path that is not valid UTF-8 (a lone surrogate decoded from the
// page's JSON, stray bytes) cannot be shown or sent back to the page as it is.
TEST_F(AppFilesTest, DialogAnswersTheSystemCannotNameAreRefusedBeforeAnythingIsWritten) {
  struct Path {
    const char* name;
    std::string file;  // inside "chosen"
  };
  const Path paths[] = {
      {"NUL in the middle", "backup\0.evil.db"s},
      {"NUL at the end", "backup.db\0"s},
      {"NUL after an existing backup", "valid.db\0.x"s},
      {"lone surrogate", "sur\xED\xB2\x80.db"},
      {"invalid UTF-8", "kopija-\xFF\xFE.db"},
      {"overlong slash",
       "a\xC0\xAF"
       "b.db"},
  };
  struct Operation {
    const char* name;
    std::string args;
  };
  const Operation operations[] = {
      {"CreateManualBackup", "[]"},
      {"ValidateBackupFile", "[]"},
      {"PrepareDatabaseRestore", R"(["povrat nakon pogrešnog unosa", "4821"])"},
      {"ExportReportPDF", "[" + MarchFilter("CASH_ORDER") + "]"},
      {"ExportReportExcel", "[" + MarchFilter("MONTHLY_OVERVIEW") + "]"},
  };
  for (const Operation& op : operations) {
    for (const Path& p : paths) {
      const std::string before = Snapshot();
      window_->answer = (chosen_ / "").string() + p.file;
      const Result<nlohmann::ordered_json> result = binder_.Call(op.name, nlohmann::json::parse(op.args));
      EXPECT_EQ(result.has_value()
                    ? "accepted: " + result->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                    : result.error().Text(),
                kUnsupportedPath)
          << op.name << ", " << p.name;
      EXPECT_EQ(Snapshot(), before) << op.name << ", " << p.name;
    }
  }
}

TEST_F(AppFilesTest, SystemRefusalsReachThePageInCroatianAndTheLogInTheSystemsWords) {
  using sqlite::test_support::SmallDisk;
  const std::string small = (chosen_ / "mali-disk").string();
  std::filesystem::create_directory(small);
  struct Case {
    const char* name;
    std::optional<SmallDisk> disk;  // mounted over chosen/mali-disk for the call
    std::string operation;
    std::string args;
    std::string file;    // the dialog's answer
    std::string text;    // what the page gets
    std::string logged;  // what the process log must hold beside it
  };
  const std::string long_name(300, 'n');
  const Case cases[] = {
      {"full disk, manual backup", SmallDisk{64 * 1024, false}, "CreateManualBackup", "[]", small + "/kopija.db",
       "izrada SQLite sigurnosne kopije: Disk je pun: oslobodite prostor i pokušajte ponovno.",
       "database or disk is full"},
      {"full disk, PDF", SmallDisk{4096, false}, "ExportReportPDF", "[" + MarchFilter("CASH_ORDER") + "]",
       small + "/nalog.pdf", "Disk je pun: oslobodite prostor i pokušajte ponovno.",
       "(write " + small + "/nalog.pdf: No space left on device)"},
      {"read-only disk, workbook", SmallDisk{64 * 1024, true}, "ExportReportExcel",
       "[" + MarchFilter("MONTHLY_OVERVIEW") + "]", small + "/pregled.xlsx",
       "Datoteka ili disk dopuštaju samo čitanje: omogućite pisanje ili odaberite drugo mjesto.",
       "(open " + small + "/pregled.xlsx: Read-only file system)"},
      {"read-only disk, manual backup", SmallDisk{64 * 1024, true}, "CreateManualBackup", "[]", small + "/kopija.db",
       "Datoteka ili disk dopuštaju samo čitanje: omogućite pisanje ili odaberite drugo mjesto.",
       "Read-only file system"},
      {"missing folder, PDF", std::nullopt, "ExportReportPDF", "[" + MarchFilter("CASH_ORDER") + "]",
       (chosen_ / "nema" / "nalog.pdf").string(),
       "Datoteka ili mapa ne postoji: provjerite putanju i pokušajte ponovno.", "No such file or directory"},
      {"overlong name, PDF", std::nullopt, "ExportReportPDF", "[" + MarchFilter("CASH_ORDER") + "]",
       (chosen_ / (long_name + ".pdf")).string(),
       "Naziv datoteke ili mape je predug: odaberite kraći naziv ili mapu bliže vrhu diska.", "File name too long"},
      {"overlong name, manual backup", std::nullopt, "CreateManualBackup", "[]",
       (chosen_ / (long_name + ".db")).string(),
       "Naziv datoteke ili mape je predug: odaberite kraći naziv ili mapu bliže vrhu diska.", "File name too long"},
  };
  for (const Case& c : cases) {
    window_->answer = c.file;
    std::optional<Result<nlohmann::ordered_json>> result;
    testing::internal::CaptureStderr();
    const auto call = [&] { result = binder_.Call(c.operation, nlohmann::json::parse(c.args)); };
    Status ran;
    if (c.disk.has_value()) {
      ran = sqlite::test_support::RunOnSmallDisk(small, *c.disk, call);
    } else {
      call();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    if (!ran.has_value()) {
      GTEST_SKIP() << "no mount namespace for a small file system (" << ran.error().Text() << "); run the test as root";
    }
    ASSERT_TRUE(result.has_value()) << c.name;
    ASSERT_FALSE(result->has_value()) << c.name << ": " << result->value().dump();
    EXPECT_EQ(result->error().Text(), c.text) << c.name;
    EXPECT_NE(log.find("operacija " + c.operation + " nije uspjela: " + c.text + " ("), std::string::npos)
        << c.name << ": " << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(c.file, ec)) << c.name;
  }
}

}  // namespace
}  // namespace kelmira::shell
