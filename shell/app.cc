#include "shell/app.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace kelmira::shell {
namespace {

using std::chrono::seconds;

template <typename... S>
void ClearPINs(S&... pins) {
  (ClearPIN(pins), ...);
}

}  // namespace

void App::Startup(std::shared_ptr<window::WindowContext> ctx) {
  std::lock_guard lock(ctx_mu_);
  ctx_ = std::move(ctx);
}

Result<std::shared_ptr<window::WindowContext>> App::WindowContext() const {
  std::lock_guard lock(ctx_mu_);
  if (ctx_ == nullptr) return Fail(kErrWindowNotReady);
  return ctx_;
}

void App::QuitAfterRestore() {
  const auto ctx = WindowContext();
  if (ctx.has_value()) (*ctx)->Quit();
}

void App::Bind(window::Binder& binder) {
  binder.OnStartup([this](std::shared_ptr<window::WindowContext> ctx) { Startup(std::move(ctx)); });

  binder.Bind("GetAppInfo", seconds(2), [this](const Context& ctx) { return app_info_.Get(ctx); });

  binder.Bind("GetOperatorSession", seconds(5), [this](const Context& ctx) { return operators_.Session(ctx); });
  // The decoded PINs are cleared as soon as the service is done with them.
  binder.Bind("CreateOperator", seconds(10), [this](const Context& ctx, CreateOperatorInput input) {
    auto session = operators_.Create(ctx, input);
    ClearPINs(input.pin, input.pin_confirm, input.current_pin);
    return session;
  });
  binder.Bind("UpdateOperator", seconds(10), [this](const Context& ctx, UpdateOperatorInput input) {
    auto session = operators_.Update(ctx, input);
    ClearPINs(input.new_pin, input.new_pin_confirm, input.current_pin);
    return session;
  });
  binder.Bind("ActivateOperator", seconds(10), [this](const Context& ctx, std::int64_t id, std::string pin) {
    auto session = operators_.Activate(ctx, id, pin);
    ClearPINs(pin);
    return session;
  });
  binder.Bind("DeactivateOperator", seconds(10), [this](const Context& ctx, std::int64_t id, std::string pin) {
    auto session = operators_.Deactivate(ctx, id, pin);
    ClearPINs(pin);
    return session;
  });

  binder.Bind("ListEmployees", seconds(5), [this](const Context& ctx, std::string search, bool include_inactive) {
    return employees_.List(ctx, search, include_inactive);
  });
  binder.Bind("GetEmployee", seconds(5), [this](const Context& ctx, std::int64_t id) { return employees_.Get(ctx, id); });
  binder.Bind("CreateEmployee", seconds(5), [this](const Context& ctx, CreateEmployeeInput input) {
    return employees_.Create(ctx, input);
  });
  binder.Bind("UpdateEmployee", seconds(5), [this](const Context& ctx, EmployeeInput input) {
    return employees_.Update(ctx, input);
  });
  binder.Bind("SaveEmployeePaySettings", seconds(5), [this](const Context& ctx, std::int64_t id, PaySettingsInput input) {
    return employees_.SaveSettings(ctx, id, input);
  });
  binder.Bind("DeactivateEmployee", seconds(5), [this](const Context& ctx, std::int64_t id, std::string reason) {
    return employees_.Deactivate(ctx, id, reason);
  });
  binder.Bind("ListEmployeeAudit", seconds(5), [this](const Context& ctx, std::int64_t id) {
    return employees_.Audit(ctx, id);
  });
  binder.Bind("ListDepartments", seconds(5), [this](const Context& ctx, bool include_inactive) {
    return employees_.ListDepartments(ctx, include_inactive);
  });
  binder.Bind("SaveDepartment", seconds(5), [this](const Context& ctx, LookupInput input) {
    return employees_.SaveDepartment(ctx, input);
  });
  binder.Bind("ListBranches", seconds(5), [this](const Context& ctx, bool include_inactive) {
    return employees_.ListBranches(ctx, include_inactive);
  });
  binder.Bind("SaveBranch", seconds(5), [this](const Context& ctx, LookupInput input) {
    return employees_.SaveBranch(ctx, input);
  });
  binder.Bind("GetOrganizationSettings", seconds(5), [this](const Context& ctx) {
    return employees_.GetOrganizationSettings(ctx);
  });
  binder.Bind("SaveOrganizationSettings", seconds(5), [this](const Context& ctx, OrganizationSettingsInput input) {
    return employees_.SaveOrganizationSettings(ctx, input);
  });

  // No deadline: it only asks the window host to close.
  binder.Bind("QuitAfterRestore", [this](const Context&) { QuitAfterRestore(); });
}

}  // namespace kelmira::shell
