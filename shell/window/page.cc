/*
 * Serves the window's page: embedded assets found by URL path and typed by extension, JSON text
 * that cannot throw, the desktop bridge script and the script that pushes one event into it, plus
 * error answers and an exception guard around operation calls. EventScript's output calls the
 * bridge's hidden dispatcher, which parses the data and queues up to 200 events until the page
 * registers a handler. A failure's ErrorAnswer, as JSON text, is what the bridge script turns back
 * into an Error with a code.
 */
#include "shell/window/page.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

namespace kelmira::window::detail {

namespace {

// Both bridges keep events that arrive before the page registers a handler
// and hand them to the first handler that does.
constexpr char kDesktopBridge[] = R"JS((() => {
  'use strict';
  if (window.kelmiraBridge) return;
  const channel = window.webkit.messageHandlers.kelmira;
  const handlers = new Set();
  const backlog = [];
  // A failed call's message is {"error": text, "code": code} as JSON text.
  const toError = (e) => {
    let text = typeof e === 'string' ? e : (e && typeof e.message === 'string') ? e.message : String(e);
    let code;
    try {
      const answer = JSON.parse(text);
      if (answer && typeof answer.error === 'string') {
        text = answer.error;
        if (typeof answer.code === 'string') code = answer.code;
      }
    } catch (_) {
      // A plain text: the bridge's own failure.
    }
    const error = new Error(text);
    if (code !== undefined) error.code = code;
    return error;
  };
  const deliver = (handler, name, data) => {
    try { handler(name, data); } catch (e) { console.error(e); }
  };
  Object.defineProperty(window, '__kelmiraDispatch', {
    value: (name, dataText) => {
      const data = JSON.parse(dataText);
      if (handlers.size === 0) {
        if (backlog.length < 200) backlog.push([name, data]);
        return;
      }
      for (const handler of [...handlers]) deliver(handler, name, data);
    },
  });
  const bridge = {
    mode: 'desktop',
    call(name, args) {
      let message;
      try {
        message = JSON.stringify([String(name), args === undefined ? [] : args]);
      } catch (e) {
        return Promise.reject(toError(e));
      }
      return channel.postMessage(message).then((value) => value, (e) => { throw toError(e); });
    },
    onEvent(handler) {
      handlers.add(handler);
      for (const [name, data] of backlog.splice(0)) deliver(handler, name, data);
      return () => { handlers.delete(handler); };
    },
  };
  Object.defineProperty(window, 'kelmiraBridge', { value: Object.freeze(bridge) });
  // Tells the window once the page's first frame is on screen: a frame has
  // been drawn when the frame after it begins.
  const frames = window.webkit.messageHandlers.kelmiraFrame;
  const afterFirstFrame = () =>
    requestAnimationFrame(() => requestAnimationFrame(() => frames.postMessage('')));
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', afterFirstFrame, { once: true });
  } else {
    afterFirstFrame();
  }
})();
)JS";

// One row of the extension table; text marks the types that ContentType gives a UTF-8 charset.
struct MimeEntry {
  std::string_view extension;
  std::string_view type;
  bool text;
};

// Extensions are stored lower-case with their dot, because FindMime lowercases the input before
// its linear scan.
constexpr std::array<MimeEntry, 18> kMimeTypes{{
    {".html", "text/html", true},
    {".htm", "text/html", true},
    {".js", "text/javascript", true},
    {".mjs", "text/javascript", true},
    {".css", "text/css", true},
    {".json", "application/json", true},
    {".map", "application/json", true},
    {".txt", "text/plain", true},
    {".svg", "image/svg+xml", true},
    {".png", "image/png", false},
    {".jpg", "image/jpeg", false},
    {".jpeg", "image/jpeg", false},
    {".gif", "image/gif", false},
    {".webp", "image/webp", false},
    {".ico", "image/x-icon", false},
    {".woff", "font/woff", false},
    {".woff2", "font/woff2", false},
    {".ttf", "font/ttf", false},
}};

const MimeEntry* FindMime(std::string_view name) {
  // The last dot decides. A slash after it means the dot sits in a folder name, so
  // "assets.v2/README" has no extension.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return nullptr;
  // Copied so that it can be lowercased: "ICON.PNG" becomes ".png" and matches.
  std::string extension(name.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const MimeEntry& entry : kMimeTypes) {
    if (entry.extension == extension) return &entry;
  }
  return nullptr;
}

}  // namespace

// A linear scan comparing whole names, so case and every character count. Only one leading slash
// is removed, so "//a.js" looks for "/a.js".
const embedded::File* FindAsset(const std::vector<embedded::File>* assets, std::string_view path) {
  if (assets == nullptr) return nullptr;
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  for (const embedded::File& file : *assets) {
    if (file.name == path) return &file;
  }
  return nullptr;
}

std::string_view MimeType(std::string_view name) {
  const MimeEntry* entry = FindMime(name);
  return entry != nullptr ? entry->type : "application/octet-stream";
}

std::string ContentType(std::string_view name) {
  const MimeEntry* entry = FindMime(name);
  if (entry == nullptr) return "application/octet-stream";
  std::string type(entry->type);
  if (entry->text) type += "; charset=utf-8";
  return type;
}

// Indent -1 gives compact output. The replace handler writes invalid UTF-8 as U+FFFD instead of
// throwing, and ascii escapes every character above 0x7F.
std::string JsonText(const nlohmann::json& value, bool ascii) {
  return value.dump(-1, ' ', ascii, nlohmann::json::error_handler_t::replace);
}

std::string JsonText(const nlohmann::ordered_json& value, bool ascii) {
  return value.dump(-1, ' ', ascii, nlohmann::ordered_json::error_handler_t::replace);
}

std::string_view DesktopBridgeScript() { return kDesktopBridge; }

std::string_view CpuPaintStyleSheet() { return ":root { --shadow: none !important; }"; }

// Data is encoded twice: first to JSON text, then that text as a JSON string literal, so the
// script holds only two quoted literals and the bridge parses the data itself. ASCII escaping
// keeps every byte printable, so characters such as U+2028 cannot break the script's string. The
// leading check makes the call do nothing when the bridge was never defined.
std::string EventScript(std::string_view name, const nlohmann::json& data) {
  const nlohmann::json name_literal = std::string(name);
  const nlohmann::json data_literal = JsonText(data);
  return "window.__kelmiraDispatch && window.__kelmiraDispatch(" + JsonText(name_literal, true) + ", " +
         JsonText(data_literal, true) + ");";
}

// An empty code from CodeOf stands for none and gives the fallback.
std::string_view ErrorCode(const Error& error) {
  const std::string_view code = CodeOf(error);
  return code.empty() ? std::string_view("INTERNAL") : code;
}

// ordered_json keeps "error" before "code" in the written text.
nlohmann::ordered_json ErrorAnswer(const Error& error) {
  return nlohmann::ordered_json{{"error", error.Text()}, {"code", std::string(ErrorCode(error))}};
}

// The prefix is built before the try, so only the call itself is guarded. A standard exception
// adds its what() text; anything else leaves the prefix alone.
Result<std::string> SafeCallText(Dispatcher& dispatcher, std::string_view operation, const nlohmann::json& args) {
  const std::string prefix = "neočekivana pogreška operacije " + std::string(operation);
  try {
    return dispatcher.CallText(operation, args);
  } catch (const std::exception& e) {
    return Fail(Error::New(prefix + ": " + e.what()));
  } catch (...) {
    return Fail(Error::New(prefix));
  }
}

}  // namespace kelmira::window::detail

namespace kelmira::window {

// Shorthand that emits the event with nullptr as its data.
void WindowContext::Emit(std::string_view name) { Emit(name, nullptr); }

// An error passes through unchanged; a value is written by JsonText without ASCII escaping.
Result<std::string> Dispatcher::CallText(std::string_view operation, const nlohmann::json& args) {
  Result<nlohmann::ordered_json> result = Call(operation, args);
  if (!result.has_value()) return Fail(result.error());
  return detail::JsonText(*result);
}

}  // namespace kelmira::window
