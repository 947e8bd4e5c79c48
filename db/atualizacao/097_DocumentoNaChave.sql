/* The signed document of each key, kept with its record in the transition that signs it (and
   again once SEFAZ's protocol is written into it): any terminal sends, reprints, returns or
   exports it from here; a file on a terminal is a copy. Keys recorded before keep their file
   only (ARQUIVO), read as before. */
ALTER TABLE NFE_CHAVES ADD XML BLOB SUB_TYPE 0;
