#pragma once

// Local check of an NF-e/NFC-e against the authority's business rules, run before sending so the
// operator sees a rejection the authority would give. Reads the model only; changes nothing.

#include <QString>

class TNFe;
class TConfiguracoes;

// The rules' error text: empty when every rule passes, else
// "Erro(s) nas Regras de negócios da nota: " + Ide.nNF + CR LF + one line per failing rule, each
// ending in CR LF, in rule order. Reads WebServices.UFCodigo, WebServices.Ambiente,
// Geral.FormaEmissao, and the current time in the configured zone (WebServices.TimeZoneConf with
// WebServices.UF, through the fiscal clock) plus a 300-second allowance. Never throws for a rule.
QString ValidarRegrasdeNegociosNFe(const TNFe& NFe, const TConfiguracoes& Configuracoes);
