/* Terminals selling one product through the server take turns on it: each locks the product's
   row here (written on the product's first turn) in a transaction of its own, rolled back when its
   item is written; the others wait at the server meanwhile. */
CREATE TABLE FILA_PRODUTO (
  ID_PRODUTO INTEGER NOT NULL,
  CONSTRAINT PK_FILA_PRODUTO PRIMARY KEY (ID_PRODUTO)
);
