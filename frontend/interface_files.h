// The web interface compiled into the program: index.html, assets/app.js,
// assets/app.css and icon.png (a placeholder page when built without npm).
// Read-only after start; safe to use from any thread.
#pragma once

#include <vector>

#include "internal/platform/embedded/embedded.h"

namespace kelmira::embedded {

// Every interface file with its path relative to the page's root folder.
const std::vector<File>& InterfaceFiles();

}  // namespace kelmira::embedded
