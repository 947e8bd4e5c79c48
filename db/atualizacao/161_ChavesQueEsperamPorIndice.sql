/* The keys that wait for SEFAZ (a state that says so, or an authorised one whose cancellation was
   asked) were found through every key the company ever issued: the authorised ones are nearly all
   of them, and the company's and model's index covers them all. Every sale's conclusion asks it, so
   it grew with the shop's history. A request now has an index of its own, and the question is put
   so that only the index entries of the states waiting and of the requests are read. */
CREATE INDEX IX_NFE_CHAVES_PEDIDO ON NFE_CHAVES (PEDIDO);

/* The same pass asks for a sale holding a pending key its record does not have yet, which walked
   every sale of the company: an index of those few sales alone (their company; no entry for any
   other sale), which no other question reads. */
CREATE INDEX IX_VENDAS_CHAVE_PENDENTE ON VENDAS COMPUTED BY (IIF(CHAR_LENGTH(TRIM(NFCE_CHAVE_PENDENTE)) = 44, EMPRESA, NULL));

/* While a key already asked about waits, the question compares its last try with SEFAZ's last answer
   about any key of the company and model, whose maximum was read from every key: a descending index
   gives it from its first entries. */
CREATE DESCENDING INDEX IX_NFE_CHAVES_RESPOSTA ON NFE_CHAVES (EMPRESA, MODELO, RESPOSTA);
