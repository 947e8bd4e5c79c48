/*
 * Two fixed JSON bodies held as inline constants, so that each source file including them shares
 * one object.
 */
#pragma once

#include <QByteArray>

namespace caravo::test {

// Answers of the public postcode and company-registry services, as the loopback server plays
// them in tests.
inline const QByteArray kRespostaCEP = R"({
  "cep": "01001-000", "logradouro": "Praça da Sé", "complemento": "lado ímpar", "unidade": "",
  "bairro": "Sé", "localidade": "São Paulo", "uf": "SP", "ibge": "3550308"
})";

// Unlike the postcode answer, this one nests the address under estabelecimento, writes the
// postcode without a hyphen, gives the city code as a number (3550308, not "3550308") and has a
// null complemento.
inline const QByteArray kRespostaCNPJ = R"({
  "cnpj_raiz": "11222333", "razao_social": "PADARIA BOM PAO LTDA",
  "estabelecimento": {
    "cnpj": "11222333000181", "nome_fantasia": "BOM PAO", "tipo_logradouro": "RUA",
    "logradouro": "DAS FLORES", "numero": "120", "complemento": null, "bairro": "CENTRO",
    "cep": "01001000", "ddd1": "11", "telefone1": "33224455", "email": "contato@bompao.com.br",
    "data_inicio_atividade": "2010-03-15",
    "estado": {"id": 26, "nome": "São Paulo", "sigla": "SP", "ibge_id": 35},
    "cidade": {"id": 3550, "nome": "São Paulo", "ibge_id": 3550308}
  }
})";

} // namespace caravo::test
