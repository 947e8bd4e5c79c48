// Item tax groups of the NF-e writer.
#include "pcnNFeW.h"

void TNFeW::GerarDetImpostoICMS(int) {}
void TNFeW::GerarDetImpostoIPI(int) {}
void TNFeW::GerarDetImpostoII(int) {}
void TNFeW::GerarDetImpostoPIS(int) {}
void TNFeW::GerarDetImpostoPISST(int) {}
void TNFeW::GerarDetImpostoCOFINS(int) {}
void TNFeW::GerarDetImpostoCOFINSST(int) {}
void TNFeW::GerarDetImpostoISSQN(int) {}
void TNFeW::GerarDetImpostoICMSUFDest(int) {}
void TNFeW::GerarDetDevol(int) {}
void TNFeW::GerarDetObsItem(int) {}
