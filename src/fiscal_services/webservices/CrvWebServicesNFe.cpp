/*
 * Builds one object for each SEFAZ service of a component and runs the two operations that need
 * more than a bare service call. A send fills the batch service and executes it; when the batch
 * still has to be followed, its receipt goes to the query service, which fetches the result.
 * Voiding checks the taxpayer number, fills its service and executes it. The objects live as long
 * as the holder and keep their fields between calls, so each operation sets its inputs before
 * Executar.
 */
#include "webservices/CrvWebServicesNFe.h"

#include "CrvUtil.h"
#include "pcnAuxiliar.h"
#include "webservices/CrvNFeCSC.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeConsultaCadastro.h"
#include "webservices/CrvNFeEventos.h"
#include "webservices/CrvNFeInutilizacao.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvNFeStatusServico.h"

// AOwner is dereferenced here for its document and event lists, so it must not be null and both
// lists must be usable before this holder is built.
TWebServices::TWebServices(TCrvNFe* AOwner) : FCrvNFe(AOwner)
{
    FStatusServico = std::make_unique<TNFeStatusServico>(AOwner);
    FEnviar = std::make_unique<TNFeRecepcao>(AOwner, &AOwner->NotasFiscais());
    FRetorno = std::make_unique<TNFeRetRecepcao>(AOwner, &AOwner->NotasFiscais());
    FRecibo = std::make_unique<TNFeRecibo>(AOwner, &AOwner->NotasFiscais());
    FConsulta = std::make_unique<TNFeConsulta>(AOwner, &AOwner->NotasFiscais());
    FInutilizacao = std::make_unique<TNFeInutilizacao>(AOwner);
    FConsultaCadastro = std::make_unique<TNFeConsultaCadastro>(AOwner);
    FEnvEvento = std::make_unique<TNFeEnvEvento>(AOwner, &AOwner->EventoNFe());
    FAdministrarCSCNFCe = std::make_unique<TAdministrarCSCNFCe>(AOwner);
    FDistribuicaoDFe = std::make_unique<TDistribuicaoDFe>(AOwner);
    FEnvioWebService = std::make_unique<TNFeEnvioWebService>(AOwner);
}

// Defined here because the header only forward-declares the services, and unique_ptr needs the
// complete types to delete them.
TWebServices::~TWebServices() = default;

bool TWebServices::Envia(qint64 ALote, bool ASincrono, bool AZipado)
{
    return Envia(QString::number(ALote), ASincrono, AZipado);
}

bool TWebServices::Envia(const QString& ALote, bool ASincrono, bool AZipado)
{
    // Retorno is cleared for a synchronous send too: RespostaDoUltimoEnvio prefers it whenever its
    // status is above 0, so a status left from an earlier batch would be read as the answer to
    // this one.
    FEnviar->Clear();
    FRetorno->Clear();
    FEnviar->SetLote(ALote);
    FEnviar->Sincrono = ASincrono;
    FEnviar->Zipado = AZipado;
    // a batch taken for later processing (103 with its receipt) is followed below, not refused
    if (!FEnviar->Executar() && !(FEnviar->cStat() == 103 && !FEnviar->Recibo().isEmpty())) {
        // answered with a status: told apart from a send that got no answer
        if (FEnviar->cStat() <= 0) {
            FCrvNFe->GerarException(FEnviar->Msg);
        } else {
            bool tratado = false;
            FCrvNFe->FazerLog(QStringLiteral("ERRO: ") + FEnviar->Msg, tratado);
            if (!tratado)
                throw ECrvDFeRespostaSefaz(FEnviar->Msg, FEnviar->cStat());
        }
    }
    // A synchronous request the authority took asynchronously is followed like any other. An NFC-e
    // goes synchronously whatever was asked, so the service's own flag decides, not the argument.
    if (FEnviar->Sincrono && !(FEnviar->cStat() == 103 && !FEnviar->Recibo().isEmpty()))
        return true;
    FRetorno->SetRecibo(FEnviar->Recibo());
    if (!FRetorno->Executar())
        FCrvNFe->GerarException(FRetorno->Msg);
    return true;
}

void TWebServices::Inutiliza(const QString& ACNPJ, const QString& AJustificativa, int Ano, int Modelo, int Serie,
                             int NumeroInicial, int NumeroFinal)
{
    const QString cnpj = SomenteDigitos(ACNPJ);
    // Checked before the shared service object is touched, so a refused number leaves its fields
    // as they were. The digits alone are tested and passed on, which lets a masked number in.
    if (!ValidarCNPJouCPF(cnpj))
        throw ECrvNFeException(QStringLiteral("CNPJ: ") + cnpj + QStringLiteral(", inválido."));
    TNFeInutilizacao& inu = *FInutilizacao;
    inu.CNPJ = cnpj;
    inu.Modelo = Modelo;
    inu.Serie = Serie;
    inu.Ano = Ano;
    inu.NumeroInicial = NumeroInicial;
    inu.NumeroFinal = NumeroFinal;
    inu.SetJustificativa(AJustificativa);
    if (!inu.Executar())
        FCrvNFe->GerarException(inu.Msg);
}
