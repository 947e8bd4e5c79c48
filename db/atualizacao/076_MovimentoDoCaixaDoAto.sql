/* A register's movement names its register: the row gives the register's key to the list's check
   (PR_CONFERIR_ATO_CHAVE), so the opening, withdrawal and reinforcement, held to the register
   their mark names, write no other register's movements. */

SET TERM ^ ;

CREATE OR ALTER TRIGGER CAIXA_MOVIMENTO_LISTA FOR CAIXA_MOVIMENTO
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 1
AS
BEGIN
  EXECUTE PROCEDURE PR_CONFERIR_ATO_CHAVE('CAIXA_MOVIMENTO', IIF(INSERTING, 'I', IIF(UPDATING, 'U', 'D')),
    IIF(INSERTING, NEW.ID_CAIXA, OLD.ID_CAIXA));
END^

SET TERM ; ^
