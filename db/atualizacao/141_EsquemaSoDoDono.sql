/* The schema's own act (AtualizacaoBanco) passes the guards for the database's owner alone: a
   connection of the owner or of SYSDBA, the one the schema's steps and the act list's write run
   on. The terminals' daily login owns nothing; a session of it that names the schema's act is
   held to the act list as any other act, which names no table for it, so its writes are refused.
   Every exit the guards kept for the act compares against FN_ATO_DO_ESQUEMA instead of the name. */

SET TERM ^ ;

/* the act's name for the database's owner; for anybody else, when a session or transaction names
   the schema's act, a name no act has (so no guard lets it through) */
CREATE OR ALTER FUNCTION FN_ATO_DO_ESQUEMA RETURNS VARCHAR(80)
AS
BEGIN
  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO') IS DISTINCT FROM 'AtualizacaoBanco' AND
      RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO') IS DISTINCT FROM 'AtualizacaoBanco') THEN
    RETURN 'AtualizacaoBanco';
  IF (CURRENT_USER = 'SYSDBA' OR CURRENT_USER = (SELECT TRIM(D.MON$OWNER) FROM MON$DATABASE D)) THEN
    RETURN 'AtualizacaoBanco';
  RETURN '(AtualizacaoBanco fora do dono do banco)';
END^

CREATE OR ALTER PROCEDURE PR_REGRA_ATO_TABELA (TABELA VARCHAR(40), OPERACAO CHAR(1), CHAVE BIGINT)
RETURNS (COLUNAS VARCHAR(4000))
AS
  DECLARE VARIABLE ATO VARCHAR(80);
  DECLARE VARIABLE LINHAS VARCHAR(10);
  DECLARE VARIABLE MARCA VARCHAR(40);
  DECLARE VARIABLE CENSO SMALLINT;
BEGIN
  COLUNAS = NULL;
  IF (FN_PREPARO_DO_TESTE() = 1) THEN
    EXIT;
  ATO = RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO');
  IF (ATO IS NULL OR TRIM(ATO) = '') THEN
    ATO = RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO');
  /* no act at all is PR_CONFERIR_ATO's refusal */
  IF (ATO IS NULL OR TRIM(ATO) = '') THEN
    EXIT;
  /* the schema's own steps write any table (also before the list is written) */
  IF (ATO = FN_ATO_DO_ESQUEMA()) THEN
    EXIT;
  CENSO = FN_CENSO_DO_TESTE();
  IF (CENSO = 1) THEN
  BEGIN
    IF (NOT EXISTS (SELECT 1 FROM ATO_CENSO C WHERE C.ATO = :ATO AND C.TABELA = :TABELA AND C.OPERACAO = :OPERACAO)) THEN
    BEGIN
      IN AUTONOMOUS TRANSACTION DO
        INSERT INTO ATO_CENSO (ATO, TABELA, OPERACAO) VALUES (:ATO, :TABELA, :OPERACAO);
      WHEN ANY DO
      BEGIN
        /* another connection recorded it first */
      END
    END
  END
  SELECT L.COLUNAS, L.LINHAS FROM ATO_TABELAS L WHERE L.ATO = :ATO AND L.TABELA = :TABELA AND L.OPERACAO = :OPERACAO
    INTO :COLUNAS, :LINHAS;
  IF (ROW_COUNT = 0 AND CENSO = 0) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a operação ' || ATO || ' não ' ||
      DECODE(OPERACAO, 'I', 'inclui registros em ', 'U', 'altera registros de ', 'exclui registros de ') ||
      TABELA || '. Nada foi feito.';
  IF (LINHAS = 'MARCA') THEN
  BEGIN
    MARCA = NULLIF(TRIM(RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO_CHAVE')), '');
    IF (CHAVE IS NULL OR MARCA IS NULL OR CAST(CHAVE AS VARCHAR(40)) <> MARCA) THEN
    BEGIN
      IF (CENSO = 1) THEN
        EXECUTE PROCEDURE PR_CENSO_COLUNA(ATO, TABELA, OPERACAO, '(outra linha)');
      ELSE
        EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a operação ' || ATO || ' só grava em ' || TABELA ||
          ' o registro ' || COALESCE(MARCA, '(nenhum)') || ', não o ' || COALESCE(CAST(CHAVE AS VARCHAR(40)), '(sem chave)') || '. Nada foi feito.';
    END
  END
  /* the census names every column an update changes */
  IF (CENSO = 1) THEN
    COLUNAS = '*';
END^

CREATE OR ALTER TRIGGER ATO_TABELAS_ATO FOR ATO_TABELAS
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (FN_PREPARO_DO_TESTE() = 1) THEN
    EXIT;
  IF (COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
               RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO'), '') <> FN_ATO_DO_ESQUEMA()) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a lista do que cada operação grava só é escrita pela atualização do banco de dados. Nada foi feito.';
END^

CREATE OR ALTER TRIGGER USUARIOLOG_SO_INCLUI FOR USUARIOLOG
ACTIVE BEFORE UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (FN_PREPARO_DO_TESTE() = 1 OR RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO') = FN_ATO_DO_ESQUEMA()) THEN
    EXIT;
  IF (DELETING AND COALESCE(TRIM(RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO')), '') <> '') THEN
  BEGIN
    EXECUTE PROCEDURE PR_CONFERIR_ATO_TABELA('USUARIOLOG', 'D');
    EXIT;
  END
  EXCEPTION E_FORA_DO_ATO 'Gravação recusada: o registro de ações dos usuários só recebe linhas novas; nenhuma é alterada, e só a limpeza do histórico as exclui. Nada foi feito.';
END^

CREATE OR ALTER TRIGGER CONFIG_VERSAO_ATO FOR CONFIG_VERSAO
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (FN_PREPARO_DO_TESTE() = 1) THEN
    EXIT;
  IF (COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
               RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO'), '') <> FN_ATO_DO_ESQUEMA()) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação em CONFIG_VERSAO recusada: a versão do banco de dados só é escrita pela atualização do banco de dados. Nada foi feito.';
END^

CREATE OR ALTER PROCEDURE PR_CONFERIR_VERSAO_LISTA
AS
  DECLARE VARIABLE LISTA VARCHAR(40);
  DECLARE VARIABLE ESCRITOR VARCHAR(40);
BEGIN
  /* only the schema's own act writes the list (ATO_TABELAS_ATO refuses every other) */
  IF (COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
               RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO'), '') <> FN_ATO_DO_ESQUEMA()) THEN
    EXIT;
  SELECT V.VERSAO FROM ATO_TABELAS_VERSAO V WHERE V.CODIGO = 1 INTO :LISTA;
  IF (LISTA IS NULL) THEN
    EXIT;
  ESCRITOR = NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_VERSAO_LISTA')), '');
  IF (ESCRITOR IS NULL OR ESCRITOR < LISTA) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a lista do que cada operação grava foi escrita por uma versão mais nova do programa, ' ||
      'que os outros computadores já usam. Atualize o programa neste computador antes de usá-lo. Nada foi feito.';
END^

CREATE OR ALTER TRIGGER ATO_TABELAS_VERSAO_SO_CRESCE FOR ATO_TABELAS_VERSAO
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (FN_PREPARO_DO_TESTE() = 1) THEN
    EXIT;
  IF (COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
               RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO'), '') <> FN_ATO_DO_ESQUEMA()) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a lista do que cada operação grava só é escrita pela atualização do banco de dados. Nada foi feito.';
  IF (DELETING OR NEW.VERSAO < OLD.VERSAO) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a versão da lista do que cada operação grava só aumenta. Nada foi feito.';
  EXECUTE PROCEDURE PR_CONFERIR_VERSAO_LISTA;
END^

CREATE OR ALTER TRIGGER NFE_CHAVES_XML_CANCELAMENTO FOR NFE_CHAVES
ACTIVE BEFORE UPDATE POSITION 3
AS
BEGIN
  IF (OLD.XML_CANCELAMENTO IS NOT NULL AND NEW.XML_CANCELAMENTO IS DISTINCT FROM OLD.XML_CANCELAMENTO AND
      FN_PREPARO_DO_TESTE() = 0 AND COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
        RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO')) IS DISTINCT FROM FN_ATO_DO_ESQUEMA()) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: o cancelamento guardado da chave ' || TRIM(OLD.CHAVE) ||
      ' não é alterado. Nada foi feito.';
END^

CREATE OR ALTER TRIGGER NFE_CARTAS_CORRECAO_XML FOR NFE_CARTAS_CORRECAO
ACTIVE BEFORE UPDATE POSITION 3
AS
BEGIN
  IF (OLD.XML IS NOT NULL AND NEW.XML IS DISTINCT FROM OLD.XML AND
      FN_PREPARO_DO_TESTE() = 0 AND COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
        RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO')) IS DISTINCT FROM FN_ATO_DO_ESQUEMA()) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a carta de correção guardada ' || OLD.ID ||
      ' não é alterada. Nada foi feito.';
END^

CREATE OR ALTER TRIGGER NFE_INUTILIZACOES_XML FOR NFE_INUTILIZACOES
ACTIVE BEFORE UPDATE POSITION 3
AS
BEGIN
  IF (OLD.XML IS NOT NULL AND NEW.XML IS DISTINCT FROM OLD.XML AND
      FN_PREPARO_DO_TESTE() = 0 AND COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
        RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO')) IS DISTINCT FROM FN_ATO_DO_ESQUEMA()) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a inutilização guardada ' || OLD.ID ||
      ' não é alterada. Nada foi feito.';
END^

CREATE OR ALTER TRIGGER CAD_PRODUTOS_CUSTOS_ATO FOR CAD_PRODUTOS_CUSTOS
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (FN_PREPARO_DO_TESTE() = 1) THEN
    EXIT;
  IF (NOT INSERTING AND COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
      RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO'), '') <> FN_ATO_DO_ESQUEMA()) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: o histórico de custos dos produtos não é alterado nem excluído. Nada foi feito.';
  EXECUTE PROCEDURE PR_CONFERIR_ATO('CAD_PRODUTOS_CUSTOS', IIF(INSERTING, NULL, OLD.EMPRESA), IIF(DELETING, NULL, NEW.EMPRESA));
END^

SET TERM ; ^
COMMIT;
