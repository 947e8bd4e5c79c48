/* A supplier's note enters a company once: two terminals importing the same file end with one
   purchase. Blank keys (purchases typed by hand) become null, which the key allows many times;
   where a note was entered twice before, the later purchases keep their rows without the key. */
UPDATE COMPRAS SET CHAVE_NFE = NULL WHERE TRIM(CHAVE_NFE) = '';
UPDATE COMPRAS C SET C.CHAVE_NFE = NULL
WHERE C.CHAVE_NFE IS NOT NULL AND EXISTS (
  SELECT 1 FROM COMPRAS D
  WHERE D.EMPRESA IS NOT DISTINCT FROM C.EMPRESA AND D.CHAVE_NFE = C.CHAVE_NFE AND D.CODIGO < C.CODIGO);
CREATE UNIQUE INDEX COMPRAS_UNQ_EMPRESA_CHAVE ON COMPRAS (EMPRESA, CHAVE_NFE);
