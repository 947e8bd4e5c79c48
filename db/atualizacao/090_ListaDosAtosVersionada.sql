/* The act list is the newest program's: ATO_TABELAS_VERSAO keeps the version of the program that
   wrote the list (its parts zero-padded, "00001.00004.00000", so that text order is version order),
   and only grows. The list's writer states its own version in its transaction
   (CARAVO_VERSAO_LISTA); a writer older than the list, or one that states none (a program from
   before this step, still running on another computer during an update), is refused, so the
   terminals already updated never run on an older list. */

CREATE TABLE ATO_TABELAS_VERSAO (
  CODIGO INTEGER NOT NULL,
  VERSAO VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ATO_TABELAS_VERSAO PRIMARY KEY (CODIGO),
  CONSTRAINT CK_ATO_TABELAS_VERSAO_UMA CHECK (CODIGO = 1)
);

SET TERM ^ ;

CREATE OR ALTER PROCEDURE PR_CONFERIR_VERSAO_LISTA
AS
  DECLARE VARIABLE LISTA VARCHAR(40);
  DECLARE VARIABLE ESCRITOR VARCHAR(40);
BEGIN
  /* only the schema's own act writes the list (ATO_TABELAS_ATO refuses every other) */
  IF (COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
               RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO'), '') <> 'AtualizacaoBanco') THEN
    EXIT;
  SELECT V.VERSAO FROM ATO_TABELAS_VERSAO V WHERE V.CODIGO = 1 INTO :LISTA;
  IF (LISTA IS NULL) THEN
    EXIT;
  ESCRITOR = NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_VERSAO_LISTA')), '');
  IF (ESCRITOR IS NULL OR ESCRITOR < LISTA) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a lista do que cada operação grava foi escrita por uma versão mais nova do programa, ' ||
      'que os outros computadores já usam. Atualize o programa neste computador antes de usá-lo. Nada foi feito.';
END^

CREATE OR ALTER TRIGGER ATO_TABELAS_VERSAO_LISTA FOR ATO_TABELAS
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 1
AS
BEGIN
  EXECUTE PROCEDURE PR_CONFERIR_VERSAO_LISTA;
END^

CREATE OR ALTER TRIGGER ATO_TABELAS_VERSAO_SO_CRESCE FOR ATO_TABELAS_VERSAO
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (FN_PREPARO_DO_TESTE() = 1) THEN
    EXIT;
  IF (COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
               RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO'), '') <> 'AtualizacaoBanco') THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a lista do que cada operação grava só é escrita pela atualização do banco de dados. Nada foi feito.';
  IF (DELETING OR NEW.VERSAO < OLD.VERSAO) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a versão da lista do que cada operação grava só aumenta. Nada foi feito.';
  EXECUTE PROCEDURE PR_CONFERIR_VERSAO_LISTA;
END^

SET TERM ; ^
