SELECT t.area_code, t.code, t.name FROM dining_table t JOIN dining_area a ON a.code = t.area_code ORDER BY a.sort_order, a.code, t.sort_order, t.code
