-- Example schema of a restaurant database for the menu data export.
--
-- The export reads this database through the ODBC driver registered as "SQL Server" with the
-- thirteen queries in appdir/SQL (one query per table, on the first line of its file). The
-- queries know only these tables and columns; a restaurant whose database looks different keeps
-- the export working by rewriting the queries, which must return the same columns in the same
-- order (see docs/export.md).
--
-- Portable SQL: runs unchanged in PostgreSQL, SQLite and SQL Server. In SQL Server, give the
-- database a Chinese collation (e.g. Chinese_PRC_CI_AS) so that VARCHAR holds GBK text, or
-- change VARCHAR to NVARCHAR. Codes are texts; sort_order puts rows in the operator's order.
--
-- Limits of the PDA files: at most 99 dish categories, set meals, recommendation groups, return
-- reasons and dining areas; 999 whole-order requirements; 899 dish requirements; 100 cooking
-- methods; 100 dishes per category, 100 contents per set meal or recommendation group and 100
-- dining tables per area. Rows beyond a limit are left out of the files. Names are cut to the
-- width of their field in GBK bytes (20 for most names, 8 for dining tables).

-- 菜品类别表: dish categories (record: index 01-99, name).
CREATE TABLE dish_category (
    code       VARCHAR(10) NOT NULL PRIMARY KEY,
    name       VARCHAR(40) NOT NULL,
    sort_order INTEGER     NOT NULL DEFAULT 0
);

-- 菜品表: dishes, grouped by category (record: dish index, category index, name, price,
-- unit in 4 bytes, mnemonic in 10 bytes).
CREATE TABLE dish (
    code          VARCHAR(10)  NOT NULL PRIMARY KEY,
    category_code VARCHAR(10)  NOT NULL REFERENCES dish_category (code),
    name          VARCHAR(40)  NOT NULL,
    price         DECIMAL(9,2) NOT NULL,
    unit          VARCHAR(8)   NOT NULL,
    mnemonic      VARCHAR(20)  NOT NULL,
    sort_order    INTEGER      NOT NULL DEFAULT 0
);

-- 菜品套餐表: set meals.
CREATE TABLE set_meal (
    code       VARCHAR(10) NOT NULL PRIMARY KEY,
    name       VARCHAR(40) NOT NULL,
    sort_order INTEGER     NOT NULL DEFAULT 0
);

-- 菜品套餐内容表: the dishes of each set meal with their price within the set.
CREATE TABLE set_meal_item (
    set_code   VARCHAR(10)  NOT NULL REFERENCES set_meal (code),
    dish_code  VARCHAR(10)  NOT NULL REFERENCES dish (code),
    price      DECIMAL(9,2) NOT NULL,
    sort_order INTEGER      NOT NULL DEFAULT 0,
    PRIMARY KEY (set_code, dish_code)
);

-- 推荐菜品表: recommendation groups.
CREATE TABLE recommend_group (
    code       VARCHAR(10) NOT NULL PRIMARY KEY,
    name       VARCHAR(40) NOT NULL,
    sort_order INTEGER     NOT NULL DEFAULT 0
);

-- 推荐菜品内容表: the dishes of each recommendation group.
CREATE TABLE recommend_item (
    group_code VARCHAR(10)  NOT NULL REFERENCES recommend_group (code),
    dish_code  VARCHAR(10)  NOT NULL REFERENCES dish (code),
    price      DECIMAL(9,2) NOT NULL,
    sort_order INTEGER      NOT NULL DEFAULT 0,
    PRIMARY KEY (group_code, dish_code)
);

-- 整单要求表: requirements for a whole order (record: index 001-999, name).
CREATE TABLE order_requirement (
    code       VARCHAR(10) NOT NULL PRIMARY KEY,
    name       VARCHAR(40) NOT NULL,
    sort_order INTEGER     NOT NULL DEFAULT 0
);

-- 客户要求表: a customer's requirements for a dish (record: index 001-899, name).
CREATE TABLE dish_requirement (
    code       VARCHAR(10) NOT NULL PRIMARY KEY,
    name       VARCHAR(40) NOT NULL,
    sort_order INTEGER     NOT NULL DEFAULT 0
);

-- 退菜理由表: reasons for returning a dish.
CREATE TABLE return_reason (
    code       VARCHAR(10) NOT NULL PRIMARY KEY,
    name       VARCHAR(40) NOT NULL,
    sort_order INTEGER     NOT NULL DEFAULT 0
);

-- 区域表: dining areas.
CREATE TABLE dining_area (
    code       VARCHAR(10) NOT NULL PRIMARY KEY,
    name       VARCHAR(40) NOT NULL,
    sort_order INTEGER     NOT NULL DEFAULT 0
);

-- 桌台表: dining tables, grouped by area (record: area index, table index, name in 8 bytes).
CREATE TABLE dining_table (
    code       VARCHAR(10) NOT NULL PRIMARY KEY,
    area_code  VARCHAR(10) NOT NULL REFERENCES dining_area (code),
    name       VARCHAR(20) NOT NULL,
    sort_order INTEGER     NOT NULL DEFAULT 0
);

-- 例牌表: standard portions: a dish, the dish that is its portion of a given size, the size
-- label (4 bytes, e.g. 大, 中, 小) and the portion's price (record: the two dish indexes, label, price).
CREATE TABLE standard_portion (
    dish_code    VARCHAR(10)  NOT NULL REFERENCES dish (code),
    portion_code VARCHAR(10)  NOT NULL REFERENCES dish (code),
    label        VARCHAR(8)   NOT NULL,
    price        DECIMAL(9,2) NOT NULL,
    sort_order   INTEGER      NOT NULL DEFAULT 0,
    PRIMARY KEY (dish_code, portion_code)
);

-- 做法表: cooking methods (record: index 900-999, name, surcharge as text in 9 bytes).
CREATE TABLE cooking_method (
    code       VARCHAR(10)  NOT NULL PRIMARY KEY,
    name       VARCHAR(40)  NOT NULL,
    surcharge  DECIMAL(9,2) NOT NULL DEFAULT 0,
    sort_order INTEGER      NOT NULL DEFAULT 0
);
