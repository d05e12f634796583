// The program's fixed identity: product name and version, the environment it
// runs in, and the texts of its start. Constants only; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace kelmira::shell {

inline constexpr std::string_view kProductName = "Kelmira Vantor";
inline constexpr std::string_view kProductVersion = "1.3.7";

// The process always runs in production; "development" only changes names.
inline constexpr std::string_view kEnvironment = "production";

// Prefix of the single-instance lock; the environment name follows it.
inline constexpr std::string_view kLockNamePrefix = "Ardelis.KelmiraVantor.";

inline constexpr std::string_view kAlreadyRunningMessage =
    "Aplikacija Kelmira Vantor već je pokrenuta na ovom računalu.\n\n"
    "Zatvorite postojeći prozor prije ponovnog pokretanja.";

// "Ardelis.KelmiraVantor.production".
inline std::string LockName() { return std::string(kLockNamePrefix) + std::string(kEnvironment); }

}  // namespace kelmira::shell
