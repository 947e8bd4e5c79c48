/* Each line of a sale keeps the substitution its document charged on it (the ICMS retained of the
   operation, never the one retained before), so the fiscal exports state a note's substitution as
   the sum of its lines, per CFOP. Lines written before this step have none: their note's total is
   all there is. */
ALTER TABLE VENDAS_ITENS ADD VICMS_ST NUMERIC(18,2);
