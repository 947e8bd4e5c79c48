/* A user is active unless made inactive: a row written without ATIVO is active, and an empty
   value (which every check already reads as active) is written as what it means. */
ALTER TABLE CAD_USUARIO ALTER COLUMN ATIVO SET DEFAULT 'SIM';

UPDATE CAD_USUARIO SET ATIVO = 'SIM' WHERE ATIVO IS NULL OR TRIM(ATIVO) = '';
