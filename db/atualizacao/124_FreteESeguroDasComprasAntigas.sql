/* Purchase lines imported before step 108 kept their note's freight, insurance and other charges
   as one sum (VL_DESPESAS) and the note's freight in the purchase (FRETE_VALOR), not each charge of
   the line: a return to the supplier gave back none of them. Each such line takes its share of the
   note's freight by its value (the last line the cents left, so the shares add up to the note's),
   never more than the charges it kept; the rest of what it kept stays its other charges, since the
   old import did not tell the insurance from them (both are part of the value and of the ICMS base
   given back alike). Lines that already state a charge of their own are left alone. */
SET TERM ^ ;

EXECUTE BLOCK AS
  DECLARE VARIABLE COMPRA INTEGER;
  DECLARE VARIABLE FRETE NUMERIC(18,2);
  DECLARE VARIABLE TOTAL NUMERIC(18,2);
  DECLARE VARIABLE RESTO NUMERIC(18,2);
  DECLARE VARIABLE ULTIMA INTEGER;
  DECLARE VARIABLE LINHA INTEGER;
  DECLARE VARIABLE VALOR NUMERIC(18,2);
  DECLARE VARIABLE DESPESAS NUMERIC(18,2);
  DECLARE VARIABLE PARTE NUMERIC(18,2);
BEGIN
  FOR SELECT C.CODIGO, COALESCE(C.FRETE_VALOR, 0) FROM COMPRAS C
      WHERE EXISTS (SELECT 1 FROM COMPRAS_ITENS I WHERE I.CODIGO = C.CODIGO)
        AND NOT EXISTS (SELECT 1 FROM COMPRAS_ITENS I WHERE I.CODIGO = C.CODIGO AND
                        (I.VLR_FRETE IS NOT NULL OR I.VLR_SEGURO IS NOT NULL))
        AND (COALESCE(C.FRETE_VALOR, 0) > 0 OR EXISTS (SELECT 1 FROM COMPRAS_ITENS I WHERE I.CODIGO = C.CODIGO AND
                                                       COALESCE(I.VL_DESPESAS, 0) > 0))
      INTO :COMPRA, :FRETE DO
  BEGIN
    SELECT COALESCE(SUM(COALESCE(I.VL_TOTAL, 0)), 0), MAX(I.ID) FROM COMPRAS_ITENS I WHERE I.CODIGO = :COMPRA
      INTO :TOTAL, :ULTIMA;
    RESTO = FRETE;
    FOR SELECT I.ID, COALESCE(I.VL_TOTAL, 0), I.VL_DESPESAS FROM COMPRAS_ITENS I WHERE I.CODIGO = :COMPRA ORDER BY I.ID
        INTO :LINHA, :VALOR, :DESPESAS DO
    BEGIN
      IF (LINHA = ULTIMA) THEN
        PARTE = RESTO;
      ELSE IF (TOTAL > 0) THEN
        PARTE = CAST(FRETE * VALOR / TOTAL AS NUMERIC(18,2));
      ELSE
        PARTE = 0;
      IF (PARTE > RESTO) THEN
        PARTE = RESTO;
      IF (DESPESAS IS NOT NULL AND PARTE > DESPESAS) THEN
        PARTE = DESPESAS;
      IF (PARTE < 0) THEN
        PARTE = 0;
      RESTO = RESTO - PARTE;
      UPDATE COMPRAS_ITENS SET VLR_FRETE = :PARTE, VLR_SEGURO = 0,
        VLR_DESPESAS_ASSESSORIAS = COALESCE(VLR_DESPESAS_ASSESSORIAS, IIF(COALESCE(:DESPESAS, 0) > :PARTE, :DESPESAS - :PARTE, 0))
        WHERE ID = :LINHA;
    END
  END
END^

SET TERM ; ^
COMMIT;
