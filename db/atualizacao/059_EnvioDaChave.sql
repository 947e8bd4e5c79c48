/* The attachment that recorded a key's send: while it lives its send may still be answered, so a
   query of another unit that finds nothing at SEFAZ does not return the key to signed. */
ALTER TABLE NFE_CHAVES ADD ENVIO_CONEXAO BIGINT;
