#include "internal/application/backup/leftovers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "internal/application/backup/manager.h"
#include "internal/domain/json.h"
#include "internal/domain/records.h"
#include "internal/platform/files/files.h"

namespace kelmira::backup {
namespace {

constexpr std::string_view kRecordPrefix = "manual-backup-";
constexpr std::string_view kRecordSuffix = ".target";
// What older versions appended to a file written before its rename; in the
// program's own folders these are leftovers as well.
constexpr std::string_view kOlderPartialSuffix = ".partial";

std::string Join(std::string_view folder, std::string_view name) {
  return (std::filesystem::path(folder) / name).string();
}

bool IsTemporaryName(std::string_view name) {
  return name.ends_with(kOlderPartialSuffix) || name.ends_with(std::string(kOlderPartialSuffix) + "-journal");
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Cleanup {
 public:
  // Removes `path` when it is a regular file.
  void Remove(const std::string& path) {
    const Result<files::Info> info = files::Stat(path);
    if (!info.has_value()) {
      result_.failures.push_back(info.error());
      return;
    }
    if (info->kind != files::Kind::kRegular) return;
    if (const Status removed = files::RemoveIfExists(path); !removed.has_value()) {
      result_.failures.push_back(removed.error());
      return;
    }
    result_.removed.push_back(path);
  }

  // The names in `folder`, sorted; none when the folder is not there.
  std::vector<std::string> Names(const std::string& folder) {
    const Result<files::Info> info = files::Stat(folder);
    if (!info.has_value() || info->kind != files::Kind::kDirectory) return {};
    Result<std::vector<std::string>> names = files::List(folder);
    if (!names.has_value()) {
      result_.failures.push_back(names.error());
      return {};
    }
    std::sort(names->begin(), names->end());
    return *std::move(names);
  }

  void RemoveTemporaryFiles(const std::string& folder) {
    for (const std::string& name : Names(folder)) {
      if (IsTemporaryName(name)) Remove(Join(folder, name));
    }
  }

  // A manifest in the backup folder whose copy is not there.
  void RemoveOrphanManifests(const std::string& backup_dir) {
    for (const std::string& name : Names(backup_dir)) {
      if (!name.ends_with(".db.json")) continue;
      const std::string manifest = Join(backup_dir, name);
      const Result<files::Info> copy = files::Stat(manifest.substr(0, manifest.size() - 5));
      if (copy.has_value() && copy->kind == files::Kind::kMissing) Remove(manifest);
    }
  }

  void FinishManualBackups(const std::string& data_dir) {
    for (const std::string& name : Names(data_dir)) {
      if (!name.starts_with(kRecordPrefix) || !name.ends_with(kRecordSuffix)) continue;
      const std::string record = Join(data_dir, name);
      const std::string target = ReadText(record);
      if (!target.empty()) {
        // Not reachable now (a removed USB stick): the record waits for a later start.
        const Result<files::Info> folder = files::Stat(std::filesystem::path(target).parent_path().string());
        if (!folder.has_value() || folder->kind != files::Kind::kDirectory) continue;
        Remove(PartialPath(target));
        Remove(PartialJournalPath(target));
        Remove(PartialPath(target + ".json"));
        RemoveManifestWithoutCopy(target);
      }
      Remove(record);
    }
  }

  LeftoverCleanup Take() && { return std::move(result_); }

 private:
  // The manifest beside `target` when the copy never arrived and the
  // manifest is the one written for it (a user's own file of that name is
  // left alone).
  void RemoveManifestWithoutCopy(const std::string& target) {
    const Result<files::Info> copy = files::Stat(target);
    if (!copy.has_value() || copy->kind != files::Kind::kMissing) return;
    const std::string manifest = target + ".json";
    const Result<BackupInfo> described = DecodeJSONText<BackupInfo>(ReadText(manifest));
    if (described.has_value() && described->path == target) Remove(manifest);
  }

  LeftoverCleanup result_;
};

}  // namespace

std::string PartialPath(std::string_view final_path) { return std::string(final_path) + std::string(kPartialSuffix); }

std::string PartialJournalPath(std::string_view final_path) { return PartialPath(final_path) + "-journal"; }

Result<std::string> RecordManualBackup(std::string_view data_dir, std::string_view target,
                                       std::chrono::system_clock::time_point now) {
  const std::string record =
      Join(data_dir, std::string(kRecordPrefix) + detail::Stamp(now) + std::string(kRecordSuffix));
  RETURN_IF_ERROR(detail::WriteFileAtomic(record, target));
  return record;
}

LeftoverCleanup RemoveLeftovers(std::string_view data_dir_in) {
  Cleanup cleanup;
  const std::string data_dir(data_dir_in);
  const std::string backup_dir = Join(data_dir, "backups");
  cleanup.FinishManualBackups(data_dir);
  cleanup.RemoveTemporaryFiles(data_dir);
  cleanup.RemoveTemporaryFiles(backup_dir);
  cleanup.RemoveOrphanManifests(backup_dir);
  return std::move(cleanup).Take();
}

}  // namespace kelmira::backup
