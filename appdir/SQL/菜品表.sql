SELECT d.category_code, d.code, d.name, d.price, d.unit, d.mnemonic FROM dish d JOIN dish_category c ON c.code = d.category_code ORDER BY c.sort_order, c.code, d.sort_order, d.code
