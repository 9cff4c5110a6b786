SELECT code, name FROM set_meal ORDER BY sort_order, code
