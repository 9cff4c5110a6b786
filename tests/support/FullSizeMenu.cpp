/*
 * Builds a large menu inside the database from INSERT ... SELECT statements over generate_series,
 * so that a short script yields tens of thousands of rows. Categories, groups and areas go in
 * before the rows that name them, and the tables must exist already.
 */
#include "FullSizeMenu.h"

namespace relvano::testing {

// Dish keys are category * 1000 + number, so numbers 1 to 100 never collide: dish 100 of category
// 99 is D99100. The modulo terms keep references inside the menu: set meal 1, item 100 gives (101
// % 99 + 1) * 1000 + 100, thus D3100.
const char* const FullSizeMenuRows = R"SQL(
INSERT INTO dish_category SELECT 'C' || c, '菜品类别' || c, c FROM generate_series(1, 99) AS c;
INSERT INTO dish SELECT 'D' || (c * 1000 + n), 'C' || c, '招牌菜品第' || n || '号', (c * 100 + n) / 8.0, '份',
  'ZPCP' || n, n FROM generate_series(1, 99) AS c, generate_series(1, 100) AS n;
INSERT INTO set_meal SELECT 'S' || s, '套餐' || s, s FROM generate_series(1, 99) AS s;
INSERT INTO set_meal_item SELECT 'S' || s, 'D' || ((s + n) % 99 + 1) * 1000 + n, n * 0.5, n
  FROM generate_series(1, 99) AS s, generate_series(1, 100) AS n;
INSERT INTO recommend_group SELECT 'R' || r, '推荐' || r, r FROM generate_series(1, 99) AS r;
INSERT INTO recommend_item SELECT 'R' || r, 'D' || (r * 1000 + n), n * 1.25, n
  FROM generate_series(1, 99) AS r, generate_series(1, 100) AS n;
INSERT INTO order_requirement SELECT 'W' || w, '整单要求' || w, w FROM generate_series(1, 999) AS w;
INSERT INTO dish_requirement SELECT 'Q' || q, '客户要求' || q, q FROM generate_series(1, 899) AS q;
INSERT INTO return_reason SELECT 'B' || b, '退菜理由' || b, b FROM generate_series(1, 99) AS b;
INSERT INTO dining_area SELECT 'A' || a, '区域' || a, a FROM generate_series(1, 99) AS a;
INSERT INTO dining_table SELECT 'T' || (a * 1000 + t), 'A' || a, a || '区' || t || '号', t
  FROM generate_series(1, 99) AS a, generate_series(1, 100) AS t;
INSERT INTO standard_portion SELECT 'D' || (c * 1000 + n), 'D' || (c * 1000 + (n + p - 1) % 100 + 1),
  CASE p WHEN 1 THEN '大' ELSE '小' END, n * 0.125 + p, p
  FROM generate_series(1, 50) AS c, generate_series(1, 100) AS n, generate_series(1, 2) AS p;
INSERT INTO cooking_method SELECT 'F' || f, '做法' || f, f * 0.5, f FROM generate_series(1, 100) AS f;
ANALYZE;
)SQL";

} // namespace relvano::testing
