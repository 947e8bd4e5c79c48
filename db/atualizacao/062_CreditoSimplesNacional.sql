/* The company's ICMS credit rate under the simples nacional (%), stated by its notes of CSOSN 101 and 201.
   Empty until the shop fills it in: then those notes state no credit. */
ALTER TABLE CONFIG_EMPRESAS ADD SN_ALIQ_CREDITO NUMERIC(5,2);
