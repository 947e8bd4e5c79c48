/* A register's act names its register: the register's row gives its key to the list's check
   (PR_CONFERIR_ATO_CHAVE), so a line holding an act to its mark's row holds it here. */

SET TERM ^ ;

CREATE OR ALTER TRIGGER CAIXA_LISTA FOR CAIXA
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 1
AS
BEGIN
  EXECUTE PROCEDURE PR_CONFERIR_ATO_CHAVE('CAIXA', IIF(INSERTING, 'I', IIF(UPDATING, 'U', 'D')), IIF(INSERTING, NEW.ID, OLD.ID));
END^

SET TERM ; ^
