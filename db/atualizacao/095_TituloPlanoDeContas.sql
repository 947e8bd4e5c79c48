/* The chart of accounts' screen was listed for rights with a misspelt title. */
UPDATE FORMULARIO SET TITULO_FORMULARIO = 'Plano de Contas'
WHERE NOME_FORMULARIO = 'TFrmPlanoContas' AND TITULO_FORMULARIO = 'Palno de Contas';
