/* Each line of a sale keeps its share of the note's freight and insurance as its document states
   it, so a line's figures on the row add up to what it adds to the note's total and the fiscal
   exports give each CFOP its own lines' charges. Lines written before this step have none. */
ALTER TABLE VENDAS_ITENS ADD VLR_FRETE NUMERIC(18,2);
ALTER TABLE VENDAS_ITENS ADD VLR_SEGURO NUMERIC(18,2);
