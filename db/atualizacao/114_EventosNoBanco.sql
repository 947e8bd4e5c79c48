/* The processed events of a note live with its records, as its signed document does: the
   cancellation's procEventoNFe with the key's record, each correction letter's with its letter,
   a voiding's ProcInutNFe with its request, written in the act that records SEFAZ's answer. A
   file on a terminal is a copy. A document kept is never rewritten: once a record holds it, only
   the schema's steps change it. */
ALTER TABLE NFE_CHAVES ADD XML_CANCELAMENTO BLOB SUB_TYPE 0;
ALTER TABLE NFE_CARTAS_CORRECAO ADD XML BLOB SUB_TYPE 0;
ALTER TABLE NFE_INUTILIZACOES ADD XML BLOB SUB_TYPE 0;
COMMIT;

SET TERM ^ ;

CREATE OR ALTER TRIGGER NFE_CHAVES_XML_CANCELAMENTO FOR NFE_CHAVES
ACTIVE BEFORE UPDATE POSITION 3
AS
BEGIN
  IF (OLD.XML_CANCELAMENTO IS NOT NULL AND NEW.XML_CANCELAMENTO IS DISTINCT FROM OLD.XML_CANCELAMENTO AND
      FN_PREPARO_DO_TESTE() = 0 AND COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
        RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO')) IS DISTINCT FROM 'AtualizacaoBanco') THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: o cancelamento guardado da chave ' || TRIM(OLD.CHAVE) ||
      ' não é alterado. Nada foi feito.';
END^

CREATE OR ALTER TRIGGER NFE_CARTAS_CORRECAO_XML FOR NFE_CARTAS_CORRECAO
ACTIVE BEFORE UPDATE POSITION 3
AS
BEGIN
  IF (OLD.XML IS NOT NULL AND NEW.XML IS DISTINCT FROM OLD.XML AND
      FN_PREPARO_DO_TESTE() = 0 AND COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
        RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO')) IS DISTINCT FROM 'AtualizacaoBanco') THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a carta de correção guardada ' || OLD.ID ||
      ' não é alterada. Nada foi feito.';
END^

CREATE OR ALTER TRIGGER NFE_INUTILIZACOES_XML FOR NFE_INUTILIZACOES
ACTIVE BEFORE UPDATE POSITION 3
AS
BEGIN
  IF (OLD.XML IS NOT NULL AND NEW.XML IS DISTINCT FROM OLD.XML AND
      FN_PREPARO_DO_TESTE() = 0 AND COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''),
        RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO')) IS DISTINCT FROM 'AtualizacaoBanco') THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a inutilização guardada ' || OLD.ID ||
      ' não é alterada. Nada foi feito.';
END^

SET TERM ; ^
COMMIT;
