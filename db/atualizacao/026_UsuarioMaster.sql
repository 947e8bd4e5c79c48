/* The master account gets a user row of its own, under a code the generator never gives: its log
   entries, the registers it opens and the online list name it, and the shop's first real user is
   an ordinary user. The row has no password: the master logs in only with its own settings. */
UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO, ONLINE)
VALUES (-1, 'MASTER', 'MASTER', '', 'SIM', 'NAO')
MATCHING (CODIGO);
