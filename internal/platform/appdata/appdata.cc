/*
 * Resolves an environment's per-user data folder and its database file. Dir appends
 * Vantor/Kelmira/<environment> to the platform folder, makes the path absolute and normal, and
 * creates it. DatabasePath only joins a fixed file name and never touches the disk.
 */
#include "internal/platform/appdata/appdata.h"

#include <filesystem>
#include <system_error>

#include "internal/domain/system_error.h"

namespace kelmira::appdata {
namespace {

Error UnknownEnvironment(std::string_view environment) {
  return Error::New("nepoznato aplikacijsko okruzenje " + Quote(environment));
}

}  // namespace

Result<std::string> Dir(std::string_view environment) {
  ASSIGN_OR_RETURN(const std::string base, detail::LocalAppDataDir(), "lokalni application data direktorij");
  // This check comes after the base-folder lookup, so with HOME unset that error wins; it comes
  // before anything is created, so an unknown name makes no folders.
  if (environment != kProduction && environment != kDevelopment) return Fail(UnknownEnvironment(environment));

  std::filesystem::path joined = std::filesystem::path(base) / "Vantor" / "Kelmira" / std::string(environment);
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(joined, ec);
  if (ec) return Fail("normaliziranje putanje", ErrnoError(ec.value(), joined.string()));
  // lexically_normal drops "." and ".." segments, so an XDG_DATA_HOME of root/xdg/./sub/../ still
  // ends in root/xdg/Vantor/Kelmira/production.
  const std::string folder = absolute.lexically_normal().string();
  RETURN_IF_ERROR(detail::CreatePrivateDirectories(folder), "kreiranje direktorija");
  return folder;
}

Result<std::string> DatabasePath(std::string_view folder, std::string_view environment) {
  std::string_view file_name;
  if (environment == kProduction) {
    file_name = "kelmira.db";
  } else if (environment == kDevelopment) {
    file_name = "kelmira-development.db";
  } else {
    return Fail(UnknownEnvironment(environment));
  }
  return (std::filesystem::path(folder) / file_name).string();
}

}  // namespace kelmira::appdata
