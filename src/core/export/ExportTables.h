// The thirteen tables of the menu data export, in run order: what each exporter reads, how it
// numbers its records and which index files it looks codes up in.
#pragma once

#include <QString>
#include <span>

namespace relvano::exports {

enum class ExporterKind {
    List,            // a running index per row, up to a last index
    Dish,            // grouped by category; composite index "0" + category index + counter
    GroupContents,   // set-meal or recommendation contents: group index and dish index looked up
    Desk,            // grouped by area; composite index area index + counter
    StandardPortion, // two dish indexes looked up, keys made of the dish code and the short text
};

struct TableDescriptor {
    const char16_t* name; // the exporter, e.g. u"get_Dish"; failures go under "mdl_CreateTXT." + name
    const char16_t* stem; // file stem of the query, data and index files
    ExporterKind kind;
    // List tables: width of the running index, its first value and the last value written.
    int indexDigits = 0;
    int firstIndex = 0;
    int lastIndex = 0;
    bool thirdColumn = false; // List: column 2 written as text in 9 bytes (cooking methods)
    // Linked tables: stems of the index files whose CODE section gives the group and dish indexes.
    const char16_t* groupIndexStem = nullptr;
    const char16_t* dishIndexStem = nullptr;
};

// The run list: every table comes after the tables whose index files it reads.
std::span<const TableDescriptor> exportTables();

// "生成“<stem>.TXT”失败！", shown when the table failed.
QString failureMessage(const TableDescriptor& table);

} // namespace relvano::exports
