/* The states whose law computes the destination's share of a sale to a consumer on the double base
   (the destination's tax inside its own base), as the company's accountant names them, separated by
   spaces ("MG PR"). Empty, the default: every state on the agreement's single base. */
ALTER TABLE CONFIG_EMPRESAS ADD DIFAL_BASE_DUPLA VARCHAR(120);

/* The settings' list trigger names every column an update changes, so that an act held to some
   columns cannot change the new one unseen: made again from the table's columns as they are now. */
SET TERM ^ ;

EXECUTE BLOCK AS
  DECLARE VARIABLE C VARCHAR(63);
  DECLARE VARIABLE PRIMEIRA SMALLINT;
  DECLARE VARIABLE S VARCHAR(32000) CHARACTER SET WIN1252;
BEGIN
  S =
    'CREATE OR ALTER TRIGGER CONFIG_EMPRESAS_LISTA FOR CONFIG_EMPRESAS' || ASCII_CHAR(10) ||
    'ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 1' || ASCII_CHAR(10) ||
    'AS' || ASCII_CHAR(10) ||
    '  DECLARE VARIABLE COLUNAS VARCHAR(4000);' || ASCII_CHAR(10) ||
    'BEGIN' || ASCII_CHAR(10) ||
    '  EXECUTE PROCEDURE PR_REGRA_ATO_TABELA(''CONFIG_EMPRESAS'', IIF(INSERTING, ''I'', IIF(UPDATING, ''U'', ''D'')),' || ASCII_CHAR(10) ||
    '    IIF(INSERTING, NEW.EMPRESA, OLD.EMPRESA)) RETURNING_VALUES :COLUNAS;' || ASCII_CHAR(10) ||
    '  IF (UPDATING AND COLUNAS IS NOT NULL) THEN' || ASCII_CHAR(10) ||
    '    EXECUTE PROCEDURE PR_CONFERIR_COLUNAS_ATO(''CONFIG_EMPRESAS'', COLUNAS,' || ASCII_CHAR(10);
  PRIMEIRA = 1;
  FOR SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF
      JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
      WHERE RF.RDB$RELATION_NAME = 'CONFIG_EMPRESAS' AND F.RDB$COMPUTED_BLR IS NULL
      ORDER BY RF.RDB$FIELD_POSITION
      INTO :C DO
  BEGIN
    S = S || IIF(PRIMEIRA = 1, '', ' ||' || ASCII_CHAR(10)) ||
      '      IIF(NEW.' || C || ' IS DISTINCT FROM OLD.' || C || ', ''' || C || ','', '''')';
    PRIMEIRA = 0;
  END
  S = S || ');' || ASCII_CHAR(10) || 'END';
  EXECUTE STATEMENT S;
END^

SET TERM ; ^
