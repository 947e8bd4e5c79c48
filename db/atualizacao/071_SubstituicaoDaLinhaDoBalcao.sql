/* What a counter line adds to the sale by substitution (its ICMS ST and the ST's FCP), as its NFC-e
   states it: the sale's total is its lines' net values plus this, so the customer pays what the
   document states. Lines written before this step have none. */
ALTER TABLE VENDAS_ITENS ADD VLR_ICMSST NUMERIC(18,2);
