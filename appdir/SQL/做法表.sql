SELECT code, name, surcharge FROM cooking_method ORDER BY sort_order, code
