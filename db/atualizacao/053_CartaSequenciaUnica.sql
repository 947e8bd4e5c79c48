/* A correction letter's sequence belongs to one letter of the key: two terminals never record the
   same one. A refused letter leaves its sequence free at SEFAZ, so it is left out. A letter recorded
   before this step under a sequence an earlier letter of the key already held was never SEFAZ's
   under it (its text was not registered): it is closed as refused, with the reason. */
UPDATE NFE_CARTAS_CORRECAO C SET ESTADO = 'RECUSADA',
  MOTIVO = 'Outra carta da chave tem esta sequência: o texto desta não foi registrado.'
WHERE C.ESTADO <> 'RECUSADA' AND EXISTS (SELECT 1 FROM NFE_CARTAS_CORRECAO O WHERE O.CHAVE = C.CHAVE AND
  O.SEQUENCIA = C.SEQUENCIA AND O.ESTADO <> 'RECUSADA' AND O.ID < C.ID);

CREATE UNIQUE INDEX UQ_NFE_CARTAS_SEQUENCIA ON NFE_CARTAS_CORRECAO
  COMPUTED BY (IIF(ESTADO = 'RECUSADA', NULL, TRIM(CHAVE) || '/' || SEQUENCIA));

/* The letters' record is the owner's: written only by a transaction whose mark names the letter's
   note (the note locked by the owner's transition), never by the transaction-wide mark alone. */
SET TERM ^ ;

CREATE OR ALTER TRIGGER NFE_CARTAS_CORRECAO_DO_DONO FOR NFE_CARTAS_CORRECAO
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 1
AS
BEGIN
  IF ((NOT INSERTING AND FN_LINHA_DO_DONO(OLD.ID_VENDA) = 0) OR (NOT DELETING AND FN_LINHA_DO_DONO(NEW.ID_VENDA) = 0)) THEN
    EXCEPTION E_DOCUMENTO_DO_DONO 'As cartas de correção só são gravadas pela carta de correção da própria nota.';
END^

SET TERM ; ^
