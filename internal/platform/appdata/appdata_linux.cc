// Linux: the XDG data home, created with mkdir(2) and chmod(2).
#if defined(__linux__)

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/domain/system_error.h"
#include "internal/platform/appdata/appdata.h"

namespace kelmira::appdata::detail {
namespace {

Error SystemError(std::string_view op, const std::string& path, int err) {
  return ErrnoError(err, std::string(op) + " " + path);
}

}  // namespace

Result<std::string> LocalAppDataDir() {
  // The XDG base directory rules ignore a relative XDG_DATA_HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    return Fail(Error::New("nije postavljena ni varijabla XDG_DATA_HOME ni HOME"));
  }
  return std::string(home) + "/.local/share";
}

Status CreatePrivateDirectories(const std::string& path) {
  // Walk up to the first folder that exists, then create downwards.
  std::vector<std::string> missing;
  std::string current = path;
  while (!current.empty() && current != "/") {
    struct stat st {};
    if (::stat(current.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Fail(SystemError("mkdir", current, ENOTDIR));
      break;
    }
    // ENOTDIR: a plain file further up; the walk reaches it and reports it.
    if (errno != ENOENT && errno != ENOTDIR) return Fail(SystemError("stat", current, errno));
    missing.push_back(current);
    const auto slash = current.find_last_of('/');
    current = slash == 0 ? "/" : current.substr(0, slash);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      // Another process may have created it in the meantime.
      if (errno == EEXIST) continue;
      return Fail(SystemError("mkdir", *it, errno));
    }
    // mkdir applies the umask; the folder must be the owner's alone whatever it is.
    if (::chmod(it->c_str(), 0700) != 0) return Fail(SystemError("chmod", *it, errno));
  }
  return {};
}

}  // namespace kelmira::appdata::detail

#endif  // defined(__linux__)
