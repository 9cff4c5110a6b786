-- A small restaurant's menu for the demo: the example schema (docs/restaurant-schema.sql) filled
-- with a few categories, dishes, set meals, recommendations, requirements, return reasons, areas,
-- tables, standard portions and cooking methods. UTF-8; the export writes the names in GBK.

INSERT INTO dish_category (code, name, sort_order) VALUES
    ('C01', '凉菜', 1),
    ('C02', '热菜', 2),
    ('C03', '汤羹', 3),
    ('C04', '主食', 4),
    ('C05', '酒水', 5);

INSERT INTO dish (code, category_code, name, price, unit, mnemonic, sort_order) VALUES
    ('D0101', 'C01', '拍黄瓜',     12.00, '份', 'PHG',   1),
    ('D0102', 'C01', '夫妻肺片',   32.00, '份', 'FQFP',  2),
    ('D0103', 'C01', '口水鸡',     38.00, '份', 'KSJ',   3),
    ('D0201', 'C02', '宫保鸡丁',   36.00, '份', 'GBJD',  1),
    ('D0202', 'C02', '鱼香肉丝',   32.00, '份', 'YXRS',  2),
    ('D0203', 'C02', '麻婆豆腐',   22.00, '份', 'MPDF',  3),
    ('D0204', 'C02', '清蒸鲈鱼',   88.00, '条', 'QZLY',  4),
    ('D0205', 'C02', '回锅肉',     38.00, '份', 'HGR',   5),
    ('D0206', 'C02', '小份宫保鸡丁', 24.00, '份', 'XGBJD', 6),
    ('D0207', 'C02', '大份宫保鸡丁', 52.00, '份', 'DGBJD', 7),
    ('D0301', 'C03', '西湖牛肉羹', 28.00, '份', 'XHNRG', 1),
    ('D0302', 'C03', '酸辣汤',     18.00, '份', 'SLT',   2),
    ('D0401', 'C04', '米饭',        2.00, '碗', 'MF',    1),
    ('D0402', 'C04', '扬州炒饭',   26.00, '份', 'YZCF',  2),
    ('D0403', 'C04', '担担面',     16.00, '碗', 'DDM',   3),
    ('D0501', 'C05', '青岛啤酒',   10.00, '瓶', 'QDPJ',  1),
    ('D0502', 'C05', '酸梅汤',      8.50, '杯', 'SMT',   2),
    ('D0503', 'C05', '龙井茶',     25.00, '壶', 'LJC',   3);

INSERT INTO set_meal (code, name, sort_order) VALUES
    ('S01', '双人商务套餐', 1),
    ('S02', '四人家庭套餐', 2);

INSERT INTO set_meal_item (set_code, dish_code, price, sort_order) VALUES
    ('S01', 'D0201', 30.00, 1),
    ('S01', 'D0203', 18.00, 2),
    ('S01', 'D0302', 15.00, 3),
    ('S01', 'D0401',  2.00, 4),
    ('S02', 'D0102', 28.00, 1),
    ('S02', 'D0204', 78.00, 2),
    ('S02', 'D0205', 34.00, 3),
    ('S02', 'D0301', 25.00, 4),
    ('S02', 'D0402', 22.00, 5);

INSERT INTO recommend_group (code, name, sort_order) VALUES
    ('R01', '厨师推荐', 1),
    ('R02', '本周特价', 2);

INSERT INTO recommend_item (group_code, dish_code, price, sort_order) VALUES
    ('R01', 'D0204', 88.00, 1),
    ('R01', 'D0103', 38.00, 2),
    ('R01', 'D0205', 38.00, 3),
    ('R02', 'D0202', 26.00, 1),
    ('R02', 'D0502',  6.00, 2);

INSERT INTO order_requirement (code, name, sort_order) VALUES
    ('Q01', '先上凉菜', 1),
    ('Q02', '菜品一起上', 2),
    ('Q03', '打包带走', 3);

INSERT INTO dish_requirement (code, name, sort_order) VALUES
    ('K01', '不要辣', 1),
    ('K02', '微辣', 2),
    ('K03', '少盐', 3),
    ('K04', '不要香菜', 4),
    ('K05', '加急', 5);

INSERT INTO return_reason (code, name, sort_order) VALUES
    ('T01', '上菜太慢', 1),
    ('T02', '口味不对', 2),
    ('T03', '客人点错', 3);

INSERT INTO dining_area (code, name, sort_order) VALUES
    ('A01', '大厅', 1),
    ('A02', '包间', 2);

INSERT INTO dining_table (code, area_code, name, sort_order) VALUES
    ('A101', 'A01', '大厅1号', 1),
    ('A102', 'A01', '大厅2号', 2),
    ('A103', 'A01', '大厅3号', 3),
    ('A104', 'A01', '大厅4号', 4),
    ('B201', 'A02', '牡丹厅', 1),
    ('B202', 'A02', '芙蓉厅', 2);

INSERT INTO standard_portion (dish_code, portion_code, label, price, sort_order) VALUES
    ('D0201', 'D0206', '小', 24.00, 1),
    ('D0201', 'D0207', '大', 52.00, 2);

INSERT INTO cooking_method (code, name, surcharge, sort_order) VALUES
    ('M01', '清蒸', 0, 1),
    ('M02', '红烧', 5.00, 2),
    ('M03', '干煸', 5.00, 3),
    ('M04', '椒盐', 3.50, 4);
