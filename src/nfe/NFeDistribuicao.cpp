/*
 * Fetches fiscal documents from the distribution service through the shared component, writes full
 * notes to disk and hands their file names to the import callback. ConfigurarNFeDistribuicao must
 * run before a call: it fills the component's settings from the company parameters, including the
 * save path that the download by key swaps and then puts back. The download by key handles one
 * document with the user answering prompts, while the batch download walks a whole reply and
 * stores its last NSU as the final step. Both write through SalvarNotaCompleta, whose path is
 * built only from a validated key.
 */
#include "NFeDistribuicao.h"
#include "FalhaMostrada.h"
#include "TrechoTexto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "App.Mensagens.h"
#include "App.Funcoes.h"
#include "App.SQL.h"
#include "CaravoRoot.h"
#include "CatalogoAtos.h"
#include "Classe.Parametros.h"
#include "Classe.Usuario.h"
#include "CrvDFeUtil.h"
#include "CrvException.h"
#include "DialogService.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "messages/pcnDistDFeInt.h"
#include "uBaseDados.h"
#include "uModuloNFe.h"
#include "uPrincipal.h"
#include "webservices/CrvNFeEventos.h"
#include "webservices/CrvWebServicesNFe.h"

namespace {

// Shared by PastaEntradaNFe and CaminhoNotaBaixada, so the folder created and the folder written
// to stay the same. The literal path is not used raw: it goes through GarantirPastaCaravo or
// CaminhoCaravo.
const QString kPastaEntrada = QStringLiteral("C:\\Caravo\\ENTRADA");
const QString kPastaSchemas = QStringLiteral("C:\\Caravo\\Schemas\\NFCom");
const QString kFormatoAlerta = QStringLiteral("[ %TAGNIVEL%%TAG% ] %DESCRICAO% - %MSG%");

// Compares against '0' to '9' because QChar::isDigit also accepts digits of other scripts. Empty
// text returns true, so callers must check the length themselves.
bool SoDigitos(const QString& t)
{
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The QR-code version kept for this terminal.
int VersaoQRCodeTerminal()
{
    if (!BaseDados)
        return -1;
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT NFCE_QRCODE FROM CONFIG_TERMINAIS WHERE NOME = :NOME"));
    q->ParamByName(QStringLiteral("NOME")).SetAsString(BaseDados->NomeTerminal);
    q->Open();
    // A terminal without a row, or with a null column, gives -1, the same as having no database.
    // The caller's range check then leaves the component's QR-code version untouched.
    return q->IsEmpty() || q->Fields(0).IsNull() ? -1 : q->Fields(0).AsInteger();
}

} // namespace

QString PastaEntradaNFe()
{
    return GarantirPastaCaravo(kPastaEntrada);
}

QString PastaTemporariaNFe()
{
    // No separator is added before "Temp", so this relies on PastaExecutavel ending in one.
    const QString pasta = PastaExecutavel() + QStringLiteral("Temp");
    QDir().mkpath(pasta);
    return pasta;
}

// Looks only at files directly inside the folder, not in subfolders. The result of each removal is
// dropped, so a file still in use simply stays until a later call.
void LimparArquivosDistribuicao(const QString& pasta)
{
    const QDir dir(pasta);
    for (const QString& filtro : {QStringLiteral("*-dist-dfe.xml"), QStringLiteral("*-con-dist-dfe.xml")})
        for (const QString& nome : dir.entryList({filtro}, QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(nome));
}

bool ChaveNFeValida(const QString& chave)
{
    // The order matters: ValidarChaveAcesso is reached only with exactly 44 ASCII digits.
    return chave.size() == 44 && SoDigitos(chave) && ValidarChaveAcesso(chave);
}

bool NSUValido(const QString& nsu)
{
    // The empty check is needed because SoDigitos accepts empty text. Leading zeros count towards
    // the length: "000000000000015" has 15 characters and passes, while one more zero is refused.
    return !nsu.isEmpty() && nsu.size() <= 15 && SoDigitos(nsu);
}

QString CaminhoNotaBaixada(const QString& chave)
{
    if (!ChaveNFeValida(chave))
        return QString();
    // Key positions count from zero: 2-3 are the year, 4-5 the month and 6-19 the issuer. A key
    // starting with 352403 therefore goes under the issuer's folder, then 2024, then 03. The "20"
    // is fixed text placed before the two year digits.
    return CaminhoCaravo(kPastaEntrada + u'\\' + chave.mid(6, 14) + QStringLiteral("\\20") + chave.mid(2, 2) + u'\\' +
                         chave.mid(4, 2) + u'\\' + chave + QStringLiteral("-nfe.xml"));
}

void ConfigurarNFeDistribuicao(TCrvNFe& nfe)
{
    const TParametrosNFE& p = Parametros->NFE;
    const QString certificado = p.CertArquivo.trimmed().isEmpty() ? QString() : CaminhoCaravo(p.CertArquivo);
    // The message does not end the method: the remaining settings are still applied and the path
    // is passed on as it is.
    if (certificado.isEmpty() || !QFileInfo(certificado).isFile())
        MsgInforma(QStringLiteral("Atenção: Certificado digital não encontrado. \r\n"
                                  "Informe Certificado e senha no sistema Caravo\r\n"
                                  "1. Menu Configurações.\r\n"
                                  "2. Certificado e Email.\r\n"
                                  "--Certificado Digital--"),
                   QStringLiteral("Certificado digital"));

    TConfiguracoesNFe& conf = nfe.Configuracoes();
    // Released so the settings below take effect on the next call.
    nfe.SSL().DescarregarCertificado();
    // The component belongs to the calling screen and is reused, so notes loaded by an earlier
    // operation are dropped first.
    nfe.NotasFiscais().Clear();

    conf.Geral().SetModeloDF(moNFe);
    conf.Geral().VersaoDF = ve400;
    const int qrcode = VersaoQRCodeTerminal();
    // The number is checked before the cast so that -1, or a stored value outside the enumeration,
    // never becomes a TpcnVersaoQrCode.
    if (qrcode >= veqr000 && qrcode <= veqr300)
        conf.Geral().VersaoQRCode = TpcnVersaoQrCode(qrcode);
    conf.Certificados().DefinirPFXOuSerie(certificado, p.CertSerie);
    conf.Certificados().SetSenha(p.CertSenha.toUtf8());
    conf.Geral().SetIdCSC(p.NFEIdToken);
    conf.Geral().SetCSC(p.NFETokenCSC);

    TWebServicesConf& ws = conf.WebServices();
    // Only "0" is production: an unreadable setting never reaches the real service.
    ws.Ambiente = p.Ambiente == 0 ? taProducao : taHomologacao;
    ws.SetUF(Parametros->Empresa.UF);
    ws.AguardarConsultaRet = 5000;
    ws.AjustaAguardaConsultaRet = true;
    ws.SetTimeOut(18000);
    ws.SetTentativas(10);
    ws.SetIntervaloTentativas(3000);
    ws.Visualizar = false;
    conf.Geral().ExibirErroSchema = false;
    conf.Geral().SetFormatoAlerta(kFormatoAlerta);
    conf.Geral().FormaEmissao = teNormal;

    TArquivosConfNFe& arq = conf.Arquivos();
    arq.SepararPorCNPJ = true;
    arq.SepararPorAno = true;
    arq.SetSepararPorMes(true);
    arq.SalvarApenasNFeProcessadas = true;
    arq.SetPathSchemas(GarantirPastaCaravo(kPastaSchemas));
    // This is the normal save path. BaixarPelaChave replaces it for the length of one call and
    // restores whatever it found.
    arq.SetPathSalvar(PastaEntradaNFe());
    // The component's own copies go to the entry folder under the document's emission month,
    // next to the copy the import reads, whichever call came first.
    arq.DownloadDFe.PathDownload = PastaEntradaNFe();
    arq.EmissaoPathNFe = true;

    SetTipoSSL(nfe, p.NFESSLTipo);
    ConfigurarTipoSSL(nfe, p.NFETSL_TIPO);
}

bool UsuarioMasterNFe()
{
    // A user row that happens to be named so is not the master account.
    return Usuario && Usuario->Master() && Usuario->Nome().toUpper() == u"MASTER";
}

// ---- TDistribuicaoNFe ---------------------------------------------------------------------------

void TDistribuicaoNFe::Registrar(const QString& linha) const
{
    // Calling an empty std::function throws, so a screen that sets no Log callback is simply not
    // told.
    if (Log)
        Log(linha);
}

QString TDistribuicaoNFe::SalvarNotaCompleta(const QString& chave, const QString& xml) const
{
    // An invalid key yields an empty path, which stops here before any folder is created.
    const QString arquivo = CaminhoNotaBaixada(chave);
    if (arquivo.isEmpty())
        throw ECrvException(QStringLiteral("Chave de acesso inválida no documento recebido."));
    // The result is not tested; if the folder could not be created, opening the file below fails
    // and raises.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    // QSaveFile writes to a temporary file and takes the final name only on commit. A failed write
    // therefore leaves no partial note for the import to read, and an earlier copy stays intact.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml.toUtf8()) < 0 || !f.commit())
        throw ECrvException(QStringLiteral("Não foi possível gravar o arquivo: ") + arquivo);
    Registrar(QStringLiteral("XML salvo em: ") + arquivo);
    // Only the file name is returned, without its folder, because that is what the Importar
    // callback takes.
    return chave + QStringLiteral("-nfe.xml");
}

void TDistribuicaoNFe::BaixarNotaPelaChave()
{
    ConfigurarNFeDistribuicao(m_nfe);
    QString chave;
    if (!TDialogService::EntradaTexto(QStringLiteral("Download XML Completo"), QStringLiteral("Chave da NF-e"), chave))
        return;
    BaixarPelaChave(chave);
}

// Needs the component already configured, as BaixarNotaPelaChave does just before. The flow is:
// check the key, divert the save path, query, look for a full note, ask, save, import, then
// restore the path and clean up.
void TDistribuicaoNFe::BaixarPelaChave(const QString& chaveDigitada)
{
    const QString chave = chaveDigitada.trimmed();
    if (!ChaveNFeValida(chave)) {
        MostrarMensagem(QStringLiteral("Chave de acesso deve ter exatamente 44 dígitos!"));
        return;
    }

    TArquivosConfNFe& arq = m_nfe.Configuracoes().Arquivos();
    const QString salvar = arq.PathSalvar();
    const QString temporaria = PastaTemporariaNFe();
    // From here until the path is restored there must be no early return: the try block ends
    // through flags and break so that the restoring line is always reached.
    arq.SetPathSalvar(temporaria);
    try {
        Registrar(QStringLiteral("Tentando baixar XML via Distribuição DFe..."));
        m_nfe.DistribuicaoDFePorChaveNFe(Parametros->Empresa.IDUF, SomenteNumeros(Parametros->Empresa.CNPJ), chave);
        TRetDistDFeInt& ret = m_nfe.WebServices().DistribuicaoDFe().retDistDFeInt();
        // Handed over before the documents are examined, so the reply can be seen even when
        // handling them fails.
        if (Dados)
            Dados(QString::fromUtf8(ret.Leitor.Arquivo));

        // Set once the user has a final answer; it ends the loop and suppresses the closing
        // message. With zero documents it is set at once, so the loop is skipped and one message
        // appears. A summary or an unknown type leaves it false and the search goes on.
        bool concluido = false;
        if (ret.docZip.Count() == 0) {
            MostrarMensagem(QStringLiteral("Nenhum documento encontrado para esta chave."));
            concluido = true;
        }
        for (int i = 0; i < ret.docZip.Count() && !concluido; ++i) {
            const TdocZipCollectionItem& doc = ret.docZip[i];
            const QString tamanho = QString::number(doc.XML.size());
            Registrar(QStringLiteral("Documento encontrado - NSU: ") + TrechoDe(doc.NSU, 60));
            if (!doc.Erro.isEmpty()) {
                Registrar(QStringLiteral("Ignorado: ") + TrechoDe(doc.Erro));
                continue;
            }
            Registrar(QStringLiteral("Tamanho XML: ") + tamanho + QStringLiteral(" chars"));
            // The kind is judged by the root tag in the text, not by the schema field the batch
            // uses. The tags are left unclosed so that attributes such as a namespace may follow.
            if (doc.XML.contains(u"<nfeProc") || doc.XML.contains(u"<procNFe")) {
                Registrar(QStringLiteral("XML completo (nfeProc) encontrado!"));
                // Asked before SalvarNotaCompleta, so declining neither saves the note under its
                // key nor calls the import.
                if (!TDialogService::Perguntar(QStringLiteral("Confirmação"),
                                               QStringLiteral("XML completo localizado!\r\nChave: ") + chave +
                                                   QStringLiteral("\r\nTamanho: ") + tamanho +
                                                   QStringLiteral(" caracteres\r\n\r\n"
                                                                  "Deseja importar este XML para o sistema?"))) {
                    Registrar(QStringLiteral("Importação cancelada pelo usuário"));
                    MostrarMensagem(QStringLiteral("Importação cancelada."));
                    concluido = true;
                    break;
                }
                try {
                    // Only the note asked for is saved under its key.
                    if (doc.resDFe.chDFe != chave)
                        throw ECrvException(QStringLiteral("O documento recebido não é da chave informada."));
                    const QString nome = SalvarNotaCompleta(chave, doc.XML);
                    // Without an Importar callback the note is still saved, but counts as not
                    // imported.
                    const bool importado = Importar && Importar(nome);
                    if (AtualizarLista)
                        AtualizarLista();
                    // No message for false, since the import has already told the user why it
                    // refused. The list is refreshed and the search ends either way.
                    if (importado)
                        MostrarMensagem(QStringLiteral("XML importado com sucesso!"));
                    concluido = true;
                } catch (const std::exception& e) {
                    // Caught inside the loop, so a failure in one document lets the next one be
                    // tried.
                    MostrarFalha(QStringLiteral("Erro ao importar: ") + MensagemDaExcecao(e), e, MostrarMensagem);
                }
            } else if (!doc.XML.contains(u"<resNFe")) {
                Registrar(QStringLiteral("Tipo de documento desconhecido"));
                Registrar(QStringLiteral("Início do XML: ") + TrechoDe(doc.XML, 100));
                MostrarMensagem(QStringLiteral("Documento de tipo desconhecido localizado!\r\n"
                                               "Não é possível importar este tipo de documento."));
            } else {
                Registrar(QStringLiteral("Apenas resumo (resNFe) encontrado - não será importado"));
                MostrarMensagem(QStringLiteral("Apenas resumo da NFe localizado!\r\n"
                                               "O resumo não contém dados suficientes para importação.\r\n"
                                               "É necessário aguardar a liberação do XML completo."));
            }
        }
        if (!concluido)
            MostrarMensagem(QStringLiteral("Nenhum XML completo encontrado para importação.\r\n"
                                           "Aguarde a liberação do XML completo pela SEFAZ."));
    } catch (const std::exception& e) {
        MostrarFalha(QStringLiteral("Erro: ") + MensagemDaExcecao(e), e, MostrarMensagem);
    }
    // Runs after success and after a caught exception alike; without it, later saves by this
    // component would keep going to the temporary folder.
    arq.SetPathSalvar(salvar);
    LimparArquivosDistribuicao(temporaria);
}

// The order carries the guarantee: check the reply's NSU, save and import each full note, then
// store the NSU. If the second of three notes fails to import, the exception leaves the loop, the
// third is not reached and the stored NSU stays. The next call asks for the same batch, where the
// first note is refused as already imported.
void TDistribuicaoNFe::DistrDFePorUltNSU()
{
    ConfigurarNFeDistribuicao(m_nfe);
    QString ultimo = Parametros->NFE.ultNSU.trimmed();
    // An empty parameter means nothing was fetched yet, so the query starts from NSU zero.
    if (ultimo.isEmpty())
        ultimo = QStringLiteral("000");

    m_nfe.DistribuicaoDFePorUltNSU(Parametros->Empresa.IDUF, SomenteNumeros(Parametros->Empresa.CNPJ), ultimo);
    TRetDistDFeInt& ret = m_nfe.WebServices().DistribuicaoDFe().retDistDFeInt();
    if (Dados)
        Dados(QString::fromUtf8(ret.Leitor.Arquivo));
    // Stored and sent back next time: only digits of the service's length.
    if (!NSUValido(ret.ultNSU))
        throw ECrvException(QStringLiteral("Último NSU inválido na resposta da SEFAZ."));

    // Affects only the log; the documents are still processed and the NSU stored. The NSUs are
    // compared as text, so equal numbers with different zero padding would count as different.
    if (ret.cStat == 137 || ret.ultNSU == ret.maxNSU) {
        Registrar(ret.cStat == 137
                      ? QStringLiteral("Atenção...: Não existem mais registros disponíveis.")
                      : QStringLiteral("Atenção...: Este é o último lote de registros disponíveis para distribuição."));
        Registrar(QStringLiteral("Atenção...: Aguarde 1 hora para a próxima consulta."));
        Registrar(QString());
    }
    Registrar(QStringLiteral("Qtde Documentos Retornados: ") + QString::number(ret.docZip.Count()));
    Registrar(QStringLiteral("Status....: ") + QString::number(ret.cStat));
    Registrar(QStringLiteral("Motivo....: ") + TrechoDe(ret.xMotivo));
    Registrar(QStringLiteral("Último NSU: ") + ret.ultNSU);
    Registrar(QStringLiteral("Máximo NSU: ") + TrechoDe(ret.maxNSU, 60));
    Registrar(QString());
    Registrar(QStringLiteral("Documentos Retornados:"));

    for (int i = 0; i < ret.docZip.Count(); ++i) {
        const TdocZipCollectionItem& doc = ret.docZip[i];
        const QString inicio = QString::number(i + 1) + QStringLiteral(" NSU: ") + TrechoDe(doc.NSU, 60);
        // The batch goes on past a document the component marked with an error, and its position
        // still counts in the numbering.
        if (!doc.Erro.isEmpty()) {
            Registrar(inicio + QStringLiteral(" (Ignorado) ") + TrechoDe(doc.Erro));
            continue;
        }
        switch (doc.schema) {
        case schresNFe:
            Registrar(inicio + QStringLiteral(" (Resumo Nota) Chave: ") + TrechoDe(doc.resDFe.chDFe, 60));
            break;
        case schresEvento:
            Registrar(inicio + QStringLiteral(" (Resumo Evento) Chave: ") + TrechoDe(doc.resEvento.chDFe, 60));
            break;
        case schprocEventoNFe:
            Registrar(inicio + QStringLiteral(" (Evento Completo) ID: ") + TrechoDe(doc.procEvento.Id, 60));
            break;
        // The braces are required: without them the jump to default would cross the initialisation
        // of nome, which C++ rejects.
        case schprocNFe:
        {
            Registrar(inicio + QStringLiteral(" (Nota Completa) Chave: ") + TrechoDe(doc.resDFe.chDFe, 60));
            // Saved under its key's month, where the import looks, whatever the download day.
            const QString nome = SalvarNotaCompleta(doc.resDFe.chDFe, doc.XML);
            // The result is ignored because false means already imported, which is no reason to
            // hold back the NSU. Only an exception does that.
            if (Importar)
                Importar(nome);
            break;
        }
        // Other schemas leave no line of their own, though the quantity logged above includes
        // them.
        default:
            break;
        }
    }
    // Reached only when no import raised. When the act is refused, the notes stay imported but the
    // NSU does not move and the list is not refreshed.
    if (!GravarNSU(ret.ultNSU))
        return;
    if (AtualizarLista)
        AtualizarLista();
}

bool TDistribuicaoNFe::AtualizarUltimoNSU()
{
    QString texto;
    // Cancelling returns false with no message, the same value as a refused number.
    if (!TDialogService::EntradaTexto(QStringLiteral("Atualizar último NSU"), QStringLiteral("Último NSU"), texto))
        return false;
    return GravarNSUDigitado(texto);
}

// Checks only the form of the number, not how it compares with the stored one, so a lower NSU is
// accepted too.
bool TDistribuicaoNFe::GravarNSUDigitado(const QString& texto)
{
    const QString nsu = texto.trimmed();
    if (!NSUValido(nsu)) {
        MostrarMensagem(QStringLiteral("Último NSU deve ter de 1 a 15 dígitos!"));
        return false;
    }
    return GravarNSU(nsu);
}

bool TDistribuicaoNFe::GravarNSU(const QString& nsu)
{
    // the company's settings row is guarded: the NSU is the distribution's own act
    const TAtoEmCurso ato = IniciarAtoSemDireito("DistribuicaoNFe");
    // The act is held in a named local so that it is still alive while the NSU is written; as a
    // temporary it would end before the write.
    if (!ato)
        return false;
    GravarUltimoNSU(nsu);
    return true;
}
