/* A supplier's note enters a company once: two terminals importing the same file end with one
   purchase. Purchases without a key (typed by hand) are left out of the key; where a note was
   entered twice before, the later purchases keep their rows without the key. */
UPDATE COMPRAS C SET C.CHAVE_NFE = NULL
WHERE TRIM(C.CHAVE_NFE) <> '' AND EXISTS (
  SELECT 1 FROM COMPRAS D
  WHERE COALESCE(D.EMPRESA, 0) = COALESCE(C.EMPRESA, 0) AND D.CHAVE_NFE = C.CHAVE_NFE AND D.CODIGO < C.CODIGO);
CREATE UNIQUE INDEX COMPRAS_UNQ_EMPRESA_CHAVE ON COMPRAS COMPUTED BY (
  CASE WHEN TRIM(CHAVE_NFE) = '' THEN NULL ELSE COALESCE(EMPRESA, 0) || '-' || CHAVE_NFE END);
