/*
 * Holds the fixed run list of the export as compile-time data, together with the failure text
 * built from an entry. The stems that several entries use are named constants, so that a linked
 * table looks up the very file its source table writes.
 */
#include "ExportTables.h"

#include <array>

namespace relvano::exports {

namespace {

constexpr char16_t DishTypeStem[] = u"菜品类别表";
constexpr char16_t DishStem[] = u"菜品表";
constexpr char16_t DishSetTypeStem[] = u"菜品套餐表";
constexpr char16_t RecommendTypeStem[] = u"推荐菜品表";
constexpr char16_t HallStem[] = u"区域表";

// The digits must be wide enough for last: 99 needs 2, 999 needs 3.
constexpr TableDescriptor list(const char16_t* name, const char16_t* stem, int digits, int first, int last,
                               bool thirdColumn = false) {
    return TableDescriptor{name, stem, ExporterKind::List, digits, first, last, thirdColumn, nullptr, nullptr};
}

// Passes zeros for the running index, which only List tables use; a null stem means that there is
// no such lookup.
constexpr TableDescriptor linked(const char16_t* name, const char16_t* stem, ExporterKind kind,
                                 const char16_t* groupStem, const char16_t* dishStem) {
    return TableDescriptor{name, stem, kind, 0, 0, 0, false, groupStem, dishStem};
}

// Order matters: get_DishSet needs the index files of get_DishSetType and get_Dish, so both stand
// above it. The size is fixed at 13; with fewer entries the rest would be empty descriptors with
// null names.
constexpr std::array<TableDescriptor, 13> Tables{{
    list(u"get_DishType", DishTypeStem, 2, 1, 99),
    linked(u"get_Dish", DishStem, ExporterKind::Dish, DishTypeStem, nullptr),
    list(u"get_DishSetType", DishSetTypeStem, 2, 1, 99),
    linked(u"get_DishSet", u"菜品套餐内容表", ExporterKind::GroupContents, DishSetTypeStem, DishStem),
    list(u"get_RecommendType", RecommendTypeStem, 2, 1, 99),
    linked(u"get_Recommend", u"推荐菜品内容表", ExporterKind::GroupContents, RecommendTypeStem, DishStem),
    list(u"get_RequireAll", u"整单要求表", 3, 1, 999),
    list(u"get_Require", u"客户要求表", 3, 1, 899),
    list(u"get_BackReason", u"退菜理由表", 2, 1, 99),
    list(u"get_Hall", HallStem, 2, 1, 99),
    linked(u"get_Desk", u"桌台表", ExporterKind::Desk, HallStem, nullptr),
    linked(u"get_LP", u"例牌表", ExporterKind::StandardPortion, nullptr, DishStem),
    list(u"get_Facture", u"做法表", 3, 900, 999, true),
}};

} // namespace

std::span<const TableDescriptor> exportTables() {
    return Tables;
}

QString failureMessage(const TableDescriptor& table) {
    return u"生成“" + QString::fromUtf16(table.stem) + u".TXT”失败！";
}

} // namespace relvano::exports
