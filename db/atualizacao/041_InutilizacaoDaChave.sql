/* A voiding asked for the number of a pending key SEFAZ does not hold (217): the key it settles,
   so its road records the voiding on the key once SEFAZ answers, however late. */
ALTER TABLE NFE_INUTILIZACOES ADD CHAVE VARCHAR(44);
