/* A line of the act list may hold an act to the register's movements that wait for a register
   (LINHAS 'SEM_CAIXA': ID_CAIXA 0, the money of a note concluded with no register open): it
   changes or removes only those, and moves them only into an open register of the act's user.
   What SEFAZ's answer settles never rewrites or deletes a movement already in a register. */

SET TERM ^ ;

CREATE OR ALTER TRIGGER CAIXA_MOVIMENTO_SEM_CAIXA FOR CAIXA_MOVIMENTO
ACTIVE BEFORE UPDATE OR DELETE POSITION 2
AS
  DECLARE VARIABLE ATO VARCHAR(80);
  DECLARE VARIABLE USUARIO VARCHAR(20);
BEGIN
  IF (FN_PREPARO_DO_TESTE() = 1) THEN
    EXIT;
  ATO = COALESCE(NULLIF(TRIM(RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO')), ''), RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO'));
  IF (NOT EXISTS (SELECT 1 FROM ATO_TABELAS L WHERE L.ATO = :ATO AND L.TABELA = 'CAIXA_MOVIMENTO' AND
                  L.OPERACAO = IIF(UPDATING, 'U', 'D') AND L.LINHAS = 'SEM_CAIXA')) THEN
    EXIT;
  IF (COALESCE(OLD.ID_CAIXA, 0) <> 0) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a operação ' || ATO || ' só ' || IIF(UPDATING, 'altera', 'exclui') ||
      ' em CAIXA_MOVIMENTO o dinheiro que aguarda um caixa, não o movimento do caixa ' || OLD.ID_CAIXA || '. Nada foi feito.';
  USUARIO = NULLIF(TRIM(RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO_USUARIO')), '');
  IF (UPDATING AND COALESCE(NEW.ID_CAIXA, 0) <> 0 AND NOT EXISTS (SELECT 1 FROM CAIXA C WHERE C.ID = NEW.ID_CAIXA AND
      C.STATUS = 'ABERTO' AND CAST(C.ID_USUARIO AS VARCHAR(20)) = :USUARIO)) THEN
    EXCEPTION E_FORA_DO_ATO 'Gravação recusada: a operação ' || ATO || ' só lança o dinheiro que aguarda um caixa num caixa ' ||
      'aberto do seu usuário, não no caixa ' || NEW.ID_CAIXA || '. Nada foi feito.';
END^

SET TERM ; ^
