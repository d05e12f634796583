/*
 * Creates report files that never replace an existing file and keeps them only if an audit
 * callback succeeds. WriteNewReportFile creates exclusively, writes until every byte is out, syncs
 * and closes, removing the file on any failure. SaveAuditedReport removes the file again when the
 * audit fails and reports both errors if that removal fails too.
 */
#include "shell/report_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "internal/domain/system_error.h"

namespace kelmira::shell {
namespace {

Error SystemError(std::string_view what, int error) { return ErrnoError(error, what); }

// Closes and removes a half-written file; the first error stays the one
// reported.
void Abandon(int fd, const std::string& path) {
  close(fd);
  unlink(path.c_str());
}

}  // namespace

Status WriteNewReportFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // With O_EXCL nothing was opened, so the existing file is left untouched.
    if (errno == EEXIST) return Fail(kErrReportFileExists);
    return Fail(SystemError("open " + path, errno));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    // An interrupted write is retried without advancing `written`.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero-byte write sets no errno, so EIO is reported.
      const Error e = n < 0 ? SystemError("write " + path, errno) : SystemError("write " + path, EIO);
      Abandon(fd, path);
      return Fail(e);
    }
    written += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0) {
    // The error is built before Abandon, whose close and unlink may change errno.
    const Error e = SystemError("sync " + path, errno);
    Abandon(fd, path);
    return Fail(e);
  }
  if (close(fd) != 0) {
    const Error e = SystemError("close " + path, errno);
    unlink(path.c_str());
    return Fail(e);
  }
  return {};
}

Status SaveAuditedReport(const std::string& path, std::string_view bytes, const std::function<Status()>& audit) {
  RETURN_IF_ERROR(WriteNewReportFile(path, bytes));
  const Status recorded = audit();
  if (recorded.has_value()) return {};
  if (unlink(path.c_str()) == 0) {
    return Fail(Error::Format("izvoz nije potvrđen jer audit nije uspio; novostvorena datoteka je uklonjena: %w",
                              recorded.error()));
  }
  // errno is read right after the failed unlink.
  const Error removal = SystemError("unlink " + path, errno);
  return Fail(Error::New("kritično: izvoz je spremljen, audit nije uspio, a nova datoteka nije uklonjena: " +
                         recorded.error().Text() + " (uklanjanje: " + removal.Text() + ")"));
}

}  // namespace kelmira::shell
