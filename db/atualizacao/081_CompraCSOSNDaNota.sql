/* A purchase line keeps the CSOSN a simple-national supplier's note states on it: the line's
   IDCSOSNICMS is the shop's own, the one the product is sold under, and the fiscal exports state
   the supplier's. Lines written before this step have none. */
ALTER TABLE COMPRAS_ITENS ADD CSOSN_NOTA VARCHAR(3);
