/* The states' internal and poverty-fund rates state every interstate document's substitution and
   the destination's share: the shop edits them in the company settings screen, by its act, which
   changes the two rates and nothing else (a state is not renamed, added or removed there). The
   table is no company's (a state's law is the same for every company of the shop). The company's
   simple-national credit rate is a percentage as the states' are. */

/* a rate no note could state (set by hand before this step) is no rate: left, it would refuse
   every later change of the company's row, its numbering included */
UPDATE CONFIG_EMPRESAS SET SN_ALIQ_CREDITO = NULL WHERE SN_ALIQ_CREDITO < 0 OR SN_ALIQ_CREDITO >= 100;

SET TERM ^ ;

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'CK_CONFIG_EMPRESAS_SN_CREDITO')) THEN
    EXECUTE STATEMENT 'ALTER TABLE CONFIG_EMPRESAS ADD CONSTRAINT CK_CONFIG_EMPRESAS_SN_CREDITO '
      || 'CHECK (SN_ALIQ_CREDITO IS NULL OR (SN_ALIQ_CREDITO >= 0 AND SN_ALIQ_CREDITO < 100))';
END^

CREATE OR ALTER TRIGGER ALIQUOTAS_UF_ATO FOR ALIQUOTAS_UF
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  EXECUTE PROCEDURE PR_CONFERIR_ATO('ALIQUOTAS_UF', NULL, NULL);
END^

/* every column of ALIQUOTAS_UF: a column added later must be added here too (a test reads the trigger) */
CREATE OR ALTER TRIGGER ALIQUOTAS_UF_LISTA FOR ALIQUOTAS_UF
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 1
AS
  DECLARE VARIABLE COLUNAS VARCHAR(4000);
BEGIN
  EXECUTE PROCEDURE PR_REGRA_ATO_TABELA('ALIQUOTAS_UF', IIF(INSERTING, 'I', IIF(UPDATING, 'U', 'D')), NULL)
    RETURNING_VALUES :COLUNAS;
  IF (UPDATING AND COLUNAS IS NOT NULL) THEN
    EXECUTE PROCEDURE PR_CONFERIR_COLUNAS_ATO('ALIQUOTAS_UF', COLUNAS,
      IIF(NEW.UF IS DISTINCT FROM OLD.UF, 'UF,', '') ||
      IIF(NEW.ALIQ_INTERNA IS DISTINCT FROM OLD.ALIQ_INTERNA, 'ALIQ_INTERNA,', '') ||
      IIF(NEW.ALIQ_FCP IS DISTINCT FROM OLD.ALIQ_FCP, 'ALIQ_FCP,', ''));
END^

SET TERM ; ^
