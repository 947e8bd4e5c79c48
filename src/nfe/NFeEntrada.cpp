/*
 * Takes a supplier's NF-e from XML to a stored purchase, then maintains that purchase through
 * product links, prices, stock posting, payables and deletion. LerNFeEntrada parses and refuses
 * bad notes, and ImportarNFeCompra checks the note again and hands ImportarNaTransacao to
 * RepetirEmConflito, which writes supplier, COMPRAS, COMPRAS_ITENS and FIN_CTAPAGAR in that order.
 * The later operations share no memory with the import: they meet in those tables and in the
 * globals Sistema, Parametros and ConexaoPrincipal. COMPRAS.ATUALIZADO is the state that rules
 * them, for once it is 'SIM' the item updates match no row and the purchase cannot be deleted.
 * Most changes first ask IniciarAto for the act and return false or 0 when it is not granted.
 */
#include "NFeEntrada.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <climits>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CaravoRoot.h"
#include "CatalogoAtos.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "CrvDFeUtil.h"
#include "CrvException.h"
#include "CrvUtil.h"
#include "RepetirEmConflito.h"
#include "TrechoTexto.h"
#include "pcnConversao.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"
#include "webservices/ResultadoSefaz.h"
#include "TextosNFe.h"
#include "TributosItem.h"

namespace {

using TValores = QList<QPair<QString, QVariant>>;

QVariant V(Currency c) { return ValorParametro(c); }
// A date of 0 stands for no date and is bound as NULL, so an instalment without due date or a lot
// without validity leaves its column empty.
QVariant Data(TDateTime d) { return d == 0 ? QVariant() : QVariant(DataDeTDateTime(d)); }

const QHash<QString, int>& TamanhosTexto(const QString& tabela) { return TamanhosColunasTexto(tabela); }

// A note's text longer than its column is refused here, naming the column and quoting only the
// start of the value: the server's own refusal names neither, and the value may be megabytes.
void VerificarTamanhos(const QString& tabela, const TValores& valores)
{
    const QHash<QString, int>& tamanhos = TamanhosTexto(tabela);
    for (const auto& [coluna, valor] : valores) {
        // Only text has a length to compare; numbers, dates and the null QVariant used for empty
        // columns pass untouched.
        if (valor.typeId() != QMetaType::QString)
            continue;
        // -1 marks a column whose size is not known, and such a column is not checked. With a
        // known size of 60, a text of 60 passes and one of 61 is refused.
        const int maximo = tamanhos.value(coluna, -1);
        const QString texto = valor.toString();
        if (maximo >= 0 && texto.size() > maximo)
            throw ECrvException(QStringLiteral("O campo %1 aceita até %2 caracteres e o valor tem %3: \"%4\"")
                                    .arg(coluna)
                                    .arg(maximo)
                                    .arg(texto.size())
                                    .arg(TrechoDe(texto)));
    }
}

// "INSERT INTO <tabela> (...) VALUES (...) RETURNING <chave>": the column names come from this
// file only; every value is bound.
int Inserir(const QString& tabela, const TValores& valores, const QString& chave)
{
    // Runs before the statement is built, so an overlong text is reported by column name and
    // nothing is sent to the server.
    VerificarTamanhos(tabela, valores);
    QStringList colunas, parametros;
    for (const auto& [coluna, valor] : valores) {
        colunas << coluna;
        // The column name doubles as the parameter name, so a list must name each column once;
        // adding one that a caller already put in breaks the INSERT.
        parametros << QLatin1Char(':') + coluna;
    }
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                  .arg(tabela, colunas.join(u','), parametros.join(u','), chave));
    for (const auto& [coluna, valor] : valores)
        q->ParamByName(coluna).SetValue(valor);
    // Opened as a query rather than executed, because RETURNING hands back one row whose single
    // field is the new key.
    q->Open();
    return q->Fields(0).AsInteger();
}

void Executar(const QString& sql, const QVariantHash& p = {}) { ConexaoPrincipal()->ExecSQL(sql, p); }

// The unit price's decimal digits as written (up to ten), so products with the quantity stay exact.
__int128 UnitarioEm10Casas(double vUnCom)
{
    const QString t = QString::number(vUnCom, 'f', 10);
    const bool negativo = t.startsWith(u'-');
    // The decimal point is skipped and the digits run together, which gives the price times 10^10:
    // 12.5 is written "12.5000000000" and becomes 125000000000. The accepted maximum of about
    // 10^12 gives 10^22, which a 64-bit integer could not hold.
    __int128 v = 0;
    for (QChar c : t)
        if (c.isDigit())
            v = v * 10 + c.digitValue();
    return negativo ? -v : v;
}
// Currency counts in ten-thousandths, so the price times 10^10 is divided by 10^6: 2.5 is
// 25000000000 and ends as 25000, that is 2.5000.
Currency Unitario4(double vUnCom) { return Currency::DeFracao(UnitarioEm10Casas(vUnCom), 1000000); }
Currency TotalItem(double vUnCom, Currency qCom)
{
    // The quantity's raw value already carries four decimals, so only the price's 10^10 has to be
    // divided away: 2.5 x 4 is 25000000000 * 40000 / 10^10 = 100000, or 10.0000. With both factors
    // at the limits of VerificarValoresNota the product is near 10^38, which still fits __int128
    // (about 1.7 x 10^38).
    return Currency::DeFracao(UnitarioEm10Casas(vUnCom) * qCom.Raw(), __int128(10000000000LL));
}

// A layout code as an integer; `padrao` when the text is not a number.
int Codigo(const QString& texto, int padrao = -1)
{
    // Leading zeros vanish, so "060" gives 60 and "00" gives 0. That is why the default is -1: an
    // absent code stays apart from the valid code 0. Callers for which 0 already means "none",
    // such as the CFOP, pass 0 instead.
    bool ok = false;
    const int v = texto.toInt(&ok);
    return ok ? v : padrao;
}

QString Digitos(int n) { return QString::number(n); }
// The Id is the prefix "NFe" followed by the 44 digits of the access key.
QString Chave(const TNFe& nfe) { return nfe.infNFe.ID.mid(3, 44); }

const QString kNaoENFe = QStringLiteral("Arquivo não é uma NF-e. Processo cancelado.");

// SEFAZ takes no submission over 500 KB, so no authorised note comes near this; reading costs
// several times the file's size, and a file beyond it is refused unread.
constexpr qint64 kTamanhoMaximoNFe = 16 << 20;

void VerificarTamanhoArquivo(qint64 tamanho, const QString& mensagemInvalido)
{
    // The size shown is rounded up: a file of 16 MB and one byte reads as 17 MB, so the message
    // does not claim that 16 MB exceeds 16 MB. A file of exactly the limit passes.
    if (tamanho > kTamanhoMaximoNFe)
        throw ECrvException(mensagemInvalido + QStringLiteral(": o arquivo tem %1 MB e uma NF-e não passa de %2 MB.")
                                                   .arg((tamanho + (1 << 20) - 1) >> 20)
                                                   .arg(kTamanhoMaximoNFe >> 20));
}
} // namespace

// Also a signal between functions: ImportarNFeCompra and ImportarNFeBaixada recognise a duplicate
// by a message that starts with this text. Anything added must therefore follow it, as
// complementoDuplicada does.
const QString kNotaJaImportada = QStringLiteral("Nota Fiscal ja foi importada.");

namespace {

// The smallest money column a note's values reach (the purchase total, NUMERIC(18,6)) holds less
// than 10^12; beyond it the driver would wrap the value instead of refusing it.
const Currency kMaiorValorNota = Currency::ParseXml(u"999999999999.99");

// Accepts from 0 up to and including kMaiorValorNota. The place and the tag serve only to tell the
// person where in the XML the value stands.
void VerificarValor(const QString& onde, const char* tag, Currency valor)
{
    if (valor < Currency(0))
        throw ECrvException(QStringLiteral("Valor negativo na NF-e: %1, tag <%2> = %3.").arg(onde, QLatin1String(tag), valor.ToXml(2)));
    if (valor > kMaiorValorNota)
        throw ECrvException(QStringLiteral("Valor fora do limite na NF-e: %1, tag <%2> = %3 (máximo %4).")
                                .arg(onde, QLatin1String(tag), valor.ToXml(2), kMaiorValorNota.ToXml(2)));
}

} // namespace

QString DescricaoNotaCompra(const TNFe& nfe)
{
    // The last arg call fills %3 and %4 in one pass, so a supplier name that itself contains "%4"
    // is not taken for a placeholder.
    return QStringLiteral("NF-e nº %1, série %2, de %3 (chave %4)")
        .arg(nfe.Ide.nNF)
        .arg(nfe.Ide.serie)
        .arg(TrechoDe(nfe.Emit.xNome, 60), TrechoDe(nfe.infNFe.ID.mid(3), 60));
}

namespace {
[[noreturn]] void RecusarNota(const TNFe& nfe, const QString& motivo)
{
    throw ECrvException(DescricaoNotaCompra(nfe) + QStringLiteral(" recusada: ") + motivo);
}
} // namespace

// Checks the totals, then each item, then each instalment, and throws at the first value out of
// range. It runs both on reading and again in VerificarNotaDeCompra, so amounts are within range
// before the import sums and binds them, whoever filled the TNFe.
void VerificarValoresNota(const TNFe& nfe)
{
    const TICMSTot& t = nfe.Total.ICMSTot;
    const QString totais = QStringLiteral("totais da nota");
    // The first element spells out std::pair to give the braced list its type and the others
    // convert to it, so whichever entry comes first must keep that form.
    for (const auto& [tag, valor] : {std::pair{"vNF", t.vNF}, {"vProd", t.vProd}, {"vFrete", t.vFrete}, {"vSeg", t.vSeg},
                                     {"vDesc", t.vDesc}, {"vOutro", t.vOutro}, {"vIPI", t.vIPI}, {"vST", t.vST},
                                     {"vBC", t.vBC}, {"vICMS", t.vICMS}, {"vBCST", t.vBCST}, {"vPIS", t.vPIS},
                                     {"vCOFINS", t.vCOFINS}})
        VerificarValor(totais, tag, valor);
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const TProd& p = nfe.Det[i].Prod;
        const QString item = QStringLiteral("item %1 (%2)").arg(i + 1).arg(TrechoDe(p.xProd, 60));
        // the unit price is kept as written: a double only in range is turned into money
        if (!(p.vUnCom >= 0))
            throw ECrvException(QStringLiteral("Valor negativo na NF-e: %1, tag <vUnCom> = %2.").arg(item).arg(p.vUnCom, 0, 'f', 2));
        // A NaN does not get this far: it compares false with every number and so failed the >= 0
        // test above.
        if (p.vUnCom > 999999999999.0)
            throw ECrvException(QStringLiteral("Valor fora do limite na NF-e: %1, tag <vUnCom> = %2 (máximo %3).")
                                    .arg(item)
                                    .arg(p.vUnCom, 0, 'f', 2)
                                    .arg(kMaiorValorNota.ToXml(2)));
        for (const auto& [tag, valor] : {std::pair{"qCom", p.qCom}, {"vProd", p.vProd}, {"vFrete", p.vFrete}, {"vSeg", p.vSeg},
                                         {"vDesc", p.vDesc}, {"vOutro", p.vOutro}})
            VerificarValor(item, tag, valor);
        // the taxes the purchase stores and the fiscal files add up: none of them is below zero
        const TICMS& icms = nfe.Det[i].Imposto.ICMS;
        const TIPI& ipi = nfe.Det[i].Imposto.IPI;
        // vBC exists in several tax groups, so the IPI, PIS and COFINS ones carry their group in
        // the label; otherwise the message could not tell which base is at fault.
        for (const auto& [tag, valor] :
             {std::pair{"vBC", icms.vBC}, {"pICMS", icms.pICMS}, {"vICMS", icms.vICMS}, {"pRedBCST", icms.pRedBCST},
              {"vBCST", icms.vBCST}, {"pICMSST", icms.pICMSST}, {"vICMSST", icms.vICMSST}, {"pST", icms.pST},
              {"vBCSTRet", icms.vBCSTRet}, {"vICMSSTRet", icms.vICMSSTRet}, {"vICMSSubstituto", icms.vICMSSubstituto},
              {"pRedBCEfet", icms.pRedBCEfet}, {"vBCEfet", icms.vBCEfet}, {"pICMSEfet", icms.pICMSEfet},
              {"vICMSEfet", icms.vICMSEfet}, {"vFCP", icms.vFCP}, {"vFCPST", icms.vFCPST}, {"vICMSDeson", icms.vICMSDeson},
              {"IPI/vBC", ipi.vBC}, {"pIPI", ipi.pIPI}, {"vIPI", ipi.vIPI},
              {"PIS/vBC", nfe.Det[i].Imposto.PIS.vBC}, {"vPIS", nfe.Det[i].Imposto.PIS.vPIS},
              {"COFINS/vBC", nfe.Det[i].Imposto.COFINS.vBC}, {"vCOFINS", nfe.Det[i].Imposto.COFINS.vCOFINS}})
            VerificarValor(item, tag, valor);
        // the item's total as the purchase computes it
        if (p.vUnCom * p.qCom.ToDouble() > kMaiorValorNota.ToDouble())
            throw ECrvException(QStringLiteral("Valor fora do limite na NF-e: %1, tags <vUnCom> x <qCom> = %2 (máximo %3).")
                                    .arg(item)
                                    .arg(p.vUnCom * p.qCom.ToDouble(), 0, 'f', 2)
                                    .arg(kMaiorValorNota.ToXml(2)));
    }
    // Each instalment becomes a row of FIN_CTAPAGAR, so it has to meet the same range as the
    // totals.
    for (int i = 0; i < nfe.Cobr.Dup.Count(); ++i)
        VerificarValor(QStringLiteral("fatura %1").arg(i + 1), "vDup", nfe.Cobr.Dup[i].vDup);
}

// ---- Reading ----------------------------------------------------------------------------------

void LerNFeEntrada(TNFe& nfe, const QByteArray& xml, const QString& mensagemInvalido)
{
    // Tested here as well for callers that already hold the XML in memory; the overload that takes
    // a path has tested the size before reading.
    VerificarTamanhoArquivo(xml.size(), mensagemInvalido);
    TNFeR leitor(&nfe);
    leitor.Leitor.Arquivo = xml;
    try {
        // Fills the caller's nfe through the pointer given to the reader. The checks below throw
        // with nfe already filled, so after an exception its contents must not be used.
        leitor.LerXml();
    } catch (const std::exception&) {
        // The parser's own error is replaced by the caller's text; whoever needs the technical
        // cause must take it from the exception here.
        throw ECrvException(mensagemInvalido);
    }
    // The letters are compared without regard to case, and an Id shorter than three characters
    // fails too.
    if (!nfe.infNFe.ID.left(3).toLower().startsWith(u"nfe"))
        throw ECrvException(kNaoENFe);
    // The key is stored and matched for duplicates as it stands: a wrong digit or length stays out.
    const QString chave = nfe.infNFe.ID.mid(3);
    // chave is everything after the prefix, so a key of 45 characters is refused here instead of
    // being cut to 44, as Chave would do.
    if (chave.size() != 44 || SomenteDigitos(chave) != chave || !ValidarChaveAcesso(chave))
        throw ECrvException(QStringLiteral("Chave de acesso da NF-e inválida: ") + TrechoDe(chave, 60));
    // The supplier is found and registered by it: a CNPJ has 14 digits, a CPF 11.
    const QString emitente = nfe.Emit.CNPJCPF;
    if (!SaoSoDigitos(emitente) || (emitente.size() != 14 && emitente.size() != 11))
        throw ECrvException(QStringLiteral("CNPJ/CPF do emitente da NF-e inválido: ") + TrechoDe(emitente, 60));
    // Comes before the general check so that a negative quantity gets its own wording;
    // VerificarValoresNota would report it as a negative value in <qCom>.
    for (int i = 0; i < nfe.Det.Count(); ++i)
        if (nfe.Det[i].Prod.qCom < Currency(0))
            throw ECrvException(QStringLiteral("Quantidade negativa no item %1 da NF-e.").arg(i + 1));
    try {
        VerificarValoresNota(nfe);
    } catch (const ECrvException& e) {
        // Wraps the reason with the note's number, series, supplier and key, since the range
        // message names only the item and the tag.
        RecusarNota(nfe, e.Message());
    }
}

// ImportarNFeCompra calls this before asking for the act and before any write, so a refused note
// leaves nothing in the database. The tests go from protocol to status, recipient and values, and
// the first that fails supplies the message.
void VerificarNotaDeCompra(const TNFe& nfe)
{
    // Only a note SEFAZ authorised for this very key is a purchase: one without its protocol may
    // never have been sent, and a denied one has no legal effect.
    const TProcNFe& prot = nfe.procNFe;
    const QString chave = Chave(nfe);
    // A protocol that names another key counts as no protocol at all, so an authorisation copied
    // from a different note does not admit this one.
    if (prot.nProt.trimmed().isEmpty() || prot.chNFe.trimmed() != chave)
        RecusarNota(nfe, QStringLiteral("o arquivo não traz o protocolo de autorização da SEFAZ para a chave da nota. "
                                        "Use o XML autorizado (nfeProc) enviado pelo fornecedor ou baixado da SEFAZ."));
    // Denial is tested apart from the general status test below so that the person reads that
    // SEFAZ denied the note, with the protocol number.
    if (StatusDenegado(prot.cStat))
        RecusarNota(nfe, QStringLiteral("a SEFAZ denegou o uso da nota (protocolo %1, status %2 - %3).")
                             .arg(TrechoDe(prot.nProt, 20))
                             .arg(prot.cStat)
                             .arg(TrechoDe(prot.xMotivo, 100)));
    if (!StatusAutorizado(prot.cStat))
        RecusarNota(nfe, QStringLiteral("o protocolo da nota não é de autorização (status %1 - %2).")
                             .arg(prot.cStat)
                             .arg(TrechoDe(prot.xMotivo, 100)));
    // A note to another company (or to a customer) is not this company's purchase.
    const QString empresa = SomenteNumeros(Parametros->Empresa.CNPJ);
    // Both documents are reduced to digits, so punctuation in the register does not matter. The
    // whole number is compared: a note to another branch, whose CNPJ differs in its last digits,
    // is refused.
    const QString destinatario = SomenteNumeros(nfe.Dest.CNPJCPF);
    // Has to come before the comparison: if both company and recipient were empty they would be
    // equal, and a note with no recipient would pass as this company's.
    if (empresa.isEmpty())
        RecusarNota(nfe, QStringLiteral("a empresa não tem CNPJ/CPF cadastrado para conferir o destinatário da nota."));
    if (destinatario != empresa)
        RecusarNota(nfe, QStringLiteral("a nota é destinada ao CNPJ/CPF %1, que não é o desta empresa (%2).")
                             .arg(destinatario.isEmpty() ? QStringLiteral("(nenhum)") : TrechoDe(FormatarCPFCNPJ(destinatario), 30),
                                  FormatarCPFCNPJ(empresa)));
    try {
        VerificarValoresNota(nfe);
    } catch (const ECrvException& e) {
        RecusarNota(nfe, e.Message());
    }
}

// Opens, measures and only then reads, so an oversized file is not loaded; the content goes to the
// overload above for all other checks. An empty path and a file that cannot be opened give the
// same message.
void LerNFeEntrada(TNFe& nfe, const QString& arquivo, const QString& mensagemInvalido)
{
    QFile f(arquivo);
    if (arquivo.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw ECrvException(mensagemInvalido);
    VerificarTamanhoArquivo(f.size(), mensagemInvalido);
    LerNFeEntrada(nfe, f.readAll(), mensagemInvalido);
}

// Takes the file name of a downloaded note, 44 digits of key plus the 8 characters of "-nfe.xml",
// hence the length of 52. Returns an empty string when the name is not of that form or the file is
// in neither folder.
QString CaminhoXMLBaixado(const QString& nome)
{
    // Only a real access key may shape a path.
    if (!nome.endsWith(QStringLiteral("-nfe.xml")) || nome.size() != 52 || !ValidarChaveAcesso(nome.left(44)))
        return QString();
    const QString pasta = QStringLiteral("C:\\Caravo\\ENTRADA\\");
    // The folders are read from the key itself: after the two digits of the state come year, month
    // and the issuer's CNPJ. A key that begins 35 24 05 leads to <CNPJ>\2024\05\<name>.
    const QString porEmitente = pasta + nome.mid(6, 14) + u'\\' + QStringLiteral("20") + nome.mid(2, 2) + u'\\'
                                + nome.mid(4, 2) + u'\\' + nome;
    // The folder by issuer is tried first and the root of ENTRADA second, so when a note lies in
    // both, the copy filed by issuer is read.
    for (const QString& c : {porEmitente, pasta + nome}) {
        const QString caminho = CaminhoCaravo(c);
        if (QFileInfo(caminho).isFile())
            return caminho;
    }
    return QString();
}

// ---- Supplier ---------------------------------------------------------------------------------

void LocalizarFornecedor(const TNFe& nfe, TFornecedorRecord& forn)
{
    // The register is read into a separate record because only its IDFornec is wanted: forn leaves
    // here with the note's own data plus that identifier. An IDFornec below 1 is how
    // ImportarNaTransacao knows that the supplier has yet to be registered.
    TFornecedorRecord registrado;
    registrado.GetByCNPJ(nfe.Emit.CNPJCPF);
    // Clears what a previous note left, including the carrier's IDTransp, which is set below only
    // when the carrier's document has 11 or 14 digits.
    forn.Limpar();
    forn.IDFornec = registrado.IDFornec;
    forn.CNPJCPF = FormatarCPFCNPJ(nfe.Emit.CNPJCPF);
    // When the formatter yields nothing usable the bare digits are kept, so the supplier is not
    // stored without its document.
    if (forn.CNPJCPF.isEmpty() || forn.CNPJCPF == u"0")
        forn.CNPJCPF = SomenteNumeros(nfe.Emit.CNPJCPF);
    forn.IE = nfe.Emit.IE;
    forn.xNome = nfe.Emit.xNome;
    const TenderEmit& e = nfe.Emit.EnderEmit;
    forn.fone = e.fone;
    forn.CEP = e.CEP;
    forn.xLgr = e.xLgr;
    forn.nro = e.nro;
    forn.xCpl = e.xCpl;
    forn.xBairro = e.xBairro;
    forn.cMun = e.cMun;
    forn.xMun = e.xMun;
    forn.UF = e.UF;
    forn.cPais = e.cPais;
    forn.xPais = e.xPais;
    // The issuer's address brings only the state's abbreviation; its numeric code is in the note's
    // identification and becomes END_IDUF on registration.
    forn.cUF = nfe.Ide.cUF;

    const TTransportaNFe& t = nfe.Transp.Transporta;
    forn.Transporta.CNPJCPF = t.CNPJCPF;
    forn.Transporta.xNome = t.xNome;
    forn.Transporta.IE = t.IE;
    forn.Transporta.xLgr = t.xEnder;
    forn.Transporta.xMun = t.xMun;
    forn.Transporta.UF = t.UF;
    // The note's carrier is ours when its CNPJ (or CPF) is in the carrier register.
    const qsizetype digitos = SomenteNumeros(t.CNPJCPF).size();
    // Without a complete document there is nothing to look up, and the carrier then keeps only the
    // name and address taken from the note.
    if (digitos == 14 || digitos == 11) {
        TTransporta registrada;
        registrada.GetByCNPJ(t.CNPJCPF);
        forn.Transporta.IDTransp = registrada.IDTransp;
    }
}

// Registers the supplier from the note's data and returns its new CODIGO. The texts pass the size
// check in Inserir, so a name longer than its column stops the import and is not cut. A carrier
// that is not in the register is stored as NULL, not as 0.
int CadastrarFornecedor(const TFornecedorRecord& f)
{
    return Inserir(QStringLiteral("CAD_FORNECEDOR"),
                   {{P("DATA_CADASTRO"), QDateTime::currentDateTime()},
                    {P("CPF_CNPJ"), FormatarCPFCNPJ(f.CNPJCPF)},
                    {P("RG_IE"), f.IE},
                    {P("TIPO"), QStringLiteral("J")},
                    {P("NOME"), f.xNome},
                    {P("NOME_FANTASIA"), QString("")},
                    {P("FONE"), f.fone},
                    {P("END_ENDERECO"), f.xLgr},
                    {P("END_NUMERO"), f.nro},
                    {P("END_COMPLEMENTO"), f.xCpl},
                    {P("END_BAIRRO"), f.xBairro},
                    {P("END_CEP"), QString::number(f.CEP)},
                    {P("END_IDCIDADE"), f.cMun},
                    {P("END_IDUF"), f.cUF},
                    {P("END_CIDADE"), f.xMun},
                    {P("END_UF"), f.UF},
                    {P("IDTRANSPORTADORA"), f.Transporta.IDTransp > 0 ? QVariant(f.Transporta.IDTransp) : QVariant()}},
                   QStringLiteral("CODIGO"));
}

// Either match is enough. Supplier, number and series find a purchase typed by hand without its
// key; the key finds the same note stored under another supplier record. EMPRESA binds both, so
// another company may hold the note as well.
bool VerificarNotaImportada(int fornecedor, const QString& nota, const QString& serie, const QString& chave)
{
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT COUNT(*) FROM COMPRAS WHERE EMPRESA=:EMPRESA AND "
                                           "((FORNECEDOR=:FORNECEDOR AND NOTAFISCAL=:NOTA AND SERIE=:SERIE) "
                                           "OR (CHAVE_NFE=:CHAVE AND CHAVE_NFE <> ''))"),
                            {{P("EMPRESA"), Sistema->Empresa()},
                             {P("FORNECEDOR"), fornecedor},
                             {P("NOTA"), nota},
                             {P("SERIE"), serie},
                             {P("CHAVE"), chave}});
    return q->Fields(0).AsInteger() > 0;
}

// A purchase that does not exist also answers false, so this does not serve to test existence.
bool CompraBaixada(int compra)
{
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT COUNT(*) FROM COMPRAS WHERE CODIGO=:CODIGO AND ATUALIZADO='SIM'"),
                            {{P("CODIGO"), compra}});
    return q->Fields(0).AsInteger() > 0;
}

// For callers that know only the CFOP. Operations 401 to 405 still give the substitution rule by
// themselves.
TCFOPEntrada RegraCFOPEntrada(int cfopItem) { return RegraCFOPEntrada(cfopItem, false); }

// Returns, in this order, the CFOP and the CSOSN under which the shop will sell the goods and the
// CFOP under which they enter. For example 6102 splits into origin 6 and operation 102 and gives
// {5102, 102, 2102}; with substitution it gives {5405, 500, 2403}.
TCFOPEntrada RegraCFOPEntrada(int cfopItem, bool substituicao)
{
    // the supplier's exit (5 inside the state, 6 from another, 7 abroad) is our entry 1, 2 or 3
    const int origem = cfopItem / 1000;
    const int operacao = cfopItem % 1000;
    // Not a supplier's exit, which includes the 0 that callers pass for an unreadable CFOP. It is
    // treated as an ordinary purchase inside the state.
    if (cfopItem < 5000 || origem > 7)
        return substituicao ? TCFOPEntrada{5405, 500, 1403} : TCFOPEntrada{5102, 102, 1102};
    // Origins 5, 6 and 7 become 1000, 2000 and 3000.
    const int entrada = (origem - 4) * 1000;
    // Sales collapse into two entries, 102 or 403, whatever the exact operation: 5101 and 5102
    // both enter as 1102, and 5405 enters as 1403.
    const bool venda = (operacao >= 101 && operacao <= 125) || (operacao >= 401 && operacao <= 405);
    if (venda && (substituicao || operacao >= 401))
        return {5405, 500, entrada + 403};
    if (venda)
        return {5102, 102, entrada + 102};
    // any other operation enters as its counterpart: a gift 6910 as 2910, a transfer 5152 as 1152
    return substituicao ? TCFOPEntrada{5405, 500, entrada + operacao} : TCFOPEntrada{5102, 102, entrada + operacao};
}

// Entry codes run from 1000 to 3999 and must also stand in CAD_CFOP marked 'E'. An exit code such
// as 5102 fails on the range alone, whatever the table says.
void VerificarCFOPEntrada(int cfop)
{
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT COUNT(*) FROM CAD_CFOP WHERE CODIGO=:CFOP AND OPERACAO='E'"), {{P("CFOP"), cfop}});
    if (cfop < 1000 || cfop > 3999 || q->Fields(0).AsInteger() == 0)
        throw ECrvException(QStringLiteral("CFOP de entrada %1 não existe na tabela de CFOP.").arg(cfop));
}

// ---- Import -------------------------------------------------------------------------------------

namespace {

// The purchase's header as the item and payable inserts need it. It is filled from the note in
// ImportarNaTransacao or from the stored row in CompraDaEmpresa; the second does not fill
// ValorProdutos, which only the item inserts use. Codigo stays 0 until the COMPRAS row has been
// inserted.
struct TCompraImportada
{
    int Codigo = 0;
    int Fornecedor = 0;
    int Transportadora = 0;
    QString Nota, Serie, Modelo;
    QDate Data;
    Currency Frete, TotalNF;
    Currency ValorProdutos; // the freight share per unit stored on the lines is of this
};

// Goods whose ICMS the supplier charged or retained by substitution.
bool SobSubstituicao(const TICMS& icms)
{
    static const QStringList csts{QStringLiteral("10"), QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("70")};
    static const QStringList csosns{QStringLiteral("201"), QStringLiteral("202"), QStringLiteral("203"), QStringLiteral("500")};
    // The amounts or the situation code are each enough alone: a line with CST 60 counts even when
    // it states no retained ICMS, and so does a line with an ST amount under another code.
    return icms.vICMSST > Currency(0) || icms.vICMSSTRet > Currency(0) || csts.contains(CSTIcmsToStr(icms.CST))
           || csosns.contains(CSOSNIcmsToStr(icms.CSOSN));
}

// The line's share of a charge of the whole note: what the line states when the lines state it
// all, otherwise the note's charge spread by the lines' values.
Currency Parcela(Currency daLinha, Currency somaDasLinhas, Currency daNota, Currency valorLinha, Currency valorProdutos)
{
    // Also guards the division below: when the products add up to 0 there is no proportion to
    // spread by, and the line keeps what it states.
    if (somaDasLinhas == daNota || valorProdutos == Currency(0))
        return daLinha;
    // A note with 30.00 of freight stated only in its total, and a line of 200.00 out of 1000.00,
    // gives 30 * 200 / 1000 = 6.00. Each share is rounded on its own.
    return (daNota * valorLinha / valorProdutos).Arredondar(2);
}

// Parcela compares the two halves to decide whether the lines already state a charge, so both must
// be complete before the first item is inserted.
struct TEncargosNota
{
    Currency Frete, Seguro, Outras;       // of the note
    Currency FreteItens, SeguroItens, OutrasItens; // summed from its lines
};

// The line's freight, insurance and other charges, each on its own.
struct TDespesasLinha
{
    Currency Frete, Seguro, Outras;
};

// Each charge is decided apart: a note may state freight on its lines and insurance only in its
// total, and then only the insurance is spread.
TDespesasLinha DespesasSeparadas(const TProd& p, const TEncargosNota& e, Currency valorProdutos)
{
    // Uses quantity times unit price, the same basis on which ImportarNaTransacao sums
    // valorProdutos, so that the proportions of all lines add up to one. Taking vProd here alone
    // would mix two bases.
    const Currency valorLinha = TotalItem(p.vUnCom, p.qCom);
    return {Parcela(p.vFrete, e.FreteItens, e.Frete, valorLinha, valorProdutos),
            Parcela(p.vSeg, e.SeguroItens, e.Seguro, valorLinha, valorProdutos),
            Parcela(p.vOutro, e.OutrasItens, e.Outras, valorLinha, valorProdutos)};
}

// The line's freight, insurance and other charges.
Currency DespesasDaLinha(const TProd& p, const TEncargosNota& e, Currency valorProdutos)
{
    // Adds the parts after their rounding, so VL_DESPESAS equals the sum of the three separate
    // charge columns stored on the same row.
    const TDespesasLinha d = DespesasSeparadas(p, e, valorProdutos);
    return d.Frete + d.Seguro + d.Outras;
}

// Per purchase unit, what the line cost over its value net of discount: IPI, substitution (with
// its poverty fund), freight, insurance and other charges, less the ICMS the shop recovers (a
// normal-regime shop, goods not under substitution).
Currency AcrescimoDoCusto(const TDetCollectionItem& det, const TEncargosNota& e, Currency valorProdutos)
{
    const TProd& p = det.Prod;
    const TICMS& icms = det.Imposto.ICMS;
    Currency acrescimo = det.Imposto.IPI.vIPI + icms.vICMSST + icms.vFCPST + DespesasDaLinha(p, e, valorProdutos);
    const int regime = Parametros->Empresa.REGIME_TRIB;
    // a shop outside the simple national recovers the ICMS charged, and from a simple-national
    // supplier the credit its note passes on (LC 123/2006 art. 23 §1º)
    if ((regime == 2 || regime == 3) && !SobSubstituicao(icms))
        acrescimo -= icms.vICMS + icms.vCredICMSSN;
    // The result may be negative, which lowers the cost: IPI 10.00 plus charges 6.00, less 18.00
    // of recovered ICMS, over 10 units gives -0.2000. A line with no quantity keeps the whole
    // amount undivided.
    return p.qCom > Currency(0) ? (acrescimo / p.qCom).Arredondar(4) : acrescimo;
}

// Most of a note's items are not known yet: a one-column look spares each of them reading the
// whole product row with its column details, which made the import cost several times more.
bool ConhecidoPeloFornecedor(int fornecedor, const QString& codigo)
{
    // a code longer than the column was never registered (and the server would refuse the look)
    if (fornecedor == 0
        || codigo.size() > TamanhosTexto(QStringLiteral("CAD_PRODUTOS")).value(P("CODIGO_FABRICANTE"), INT_MAX))
        return false;
    // Asks only whether one such product exists; InserirItem reads the full product after a yes.
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT FIRST 1 1 FROM CAD_PRODUTOS WHERE EMPRESA=:EMPRESA AND "
                                           "FORNECEDOR=:FORNECEDOR AND CODIGO_FABRICANTE=:CODIGO"),
                            {{P("EMPRESA"), Sistema->Empresa()}, {P("FORNECEDOR"), fornecedor}, {P("CODIGO"), codigo}});
    return !q->IsEmpty();
}

// Writes one line of the note to COMPRAS_ITENS, already linked when the supplier's code is known.
// It relies on c.Codigo, c.ValorProdutos and the sums in encargos being final, so it cannot run
// inside the loop that adds them up.
void InserirItem(const TDetCollectionItem& det, const TCompraImportada& c, const TEncargosNota& encargos)
{
    const TProd& p = det.Prod;
    const TICMS& icms = det.Imposto.ICMS;
    const TIPI& ipi = det.Imposto.IPI;
    const Currency unitario = Unitario4(p.vUnCom);
    // Comes from the price as written, not from the four decimals of unitario: 1.23455 x 10 is
    // stored as 12.3455, which a price already rounded to four decimals would miss.
    const Currency total = TotalItem(p.vUnCom, p.qCom);
    // Free items (or a free note) carry no share of the freight.
    const Currency pfreteValor = c.ValorProdutos == Currency(0) ? Currency(0)
                                                                : (c.Frete * unitario / c.ValorProdutos).Arredondar(4);
    const Currency pfrete = total == Currency(0) ? Currency(0) : (pfreteValor / total * 100).Arredondar(4);
    // A CFOP that is not a number becomes 0, which RegraCFOPEntrada answers with its in-state
    // default.
    const TCFOPEntrada cfop = RegraCFOPEntrada(Codigo(p.CFOP, 0), SobSubstituicao(icms));
    const TDespesasLinha despesas = DespesasSeparadas(p, encargos, c.ValorProdutos);
    // the codes the shop sells the goods under: the supplier's, but a shop in the simple national
    // states no IPI, PIS nor COFINS (those of a product typed by hand)
    int cstPis = Codigo(CstPisToStr(det.Imposto.PIS.CST), 0), cstCofins = Codigo(CstCofinsToStr(det.Imposto.COFINS.CST)),
        cstIpi = Codigo(CstIpiToStr(ipi.CST));
    // Has to run before the list below is built, since the list copies the three codes as they
    // stand at that moment.
    CodigosDoSimples(Parametros->Empresa.REGIME_TRIB, cstPis, cstCofins, cstIpi);

    // The list grows in the branches below before it reaches Inserir, so a column added here must
    // not be added there again.
    TValores v = {{P("CODIGO"), c.Codigo},
                  {P("FORNECEDOR"), c.Fornecedor},
                  {P("NOTAFISCAL"), c.Nota},
                  {P("MODELO"), c.Modelo},
                  {P("SERIE"), c.Serie},
                  {P("DATA"), c.Data},
                  {P("DATAENTRADA"), QDate::currentDate()},
                  {P("DESCRICAO"), p.xProd},
                  {P("DESCPRODFOR"), p.xProd},
                  {P("UND"), p.uCom},
                  {P("QUANTIDADE"), V(p.qCom)},
                  {P("CEAN"), p.cEAN},
                  {P("VL_UNITARIO"), V(unitario)},
                  {P("DESCONTO_VLR"), V(p.vDesc)},
                  {P("VL_TOTAL"), V(total)},
                  {P("PFRETE_VALOR"), V(pfreteValor)},
                  {P("PFRETE"), V(pfrete)},
                  {P("ICMS_BASECALCULO"), V(icms.vBC)},
                  {P("ICMS"), V(icms.pICMS)},
                  {P("ICMS_VALOR"), V(icms.vICMS)},
                  {P("IPI_BASECALCULO"), V(ipi.vBC)},
                  {P("IPI"), V(ipi.pIPI)},
                  {P("IPI_VALOR"), V(ipi.vIPI)},
                  {P("PICMS"), V(icms.pICMS)},
                  {P("VICMS"), V(icms.vICMS)},
                  {P("PREDBCST"), V(icms.pRedBCST)},
                  {P("VBCST"), V(icms.vBCST)},
                  {P("PICMSST"), V(icms.pICMSST)},
                  {P("VICMSST"), V(icms.vICMSST)},
                  // the poverty fund charged with the ST, for a return to give back its share
                  {P("VBCFCPST"), V(icms.vBCFCPST)},
                  {P("PFCPST"), V(icms.pFCPST)},
                  {P("VFCPST"), V(icms.vFCPST)},
                  {P("PST"), V(icms.pST)},
                  {P("VBCSTRET"), V(icms.vBCSTRet)},
                  {P("VICMSSTRET"), V(icms.vICMSSTRet)},
                  {P("VICMSSUBSTITUTO"), V(icms.vICMSSubstituto)},
                  {P("PREDBCEFET"), V(icms.pRedBCEfet)},
                  {P("VBCEFET"), V(icms.vBCEfet)},
                  {P("PICMSEFET"), V(icms.pICMSEfet)},
                  {P("VICMSEFET"), V(icms.vICMSEfet)},
                  {P("IDNCM"), p.NCM},
                  {P("IDCEST"), p.CEST},
                  {P("IDCSTORIGEM"), Codigo(OrigemMercadoriaToStr(icms.orig))},
                  {P("IDCSTICMS"), Codigo(CSTIcmsToStr(icms.CST))},
                  {P("IDANP"), QString::number(p.comb.cProdANP)},
                  // the gas's shares of petroleum and natural gas, which posting gives the product with its code
                  {P("PGLP"), p.comb.cProdANP > 0 ? V(p.comb.pGLP) : QVariant()},
                  {P("PGNN"), p.comb.cProdANP > 0 ? V(p.comb.pGNn) : QVariant()},
                  {P("PGNI"), p.comb.cProdANP > 0 ? V(p.comb.pGNi) : QVariant()},
                  {P("IDCSTIPI"), cstIpi},
                  {P("IDCSTPIS"), cstPis},
                  {P("IDCSTCOFINS"), cstCofins},
                  {P("INDESCALA"), IndEscalaToStr(p.indEscala)},
                  {P("CFOP"), cfop.CFOP},
                  {P("IDCSOSNICMS"), cfop.CSOSN},
                  // the supplier's own situation, where his note states a CSOSN (the column above is the shop's)
                  {P("CSOSN_NOTA"), icms.CSOSN == csosnVazio ? QVariant() : QVariant(CSOSNIcmsToStr(icms.CSOSN))},
                  {P("CFOP_ENTRADA"), cfop.CFOPEntrada},
                  {P("CUSTO_ACRESCIMO"), V(AcrescimoDoCusto(det, encargos, c.ValorProdutos))},
                  {P("VL_DESPESAS"), V(DespesasDaLinha(p, encargos, c.ValorProdutos))},
                  // each charge on its own, for a return to the supplier to give back its share
                  {P("VLR_FRETE"), V(despesas.Frete)},
                  {P("VLR_SEGURO"), V(despesas.Seguro)},
                  {P("VLR_DESPESAS_ASSESSORIAS"), V(despesas.Outras)}};
    // The row has room for one lot, and the first one stated is taken. Without lot data the
    // columns are left out of the INSERT.
    if (p.rastro.Count() > 0) {
        const TRastroCollectionItem& r = p.rastro[0];
        v += {{P("LOTE"), r.nLote}, {P("LOTE_QTD"), V(r.qLote)}, {P("VALIDADE"), Data(r.dVal)}, {P("LOT_FAB"), Data(r.dFab)}};
    }
    TProduto produto;
    // The cheap look comes first and stops the chain for unknown codes, so the full product is
    // read only for those that exist. A product without a code of its own is not linked.
    if (ConhecidoPeloFornecedor(c.Fornecedor, p.cProd) && produto.GetByCodFornecedor(c.Fornecedor, p.cProd)
        && !produto.CodProprio.isEmpty()) {
        // Margin and price start as the product's own, so a linked item shows no price change
        // until someone edits it or the product's price moves.
        v += {{P("IDPRODUTO"), produto.IDProduto},
              {P("ASSOCIAR_AUTO"), QStringLiteral("SIM")},
              {P("PRODUTO"), produto.CodProprio},
              {P("CODPRODFOR"), produto.CodProprio},
              {P("MG_LUCRO"), V(produto.MG_LUCRO)},
              {P("PRC_VENDA"), V(produto.PRC_VENDA)}};
        // A product sold by the purchase unit leaves the fraction out of the row instead of
        // storing a 0.
        if (produto.QtdFracao > Currency(0))
            v += {P("QTDE_FRACIONADO"), V(produto.QtdFracao)};
    } else {
        // IDPRODUTO is left out and the supplier's code stands in PRODUTO until VincularItem puts
        // the shop's reference there. 'NAO' is what PrimeiroItemNaoVinculado looks for.
        v += {{P("ASSOCIAR_AUTO"), QStringLiteral("NAO")}, {P("PRODUTO"), p.cProd}, {P("CODPRODFOR"), p.cProd}};
    }
    Inserir(QStringLiteral("COMPRAS_ITENS"), v, QStringLiteral("ID"));
    // a fuel's note needs the ANP description beside the code: the supplier's is kept under the
    // code, where the product given that code takes it from
    if (const QString desc = p.comb.descANP.trimmed().left(95); p.comb.cProdANP > 0 && !desc.isEmpty())
        Executar(QStringLiteral("UPDATE OR INSERT INTO CAD_ANP (CODIGO, DESCRICAO) VALUES (:CODIGO, :DESCRICAO) MATCHING (CODIGO)"),
                 {{P("CODIGO"), QString::number(p.comb.cProdANP)}, {P("DESCRICAO"), desc}});
}

QString HistoricoCompra(const TCompraImportada& c) { return QStringLiteral("(NOTA FISCAL DE COMPRA: ") + c.Nota + u')'; }

// Writes one open account, its balance equal to its value. IDVENDA holds the purchase's code, and
// ORIGEM must be 'COMPRA' or 'FRETE', because ExcluirCompra and ExcluirContaCompra find the
// accounts by those two words. For freight the fornecedor argument is the carrier's identifier,
// and it may be NULL.
int InserirPagar(const TCompraImportada& c, const QVariant& fornecedor, const QString& origem, const QVariant& vencimento,
                 const QString& documento, Currency valor, const QString& historico)
{
    return Inserir(QStringLiteral("FIN_CTAPAGAR"),
            {{P("EMPRESA"), Sistema->Empresa()},
             {P("IDVENDA"), c.Codigo},
             {P("FORNECEDOR"), fornecedor},
             {P("NOTAFISCAL"), c.Nota},
             {P("SERIENF"), c.Serie},
             {P("DATA"), c.Data},
             {P("VENCIMENTO"), vencimento},
             {P("DOCUMENTO"), documento},
             {P("TIPO"), QStringLiteral("PAGAR")},
             {P("VALOR"), V(valor)},
             {P("VALOR_SALDO"), V(valor)},
             {P("QUITADO"), QStringLiteral("NAO")},
             {P("HISTORICO"), historico},
             {P("ORIGEM"), origem}},
            QStringLiteral("CODIGO"));
}

// A lost link goes up as the database said it: the person is told of the outage, not of a step
// of the import that failed.
bool ConexaoPerdida(const std::exception& e)
{
    // The pointer form of dynamic_cast gives null for an exception of another kind, so those
    // answer false instead of throwing.
    const auto* banco = dynamic_cast<const EDatabaseError*>(&e);
    return banco && banco->Tipo() == TTipoErroBanco::ConexaoPerdida;
}

// RepetirEmConflito may run this more than once, so totals and header are locals and the supplier
// is located afresh on each run. Without that, forn could keep the identifier of a supplier
// registered in an attempt that was undone.
int ImportarNaTransacao(const TNFe& nfe, TFornecedorRecord& forn, const QString& complementoDuplicada)
{
    LocalizarFornecedor(nfe, forn);
    if (forn.IDFornec < 1) {
        int novo = 0;
        try {
            novo = CadastrarFornecedor(forn);
        } catch (const std::exception& e) {
            if (ConexaoPerdida(e))
                throw;
            throw ECrvException(QStringLiteral("Erro ao inserir fornecedor: ") + MensagemDaExcecao(e));
        }
        // The record is about to be replaced by the one just registered, while the carrier matched
        // from the note is still needed for the purchase and its freight account. It is set aside
        // here and put back after the reload.
        const TTransporta transportadora = forn.Transporta;
        forn.Limpar();
        forn.GetByID(novo);
        forn.Transporta = transportadora;
    }

    TCompraImportada c;
    c.Fornecedor = forn.IDFornec;
    c.Transportadora = forn.Transporta.IDTransp;
    c.Nota = Digitos(nfe.Ide.nNF);
    c.Serie = Digitos(nfe.Ide.serie);
    c.Modelo = Digitos(nfe.Ide.modelo);
    c.Data = DataDeTDateTime(nfe.Ide.dEmi.Valor);
    // Waits until the supplier has an identifier, since the match by number and series needs it,
    // and comes before the first purchase row.
    if (VerificarNotaImportada(c.Fornecedor, c.Nota, c.Serie, Chave(nfe)))
        throw ECrvException(kNotaJaImportada + complementoDuplicada);

    Currency qtde, valorProdutos, desconto;
    TEncargosNota encargos;
    // the line with the greatest value gives the purchase its CFOP
    int cfopNota = 1102;
    // Starts below zero so that even a first line worth 0 is taken; the default 1102 remains only
    // for a note without items. The strict comparison in the loop keeps the earlier line on a tie.
    Currency maiorLinha(-1);
    // A pass of its own ahead of the inserts: the share of freight and charges on the first item
    // already depends on the totals of all of them.
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const TProd& p = nfe.Det[i].Prod;
        qtde += p.qCom;
        const Currency linha = TotalItem(p.vUnCom, p.qCom);
        valorProdutos += linha;
        desconto += p.vDesc;
        encargos.FreteItens += p.vFrete;
        encargos.SeguroItens += p.vSeg;
        encargos.OutrasItens += p.vOutro;
        if (linha > maiorLinha) {
            maiorLinha = linha;
            cfopNota = RegraCFOPEntrada(Codigo(p.CFOP, 0), SobSubstituicao(nfe.Det[i].Imposto.ICMS)).CFOPEntrada;
        }
    }
    // Values as the row stores them: the freight shares are computed from these.
    c.Frete = nfe.Total.ICMSTot.vFrete.Arredondar(2);
    // Takes the rounded freight stored on the purchase, so the shares on the lines are parts of
    // the same figure.
    encargos.Frete = c.Frete;
    encargos.Seguro = nfe.Total.ICMSTot.vSeg;
    encargos.Outras = nfe.Total.ICMSTot.vOutro;
    // The value before discount; the discount is kept in its own column.
    c.ValorProdutos = valorProdutos;
    // what the note costs, as its payables: products, taxes outside them and charges
    c.TotalNF = nfe.Total.ICMSTot.vNF;
    // Inserted before items and payables because each of them carries its code. ATUALIZADO starts
    // as 'NAO', which leaves the items open to editing until the purchase is posted.
    c.Codigo = Inserir(QStringLiteral("COMPRAS"),
                       {{P("EMPRESA"), Sistema->Empresa()},
                        {P("CFOP"), cfopNota},
                        {P("FORNECEDOR"), c.Fornecedor},
                        {P("NOTAFISCAL"), c.Nota},
                        {P("MODELO"), c.Modelo},
                        {P("SERIE"), c.Serie},
                        {P("CHAVE_NFE"), Chave(nfe)},
                        {P("DATA"), c.Data},
                        {P("DATAENTRADA"), QDate::currentDate()},
                        {P("TRANSPORTADORA"), c.Transportadora > 0 ? QVariant(c.Transportadora) : QVariant()},
                        {P("FRETE_VALOR"), V(c.Frete)},
                        {P("ID_PLANO_CONTAS"), Parametros->PlanoContas.Fornecedor},
                        {P("QTDE_PRODUTOS"), V(qtde)},
                        {P("VALOR_PRODUTOS"), V(valorProdutos)},
                        {P("VLR_DESCONTO"), V(desconto)},
                        {P("TOTAL_NF"), V(c.TotalNF)},
                        {P("ORIGEM"), QStringLiteral("XML")},
                        {P("ATUALIZADO"), QStringLiteral("NAO")}},
                       QStringLiteral("CODIGO"));

    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const TDetCollectionItem& det = nfe.Det[i];
        try {
            InserirItem(det, c, encargos);
        } catch (const std::exception& e) {
            // A bare throw keeps the original exception and its type; other failures are wrapped
            // with the product's text, so the person knows which line stopped the import.
            if (ConexaoPerdida(e))
                throw;
            throw ECrvException(QStringLiteral("Erro geral na importação Produto: ") + TrechoDe(det.Prod.xProd) + QStringLiteral(" - ")
                                + MensagemDaExcecao(e));
        }
    }
    const QString historico = HistoricoCompra(c);
    // Payables to the supplier come from the instalments the note states and no others: a note
    // without them creates none, and AdicionarFaturaCompra can add one later.
    for (int i = 0; i < nfe.Cobr.Dup.Count(); ++i) {
        const TDupCollectionItem& d = nfe.Cobr.Dup[i];
        try {
            InserirPagar(c, c.Fornecedor, QStringLiteral("COMPRA"), Data(d.dVenc), d.nDup, d.vDup, historico);
        } catch (const std::exception& e) {
            if (ConexaoPerdida(e))
                throw;
            throw ECrvException(QStringLiteral("Erro ao grava os dados da Fatura: ") + TrechoDe(d.nDup) + u' ' + MensagemDaExcecao(e));
        }
    }
    // Freight becomes an account only when the carrier is in the register and the note charges it.
    // It falls due on the day of the import.
    if (c.Transportadora > 0 && c.Frete > Currency(0)) {
        try {
            InserirPagar(c, c.Transportadora, QStringLiteral("FRETE"), QDate::currentDate(),
                         QStringLiteral("FRETE-") + c.Nota, c.Frete, QStringLiteral("FRETE/DESPESA ") + historico);
        } catch (const std::exception& e) {
            if (ConexaoPerdida(e))
                throw;
            throw ECrvException(QStringLiteral("Erro ao grava os dados do Frete: ") + MensagemDaExcecao(e));
        }
    }
    return c.Codigo;
}

} // namespace

// Returns the code of the new purchase, or 0 when the act was not granted; every refusal of the
// note itself arrives as an exception. On success forn holds the supplier as registered.
int ImportarNFeCompra(const TNFe& nfe, TFornecedorRecord& forn, const QString& complementoDuplicada)
{
    VerificarNotaDeCompra(nfe);
    // the purchase's payables are written inside the act, held until its commit
    const TAtoEmCurso ato = IniciarAto(TAto::ImportacaoCompra);
    if (!ato)
        return 0;
    TCrvConexao& conexao = *ConexaoPrincipal();
    try {
        return RepetirEmConflito(conexao, [&] { return ImportarNaTransacao(nfe, forn, complementoDuplicada); });
    } catch (const ECrvException& e) {
        // Already worded as a duplicate by ImportarNaTransacao, complement included, so it goes up
        // unchanged.
        if (e.Message().startsWith(kNotaJaImportada))
            throw;
        // Another terminal stored the same note meanwhile: the unique key refused this one.
        if (forn.IDFornec > 0
            && VerificarNotaImportada(forn.IDFornec, Digitos(nfe.Ide.nNF), Digitos(nfe.Ide.serie), Chave(nfe)))
            throw ECrvException(kNotaJaImportada + complementoDuplicada);
        throw;
    }
}

// ---- Margins and prices ---------------------------------------------------------------------------

namespace {
// Halves go away from zero: 2.345 becomes 2.35.
Currency Preco2(Currency v) { return v.Arredondar(2, Currency::Arredondamento::MeioLongeDoZero); }
} // namespace

namespace {
// The line's discount spread over its purchase units.
Currency DescontoUnitario(const TPrecoItem& i)
{
    // A discount of 12.00 over 6 units is 2.00 each. Without a quantity the discount is left
    // whole, which avoids dividing by zero.
    return i.QUANTIDADE > Currency(0) ? i.DESCONTO_VLR / i.QUANTIDADE : i.DESCONTO_VLR;
}
} // namespace

namespace {
// One sale unit's cost with its share of the discount.
Currency CustoFracao(const TPrecoItem& i)
{
    // Needs QTDE_FRACIONADO above zero, which both callers test first. A box at 24.00 holding 12,
    // with 1.20 of discount and 0.60 of added cost per box, costs 2.0000 - 0.1000 + 0.0500 =
    // 1.9500 per sale unit. Each part is rounded to four decimals before they are added.
    return (i.VL_UNITARIO / i.QTDE_FRACIONADO).Arredondar(4) - (DescontoUnitario(i) / i.QTDE_FRACIONADO).Arredondar(4)
           + (i.ACRESCIMO / i.QTDE_FRACIONADO).Arredondar(4);
}
} // namespace

// Gives the cost in the unit the shop sells: the fraction when there is one, otherwise the
// purchase unit. Margin and price are both computed over it, so the two stay comparable.
Currency CustoLiquido(const TPrecoItem& i)
{
    // Computed from the fraction, not read from VLR_FRACIONADO: an item linked with the product's
    // fraction has no sale-unit cost stored yet, and a margin over 0 would make the price 0.
    return i.QTDE_FRACIONADO > Currency(0) ? CustoFracao(i) : i.VL_UNITARIO - DescontoUnitario(i) + i.ACRESCIMO;
}

void AplicarMargem(TPrecoItem& i)
{
    const Currency custo = CustoLiquido(i);
    // A cost of 1.95 with a margin of 40 gives 1.95 + 0.78 = 2.73.
    i.PRC_VENDA = Preco2(custo + custo * i.MG_LUCRO / 100);
}

void AplicarPreco(TPrecoItem& i)
{
    const Currency custo = CustoLiquido(i);
    if (custo == Currency(0))
        return; // a free item keeps its margin
    i.MG_LUCRO = i.PRC_VENDA * 100 / custo - Currency(100);
}

// A new fraction changes the unit the cost refers to, so the margin is kept and the price
// recomputed from it. Calling AplicarPreco here would keep a price that belongs to the former
// unit.
void AplicarFracao(TPrecoItem& i)
{
    i.VLR_FRACIONADO = i.QTDE_FRACIONADO > Currency(0) ? CustoFracao(i) : Currency(0);
    AplicarMargem(i);
}

// ---- Products and stock -------------------------------------------------------------------------

namespace {
// Items of this company's purchases not yet applied to stock.
const QString kItemEditavel = QStringLiteral(
    " AND CODIGO IN (SELECT CODIGO FROM COMPRAS WHERE EMPRESA=:EMPRESA AND COALESCE(ATUALIZADO,'NAO')<>'SIM')");
} // namespace

namespace {
// The screen's change of a purchase's items: its act, held to that purchase, begun now.
TAtoEmCurso AtoDosItens(TAto ato, int compra) { return IniciarAto(ato, Sistema->Empresa(), nullptr, compra); }

// Gives 0 when the item no longer exists; the update that follows then matches no row.
int CompraDoItem(int idItem)
{
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO FROM COMPRAS_ITENS WHERE ID=:ID"), {{P("ID"), idItem}});
    return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
}
} // namespace

// The return tells whether the act was granted, not whether a row changed: kItemEditavel leaves
// the items of a posted purchase, or of another company, as they are.
bool VincularItem(int idItem, int idProduto, bool precos)
{
    TProduto p;
    if (!p.GetIDProduto(idProduto))
        throw ECrvException(QStringLiteral("Produto não encontrado."));
    const TAtoEmCurso ato = AtoDosItens(TAto::AlteracaoCompra, CompraDoItem(idItem));
    if (!ato)
        return false;
    // A product without a fraction leaves the item's fraction as it was.
    const bool fracao = precos && p.QtdFracao > Currency(0);
    // Margin, price and fraction enter the SET list only when asked for, so with precos false the
    // item keeps the values already typed on it.
    Executar(QStringLiteral("UPDATE COMPRAS_ITENS SET IDPRODUTO=:PRODUTO, ASSOCIAR_AUTO='SIM', PRODUTO=:REFERENCIA%1%2 "
                            "WHERE ID=:ID")
                     .arg(precos ? QStringLiteral(", MG_LUCRO=:MG, PRC_VENDA=:PRECO") : QString(),
                          fracao ? QStringLiteral(", QTDE_FRACIONADO=:FRACAO") : QString())
                 + kItemEditavel,
             {{P("PRODUTO"), p.IDProduto},
              {P("REFERENCIA"), p.CodProprio},
              {P("MG"), V(p.MG_LUCRO)},
              {P("PRECO"), V(p.PRC_VENDA)},
              {P("FRACAO"), V(p.QtdFracao)},
              {P("ID"), idItem},
              {P("EMPRESA"), Sistema->Empresa()}});
    return true;
}

// When several products share the supplier's code, the one with the lowest CODIGO is returned; 0
// means there is none.
int ProdutoDoFornecedor(int fornecedor, const QString& codigoFabricante)
{
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT FIRST 1 CODIGO FROM CAD_PRODUTOS WHERE CODIGO_FABRICANTE=:CODIGO_FABRICANTE "
                                           "AND FORNECEDOR=:FORNECEDOR AND EMPRESA=:EMPRESA ORDER BY CODIGO"),
                            {{P("CODIGO_FABRICANTE"), codigoFabricante},
                             {P("FORNECEDOR"), fornecedor},
                             {P("EMPRESA"), Sistema->Empresa()}});
    return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
}

// Only the link is undone: the item keeps its reference, margin, price and fraction, and
// PrimeiroItemNaoVinculado will offer it again.
bool DesvincularItem(int idItem)
{
    const TAtoEmCurso ato = AtoDosItens(TAto::AlteracaoCompra, CompraDoItem(idItem));
    if (!ato)
        return false;
    Executar(QStringLiteral("UPDATE COMPRAS_ITENS SET IDPRODUTO=NULL, ASSOCIAR_AUTO='NAO' WHERE ID=:ID") + kItemEditavel,
             {{P("ID"), idItem}, {P("EMPRESA"), Sistema->Empresa()}});
    return true;
}

bool DesvincularTodos(int compra)
{
    const TAtoEmCurso ato = AtoDosItens(TAto::AlteracaoCompra, compra);
    if (!ato)
        return false;
    TCrvConexao& c = *ConexaoPrincipal();
    RepetirEmConflito(c, [&] {
        c.ExecSQL(QStringLiteral("UPDATE COMPRAS_ITENS SET IDPRODUTO=NULL, ASSOCIAR_AUTO='NAO' WHERE CODIGO=:COMPRA")
                      + kItemEditavel,
                  {{P("COMPRA"), compra}, {P("EMPRESA"), Sistema->Empresa()}});
    });
    return true;
}

// Items are offered in order of ID. An empty ASSOCIAR_AUTO counts as not linked, and 0 means that
// no item is left to link.
int PrimeiroItemNaoVinculado(int compra)
{
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT FIRST 1 ID FROM COMPRAS_ITENS WHERE CODIGO=:COMPRA AND "
                                           "COALESCE(ASSOCIAR_AUTO,'NAO')<>'SIM' ORDER BY ID"),
                            {{P("COMPRA"), compra}});
    return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
}

// Stores the quantity in sale units: 10 boxes of 12 give 120, while without a fraction 10 stays
// 10. It is computed from QUANTIDADE each time, so running it again does not accumulate.
bool CalcularQtdSaldo(int compra)
{
    const TAtoEmCurso ato = AtoDosItens(TAto::AlteracaoCompra, compra);
    if (!ato)
        return false;
    TCrvConexao& c = *ConexaoPrincipal();
    RepetirEmConflito(c, [&] {
        c.ExecSQL(QStringLiteral("UPDATE COMPRAS_ITENS SET QTD_SALDO = CASE WHEN COALESCE(QTDE_FRACIONADO,0) > 0 "
                                 "THEN QUANTIDADE * QTDE_FRACIONADO ELSE QUANTIDADE END WHERE CODIGO=:COMPRA")
                      + kItemEditavel,
                  {{P("COMPRA"), compra}, {P("EMPRESA"), Sistema->Empresa()}});
    });
    return true;
}

namespace {
// Linked items of the purchase with their products' current prices, the ones that would change.
const QString kPrecosDaCompra = QStringLiteral(
    "SELECT I.ID, P.REFERENCIA, P.DESCRICAO, COALESCE(P.PRC_VENDA,0), COALESCE(P.MG_LUCRO,0), COALESCE(I.PRC_VENDA,0) "
    "FROM COMPRAS_ITENS I JOIN CAD_PRODUTOS P ON P.CODIGO = I.IDPRODUTO AND P.EMPRESA = :EMPRESA "
    "WHERE I.CODIGO = :COMPRA AND COALESCE(P.PRC_VENDA,0) <> COALESCE(I.PRC_VENDA,0) ORDER BY I.ID");
} // namespace

QList<TPrecoAlterado> PrecosAlteradosPelaCompra(int compra)
{
    QList<TPrecoAlterado> r;
    TQueryPtr q = AbrirQuery(kPrecosDaCompra, {{P("COMPRA"), compra}, {P("EMPRESA"), Sistema->Empresa()}});
    // The price at index 3 is the product's current one and that at index 5 is the item's. Items
    // without a product drop out in the JOIN.
    for (q->First(); !q->Eof(); q->Next())
        r.append({q->Fields(0).AsInteger(), q->Fields(1).AsString(), q->Fields(2).AsString(), q->Fields(3).AsCurrency(),
                  q->Fields(5).AsCurrency()});
    return r;
}

// Copies the products' current margin and price onto the linked items, after which
// PrecosAlteradosPelaCompra finds no difference to report. The prices typed on those items are
// lost.
bool ManterPrecosDosProdutos(int compra)
{
    // part of the posting: the answer to its question, written under its right
    const TAtoEmCurso ato = AtoDosItens(TAto::BaixaCompra, compra);
    if (!ato)
        return false;
    TCrvConexao& c = *ConexaoPrincipal();
    const QString produto = QStringLiteral("(SELECT P.%1 FROM CAD_PRODUTOS P WHERE P.CODIGO = COMPRAS_ITENS.IDPRODUTO AND P.EMPRESA = :EMPRESA)");
    // Unlinked items are excluded because the subselects would find no product for them and would
    // put NULL over their margin and price.
    RepetirEmConflito(c, [&] {
        c.ExecSQL(QStringLiteral("UPDATE COMPRAS_ITENS SET MG_LUCRO = %1, PRC_VENDA = %2 WHERE CODIGO=:COMPRA AND IDPRODUTO IS NOT NULL")
                          .arg(produto.arg(QStringLiteral("MG_LUCRO")), produto.arg(QStringLiteral("PRC_VENDA")))
                      + kItemEditavel,
                  {{P("COMPRA"), compra}, {P("EMPRESA"), Sistema->Empresa()}});
    });
    return true;
}

// Only the exact word ESTORNAR asks for the right to reverse; any other action is held to the
// right to post.
TAto AtoDoEstoqueDaCompra(const QString& acao)
{
    return acao == u"ESTORNAR" ? TAto::EstornoCompra : TAto::BaixaCompra;
}

bool MovimentarEstoqueCompra(int compra, const QString& acao)
{
    // the posting and its reversal write the products of the purchase they name
    const TAtoEmCurso ato = IniciarAto(AtoDoEstoqueDaCompra(acao), Sistema->Empresa(), nullptr, compra);
    if (!ato)
        return false;
    // The overload that takes a connection asks for no act, so whoever calls it directly must have
    // settled the right beforehand.
    MovimentarEstoqueCompra(*ConexaoPrincipal(), Sistema->Empresa(), compra, acao);
    return true;
}

// An empty string means that nothing stands in the way; otherwise the text names the first
// offending item only. Items without a linked product are not tested, and a product with no unit
// counts as not being in KG.
QString GasForaDoQuilo(TCrvConexao& c, int compra)
{
    // Runs on the connection received, not on the main one, so the check reads through the same
    // connection that will do the posting.
    auto q = std::make_unique<TCrvQuery>(&c);
    q->SetSQL(P("SELECT FIRST 1 I.DESCRICAO, P.REFERENCIA, P.DESCRICAO, P.UNIDADE FROM COMPRAS_ITENS I "
                "JOIN CAD_PRODUTOS P ON P.CODIGO = I.IDPRODUTO WHERE I.CODIGO = :C AND TRIM(I.IDANP) = '210203001' "
                "AND UPPER(TRIM(COALESCE(P.UNIDADE, ''))) <> 'KG' ORDER BY I.ID"));
    q->ParamByName(P("C")).SetValue(compra);
    q->Open();
    if (q->IsEmpty())
        return {};
    return QStringLiteral("O item \"%1\" da nota é gás liquefeito (ANP 210203001), vendido por quilo: a unidade do produto "
                          "%2 - %3 deve ser KG, e não \"%4\".\rCorrija a unidade no cadastro do produto (e, no item da compra, "
                          "quantos quilos vêm em cada unidade) antes de baixar a compra. Nada foi baixado.")
        .arg(q->Fields(0).AsString().trimmed(), q->Fields(1).AsString().trimmed(), q->Fields(2).AsString().trimmed(),
             q->Fields(3).AsString().trimmed());
}

void MovimentarEstoqueCompra(TCrvConexao& c, int empresa, int compra, const QString& acao)
{
    // the posting gives the product the line's ANP code: the gas by any unit but the kilo would be a
    // product whose documents SEFAZ refuses (rejection 854)
    if (acao == u"BAIXAR")
        if (const QString m = GasForaDoQuilo(c, compra); !m.isEmpty())
            throw ECrvException(m);
    RepetirEmConflito(c, [&] {
        // The purchase row is taken first: a second terminal waits, then finds it applied.
        c.ExecSQL(QStringLiteral("UPDATE COMPRAS SET ATUALIZADO=ATUALIZADO WHERE CODIGO=:COMPRA AND EMPRESA=:EMPRESA"),
                  {{P("COMPRA"), compra}, {P("EMPRESA"), empresa}});
        // Depends on the row being held by the UPDATE above, in the same retried unit; swapping
        // the two would let two terminals start the same posting.
        c.ExecSQL(QStringLiteral("EXECUTE PROCEDURE SPCOMPRA_ESTOQUE(:NCOMPRA, :ACAO)"),
                  {{P("NCOMPRA"), compra}, {P("ACAO"), acao}});
    });
}

// Tests everything first and deletes afterwards, so a refusal thrown inside the block comes before
// any DELETE. True also covers a purchase that was already gone.
bool ExcluirCompra(int compra)
{
    TCrvConexao& c = *ConexaoPrincipal();
    const int empresa = Sistema->Empresa();
    const TAtoEmCurso ato = IniciarAto(TAto::ExclusaoCompra);
    if (!ato)
        return false;
    RepetirEmConflito(c, [&] {
        // WITH LOCK holds the row while the checks and deletions run. MovimentarEstoqueCompra
        // begins by updating that same row, so another terminal cannot post the purchase between
        // this reading and its deletion.
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT NOTAFISCAL, ATUALIZADO FROM COMPRAS WHERE CODIGO=:COMPRA AND "
                                               "EMPRESA=:EMPRESA WITH LOCK"),
                                {{P("COMPRA"), compra}, {P("EMPRESA"), empresa}});
        if (q->IsEmpty())
            return;
        if (q->Fields(1).AsString() == u"SIM")
            throw ECrvException(QStringLiteral("Nota Fiscal de Nº: ") + q->Fields(0).AsString()
                                + QStringLiteral(" já foi importada e baixada.\r\nNão e possível Excluir este Registro."));
        // A partial payment counts as well: VALOR_PAGO above zero blocks the deletion even when
        // QUITADO is not 'SIM'.
        TQueryPtr pagas = AbrirQuery(QStringLiteral("SELECT COUNT(*) FROM FIN_CTAPAGAR WHERE IDVENDA=:COMPRA AND "
                                                   "EMPRESA=:EMPRESA AND ORIGEM IN ('COMPRA','FRETE') AND "
                                                   "(QUITADO='SIM' OR COALESCE(VALOR_PAGO,0) > 0)"),
                                    {{P("COMPRA"), compra}, {P("EMPRESA"), empresa}});
        if (pagas->Fields(0).AsInteger() > 0)
            throw ECrvException(QStringLiteral("Esta compra tem contas a pagar quitadas.\r\n"
                                               "Não e possível Excluir este Registro."));
        // IDVENDA alone does not identify a purchase's account; the ORIGEM filter spares rows of
        // another origin that carry the same number.
        c.ExecSQL(QStringLiteral("DELETE FROM FIN_CTAPAGAR WHERE IDVENDA=:COMPRA AND EMPRESA=:EMPRESA AND "
                                 "ORIGEM IN ('COMPRA','FRETE')"),
                  {{P("COMPRA"), compra}, {P("EMPRESA"), empresa}});
        // Filtered by CODIGO alone, which is enough because the locked row above has already tied
        // this purchase to the company.
        c.ExecSQL(QStringLiteral("DELETE FROM COMPRAS_ITENS WHERE CODIGO=:COMPRA"), {{P("COMPRA"), compra}});
        c.ExecSQL(QStringLiteral("DELETE FROM COMPRAS WHERE CODIGO=:COMPRA AND EMPRESA=:EMPRESA"),
                  {{P("COMPRA"), compra}, {P("EMPRESA"), empresa}});
    });
    return true;
}

// Returns true once the purchase is stored, and false when the act was refused or the note was
// there already, cases in which the person has been told. Any other failure is thrown.
bool ImportarNFeBaixada(const QString& nome, const std::function<void(const QString&)>& log)
{
    const auto registrar = [&log](const QString& linha) {
        // An empty std::function throws when called, so a caller without a log must be caught
        // here.
        if (log)
            log(linha);
    };
    const QString arquivo = CaminhoXMLBaixado(nome);
    if (arquivo.isEmpty())
        throw ECrvException(QStringLiteral("Arquivo XML não encontrado: ") + TrechoDe(nome));
    registrar(QStringLiteral("Caminho do Arquivo: ") + arquivo);
    TNFe nota;
    // Outside the try below, so an invalid file is reported in its own words, without the import
    // prefix or the log line about a cancelled transaction.
    LerNFeEntrada(nota, arquivo, QStringLiteral("Arquivo NF-e Inválido"));
    TFornecedorRecord fornecedor;
    LocalizarFornecedor(nota, fornecedor);
    try {
        if (!ImportarNFeCompra(nota, fornecedor))
            return false; // the right was refused (the person was told)
    } catch (const ECrvException& e) {
        // A note imported earlier is not an error for this caller: it becomes an information
        // message and nothing is logged as cancelled.
        if (e.Message().startsWith(kNotaJaImportada)) {
            MsgInformacao(kNotaJaImportada);
            return false;
        }
        registrar(QStringLiteral("Transação cancelada devido ao erro: ") + e.Message());
        throw ECrvException(QStringLiteral("Erro ao importar XML: ") + e.Message());
    }
    registrar(QStringLiteral("Transação confirmada com sucesso"));
    return true;
}

// ---- Payables and totals of a purchase kept by hand -------------------------------------------

namespace {

// Loads the header of a stored purchase for the payables added by hand. A purchase of another
// company is reported as not found, so these functions cannot add accounts to it.
TCompraImportada CompraDaEmpresa(int compra)
{
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO, FORNECEDOR, TRANSPORTADORA, NOTAFISCAL, SERIE, MODELO, DATA, "
                                           "FRETE_VALOR, TOTAL_NF FROM COMPRAS WHERE CODIGO=:COMPRA AND EMPRESA=:EMPRESA"),
                            {{P("COMPRA"), compra}, {P("EMPRESA"), Sistema->Empresa()}});
    if (q->IsEmpty())
        throw ECrvException(QStringLiteral("Compra não encontrada."));
    TCompraImportada c;
    c.Codigo = q->FieldByName(P("CODIGO")).AsInteger();
    c.Fornecedor = q->FieldByName(P("FORNECEDOR")).AsInteger();
    c.Transportadora = q->FieldByName(P("TRANSPORTADORA")).AsInteger();
    c.Nota = q->FieldByName(P("NOTAFISCAL")).AsString();
    c.Serie = q->FieldByName(P("SERIE")).AsString();
    c.Modelo = q->FieldByName(P("MODELO")).AsString();
    c.Data = q->FieldByName(P("DATA")).AsDate();
    c.Frete = q->FieldByName(P("FRETE_VALOR")).AsCurrency();
    c.TotalNF = q->FieldByName(P("TOTAL_NF")).AsCurrency();
    return c;
}

} // namespace

// Adds one account for the full total of the note, due 30 days after the note's date, or with no
// due date when that date is missing. It does not look for existing accounts, so each call adds
// another. Returns the account's code, or 0 when the act was refused.
int AdicionarFaturaCompra(int compra)
{
    const TCompraImportada c = CompraDaEmpresa(compra);
    const TAtoEmCurso ato = IniciarAto(TAto::ContasCompra);
    if (!ato)
        return 0;
    return InserirPagar(c, c.Fornecedor, QStringLiteral("COMPRA"), c.Data.isValid() ? QVariant(c.Data.addDays(30)) : QVariant(),
                        c.Nota, c.TotalNF, HistoricoCompra(c));
}

// Unlike the import, this writes the freight account even without a registered carrier, leaving
// the creditor NULL, and whatever the freight value is.
int AdicionarFreteCompra(int compra)
{
    const TCompraImportada c = CompraDaEmpresa(compra);
    const TAtoEmCurso ato = IniciarAto(TAto::ContasCompra);
    if (!ato)
        return 0;
    return InserirPagar(c, c.Transportadora > 0 ? QVariant(c.Transportadora) : QVariant(), QStringLiteral("FRETE"),
                        QDate::currentDate(), QStringLiteral("FRETE-") + c.Nota, c.Frete,
                        QStringLiteral("FRETE/DESPESA ") + HistoricoCompra(c));
}

// Accounts that did not come from a purchase are not found and so not touched; like a missing one,
// they still give true. False means only that the act was refused.
bool ExcluirContaCompra(int conta)
{
    TCrvConexao& c = *ConexaoPrincipal();
    const TAtoEmCurso ato = IniciarAto(TAto::ContasCompra);
    if (!ato)
        return false;
    RepetirEmConflito(c, [&] {
        // The lock keeps another terminal from settling the account between this check and the
        // DELETE.
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT QUITADO, VALOR_PAGO FROM FIN_CTAPAGAR WHERE CODIGO=:CONTA AND "
                                               "EMPRESA=:EMPRESA AND ORIGEM IN ('COMPRA','FRETE') WITH LOCK"),
                                {{P("CONTA"), conta}, {P("EMPRESA"), Sistema->Empresa()}});
        if (q->IsEmpty())
            return;
        if (q->Fields(0).AsString() == u"SIM" || q->Fields(1).AsCurrency() > Currency(0))
            throw ECrvException(QStringLiteral("Esta conta já foi quitada.\r\nNão e possível Excluir este Registro."));
        // The code alone is enough here, since the locked row above was found by company and
        // origin too.
        c.ExecSQL(QStringLiteral("DELETE FROM FIN_CTAPAGAR WHERE CODIGO=:CONTA"), {{P("CONTA"), conta}});
    });
    return true;
}

// Limited to purchases typed by hand: an imported one is stored with ORIGEM 'XML' and keeps the
// note's vNF, which includes taxes and charges that the sum of VL_TOTAL lacks. A purchase left
// without items totals 0. No act is asked for here, so that is up to the caller.
void TotalizarCompraManual(int compra)
{
    Executar(QStringLiteral("UPDATE COMPRAS SET TOTAL_NF=(SELECT COALESCE(SUM(VL_TOTAL),0) FROM COMPRAS_ITENS WHERE "
                            "CODIGO=:COMPRA) WHERE CODIGO=:COMPRA AND EMPRESA=:EMPRESA AND ORIGEM='MANUAL'"),
             {{P("COMPRA"), compra}, {P("EMPRESA"), Sistema->Empresa()}});
}
