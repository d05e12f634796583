// The per-user data folder of an environment and the database file in it.
// Stateless; safe to call from several threads.
#pragma once

#include <string>
#include <string_view>

#include "internal/domain/error.h"

namespace kelmira::appdata {

inline constexpr std::string_view kProduction = "production";
inline constexpr std::string_view kDevelopment = "development";

// The absolute data folder of `environment`: the user's local
// application-data folder followed by Vantor/Kelmira/<environment>. Missing
// folders are created with permission bits 0700. Fails with
// "lokalni application data direktorij: ...", "nepoznato aplikacijsko
// okruzenje \"...\"", "normaliziranje putanje: ..." or
// "kreiranje direktorija: ...".
Result<std::string> Dir(std::string_view environment);

// `folder` joined with "kelmira.db" (production) or "kelmira-development.db"
// (development); pure path arithmetic, nothing is touched on disk. Any other
// environment fails with "nepoznato aplikacijsko okruzenje \"...\"".
Result<std::string> DatabasePath(std::string_view folder, std::string_view environment);

namespace detail {

// Implemented once per operating system (appdata_linux.cc, ...).

// The user's local application-data folder as the platform reports it.
Result<std::string> LocalAppDataDir();

// Creates `path` (absolute, normalised) and every missing parent, each new
// folder accessible to the owner only. Existing folders keep their mode.
Status CreatePrivateDirectories(const std::string& path);

}  // namespace detail
}  // namespace kelmira::appdata
