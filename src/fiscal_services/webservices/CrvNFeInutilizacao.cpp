/*
 * Voids a range of document numbers: builds and signs the request, reads the reply and refuses it
 * when it does not match what was asked. The request fields are filled by the caller and survive
 * Clear; DefinirDadosMsg turns them into XML and keeps the resulting ID, whose digits later name
 * the saved file. TratarResposta checks the reply before it stores anything from it, then joins
 * request and reply into one ProcInutNFe document for statuses 102 and 563.
 */
#include "webservices/CrvNFeInutilizacao.h"
#include "webservices/ResultadoSefaz.h"

#include "CrvUtil.h"
#include "TrechoTexto.h"
#include "messages/pcnMensagensNFe.h"

TNFeInutilizacao::TNFeInutilizacao(TCrvNFe* AOwner) : TNFeWebService(AOwner)
{
    Clear();
}

// Resets what a reply fills in, plus the layout and file suffixes. The range, CNPJ, year, series
// and justification are not touched, so the same request can be sent again after a Clear.
void TNFeInutilizacao::Clear()
{
    TNFeWebService::Clear();
    FPStatus = stNFeInutilizacao;
    FPLayout = LayNfeInutilizacao;
    ArqEnv = QStringLiteral("ped-inu");
    ArqResp = QStringLiteral("inu");
    FverAplic.clear();
    FcStat = 0;
    NumeroInicialResposta = NumeroFinalResposta = 0;
    FxMotivo.clear();
    Fversao.clear();
    FdhRecbto = 0;
    Protocolo.clear();
    FXML_ProcInutNFe.clear();
    // Without a configuration the environment and state keep their current values.
    if (FPConfiguracoesNFe) {
        FTpAmb = FPConfiguracoesNFe->WebServices().Ambiente;
        FcUF = FPConfiguracoesNFe->WebServices().UFCodigo();
    }
}

void TNFeInutilizacao::SetJustificativa(const QString& valor)
{
    // Trimming comes before the count, so 14 letters padded with spaces to 20 still fail.
    // FJustificativa is assigned in the last branch alone, which leaves the former text in place
    // when the new one is refused.
    const QString texto = valor.trimmed();
    if (texto.isEmpty())
        GerarException(QStringLiteral("Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica"));
    else if (texto.size() < 15)
        GerarException(QStringLiteral("A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no "
                                      "minimo 15 caracteres"));
    else
        FJustificativa = texto;
}

QString TNFeInutilizacao::PrefixoModelo() const
{
    // The model number goes through its text form because StrToModeloDF reports an unknown value
    // through ok. Raising here stops DefinirURL and ObterPathInu before an address or folder is
    // chosen for a model that does not exist.
    bool ok = false;
    const TpcnModeloDF modelo = StrToModeloDF(ok, QString::number(Modelo));
    if (!ok)
        throw ECrvNFeException(QStringLiteral("Modelo Inválido: %1").arg(Modelo));
    return ModeloDFToPrefixo(modelo);
}

void TNFeInutilizacao::DefinirURL()
{
    // The configured state's own address, never the contingency authority.
    ResolverURL(PrefixoModelo(), FPConfiguracoesNFe->WebServices().UF(), FPConfiguracoesNFe->WebServices().Ambiente,
                FPConfiguracoesNFe->Geral().VersaoDF);
}

void TNFeInutilizacao::DefinirServicoEAction()
{
    const TConfiguracoesNFe& c = *FPConfiguracoesNFe;
    // State code 29 takes a differently named service for model 55 in layout 3.10 under normal
    // emission. All the conditions must hold; otherwise the common names below apply.
    if (!Layout400() && c.WebServices().UFCodigo() == 29 && Modelo == 55 && c.Geral().VersaoDF == ve310 &&
        c.Geral().FormaEmissao == teNormal) {
        // A Servico that is already filled is kept, and the action is derived from whichever value
        // it ends up with.
        if (Servico.isEmpty())
            Servico = GerarUrlWsdl() + QStringLiteral("NfeInutilizacao");
        SoapAction = Servico + QStringLiteral("/NfeInutilizacao");
        return;
    }
    DefinirServicoEActionNFe(QStringLiteral("NFeInutilizacao4"), QStringLiteral("nfeInutilizacaoNF"),
                             QStringLiteral("NfeInutilizacao2"));
}

void TNFeInutilizacao::DefinirDadosMsg()
{
    TinutNFe inut;
    inut.tpAmb = FPConfiguracoesNFe->WebServices().Ambiente;
    inut.cUF = FPConfiguracoesNFe->WebServices().UFCodigo();
    inut.ano = Ano;
    inut.CNPJ = CNPJ;
    inut.modelo = Modelo;
    inut.serie = Serie;
    inut.nNFIni = NumeroInicial;
    inut.nNFFin = NumeroFinal;
    inut.xJust = FJustificativa;
    inut.Versao = VersaoServico;
    const QByteArray xml = inut.GerarXML().toUtf8();
    AssinarXML(xml, QStringLiteral("inutNFe"), QStringLiteral("infInut"),
               QStringLiteral("Falha ao assinar Inutilização Nota Fiscal Eletrônica "));
    // Read after GerarXML has run on inut. GerarPrefixoArquivo depends on this value, so the
    // request must be built before a file name is asked for.
    ID = inut.ID;
}

QString TNFeInutilizacao::GerarPrefixoArquivo()
{
    return SomenteDigitos(ID).trimmed();
}

QString TNFeInutilizacao::ObterPathInu()
{
    TArquivosConfNFe& a = FPConfiguracoesNFe->Arquivos();
    // The CNPJ is passed only when folders are split by company; otherwise an empty text takes its
    // place.
    return a.GetPathInu(a.SepararPorCNPJ ? CNPJ : QString(), QString(), PrefixoModelo());
}

bool TNFeInutilizacao::TratarResposta()
{
    // one peer puts its retInutNFe straight in the SOAP body
    LerResultado({QStringLiteral("nfeInutilizacaoNF2Result"), QStringLiteral("nfeInutilizacaoNFResult"),
                  QStringLiteral("nfeResultMsg"), QStringLiteral("Body")});
    TRetInutNFe ret;
    ret.XmlRetorno = QString::fromUtf8(RetWS);
    // Both checks come before the first member is assigned, so a reply refused by an exception
    // leaves the range, status and protocol as they were.
    const bool lida = ret.LerXml();
    ConferirResposta(lida, {QStringLiteral("retInutNFe")}, ret.cStat);
    ConferirFaixaDaResposta(ret);
    // a 102 or 563 that names no range answers the range asked
    const bool semFaixa = ret.nNFIni == 0 && ret.nNFFin == 0 && ret.cStat != 256;
    // With 10 to 20 asked, a 102 that carries 0 and 0 records 10 to 20, while a 256 naming 12 to
    // 15 records 12 to 15.
    NumeroInicialResposta = semFaixa ? NumeroInicial : ret.nNFIni;
    NumeroFinalResposta = semFaixa ? NumeroFinal : ret.nNFFin;
    Fversao = ret.versao;
    FTpAmb = ret.tpAmb;
    FverAplic = ret.verAplic;
    FcStat = ret.cStat;
    FxMotivo = TextoSefaz(ret.xMotivo);
    FcUF = ret.cUF;
    FdhRecbto = ret.dhRecbto;
    Protocolo = ret.nProt;
    Msg = FxMotivo;
    // 563 also gets its document built and saved, although the method returns false for it.
    if (FcStat == 102 || FcStat == 563) {
        const QString prefixo = GerarPrefixoArquivo();
        // Request and reply are joined as bytes, without parsing. XML allows a declaration only at
        // the very start, so neither part may bring one of its own.
        FXML_ProcInutNFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"" + VersaoServico.toUtf8() +
                           "\" xmlns=\"" + QByteArray(NAME_SPACE_NFE) + "\">" + DadosMsg + RetWS + "</ProcInutNFe>";
        const QString pasta = ObterPathInu();
        // The name is set even when saving is switched off, so NomeArquivo does not prove that a
        // file was written.
        NomeArquivo = pasta + QLatin1Char('/') + prefixo + QStringLiteral("-procInutNFe.xml");
        if (FPConfiguracoesNFe->Arquivos().Salvar)
            FPNFe->Gravar(prefixo + QStringLiteral("-procInutNFe.xml"), FXML_ProcInutNFe, pasta);
    }
    return FcStat == 102;
}

// Every answer is compared with the request it answers, on the fields it carries: the emitter,
// model, series and range are optional in the reply, so a 102 or 563 that leaves them out is about
// the request that went out. What it names must be the request's: 102 and 563 the range asked, 256
// the part of it SEFAZ holds voided (a 256 must name it, or nothing tells which part). One about
// another emitter, model, series or range is not this request's (nothing is recorded, as with no
// answer).
void TNFeInutilizacao::ConferirFaixaDaResposta(const TRetInutNFe& ret) const
{
    const TWebServicesConf& ws = FPConfiguracoesNFe->WebServices();
    // One nonzero bound is enough to count as naming a range: a reply with 10 and 0 is compared
    // with the request and fails against 10 to 20.
    const bool nomeiaFaixa = ret.nNFIni != 0 || ret.nNFFin != 0;
    const bool mesmaFaixa = ret.nNFIni == NumeroInicial && ret.nNFFin == NumeroFinal;
    // Compared by digits, so a punctuated CNPJ matches a plain one.
    const bool emitente = ret.CNPJ.isEmpty() || SomenteDigitos(ret.CNPJ) == SomenteDigitos(CNPJ);
    // Zero in the reply stands for a field left out, so it matches whatever model or series was
    // asked.
    const bool documento = (ret.Modelo == 0 || ret.Modelo == Modelo) && (ret.Serie == 0 || ret.Serie == Serie);
    bool deste = false;
    if (ret.cStat == 102 || ret.cStat == 563 || ret.cStat == 256) {
        // For 256 the named part must be in order and inside the request. With 10 to 20 asked, 12
        // to 15 passes, 8 to 12 fails on its start and 15 to 12 fails on its order.
        const bool faixa = ret.cStat != 256 ? !nomeiaFaixa || mesmaFaixa
                                            : NumeroInicial <= ret.nNFIni && ret.nNFIni <= ret.nNFFin &&
                                                  ret.nNFFin <= NumeroFinal;
        deste = emitente && documento && ret.cUF == ws.UFCodigo() && ret.tpAmb == ws.Ambiente && faixa;
    } else {
        // Other statuses need less: the emitter must agree, and model and series count only when a
        // range is named. State and environment are not compared here.
        deste = emitente && (!nomeiaFaixa || (mesmaFaixa && documento));
    }
    if (!deste)
        throw ECrvDFeException(QStringLiteral("A resposta da SEFAZ à inutilização não corresponde ao pedido (emitente %1, "
                                              "UF %2, modelo %3, série %4, números %5 a %6); nada foi registrado.")
                                   .arg(TrechoDe(ret.CNPJ, 20))
                                   .arg(ret.cUF)
                                   .arg(ret.Modelo)
                                   .arg(ret.Serie)
                                   .arg(ret.nNFIni)
                                   .arg(ret.nNFFin));
}

QString TNFeInutilizacao::GerarMsgLog()
{
    // A receipt time of zero means none was given and prints as blank instead of a date.
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                          "Status Descrição: %5 \r\nUF: %6 \r\nRecebimento: %7 \r\n")
        .arg(Fversao, TipoAmbienteToStr(FTpAmb), FverAplic, QString::number(FcStat), FxMotivo, CodigoUFToUF(FcUF),
             FdhRecbto == 0 ? QString() : DeTDateTime(FdhRecbto).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
}
