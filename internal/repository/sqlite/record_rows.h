// The SQL forms of the wide records, derived from their field tables
// (internal/domain/record_fields.h): select lists, insert and update column
// lists, binds, and the row scan by column label. Used only inside the
// store's own files. The lists are built once, on first use; safe to use
// from several threads.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/domain/error.h"
#include "internal/domain/record_fields.h"
#include "internal/domain/records.h"
#include "internal/repository/sqlite/database.h"

namespace kelmira::sqlite::detail {

// Fields that are columns of the record's table or expressions over a select.
constexpr bool IsRead(FieldColumn use) { return use != FieldColumn::kNone; }
// Fields an insert writes.
constexpr bool IsInserted(FieldColumn use) { return use == FieldColumn::kWritten || use == FieldColumn::kInserted; }

// The statement a record's fields are bound for: the insert writes the
// kWritten and kInserted fields, an update only the kWritten ones.
enum class Write { kInsert, kUpdate };

constexpr bool IsWritten(FieldColumn use, Write write) {
  return write == Write::kInsert ? IsInserted(use) : use == FieldColumn::kWritten;
}

// The label of a field's column in a select: "<alias>_<name>", e.g.
// "pe_waiting_amount", so that two records in one select never clash.
template <typename R>
const std::array<std::string, kFieldCount<R>>& ColumnLabels() {
  static const std::array<std::string, kFieldCount<R>> labels = [] {
    std::array<std::string, kFieldCount<R>> out;
    std::size_t i = 0;
    ForEachField<R>(
        [&](const auto& field) { out[i++] = std::string(FieldTable<R>::kSqlAlias) + "_" + std::string(field.name); });
    return out;
  }();
  return labels;
}

// "pe.id AS pe_id, pe.period_id AS pe_period_id, ...": every field read from
// the database, with the table under its alias (FieldTable<R>::kSqlAlias)
// and any joins the expressions name in the FROM clause.
template <typename R>
const std::string& SelectList() {
  static const std::string list = [] {
    std::string out;
    std::size_t i = 0;
    ForEachField<R>([&](const auto& field) {
      const std::string& label = ColumnLabels<R>()[i++];
      if (!IsRead(field.column_use)) return;
      if (!out.empty()) out += ", ";
      if (field.column_use != FieldColumn::kExpression) {
        out += FieldTable<R>::kSqlAlias;
        out += '.';
      }
      out += field.column;
      out += " AS ";
      out += label;
    });
    return out;
  }();
  return list;
}

// The number of fields `write` binds.
template <typename R>
constexpr int WrittenCount(Write write) {
  int n = 0;
  ForEachField<R>([&](const auto& field) {
    if (IsWritten(field.column_use, write)) ++n;
  });
  return n;
}

// "INSERT INTO <table> (<inserted columns>) VALUES (?, ..., ?)", in table
// order, for BindFields(..., Write::kInsert).
template <typename R>
const std::string& InsertSql() {
  static const std::string sql = [] {
    std::string columns;
    std::string values;
    ForEachField<R>([&](const auto& field) {
      if (!IsInserted(field.column_use)) return;
      columns += columns.empty() ? "" : ", ";
      columns += field.column;
      values += values.empty() ? "?" : ", ?";
    });
    return "INSERT INTO " + std::string(FieldTable<R>::kSqlTable) + " (" + columns + ") VALUES (" + values + ")";
  }();
  return sql;
}

// "<column> = ?, ..." over the kWritten columns, in table order, for
// BindFields(..., Write::kUpdate); with `from_excluded` each takes
// "excluded.<column>" instead (an upsert's DO UPDATE).
template <typename R>
std::string Assignments(bool from_excluded) {
  std::string out;
  ForEachField<R>([&](const auto& field) {
    if (field.column_use != FieldColumn::kWritten) return;
    out += out.empty() ? "" : ", ";
    out += field.column;
    out += " = ";
    if (from_excluded) {
      out += "excluded.";
      out += field.column;
    } else {
      out += '?';
    }
  });
  return out;
}

template <typename T>
struct IsTextCode : std::false_type {};
template <typename Tag>
struct IsTextCode<TextCode<Tag>> : std::true_type {};

template <typename T>
Status BindValue(Statement& stmt, int index, const T& value) {
  if constexpr (std::same_as<T, Money> || std::same_as<T, BasisPoints> || std::same_as<T, WorkMinutes>) {
    return stmt.Bind(index, value.Value());
  } else if constexpr (IsTextCode<T>::value) {
    return stmt.Bind(index, value.Text());
  } else if constexpr (std::same_as<T, bool>) {
    return stmt.Bind(index, std::int64_t{value ? 1 : 0});
  } else {
    return stmt.Bind(index, value);
  }
}

// Binds the fields of `record` that `write` writes, in table order, to
// parameters first, first + 1, ...
template <typename R>
Status BindFields(Statement& stmt, const R& record, Write write, int first = 1) {
  int index = first;
  Status status;
  ForEachField<R>([&](const auto& field) {
    if (!status.has_value()) return;
    if (IsWritten(field.column_use, write)) {
      status = BindValue(stmt, index++, record.*(field.member));
    }
  });
  return status;
}

// The column of `stmt` labelled `label`, searched from column `from` on and
// then from the start (columns of one list stand together, so a search that
// starts after the last one found is short). Errors: a plain error naming
// the label.
inline Result<int> FindColumn(const Statement& stmt, std::string_view label, int from = 0) {
  const int count = stmt.ColumnCount();
  for (int step = 0; step < count; ++step) {
    const int c = (from + step) % count;
    if (stmt.ColumnName(c) == label) return c;
  }
  return Fail(Error::New("stupac " + std::string(label) + " nije u upitu"));
}

template <typename T>
void ReadValue(const Statement& stmt, int column, T& out) {
  if constexpr (std::same_as<T, Money> || std::same_as<T, BasisPoints> || std::same_as<T, WorkMinutes>) {
    out = T(stmt.ColumnInt64(column));
  } else if constexpr (IsTextCode<T>::value) {
    out = T(stmt.ColumnText(column));
  } else if constexpr (std::same_as<T, bool>) {
    out = stmt.ColumnInt64(column) == 1;
  } else if constexpr (std::same_as<T, std::int64_t>) {
    out = stmt.ColumnInt64(column);
  } else if constexpr (std::same_as<T, int>) {
    out = static_cast<int>(stmt.ColumnInt64(column));
  } else if constexpr (std::same_as<T, std::optional<std::int64_t>>) {
    out = stmt.ColumnOptionalInt64(column);
  } else if constexpr (std::same_as<T, std::optional<std::string>>) {
    out = stmt.ColumnOptionalText(column);
  } else {
    static_assert(std::same_as<T, std::string>, "no column form for this type");
    out = stmt.ColumnText(column);
  }
}

// Reads records of type R from the rows of one statement whose select holds
// SelectList<R>(). The columns are found by label once, when the reader is
// made, wherever the list stands among the select's other columns.
template <typename R>
class RowReader {
 public:
  // Errors: a plain error naming the first label `stmt` does not have.
  static Result<RowReader> For(const Statement& stmt) {
    RowReader reader;
    int next = 0;
    std::size_t i = 0;
    Status status;
    ForEachField<R>([&](const auto& field) {
      const std::string& label = ColumnLabels<R>()[i];
      int& column = reader.columns_[i++];
      if (!status.has_value() || !IsRead(field.column_use)) return;
      Result<int> found = FindColumn(stmt, label, next);
      if (!found.has_value()) {
        status = Fail(found.error());
        return;
      }
      column = *found;
      next = column + 1;
    });
    RETURN_IF_ERROR(status);
    return reader;
  }

  // The record of the current row.
  void Read(const Statement& stmt, R& out) const {
    std::size_t i = 0;
    ForEachField<R>([&](const auto& field) {
      const int column = columns_[i++];
      if (column >= 0) ReadValue(stmt, column, out.*(field.member));
    });
  }
  R Read(const Statement& stmt) const {
    R out{};
    Read(stmt, out);
    return out;
  }

  // The column of the record's id; NULL or 0 in a row an outer join found
  // no record for.
  int IdColumn() const {
    static_assert(std::get<0>(FieldTable<R>::kFields).name == "id", "a wide record's table starts with its id");
    return columns_[0];
  }

 private:
  RowReader() { columns_.fill(-1); }

  std::array<int, kFieldCount<R>> columns_;
};

}  // namespace kelmira::sqlite::detail
