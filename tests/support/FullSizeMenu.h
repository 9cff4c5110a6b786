// The full-size menu the export benchmark and fault tests fill their private PostgreSQL server with,
// generated in the database on top of docs/restaurant-schema.sql.
#pragma once

namespace relvano::testing {

// SQL for 99 categories of 100 dishes, 99 set meals and 99 recommendation groups of 100 dishes each,
// 999 + 899 + 99 requirement and return-reason rows, 99 areas of 100 dining tables, 10,000 standard
// portions and 100 cooking methods, then ANALYZE (a few hundred kilobytes of data files).
extern const char* const FullSizeMenuRows;

} // namespace relvano::testing
