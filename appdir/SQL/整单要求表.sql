SELECT code, name FROM order_requirement ORDER BY sort_order, code
