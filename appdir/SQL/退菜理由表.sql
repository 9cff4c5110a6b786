SELECT code, name FROM return_reason ORDER BY sort_order, code
