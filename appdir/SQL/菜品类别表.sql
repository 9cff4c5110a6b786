SELECT code, name FROM dish_category ORDER BY sort_order, code
