SELECT code, name FROM dining_area ORDER BY sort_order, code
