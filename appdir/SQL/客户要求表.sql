SELECT code, name FROM dish_requirement ORDER BY sort_order, code
