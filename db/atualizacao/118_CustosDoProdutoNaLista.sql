/* The typed costs' history is held by the acts' list like the other tables that feed the books:
   only the product register's save writes it, in its own company; a row once written is never
   changed nor removed (a later cost is a new row). */
SET TERM ^ ;

CREATE OR ALTER TRIGGER CAD_PRODUTOS_CUSTOS_ATO FOR CAD_PRODUTOS_CUSTOS
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (FN_PREPARO_DO_TESTE() = 1) THEN
    EXIT;
  IF (NOT INSERTING AND COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
      RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO'), '') <> 'AtualizacaoBanco') THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: o histórico de custos dos produtos não é alterado nem excluído. Nada foi feito.';
  EXECUTE PROCEDURE PR_CONFERIR_ATO('CAD_PRODUTOS_CUSTOS', IIF(INSERTING, NULL, OLD.EMPRESA), IIF(DELETING, NULL, NEW.EMPRESA));
END^

CREATE OR ALTER TRIGGER CAD_PRODUTOS_CUSTOS_LISTA FOR CAD_PRODUTOS_CUSTOS
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 1
AS
BEGIN
  EXECUTE PROCEDURE PR_CONFERIR_ATO_TABELA('CAD_PRODUTOS_CUSTOS', IIF(INSERTING, 'I', IIF(UPDATING, 'U', 'D')));
END^

SET TERM ; ^
COMMIT;
