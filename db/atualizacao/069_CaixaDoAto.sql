/* A register's act names its register: PR_CONFERIR_ATO_CHAVE is the list's check with the row's
   key, for the tables whose trigger names no columns (PR_CONFERIR_ATO_TABELA is it without a key:
   a line held to its mark's row refuses there). The register's row passes its key. */

SET TERM ^ ;

CREATE OR ALTER PROCEDURE PR_CONFERIR_ATO_CHAVE (TABELA VARCHAR(40), OPERACAO CHAR(1), CHAVE BIGINT)
AS
  DECLARE VARIABLE COLUNAS VARCHAR(4000);
BEGIN
  EXECUTE PROCEDURE PR_REGRA_ATO_TABELA(TABELA, OPERACAO, CHAVE) RETURNING_VALUES :COLUNAS;
  /* this table's trigger does not name what an update changes: a line holding an act to some
     columns cannot be kept here, and is refused rather than ignored */
  IF (OPERACAO = 'U' AND COLUNAS IS NOT NULL AND COLUNAS <> '*') THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a operação ' ||
      COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''), RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO')) ||
      ' só altera algumas colunas de ' || TABELA || ', que não as confere. Nada foi feito.';
END^

CREATE OR ALTER PROCEDURE PR_CONFERIR_ATO_TABELA (TABELA VARCHAR(40), OPERACAO CHAR(1))
AS
BEGIN
  EXECUTE PROCEDURE PR_CONFERIR_ATO_CHAVE(TABELA, OPERACAO, NULL);
END^

CREATE OR ALTER TRIGGER CAIXA_LISTA FOR CAIXA
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 1
AS
BEGIN
  EXECUTE PROCEDURE PR_CONFERIR_ATO_CHAVE('CAIXA', IIF(INSERTING, 'I', IIF(UPDATING, 'U', 'D')), IIF(INSERTING, NEW.ID, OLD.ID));
END^

SET TERM ; ^
