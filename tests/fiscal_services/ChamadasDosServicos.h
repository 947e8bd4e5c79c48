#pragma once

// Every SEFAZ service of the component called once, for a table over all of them (the tests of
// a reply every service must refuse and the bench of a huge reply). Each call answers with
// whatever the fake SEFAZ was told to give; its failure raises.

#include <functional>
#include <vector>

#include "ComponenteNaSefaz.h"
#include "CrvDFeUtil.h"
#include "CrvUtil.h"
#include "webservices/CrvNFeConsultaCadastro.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvNFeStatusServico.h"
#include "webservices/CrvWebServicesNFe.h"

struct ChamadaServico {
    const char* nome;
    const char* servico; // path name at the fake SEFAZ
    const char* raiz;    // root element of its reply
    std::function<void(TCrvNFe&)> chamar;
};

inline QString ChaveDaChamada(int modelo, int numero)
{
    return GerarChaveAcesso(35, ParaTDateTime(QDateTime(QDate(2024, 3, 6), QTime(9, 0))), QStringLiteral("11222333000181"),
                            1, numero, 1, 12345678, modelo);
}

inline std::vector<ChamadaServico> ChamadasDosServicos()
{
    return {
        {"status", "NFeStatusServico4", "retConsStatServ", [](TCrvNFe& n) { n.WebServices().StatusServico().Executar(); }},
        {"autorizacao", "NFeAutorizacao4", "retEnviNFe",
         [](TCrvNFe& n) {
             n.NotasFiscais().Clear();
             NotaDeReferencia(n, 601);
             n.NotasFiscais().Assinar();
             n.Enviar(QStringLiteral("1"), false, true);
         }},
        {"recibo", "NFeRetAutorizacao4", "retConsReciNFe",
         [](TCrvNFe& n) {
             n.WebServices().Recibo().SetRecibo(QStringLiteral("351000000000001"));
             n.WebServices().Recibo().Executar();
         }},
        {"consulta", "NFeConsultaProtocolo4", "retConsSitNFe",
         [](TCrvNFe& n) {
             n.NotasFiscais().Clear();
             n.Consultar(ChaveDaChamada(55, 602));
         }},
        {"evento", "NFeRecepcaoEvento4", "retEnvEvento",
         [](TCrvNFe& n) {
             n.NotasFiscais().Clear();
             n.EventoNFe().Evento.Clear();
             TInfEvento& e = n.EventoNFe().Evento.New().InfEvento;
             e.tpEvento = teCancSubst;
             e.chNFe = ChaveDaChamada(65, 603);
             e.CNPJ = QStringLiteral("11222333000181");
             e.SetcOrgao(35);
             e.dhEvento = ParaTDateTime(QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
             e.detEvento.cOrgaoAutor = 35;
             e.detEvento.verAplic = QStringLiteral("Caravo 1.0");
             e.detEvento.nProt = QStringLiteral("135240000012345");
             e.detEvento.xJust = QStringLiteral("Emitida em contingencia e substituida");
             e.detEvento.chNFeRef = ChaveDaChamada(65, 604);
             n.EnviarEvento(1);
         }},
        {"inutilizacao", "NFeInutilizacao4", "retInutNFe",
         [](TCrvNFe& n) {
             n.Inutilizar(QStringLiteral("11222333000181"), QStringLiteral("Numeracao pulada por erro"), 2024, 1, 10, 10);
         }},
        {"distribuicao", "NFeDistribuicaoDFe", "retDistDFeInt",
         [](TCrvNFe& n) { n.DistribuicaoDFePorUltNSU(35, QStringLiteral("11222333000181"), QStringLiteral("0")); }},
        {"cadastro", "CadConsultaCadastro4", "retConsCad",
         [](TCrvNFe& n) {
             TNFeConsultaCadastro& c = n.WebServices().ConsultaCadastro();
             c.UF = QStringLiteral("SP");
             c.SetCNPJ(QStringLiteral("11222333000181"));
             c.Executar();
         }},
        {"csc", "CscNFCe", "retAdmCscNFCe",
         [](TCrvNFe& n) {
             n.Configuracoes().Geral().SetModeloDF(moNFCe);
             struct Volta {
                 TCrvNFe& n;
                 ~Volta() { n.Configuracoes().Geral().SetModeloDF(moNFe); }
             } volta{n};
             n.AdministrarCSC(QStringLiteral("11222333"), ioConsultaCSC, 0, QString());
         }},
    };
}

// A reply of `bytes` through the service's envelope: its root with a status and a reason of
// that many bytes, sent without being held.
inline caravo::test::RespostaSefaz RespostaEnorme(const ChamadaServico& c, qint64 bytes, bool semTamanho = false)
{
    caravo::test::RespostaSefaz r;
    r.resultado = QByteArray("<") + c.raiz + " xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                  "<cStat>999</cStat><xMotivo>@@</xMotivo></" + c.raiz + ">";
    r.enchimento = bytes;
    r.semTamanho = semTamanho;
    return r;
}
