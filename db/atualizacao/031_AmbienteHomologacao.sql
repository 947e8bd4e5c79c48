/* A company registered without choosing the NF-e environment starts in homologation. Rows whose
   setting is already empty are left as they are: the program refuses to issue for them until the
   environment is chosen, rather than guessing production or homologation for them. */
ALTER TABLE CONFIG_EMPRESAS ALTER COLUMN NFE_AMBIENTE SET DEFAULT '1';
