/* A reference names one product of a company: the sale screen and the searches find a product by
   it. An empty reference is none. Where products already share one, the index is left for the
   start-up, which lists them to the operator and adds it once they are told apart. The index is
   on an expression: a key of two columns would take products without a reference as repeated. */
UPDATE CAD_PRODUTOS SET REFERENCIA = NULL WHERE REFERENCIA = '';

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'CAD_PRODUTOS_UNQ_REFERENCIA')
      AND NOT EXISTS (SELECT 1 FROM CAD_PRODUTOS WHERE REFERENCIA IS NOT NULL
                      GROUP BY EMPRESA, REFERENCIA HAVING COUNT(*) > 1)) THEN
    EXECUTE STATEMENT 'CREATE UNIQUE INDEX CAD_PRODUTOS_UNQ_REFERENCIA ON CAD_PRODUTOS COMPUTED BY (IIF(REFERENCIA IS NULL, NULL, EMPRESA || ''|'' || UPPER(REFERENCIA)))';
END^
SET TERM ; ^
