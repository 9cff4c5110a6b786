SELECT code, name FROM recommend_group ORDER BY sort_order, code
