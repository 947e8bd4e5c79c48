/* The terminals' daily login owns nothing: it reads and writes the rows of every table and view,
   runs the procedures and functions, takes numbers from the generators and raises the exceptions
   (the guards' refusals), and no more: no statement of the schema (CREATE, ALTER, DROP, GRANT).
   The rights go to PUBLIC: a connection holds one role at a time in this engine and the tests'
   connections hold their own, so a role of the steps would leave the tests' connections without
   them; a user name is the shop's setting, unknown to the steps. Every login that may attach is the
   shop's (the server's own users, or whoever may open the embedded file). PR_CONCEDER_AOS_TERMINAIS
   grants what a step added without the rights; the update runs it after its steps. */

SET TERM ^ ;

CREATE OR ALTER PROCEDURE PR_CONCEDER_AOS_TERMINAIS
AS
  DECLARE VARIABLE NOME VARCHAR(63);
BEGIN
  FOR SELECT TRIM(R.RDB$RELATION_NAME) FROM RDB$RELATIONS R
      WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND
        (SELECT COUNT(DISTINCT P.RDB$PRIVILEGE) FROM RDB$USER_PRIVILEGES P
         WHERE P.RDB$RELATION_NAME = R.RDB$RELATION_NAME AND P.RDB$USER = 'PUBLIC'
           AND P.RDB$FIELD_NAME IS NULL AND P.RDB$PRIVILEGE IN ('S', 'I', 'U', 'D')) < 4
      INTO :NOME DO
    EXECUTE STATEMENT 'GRANT SELECT, INSERT, UPDATE, DELETE ON "' || NOME || '" TO PUBLIC';
  FOR SELECT TRIM(X.RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES X
      WHERE COALESCE(X.RDB$SYSTEM_FLAG, 0) = 0 AND X.RDB$PACKAGE_NAME IS NULL
        AND X.RDB$PROCEDURE_NAME <> 'PR_CONCEDER_AOS_TERMINAIS'
        AND NOT EXISTS (SELECT 1 FROM RDB$USER_PRIVILEGES P WHERE P.RDB$RELATION_NAME = X.RDB$PROCEDURE_NAME
                          AND P.RDB$USER = 'PUBLIC' AND P.RDB$PRIVILEGE = 'X')
      INTO :NOME DO
    EXECUTE STATEMENT 'GRANT EXECUTE ON PROCEDURE "' || NOME || '" TO PUBLIC';
  FOR SELECT TRIM(F.RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS F
      WHERE COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0 AND F.RDB$PACKAGE_NAME IS NULL AND COALESCE(F.RDB$LEGACY_FLAG, 0) = 0
        AND NOT EXISTS (SELECT 1 FROM RDB$USER_PRIVILEGES P WHERE P.RDB$RELATION_NAME = F.RDB$FUNCTION_NAME
                          AND P.RDB$USER = 'PUBLIC' AND P.RDB$PRIVILEGE = 'X')
      INTO :NOME DO
    EXECUTE STATEMENT 'GRANT EXECUTE ON FUNCTION "' || NOME || '" TO PUBLIC';
  /* the identity columns' own generators too (flag 6): the screens read a code ahead from them */
  FOR SELECT TRIM(G.RDB$GENERATOR_NAME) FROM RDB$GENERATORS G
      WHERE COALESCE(G.RDB$SYSTEM_FLAG, 0) IN (0, 6)
        AND NOT EXISTS (SELECT 1 FROM RDB$USER_PRIVILEGES P WHERE P.RDB$RELATION_NAME = G.RDB$GENERATOR_NAME
                          AND P.RDB$USER = 'PUBLIC' AND P.RDB$PRIVILEGE = 'G')
      INTO :NOME DO
    EXECUTE STATEMENT 'GRANT USAGE ON SEQUENCE "' || NOME || '" TO PUBLIC';
  FOR SELECT TRIM(E.RDB$EXCEPTION_NAME) FROM RDB$EXCEPTIONS E
      WHERE COALESCE(E.RDB$SYSTEM_FLAG, 0) = 0
        AND NOT EXISTS (SELECT 1 FROM RDB$USER_PRIVILEGES P WHERE P.RDB$RELATION_NAME = E.RDB$EXCEPTION_NAME
                          AND P.RDB$USER = 'PUBLIC' AND P.RDB$PRIVILEGE = 'G')
      INTO :NOME DO
    EXECUTE STATEMENT 'GRANT USAGE ON EXCEPTION "' || NOME || '" TO PUBLIC';
END^

SET TERM ; ^
COMMIT;

EXECUTE PROCEDURE PR_CONCEDER_AOS_TERMINAIS;
COMMIT;
