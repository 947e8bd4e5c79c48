/* A point-of-sale NFC-e whose send got no answer: the sale is issued offline under the next
   number, and the first attempt's key and file are kept here until they are resolved. */
ALTER TABLE VENDAS ADD NFCE_CHAVE_PENDENTE VARCHAR(44);
ALTER TABLE VENDAS ADD NFCE_ARQUIVO_PENDENTE VARCHAR(500);
