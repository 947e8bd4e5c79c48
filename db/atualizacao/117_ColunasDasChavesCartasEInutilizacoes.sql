/* The record of keys, of correction letters and of voidings names what an update changes, so that
   an act's line holds it to the columns its action means (the state SEFAZ's answer gives, a
   cancellation asked, the attempt, the document kept), never the key, company, model, series,
   number or the words a request was made with. The record of keys keeps its row rule: the sale it
   names, and the sale it is moved to. The letters and the voidings hold no row rule, as before. */

SET TERM ^ ;

CREATE OR ALTER TRIGGER NFE_CHAVES_LISTA FOR NFE_CHAVES
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 1
AS
  DECLARE VARIABLE COLUNAS VARCHAR(4000);
  DECLARE VARIABLE NOVA VARCHAR(4000);
BEGIN
  EXECUTE PROCEDURE PR_REGRA_ATO_TABELA('NFE_CHAVES', IIF(INSERTING, 'I', IIF(UPDATING, 'U', 'D')),
    IIF(INSERTING, NEW.ID_VENDA, OLD.ID_VENDA)) RETURNING_VALUES :COLUNAS;
  IF (UPDATING AND NEW.ID_VENDA IS DISTINCT FROM OLD.ID_VENDA) THEN
    EXECUTE PROCEDURE PR_REGRA_ATO_TABELA('NFE_CHAVES', 'U', NEW.ID_VENDA) RETURNING_VALUES :NOVA;
  IF (UPDATING AND COLUNAS IS NOT NULL) THEN
    EXECUTE PROCEDURE PR_CONFERIR_COLUNAS_ATO('NFE_CHAVES', COLUNAS,
      '');
END^

SET TERM ; ^
COMMIT;

/* the columns, written by the procedure from the tables as they are */
EXECUTE PROCEDURE PR_REFAZER_LISTA_ATO('NFE_CHAVES', NULL);
EXECUTE PROCEDURE PR_REFAZER_LISTA_ATO('NFE_CARTAS_CORRECAO', NULL);
EXECUTE PROCEDURE PR_REFAZER_LISTA_ATO('NFE_INUTILIZACOES', NULL);
COMMIT;
