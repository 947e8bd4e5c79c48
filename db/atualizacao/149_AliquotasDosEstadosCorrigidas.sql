/* The states' rates as their laws set them: RN's internal rate is 20 % (Lei RN 6.968/1996 art. 27 I,
   as Lei RN 11.999/2024 set it from 2025); the poverty funds of AL (Lei AL 6.558/2004) and AM
   fall only on the goods their laws list (ADCT art. 82 §1º: superfluous goods), so on goods in
   general they add nothing. A shop's row still holding what the program shipped is mended; a
   rate the shop typed itself is its own and stays. */
UPDATE ALIQUOTAS_UF SET ALIQ_INTERNA = 20 WHERE UF = 'RN' AND ALIQ_INTERNA = 18;
UPDATE ALIQUOTAS_UF SET ALIQ_FCP = 0 WHERE UF = 'AL' AND ALIQ_FCP = 1;
UPDATE ALIQUOTAS_UF SET ALIQ_FCP = 0 WHERE UF = 'AM' AND ALIQ_FCP = 2;
COMMIT;
