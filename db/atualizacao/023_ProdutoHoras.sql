/* The product keeps the time of its last entry beside its date. */
ALTER TABLE CAD_PRODUTOS ADD HORAS TIME;
