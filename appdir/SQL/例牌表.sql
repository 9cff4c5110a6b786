SELECT dish_code, portion_code, label, price FROM standard_portion ORDER BY dish_code, sort_order, portion_code
