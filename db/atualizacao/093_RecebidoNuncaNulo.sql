/* What a receivable has been paid is a value, never unknown: the counter, the NF-e and the cheque
   screen wrote their receivables without it, and the sums over a customer's receivables came out
   empty. A receivable written from now on without it starts at 0. */
UPDATE FIN_CTARECEBER SET VALOR_PAGO = CASE WHEN QUITADO = 'SIM' THEN COALESCE(VALOR, 0) ELSE 0 END
WHERE VALOR_PAGO IS NULL;
ALTER TABLE FIN_CTARECEBER ALTER VALOR_PAGO SET DEFAULT 0;
