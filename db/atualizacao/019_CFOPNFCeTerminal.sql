/* The NFC-e CFOP of each terminal, edited in the company settings and read with the terminal's row. */
ALTER TABLE CONFIG_TERMINAIS ADD NFCE_CFOP FCODIGO;
