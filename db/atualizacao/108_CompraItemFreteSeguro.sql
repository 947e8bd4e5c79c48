/* Each purchase line keeps its share of the supplier's freight and insurance as its note states
   them, so a return to the supplier gives back its share of each, in its value as in its ICMS base.
   Lines imported before this step have none. */
ALTER TABLE COMPRAS_ITENS ADD VLR_FRETE NUMERIC(18,2);
ALTER TABLE COMPRAS_ITENS ADD VLR_SEGURO NUMERIC(18,2);
