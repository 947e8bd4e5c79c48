/* A product's stock is a quantity, never unknown: a product saved with its stock left blank kept
   NULL, and every sale's decrement of it left it NULL (the product never left stock). */
UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 0 WHERE ESTOQUESALDO IS NULL;
ALTER TABLE CAD_PRODUTOS ALTER ESTOQUESALDO SET DEFAULT 0;
