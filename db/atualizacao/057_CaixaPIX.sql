/* A register's close keeps what it took by PIX beside the other kinds: the close's total counts it. */
ALTER TABLE CAIXA ADD VLR_CAIXA_PIX FVALOR;
