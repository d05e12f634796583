// The service headers stay free of nlohmann/json: every file that includes a
// service would otherwise compile the JSON library too. A record's JSON field
// list belongs in its service's *_json.h, which only the files that encode or
// decode include. This file fails to compile when a service header brings the
// library in again.
#include "internal/application/actor_provider.h"
#include "internal/application/app_info_service.h"
#include "internal/application/audit_view.h"
#include "internal/application/data_protection_service.h"
#include "internal/application/employee_service.h"
#include "internal/application/loan_service.h"
#include "internal/application/operator_service.h"
#include "internal/application/payroll_entry_service.h"
#include "internal/application/payroll_operation_gate.h"
#include "internal/application/payroll_period_service.h"

#ifdef INCLUDE_NLOHMANN_JSON_HPP_
#error "a service header includes nlohmann/json.hpp; move its JSON field list into the service's *_json.h"
#endif
