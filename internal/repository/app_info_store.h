// What the about and status views read of the database: whether it answers
// and the schema version it has. Implementations must be safe to call from
// several threads.
#pragma once

#include <cstdint>

#include "internal/domain/context.h"
#include "internal/domain/error.h"

namespace kelmira {

class AppInfoStore {
 public:
  virtual ~AppInfoStore() = default;

  // The highest version recorded in schema_migrations, 0 when none is, read
  // after a statement that shows the database answers. Fails when the
  // database cannot be reached in time or has no schema_migrations.
  virtual Result<std::int64_t> SchemaVersion(const Context& ctx) = 0;
};

}  // namespace kelmira
