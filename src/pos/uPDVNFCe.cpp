// The sale screen's NFC-e: its own fiscal component, the document built from the open sale,
// offline or sent, printed on the receipt printer, and what goes back to the sale row.
#include "uPDV.h"

#include <exception>
#include <utility>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.LogError.h"
#include "CaravoRoot.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "CrvException.h"
#include "CrvNFeDANFeESCPOS.h"
#include "CrvQuery.h"
#include "CrvUtil.h"
#include "CrvValidador.h"
#include "ChavesPendentes.h"
#include "NFCeAcoes.h"
#include "DestinoDocumento.h"
#include "DocumentosGuardados.h"
#include "DestinoDocumentoNFe.h"
#include "CrvNFeDANFCeFortes.h"
#include "EnviarXMLEmail.h"
#include "NFCeDaVenda.h"
#include "NFeCalculos.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeInutilizacao.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvNFeStatusServico.h"
#include "webservices/CrvWebServicesNFe.h"
#include "webservices/ResultadoSefaz.h"
#include "pcnNFe.h"
#include "RepetirEmConflito.h"
#include "posprinter/CrvPosPrinter.h"
#include "uModuloNFe.h"
#include "uSintegra.h"
#include "TextosPDV.h"

std::function<void(TCrvNFe&)> TFrmPDV::AoConfigurarNFCe;

namespace {

// What the company row holds for the NFC-e beyond the loaded parameters, read together: each
// statement of its own cost the conclusion a preparation.
struct TEmpresaNFCe
{
    QString IdCSC, CSC, TipoSSL, TipoTLS;
};

TEmpresaNFCe LerEmpresaNFCe()
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(P("SELECT NFCE_IDCSC, NFCE_CSC, NFE_SSL_TIPO, NFE_TSL_TIPO FROM CONFIG_EMPRESAS WHERE EMPRESA=:EMPRESA"));
    q->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->Open();
    if (q->IsEmpty())
        return {};
    return {q->Fields(0).AsString(), q->Fields(1).AsString(), q->Fields(2).AsString(), q->Fields(3).AsString()};
}

// The component's wait for SEFAZ (ms); tests shorten it. With the short query after a silent
// send (below), a customer waits about 13 s at most before the sale goes offline; when SEFAZ
// cannot be reached at all, about 6 s (the connection's bound below, twice).
int TempoNFCe()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("CARAVO_NFE_TIMEOUT_MS", &ok);
    return ok && ms > 0 ? ms : 10000;
}

// The query of the key after a send that went out and got no answer: a SEFAZ silent for the send
// seldom answers a query at once, and the key left pending is queried again later anyway.
int TempoConsultaAposSilencio()
{
    return qMin(TempoNFCe(), 3000);
}

// Reaching SEFAZ (name, TCP and TLS) takes well under a second. An outage that swallows the
// attempt is known after this bound, not after the whole wait; nothing has left by then, so no
// document's fate is made unknown by it. The wait for an answer to what did leave stays whole.
int TempoConexaoNFCe()
{
    return qMin(TempoNFCe(), 3000);
}

QString TextoStatusNFCe(TStatusCrvNFe status)
{
    switch (status) {
    case stNFeStatusServico: return QStringLiteral("Verificando status do serviço...");
    case stNFeRecepcao: return QStringLiteral("Enviando dados da NFC-e...");
    case stNFeRetRecepcao: return QStringLiteral("Recebendo dados da NFC-e...");
    case stNFeCancelamento: return QStringLiteral("Enviando cancelamento de NFC-e...");
    default: return TextoStatusNFe(status); // the rest reads as the NF-e's; idle and unlisted: none
    }
}

} // namespace

TCrvNFe& TFrmPDV::ComponenteNFCe()
{
    if (!CrvNFe1) {
        CrvNFe1 = std::make_unique<TCrvNFe>();
        // the send blocks this thread; the status window keeps the operator informed meanwhile
        TCrvNFe* c = CrvNFe1.get();
        c->OnStatusChange = [c] {
            const QString texto = TextoStatusNFCe(c->Status());
            MostrarStatus(texto.isEmpty() ? QString() : QStringLiteral("Enviando NFC-e"), texto, !texto.isEmpty());
        };
    }
    return *CrvNFe1;
}

// What showing the screen sets up for the fiscal sale: the mail settings (a bad one only fails
// the mail later, never the sale) and the component; the receipt printer is set up per print.
void TFrmPDV::PrepararFiscal()
{
    if (dmNFe) {
        try {
            dmNFe->SetEmailConfig();
        } catch (...) {
        }
    }
    SetCertificado();
}

void TFrmPDV::SetCertificado()
{
    RelerConfiguracaoFiscal();
    const TParametrosNFE& nfe = Parametros->NFE;
    TCrvNFe& c = ComponenteNFCe();
    TConfiguracoesNFe& conf = c.Configuracoes();
    if (FTipoVendaFiscal && !nfe.CertArquivo.trimmed().isEmpty() && !QFileInfo::exists(CaminhoCaravo(nfe.CertArquivo.trimmed())))
        MsgInforma(QStringLiteral("Atenção: Certificado digital não encontrado. \r\nInforme Certificado e senha no sistema "
                                  "Caravo\r\n1. Menu Configurações.\r\n2. Certificado e Email.\r\n--Certificado Digital--"),
                   QStringLiteral("Certificado digital"));
    // The key is read again only when the certificate's settings or its file changed: reading a
    // PFX (its password's key derivation) costs a sale's conclusion more than all the rest of it.
    const QString arquivoCert = nfe.CertArquivo.trimmed().isEmpty() ? QString() : CaminhoCaravo(nfe.CertArquivo.trimmed());
    const QFileInfo infoCert(arquivoCert);
    const QString certificado =
        QStringList{arquivoCert, nfe.CertSerie, QString::fromLatin1(QCryptographicHash::hash(nfe.CertSenha.toUtf8(), QCryptographicHash::Sha256).toHex()),
                    QString::number(arquivoCert.isEmpty() ? 0 : infoCert.lastModified().toMSecsSinceEpoch()),
                    QString::number(arquivoCert.isEmpty() ? 0 : infoCert.size())}
            .join(u'|');
    if (certificado != m_certificadoDoComponente) {
        c.SSL().DescarregarCertificado();
        m_certificadoDoComponente = certificado;
    }
    c.NotasFiscais().Clear();
    conf.Geral().SetModeloDF(moNFCe);
    conf.Geral().VersaoDF = ve400;
    const int qrcode = CampoTerminalInt("NFCE_QRCODE");
    if (qrcode >= veqr000 && qrcode <= veqr300)
        conf.Geral().VersaoQRCode = TpcnVersaoQrCode(qrcode);
    conf.Certificados().DefinirPFXOuSerie(
        nfe.CertArquivo.trimmed().isEmpty() ? QString() : CaminhoCaravo(nfe.CertArquivo.trimmed()), nfe.CertSerie);
    conf.Certificados().SetSenha(nfe.CertSenha.toUtf8());
    const TEmpresaNFCe empresa = LerEmpresaNFCe();
    conf.Geral().SetIdCSC(empresa.IdCSC);
    conf.Geral().SetCSC(empresa.CSC);
    TWebServicesConf& ws = conf.WebServices();
    // only "0" is production: an unreadable setting never sends real documents
    ws.Ambiente = nfe.Ambiente == 0 ? taProducao : taHomologacao;
    ws.SetUF(Parametros->Empresa.UF);
    ws.AguardarConsultaRet = 5000;
    ws.SetTimeOut(TempoNFCe());
    ws.SetTimeOutConexao(TempoConexaoNFCe());
    ws.SetIntervaloTentativas(3000);
    ws.SetTentativas(10);
    ws.AjustaAguardaConsultaRet = true;
    ws.Visualizar = false;
    // a document refused by its schema is reported with the schema's complaint (the field)
    conf.Geral().ExibirErroSchema = true;
    conf.Geral().SetFormatoAlerta(QStringLiteral("[ %TAGNIVEL%%TAG% ] %DESCRICAO% - %MSG%"));
    conf.Geral().FormaEmissao = FContigencia ? teOffLine : teNormal;
    SetTipoSSL(c, empresa.TipoSSL);
    ConfigurarTipoSSL(c, empresa.TipoTLS);
    TArquivosConfNFe& a = conf.Arquivos();
    a.PathNFe = CaminhoCaravo(P("C:\\Caravo\\NFCe\\Geradas"));
    a.PathInu = CaminhoCaravo(P("C:\\Caravo\\NFCe\\Inutilizadas"));
    a.PathEvento = CaminhoCaravo(P("C:\\Caravo\\NFCe\\Eventos"));
    a.SetPathSalvar(CaminhoCaravo(P("C:\\Caravo\\NFCe\\Salvar")));
    a.SetPathSchemas(CaminhoCaravo(P("C:\\Caravo\\Schemas\\NFe")));
    // each company's documents in a folder of its CNPJ (the files already kept stay where the
    // sale rows name them)
    a.SepararPorCNPJ = true;
    if (AoConfigurarNFCe)
        AoConfigurarNFCe(c);
}

void TFrmPDV::GerarNFCe(int numero)
{
    if (!FTipoVendaFiscal || FNaturezaFiscal != u"NFCE")
        return;
    // the row holds the number already on every road but a change of it: no unit of its own then
    const TEstadoDocumento estado = LerEstadoDocumento(CodigoVenda());
    if (!estado.Existe || estado.Numero != numero)
        NumerarDocumento(CodigoVenda(), numero);
    RelerVenda();
    CarregarClienteDaVenda();
    TCrvNFe& c = ComponenteNFCe();
    c.NotasFiscais().Clear();
    if (!TemInternet())
        FContigencia = true; // stays for every later NFC-e of this screen
    c.Configuracoes().Geral().FormaEmissao = FContigencia ? teOffLine : teNormal;
    TContextoNFCe contexto;
    contexto.Contingencia = FContigencia;
    // the check's registers serve the document built right after it, once
    const auto registros = std::exchange(m_registrosDaVenda, {});
    if (registros.first == CodigoVenda())
        contexto.Registros = registros.second.get();
    contexto.DefinirCSRT = [&c](int id, const QString& csrt) {
        c.Configuracoes().RespTec().IdCSRT = id;
        c.Configuracoes().RespTec().CSRT = csrt;
    };
    TNFe& nfe = c.NotasFiscais().Add().NFe();
    {
        // the document walks the lines the cashier's grid shows: unseen by it
        const TPercursoOculto percurso(*QryVendaItem);
        m_tributosNFCe = PreencherNFCeDaVenda(nfe, numero, *QryVenda, *QryVendaItem, mCliente, contexto);
    }
    // a document SEFAZ refused is built again under its number and key
    const QString recusada = QryVenda->FieldByName(P("NFE_CHAVEACESSO")).AsString().trimmed();
    if (!FContigencia && recusada.size() == 44 && recusada.mid(25, 9).toInt() == numero && recusada.mid(34, 1) == u"1")
        nfe.Ide.cNF = recusada.mid(35, 8).toInt();
    // its text is written by the signing, which every road takes next: written here too, it was
    // written twice
}

void TFrmPDV::ImprimirNFCe(bool duasVias)
{
    if (CampoTerminal("NFCE_DANFE") != u"PDV")
        ImprimirNFCeRelatorio();
    else
        ImprimirDANFCeEscPos(m_tributosNFCe, duasVias);
}

void TFrmPDV::ReimprimirNFCe(const QString& arquivo, int codigo)
{
    TCrvNFe& c = ComponenteNFCe();
    struct Limpar {
        TCrvNFe& c;
        ~Limpar() { c.NotasFiscais().Clear(); }
    } limpar{c};
    c.NotasFiscais().Clear();
    c.NotasFiscais().LoadFromFile(arquivo.trimmed());
    const TTributosNFCe tributos = TributosDoDocumento(c.NotasFiscais().Items(0).NFe(), codigo);
    if (CampoTerminal("NFCE_DANFE") != u"PDV")
        ImprimirDANFCeRelatorio(tributos, true);
    else
        ImprimirDANFCeEscPos(tributos, false);
}

void TFrmPDV::ImprimirDANFCeEscPos(const TTributosNFCe& tributos, bool duasVias)
{
    TCrvPosPrinter impressora;
    const auto modelo = TCrvPosPrinterModelo(ModeloPosPrinter(CampoTerminal("MODELOESCPOS")));
    impressora.SetModelo(modelo);
    // These models keep a logo at key 1 only: with the default keys the receipt's logo tag
    // would refuse the whole print.
    if (modelo == ppCustomPos || modelo == ppEscZJiang || modelo == ppEscDatecs) {
        impressora.ConfigLogo.KeyCode1 = 1;
        impressora.ConfigLogo.KeyCode2 = 0;
    }
    impressora.SetPorta(CampoTerminal("PORTAESCPOS"));
    impressora.PaginaDeCodigo = pc1252;
    impressora.ColunasFonteNormal = 48;
    impressora.LinhasEntreCupons = 7;
    impressora.ControlePorta = true;
    impressora.Device().TimeOut = 3000;
    TCrvNFeDANFeESCPOS danfe;
    danfe.PosPrinter = &impressora;
    danfe.Sistema = QStringLiteral("Caravo - PDV | NFC-e 4.0");
    danfe.ImprimeTributos = trbSeparadamente;
    danfe.ImprimeQRCodeLateral = true;
    danfe.vTribFed = tributos.Federal;
    danfe.vTribEst = tributos.Estadual;
    danfe.FonteTributos = P("IBPT");
    TCrvNFe& c = ComponenteNFCe();
    danfe.SetCrvNFe(&c);
    struct Desligar {
        TCrvNFe& c;
        ~Desligar() { c.SetDANFE(nullptr); }
    } desligar{c};
    TNFe* nfe = &c.NotasFiscais().Items(0).NFe();
    danfe.ViaConsumidor = true;
    danfe.ImprimirDANFE(nfe);
    impressora.PularLinhas(3);
    if (duasVias) {
        danfe.ViaConsumidor = false;
        danfe.ImprimirDANFE(nfe);
        impressora.PularLinhas(3);
    }
}

// A terminal without a receipt printer gets one consumer copy of the roll DANFCe on its page
// printer, straight to the printer: the line waits for no preview.
void TFrmPDV::ImprimirNFCeRelatorio()
{
    ImprimirDANFCeRelatorio(m_tributosNFCe, false);
}

void TFrmPDV::ImprimirDANFCeRelatorio(const TTributosNFCe& tributos, bool preview)
{
    TCrvNFeDANFCeFortes danfe;
    danfe.MostraPreview = preview;
    danfe.MostraSetup = false;
    danfe.Sistema = QStringLiteral("Caravo - PDV | NFC-e 4.0");
    danfe.LarguraBobina = 300;
    danfe.MargemSuperior = 0.8;
    danfe.MargemInferior = 0.8;
    danfe.MargemEsquerda = 1;
    danfe.MargemDireita = 1;
    danfe.FonteLinhaItem.Name = QStringLiteral("Lucida Console");
    danfe.FonteLinhaItem.Size = 6.75; // 9 pixels at 96 dpi
    danfe.ImprimeTributos = trbSeparadamente;
    danfe.ImprimeQRCodeLateral = true;
    danfe.FormularioContinuo = true;
    danfe.vTribFed = tributos.Federal;
    danfe.vTribEst = tributos.Estadual;
    danfe.FonteTributos = P("IBPT");
    danfe.ViaConsumidor = true;
    TCrvNFe& c = ComponenteNFCe();
    TCrvDFeDANFeReport* anterior = c.DANFE();
    c.SetDANFE(&danfe);
    struct Devolver {
        TCrvNFe& c;
        TCrvDFeDANFeReport* anterior;
        ~Devolver() { c.SetDANFE(anterior); }
    } devolver{c, anterior};
    try {
        c.NotasFiscais().Imprimir();
    } catch (const ECrvException& e) {
        if (!e.Message().startsWith(QStringLiteral("Não foi possível iniciar a impressão")))
            throw;
        // the terminal's other road: the receipt printer
        throw ECrvException(e.Message() + QStringLiteral("\r\nPara imprimir o DANFCe na impressora de bobina deste terminal, "
                                                         "escolha \"Bobina (40 Colunas)\" em Configurações > Empresa, aba "
                                                         "\"Configurações NFC-e\"."));
    }
}

// The signed document and its file go to the sale row before anything is sent, committed, so a
// document SEFAZ may hold is never lost with the terminal.
void TFrmPDV::MarcarNFCeAssinada(const QString& arquivo, const QString& chave, bool reler)
{
    const TAtoEmCurso ato = PassoDoAtoSemDireito("EmissaoNFCe", Sistema->Empresa(), CodigoVenda());
    if (!ato)
        throw EAbortSilencioso();
    AssinarDocumento(CodigoVenda(), chave, arquivo, [&](TCrvConexao& c) {
        const TNFe& nfe = ComponenteNFCe().NotasFiscais().Items(0).NFe();
        GravarTributosDaNFCe(c, CodigoVenda(), nfe);
    });
    // the sale's row as the owner left it; the lines' taxes are the document's, which has them
    if (reler)
        RelerVenda();
}

// Recorded before each send goes out: from then on SEFAZ may hold the key, so the query of the
// keys asks about it (a key only signed went nowhere and is left to F3/F5).
void TFrmPDV::MarcarNFCeEnviada(const QString& chave)
{
    const TAtoEmCurso ato = PassoDoAtoSemDireito("EmissaoNFCe", Sistema->Empresa(), CodigoVenda());
    if (!ato)
        throw EAbortSilencioso();
    EnvioNFe(CodigoVenda(), chave);
}

void TFrmPDV::MarcarNFCeRejeitada(int status, const QString& motivo)
{
    const TAtoEmCurso ato = PassoDoAtoSemDireito("EmissaoNFCe", Sistema->Empresa(), CodigoVenda());
    if (!ato)
        throw EAbortSilencioso();
    RejeitarDocumento(CodigoVenda(), status, motivo);
    ReabrirTabela();
}

bool TFrmPDV::VendaAssinada() const
{
    // the row as it is now, not the screen's copy (a send or another terminal may have moved it)
    if (!QryVenda->Active() || QryVenda->IsEmpty())
        return false;
    const TEstadoDocumento d = LerEstadoDocumento(QryVenda->FieldByName(P("CODIGO")).AsInteger());
    return d.Existe && !Alteravel(d) && !Concluida(d);
}

namespace {

// The key SEFAZ names in a 539 ("... [chNFe: <44 digits>]"), when it is not `nossa`.
QString ChaveCitada(const QString& motivo, const QString& nossa)
{
    static const QRegularExpression chave(QStringLiteral("(\\d{44})"));
    auto it = chave.globalMatch(motivo);
    while (it.hasNext()) {
        const QString k = it.next().captured(1);
        if (k != nossa)
            return k;
    }
    return {};
}

} // namespace

// After an outage the screen issues offline; a new sale first asks SEFAZ for its status, bounded
// as a query after a silent send, and goes back to sending once SEFAZ says it is in operation.
bool TFrmPDV::SefazEmOperacao()
{
    if (!TemInternet())
        return false;
    TCrvNFe& c = ComponenteNFCe();
    TWebServicesConf& ws = c.Configuracoes().WebServices();
    const int tempoAntes = ws.TimeOut();
    const TpcnTipoEmissao formaAntes = c.Configuracoes().Geral().FormaEmissao;
    ws.SetTimeOut(qMin(tempoAntes, TempoConsultaAposSilencio()));
    c.Configuracoes().Geral().FormaEmissao = teNormal;
    bool emOperacao = false;
    try {
        emOperacao = c.WebServices().StatusServico().Executar() && c.WebServices().StatusServico().cStat() == 107;
    } catch (const std::exception&) {
    }
    ws.SetTimeOut(tempoAntes);
    c.Configuracoes().Geral().FormaEmissao = formaAntes;
    return emOperacao;
}

namespace {
// The signed document of `chave` read from `arquivo` into `c`: false when the file cannot be read
// or holds another document.
bool DocumentoDoArquivo(TCrvNFe& c, const QString& arquivo, const QString& chave)
{
    c.NotasFiscais().Clear();
    try {
        if (c.NotasFiscais().LoadFromFile(arquivo) && c.NotasFiscais().Count() > 0 &&
            c.NotasFiscais().Items(0).NumID() == chave.trimmed())
            return true;
    } catch (const std::exception&) {
    }
    c.NotasFiscais().Clear();
    return false;
}
} // namespace

bool TFrmPDV::EmitirNFCe(TRetornoNFCe& retorno)
{
    if (!FTipoVendaFiscal || FNaturezaFiscal != u"NFCE")
        return false;
    // numbering, signing, sending and recording the answer: the emission's act, in the session's company
    const TAtoEmCurso ato = PassoDoAtoSemDireito("EmissaoNFCe", Sistema->Empresa(), CodigoVenda());
    if (!ato)
        return false;
    SetCertificado();
    TCrvNFe& c = ComponenteNFCe();
    const int codigo = CodigoVenda();
    // the registers read for the check serve this emission's documents only
    struct EsquecerRegistros
    {
        std::pair<int, std::shared_ptr<TProdutosDasLinhas>>& r;
        ~EsquecerRegistros() { r = {}; }
    } esquecer{m_registrosDaVenda};
    TEstadoDocumento estado = LerEstadoDocumento(codigo);
    // the signed document as the database keeps it: this terminal's file may be gone or unreadable
    if (Chave44(estado.Chave))
        estado.Arquivo = ArquivoDoDocumento(estado.Arquivo, estado.Chave);
    auto preencher = [&](NotaFiscal& nota, const TProcNFe& proc) {
        retorno.Arquivo = nota.CalcularNomeArquivoCompleto();
        retorno.Chave = proc.chNFe.isEmpty() ? nota.NumID() : proc.chNFe;
        retorno.Protocolo = proc.nProt;
    };
    // An authorised document's receipt waits for the sale's conclusion (FinalizarVenda): printed
    // before it, a conclusion that then failed would leave the customer a receipt of a sale still open.
    auto imprimir = [&] { retorno.Imprimir = true; };
    // Authorised before the conclusion failed: concluded from its record (SEFAZ holds it; its key,
    // protocol and the sale's rows are what the books need), its receipt printed then from the
    // document. A document no copy of which can be read concludes without its receipt, said so.
    if (Autorizada(estado)) {
        const bool lido = DocumentoDoArquivo(c, estado.Arquivo, estado.Chave);
        if (lido)
            m_tributosNFCe = TributosDoDocumento(c.NotasFiscais().Items(0).NFe(), codigo);
        retorno.Status = estado.Situacao.toInt();
        retorno.Motivo = estado.Motivo;
        retorno.Arquivo = estado.Arquivo;
        retorno.Chave = estado.Chave;
        retorno.Protocolo = estado.Protocolo;
        retorno.SemDocumento = !lido;
        if (lido)
            imprimir();
        return true;
    }
    // A signed document whose file is gone is not signed again: a new signature would give the
    // number a second key (the emission time is in the document and not on the row, so the same
    // content cannot be made again); the sale waits for its file.
    if (Assinada(estado) && !QFileInfo::exists(estado.Arquivo))
        throw EDestinoRecusado(QStringLiteral("O arquivo XML da NFC-e %1 (chave %2) não foi encontrado:\r%3\r"
                                              "A venda fica pendente; a NFC-e não é assinada de novo com outra chave.")
                                   .arg(estado.Numero)
                                   .arg(estado.Chave, estado.Arquivo));
    // nor signed nor numbered as an NFC-e while a line owing substitution lacks its margin or rate
    if (!Assinada(estado)) {
        // over the lines the document is built from (GerarNFCe), read once by the screen
        const bool naTela = QryVendaItem->Active() && QryVendaItem->ParamByName(P("ID")).Value().toInt() == codigo;
        const TPercursoOculto percurso(*QryVendaItem);
        QString falta;
        if (naTela) {
            auto registros = std::make_shared<TProdutosDasLinhas>();
            falta = FaltaParaNFCe(*QryVendaItem, *registros);
            m_registrosDaVenda = {codigo, std::move(registros)};
        } else {
            falta = FaltaParaNFCe(codigo);
        }
        if (!falta.isEmpty())
            throw ECrvException(falta);
    }
    // a sale signed before (its send unresolved) is taken up by its recorded key and file
    const QString arquivoGravado = estado.Arquivo;
    bool retomada = Assinada(estado);
    TEstadoDocumento atual = estado;
    if (retomada && DocumentoDoArquivo(c, arquivoGravado, estado.Chave)) {
        m_tributosNFCe = TributosDoDocumento(c.NotasFiscais().Items(0).NFe(), codigo);
    } else {
        // an offline document's receipt may be in the customer's hands: its number is never given up
        if (retomada && EmitidaOffline(estado))
            throw EDestinoRecusado(QStringLiteral("O arquivo XML da NFC-e %1 (chave %2), emitida offline, não pôde ser lido:\r%3\r"
                                                  "A venda fica pendente até o arquivo ser recuperado.")
                                       .arg(estado.Numero)
                                       .arg(estado.Chave, estado.Arquivo));
        if (retomada) {
            // its signed file cannot be read (emptied, or another document): SEFAZ may hold the key,
            // so it waits pending for the query of the keys, and the sale goes on under the next
            // number as any document whose fate is unknown
            atual = PendenteComProximoNumero(codigo);
            ReabrirTabela();
            retomada = false;
        }
        // the sale's first attempt waits pending with its file (a restart came before its offline
        // document was signed): the document goes offline under the next number as it would have
        if (TemChavePendente(atual) && !atual.ArquivoPendente.isEmpty())
            FContigencia = true;
        else if (FContigencia && SefazEmOperacao()) {
            FContigencia = false;
            SetCertificado();
            retorno.SefazVoltou = true;
        }
        // a sale begun under another fiscal kind takes its NFC-e number now, before it is signed
        if (atual.Modelo.trimmed() != u"65") {
            NumerarComoNFCe(codigo);
            RelerVenda();
        }
        GerarNFCe(QryVenda->FieldByName(P("NUMERO_NOTAFISCAL")).AsInteger());
    }
    // offline: signed, validated, saved and printed in two copies; nothing is sent
    auto offline = [&] {
        NotaFiscal& nota = c.NotasFiscais().Items(0);
        c.NotasFiscais().Assinar();
        c.NotasFiscais().Validar();
        c.NotasFiscais().GravarXML();
        MarcarNFCeAssinada(nota.CalcularNomeArquivoCompleto(), nota.NumID());
        retorno.ImprimirDuasVias = true;
        retorno.Contingencia = true;
        retorno.Status = 0;
        preencher(nota, TProcNFe());
        return true;
    };
    // GerarNFCe has just probed the internet
    if (!retomada && FContigencia)
        return offline();
    // Signed offline before the terminal went down: that document keeps its number (its receipt
    // may be in the customer's hands); it goes to SEFAZ later like any offline one.
    if (retomada && c.NotasFiscais().Items(0).NFe().Ide.tpEmis == teOffLine) {
        NotaFiscal& nota = c.NotasFiscais().Items(0);
        retorno.ImprimirDuasVias = true;
        retorno.Contingencia = true;
        retorno.Status = 0;
        preencher(nota, TProcNFe());
        retorno.Arquivo = arquivoGravado;
        return true;
    }

    NotaFiscal& nota = c.NotasFiscais().Items(0);
    QString chave = estado.Chave;
    QString arquivo = arquivoGravado;
    // Every end of the send below reads the sale's row again, so signing does not; an error that
    // leaves the send has it read here.
    struct RelerNoErro
    {
        TFrmPDV* f = nullptr;
        int excecoes = std::uncaught_exceptions();
        ~RelerNoErro()
        {
            if (f && std::uncaught_exceptions() > excecoes) {
                try {
                    f->RelerVenda();
                } catch (...) {
                }
            }
        }
    } relerNoErro;
    // a document signed here is sent at once: its key is recorded signed and sent in one unit,
    // committed before the send leaves (a crash after it leaves the key pending, to be asked about)
    bool enviadaAoAssinar = false;
    if (!retomada) {
        c.NotasFiscais().Assinar();
        c.NotasFiscais().Validar();
        c.NotasFiscais().GravarXML();
        chave = nota.NumID();
        arquivo = nota.CalcularNomeArquivoCompleto();
        RepetirEmConflito(*ConexaoPrincipal(), [&] {
            MarcarNFCeAssinada(arquivo, chave, false);
            MarcarNFCeEnviada(chave);
        });
        enviadaAoAssinar = true;
        relerNoErro.f = this;
    }
    const int numero = QryVenda->FieldByName(P("NUMERO_NOTAFISCAL")).AsInteger();

    auto classificar = [&](const TRespostaSefaz& r) { return ResultadoDoDocumento(c.NotasFiscais().Items(0), r); };
    // One send of the document as it stands, signed and validated above or read signed from its
    // file (failures are read from the services' state).
    auto enviar = [&]() -> TRespostaSefaz {
        if (!std::exchange(enviadaAoAssinar, false))
            MarcarNFCeEnviada(chave);
        try {
            c.EnviarAssinadas(GerarLoteNFCe(), false, true, false);
        } catch (const std::exception&) {
        }
        return RespostaDoUltimoEnvio(c, chave);
    };
    // SEFAZ gave a receipt for the batch: whatever follows, it may hold the document.
    auto recebido = [&] {
        return c.WebServices().Retorno().NFeRetorno().cStat > 0 || StatusRecebido(c.WebServices().Enviar().cStat());
    };
    // The protocol query of the key, with the document loaded so an authorisation is written into it;
    // `tempo` (ms), when given, bounds this query's wait.
    auto consultar = [&](int tempo = 0) -> TRespostaSefaz {
        c.NotasFiscais().Clear();
        c.NotasFiscais().LoadFromFile(arquivo);
        TWebServicesConf& ws = c.Configuracoes().WebServices();
        const int tempoAntes = ws.TimeOut();
        if (tempo > 0)
            ws.SetTimeOut(qMin(tempo, tempoAntes));
        try {
            c.Consultar();
        } catch (const std::exception&) {
        }
        ws.SetTimeOut(tempoAntes);
        return RespostaDaConsulta(c.WebServices().Consulta());
    };
    // SEFAZ answered the send itself that its service is down: it received nothing under this
    // key, so the same number goes offline, as when the internet is down.
    auto offlineMesmoNumero = [&] {
        EnvioNaoRecebido(codigo);
        ReabrirTabela();
        FContigencia = true;
        SetCertificado();
        GerarNFCe(numero);
        return offline();
    };
    // SEFAZ may hold the document and its fate is unknown: the first key waits to be resolved and
    // the sale goes offline under the next number, taken with the row's change.
    auto offlineProximoNumero = [&] {
        const TEstadoDocumento novo = PendenteComProximoNumero(codigo);
        ReabrirTabela();
        FContigencia = true;
        SetCertificado();
        GerarNFCe(novo.Numero);
        return offline();
    };
    auto mostrar = [](int status, const QString& motivo) {
        MsgInforma(QStringLiteral("%1 - %2").arg(status).arg(motivo), P("NFC-e"));
    };

    TRespostaSefaz resposta;
    TResultadoSefaz resultado = TResultadoSefaz::Recebida; // a taken-up sale starts with the query
    if (!retomada) {
        resposta = enviar();
        resultado = classificar(resposta);
        if (resultado == TResultadoSefaz::Indisponivel && resposta.Respondeu && !recebido())
            return offlineMesmoNumero();
    }
    bool consultada = false;
    if (resultado == TResultadoSefaz::Recebida || resultado == TResultadoSefaz::Indisponivel) {
        const bool silencio = !retomada && !resposta.Respondeu;
        resposta = consultar(silencio ? TempoConsultaAposSilencio() : 0);
        resultado = classificar(resposta);
        consultada = true;
        if (resultado == TResultadoSefaz::Indisponivel)
            return offlineProximoNumero();
        if (resposta.cStat == kStatusNaoConsta) {
            // SEFAZ does not know the key: the same XML once more
            c.NotasFiscais().Clear();
            c.NotasFiscais().LoadFromFile(arquivo);
            resposta = enviar();
            resultado = classificar(resposta);
            consultada = false;
            if (resultado == TResultadoSefaz::Indisponivel)
                return resposta.Respondeu && !recebido() ? offlineMesmoNumero() : offlineProximoNumero();
        }
    }
    const int status = StatusDaResposta(chave, resposta);
    const QString motivo = resposta.xMotivo;
    switch (resultado) {
    case TResultadoSefaz::Denegada:
        // denied: SEFAZ keeps the number under this key; the sale is released as not authorised
        DenegarDocumento(codigo, {chave, status, resposta.nProt, motivo, arquivo});
        ReabrirTabela();
        mostrar(status, motivo);
        retorno.Status = status;
        retorno.Motivo = motivo;
        retorno.Arquivo = arquivo;
        retorno.Chave = chave;
        retorno.Protocolo = resposta.nProt;
        return true;
    case TResultadoSefaz::Rejeitada:
        if (!consultada && status == 539)
            return DuplicidadeComOutraChave(chave, arquivo, status, motivo);
        if (!consultada) {
            // refused: SEFAZ holds nothing under this key; the sale stays open with its number
            // and key, to be corrected and sent again or cancelled (its number then voided)
            MarcarNFCeRejeitada(status, motivo);
            mostrar(status, motivo);
            return false;
        }
        [[fallthrough]]; // the query itself was refused: nothing is known of the document
    case TResultadoSefaz::Recebida:
    case TResultadoSefaz::Indisponivel:
        // SEFAZ may hold or be processing the document: the sale stays signed for a later F5
        ReabrirTabela();
        mostrar(status, motivo);
        return false;
    case TResultadoSefaz::Autorizada:
        break;
    }
    if (consultada)
        c.NotasFiscais().GravarXML();
    NotaFiscal& final = c.NotasFiscais().Items(0);
    retorno.Status = status;
    retorno.Motivo = motivo;
    preencher(final, final.NFe().procNFe);
    // recorded at once: an authorised sale is never lost
    AutorizarDocumento(codigo, {retorno.Chave, status, retorno.Protocolo, motivo, retorno.Arquivo});
    RelerVenda();
    imprimir();
    return true;
}

// SEFAZ answered 539: it holds another key for this number. That key is asked about, never
// assumed: held there (authorised, denied, cancelled or in process), it waits as the number's
// pending attempt and the sale takes the next number; otherwise nothing is known and the sale
// stays signed (its number is not voided).
bool TFrmPDV::DuplicidadeComOutraChave(const QString& chave, const QString& arquivo, int status, const QString& motivo)
{
    TCrvNFe& c = ComponenteNFCe();
    const QString outra = ChaveCitada(motivo, chave);
    const int numero = chave.mid(25, 9).toInt();
    QString texto = QStringLiteral("%1 - %2").arg(status).arg(motivo);
    if (outra.size() == 44 && outra.mid(25, 9).toInt() == numero) {
        c.NotasFiscais().Clear();
        TRespostaSefaz r;
        try {
            c.Consultar(outra);
        } catch (const std::exception&) {
        }
        r = RespostaDaConsulta(c.WebServices().Consulta());
        c.NotasFiscais().Clear();
        c.NotasFiscais().LoadFromFile(arquivo);
        const TResultadoSefaz resultado = ClassificarResultado(outra, c.NotasFiscais().Items(0).NFe().Ide.tpAmb, r);
        const bool tem = resultado == TResultadoSefaz::Autorizada || resultado == TResultadoSefaz::Denegada ||
                         (r.Respondeu && (StatusCancelado(r.cStat) || StatusRecebido(r.cStat)));
        if (tem) {
            const TEstadoDocumento novo = OutraChaveNaSefaz(CodigoVenda(), outra);
            ReabrirTabela();
            MsgInforma(texto + QStringLiteral("\r\rA SEFAZ tem a chave %1 (situação %2) para o número %3: ela fica pendente "
                                              "e é consultada de novo na próxima comunicação com a SEFAZ (ou pelas "
                                              "pendências da manutenção de NFC-e) até ser cancelada ou ter o número "
                                              "inutilizado. A venda passa ao número %4.\r"
                                              "Conclua a venda com F5.")
                                   .arg(outra)
                                   .arg(r.cStat)
                                   .arg(numero)
                                   .arg(novo.Numero),
                       P("NFC-e"));
            return false;
        }
        texto += QStringLiteral("\r\rA chave %1 citada pela SEFAZ não foi confirmada na consulta (%2).").arg(outra).arg(r.cStat);
    }
    ReabrirTabela();
    MsgInforma(texto + QStringLiteral("\rA venda fica assinada e não resolvida; a numeração não é inutilizada."), P("NFC-e"));
    return false;
}

void TFrmPDV::EnviarEmailsNFCe(int codigo, bool contingencia)
{
    if (!dmNFe)
        return;
    TCrvNFe& c = ComponenteNFCe();
    TCrvNFeDANFCeFortes danfe;
    danfe.SetPathPDF(CaminhoCaravo(P("C:\\Caravo\\NFCe\\PDF")));
    c.SetDANFE(&danfe);
    c.SetMAIL(&dmNFe->CrvMail1);
    struct Desligar {
        TCrvNFe& c;
        ~Desligar() {
            c.SetDANFE(nullptr);
            c.SetMAIL(nullptr);
        }
    } desligar{c};
    // mail never stops a concluded sale; what failed is told once both were tried
    QStringList falhas;
    auto tentar = [&falhas](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            falhas << MensagemDaExcecao(e);
        }
    };
    tentar([] { dmNFe->SetEmailConfig(); });
    TQueryPtr q = CriarQuery();
    q->SetSQL(P("SELECT CLIENTE_CPFCNPJ FROM VENDAS WHERE CODIGO=:C"));
    q->ParamByName(P("C")).SetAsInteger(codigo);
    q->Open();
    if (!q->Fields(0).AsString().trimmed().isEmpty())
        tentar([&] { EnviarXMLCliente(codigo, c, true); });
    if (!contingencia)
        tentar([&] { EnviarXMLContador(codigo, c, true); });
    if (!falhas.isEmpty())
        throw ECrvException(QStringLiteral("A venda foi concluída, mas o XML da NFC-e não foi enviado por e-mail:\r") + falhas.join(u'\r'));
}

void TFrmPDV::AtualizarAvisoOffline()
{
    try {
        lbOffline->setText(TextoOfflineAEnviar(Sistema->Empresa(), P("65")));
    } catch (const std::exception&) {
        // a count that cannot be read now is read again after the next exchange
    }
}

void TFrmPDV::EnviarPendentesSozinho()
{
    // not while the cashier types a product, nor over a sale with items or its payment, nor inside
    // any act; a sale just opened with F3 and nothing scanned keeps no customer waiting
    const bool vendaEmCurso = FVendaIniciada && QryVendaItem->Active() && !QryVendaItem->IsEmpty();
    if (!isVisible() || m_enviandoSozinho || !EnvioSozinhoPermitido() || FPagamentoIniciado || vendaEmCurso ||
        !EdtProdutoP->text().isEmpty())
        return;
    if (!FTipoVendaFiscal || FNaturezaFiscal != u"NFCE")
        return;
    m_enviandoSozinho = true;
    struct Fim { bool& b; ~Fim() { b = false; } } fim{m_enviandoSozinho};
    try {
        if (!TemChavesAResolver(Sistema->Empresa(), P("65"))) {
            // another screen or terminal may have sent what the status line still counts
            AtualizarAvisoOffline();
            return;
        }
        if (FContigencia) {
            // offline since an outage: SEFAZ's status says whether it answers again
            if (!SefazEmOperacao()) {
                AtualizarAvisoOffline();
                return;
            }
            FContigencia = false;
            SetCertificado();
        }
        ResolverPendentesNaSefaz(false);
    } catch (const std::exception& e) {
        // tried again at the next turn; the cashier is not interrupted
        GetLogError().Log(MensagemDaExcecao(e), lsError);
    }
}

void TFrmPDV::ResolverPendentesNaSefaz(bool manual, bool depoisDeResposta)
{
    struct Atualizar
    {
        TFrmPDV* f;
        ~Atualizar() { f->AtualizarAvisoOffline(); }
    } atualizar{this};
    // right after an NFC-e exchange (a number of an earlier NFC-e voided with the terminal issuing
    // something else now included) the keys waiting are asked whatever the terminal issues
    if (!depoisDeResposta && (!FTipoVendaFiscal || FNaturezaFiscal != u"NFCE"))
        return;
    if (!manual && (FContigencia || !(depoisDeResposta ? ChavesEsperamResposta(Sistema->Empresa(), P("65"))
                                                       : TemChavesAResolver(Sistema->Empresa(), P("65")))))
        return;
    // on its own it settles what earlier acts asked, whatever the cashier's standing became since
    const TAtoEmCurso ato = manual ? IniciarAtoSemDireito("PendentesSefaz") : SeguirAtoSemDireito("PendentesSefaz", Sistema->Empresa());
    if (!ato)
        return;
    try {
        SetCertificado();
        ResolverPendentesNFCe(ComponenteNFCe(), manual, !depoisDeResposta, manual, FVendaIniciada ? CodigoVenda() : 0);
    } catch (const std::exception& e) {
        if (manual)
            TratarExcecaoPadrao(e);
    }
    // the sale on the screen, signed and waiting for SEFAZ's answer, is left to its F5 by this query
    // but may have been concluded by another road (the NFC-e list's): the screen lets it go
    if (FVendaIniciada && CodigoVenda() > 0) {
        const int venda = CodigoVenda();
        const TEstadoDocumento d = LerEstadoDocumento(venda);
        if (d.Existe && Concluida(d)) {
            EncerrarVenda();
            lbStatus->setText(Autorizada(d)
                                  ? QStringLiteral("A SEFAZ autorizou a NFC-e %1: a venda %2 foi concluída.").arg(d.Numero).arg(venda)
                                  : QStringLiteral("A venda %1 foi encerrada: %2").arg(venda).arg(d.Motivo));
        }
    }
}
