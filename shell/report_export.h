// Saving a generated report where the user chose: a new file only (never an
// existing one), flushed to disk, kept only when its export is recorded in the
// audit trail. Safe to call from several threads (each call works on its own
// file).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "internal/application/reports/report_service.h"
#include "internal/domain/error.h"
#include "shell/dialog_path.h"
#include "shell/window/window_host.h"

namespace kelmira {

// The result of both exports. In namespace kelmira, where the JSON hooks are
// found for it.
struct ReportExportResult {
  bool saved = false;
  std::string path;  // empty when nothing was saved
};

}  // namespace kelmira

namespace kelmira::shell {

inline constexpr Sentinel kErrReportFileExists{"odabrana datoteka već postoji; odaberite novi naziv",
                                               "REPORT_FILE_EXISTS"};

// Creates `path` exclusively with mode 0600, writes all of `bytes`, flushes
// them to stable storage and closes the file. Errors: kErrReportFileExists
// when the path exists (it is left untouched); any other creation, write,
// flush or close error as the system reports it, after which no file is left.
Status WriteNewReportFile(const std::string& path, std::string_view bytes);

// WriteNewReportFile, then `audit`. When the audit fails the new file is
// removed again: "izvoz nije potvrđen jer audit nije uspio; novostvorena
// datoteka je uklonjena: <audit error>", or, when even the removal fails,
// "kritično: izvoz je spremljen, audit nije uspio, a nova datoteka nije
// uklonjena: <audit error> (uklanjanje: <removal error>)".
Status SaveAuditedReport(const std::string& path, std::string_view bytes, const std::function<Status()>& audit);

// The whole export of one report as the page asks for it: generate under
// `deadline`; on success ask for the path in the save dialog; write and audit
// under a fresh `deadline` that starts when the dialog has closed, so the time
// the user spends choosing a folder never counts. A generation error is
// returned before any dialog; a cancelled dialog gives an unsaved result; a
// path the system cannot name exactly is refused (DialogPath) before the
// file is created.
struct ReportExportKind {
  std::string dialog_title;
  window::FileFilter filter;
};

template <typename Generated>
Result<ReportExportResult> ExportReport(
    window::WindowContext& window, std::chrono::steady_clock::duration deadline, const ReportExportKind& kind,
    const std::function<Result<Generated>(const Context&)>& generate,
    const std::function<std::string_view(const Generated&)>& bytes,
    const std::function<Status(const Context&, const Generated&, std::string_view)>& record) {
  ASSIGN_OR_RETURN(const Generated report, generate(Context::Background().WithTimeout(deadline)));
  ASSIGN_OR_RETURN(
      const std::string path,
      DialogPath(window.SaveFileDialog(window::DialogOptions{kind.dialog_title, report.file_name, {kind.filter}})));
  if (path.empty()) return ReportExportResult{};
  const Context save_ctx = Context::Background().WithTimeout(deadline);
  const std::string base = path.substr(path.find_last_of('/') + 1);
  RETURN_IF_ERROR(SaveAuditedReport(path, bytes(report), [&] { return record(save_ctx, report, base); }));
  return ReportExportResult{true, path};
}

}  // namespace kelmira::shell
