/* The company whose users screen created a user: his first access gets every right there and
   nowhere else. Users made before this step have none and keep their first access as it was. */
ALTER TABLE CAD_USUARIO ADD EMPRESA_CADASTRO INTEGER;
