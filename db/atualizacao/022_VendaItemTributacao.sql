/* Each line of a sale keeps the tax situation (origin and CST, or CSOSN) and the substitution base
   its fiscal document stated, so the fiscal exports read them from the line. Lines written before
   this step have none. */
ALTER TABLE VENDAS_ITENS ADD IDCSTCSOSN VARCHAR(3);
ALTER TABLE VENDAS_ITENS ADD BICMS_ST NUMERIC(18,2);
