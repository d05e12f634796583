// What both window hosts serve to the page: the embedded files with their
// MIME types, the desktop bridge script and the script that delivers an
// event. Pure functions over constant data; safe from any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/error.h"
#include "internal/platform/embedded/embedded.h"
#include "shell/window/window_host.h"

namespace kelmira::window::detail {

// The page's security policy (the browser host also sends frame-ancestors).
inline constexpr char kContentSecurityPolicy[] =
    "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; font-src 'self' data:; object-src 'none'; base-uri 'none'";

// The embedded file for a URL path ("/" or "" is "index.html"; one leading
// '/' is dropped, the rest must match a file's name exactly); nullptr when
// there is none.
const embedded::File* FindAsset(const std::vector<embedded::File>* assets, std::string_view path);

// The MIME type by file extension ("application/octet-stream" when unknown).
std::string_view MimeType(std::string_view name);

// The HTTP Content-Type: the MIME type with "; charset=utf-8" for text.
std::string ContentType(std::string_view name);

// JSON text that never throws: invalid UTF-8 is replaced, and with
// `ascii` every non-ASCII character is written as a \u escape.
std::string JsonText(const nlohmann::json& value, bool ascii = false);
std::string JsonText(const nlohmann::ordered_json& value, bool ascii = false);

// Defines window.kelmiraBridge over WebKit's script message handler
// "kelmira"; injected at document start in the desktop window.
std::string_view DesktopBridgeScript();

// A user style sheet for a window that paints on the CPU: it drops the soft
// shadow of the page's cards (the page's --shadow). Blurring that shadow
// behind every card made the first frame several times slower to paint
// without a GPU; the cards keep their borders.
std::string_view CpuPaintStyleSheet();

// The script that hands one event to the desktop bridge. Name and data
// travel as JSON string literals only.
std::string EventScript(std::string_view name, const nlohmann::json& data);

// The stable code the page gets beside a failed operation's text: the code of
// the outermost sentinel in the chain that has one, else "INTERNAL".
std::string_view ErrorCode(const Error& error);

// A failed operation's answer, {"error": <text>, "code": <ErrorCode>}: the
// browser host's reply body, and as JSON text the desktop bridge's error
// message, which its script turns back into an Error with a code.
nlohmann::ordered_json ErrorAnswer(const Error& error);

// dispatcher.CallText with any exception turned into an error text, so that
// no exception leaves a host's worker thread.
Result<std::string> SafeCallText(Dispatcher& dispatcher, std::string_view operation, const nlohmann::json& args);

}  // namespace kelmira::window::detail
