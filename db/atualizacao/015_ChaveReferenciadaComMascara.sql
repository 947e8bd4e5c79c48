/* The key of a referenced document is kept as typed in its mask, with the separators. */
ALTER TABLE VENDAS ALTER CHAVE_NFE_REFERENCIADA TYPE VARCHAR(80);
