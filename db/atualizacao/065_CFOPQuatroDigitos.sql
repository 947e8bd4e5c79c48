/* A CFOP is four digits wherever it is kept: one typed as "5.102" on a sale's line or a terminal
   became a line Sintegra could not place. A CFOP row kept without its operation takes it from
   its first digit (1 to 3 entries, 5 to 7 exits), as the shipped table gives it. */
UPDATE VENDAS_ITENS SET CFOP = REPLACE(CFOP, '.', '') WHERE CFOP CONTAINING '.';
UPDATE CONFIG_TERMINAIS SET NFCE_CFOP = REPLACE(NFCE_CFOP, '.', '') WHERE NFCE_CFOP CONTAINING '.';
UPDATE CAD_CFOP SET OPERACAO = 'E' WHERE COALESCE(TRIM(OPERACAO), '') = '' AND CODIGO BETWEEN 1000 AND 3999;
UPDATE CAD_CFOP SET OPERACAO = 'S' WHERE COALESCE(TRIM(OPERACAO), '') = '' AND CODIGO BETWEEN 5000 AND 7999;
