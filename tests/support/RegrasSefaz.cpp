#include "support/RegrasSefaz.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>

// Sources named beside each rule: MOC 7.0 is the contributor's manual (Manual de Orientação do
// Contribuinte, version 7.0, its annex of layout and validation rules); the technical notes
// (NT) changed it since. Codes checked against the rejection texts at hand (code and text): 254, 321,
// 383, 461, 528, 531-538, 558, 564, 601-604, 610, 685, 703, 707, 716, 725, 727, 742, 766,
// 771-773, 790, 795, 854, 855, 859, 861-863. The others follow the sources named beside them;
// those marked "as recalled" (and the fuel rules' 999) were not checked against any text.

namespace caravo::test {
namespace {

// One line of the document: its fields by their path under det ("prod/CFOP",
// "imposto/IPI/IPITrib/vIPI"), and the ICMS group apart (its name and fields).
struct Item {
    int n = 0;
    QMap<QString, QString> campos;
    QString grupoIcms;  // "ICMS00", "ICMSSN102"...
    QMap<QString, QString> icms;
    QMap<QString, QString> ufDest;  // ICMSUFDest, when stated
    bool temUfDest = false;
    bool issqn = false;
};

struct Documento {
    QMap<QString, QString> campos;  // by path under infNFe ("ide/indFinal", "dest/enderDest/UF")
    int referencias = 0;            // NFref
    QStringList chavesReferenciadas;  // refNFe, each as written
    QList<Item> itens;
    bool lido = false;
    QMap<QString, QString> suplementares;  // infNFeSupl: qrCode, urlChave
};

Documento Ler(const QByteArray& xml)
{
    Documento d;
    QXmlStreamReader r(xml);
    QStringList caminho;  // under infNFe
    bool dentro = false;
    Item* item = nullptr;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString nome = r.name().toString();
            if (!dentro) {
                dentro = nome == QLatin1String("infNFe") && !d.lido;
                continue;
            }
            caminho << nome;
            if (caminho.size() == 1 && nome == QLatin1String("det")) {
                d.itens.append(Item{});
                item = &d.itens.last();
                item->n = r.attributes().value(QLatin1String("nItem")).toInt();
            } else if (caminho.size() == 2 && caminho[0] == QLatin1String("ide") && nome == QLatin1String("NFref")) {
                ++d.referencias;
            } else if (item && caminho.size() == 4 && caminho[2] == QLatin1String("ICMS")) {
                item->grupoIcms = nome;
            } else if (item && caminho.size() == 3 && nome == QLatin1String("ICMSUFDest")) {
                item->temUfDest = true;
            } else if (item && caminho.size() == 3 && nome == QLatin1String("ISSQN")) {
                item->issqn = true;
            }
        } else if (r.isEndElement() && dentro) {
            if (caminho.isEmpty()) {  // infNFe ends
                dentro = false;
                d.lido = true;
                break;
            }
            if (caminho.size() == 1)
                item = nullptr;
            caminho.removeLast();
        } else if (r.isCharacters() && dentro && !r.isWhitespace() && !caminho.isEmpty()) {
            const QString texto = r.text().toString();
            if (item) {
                const QStringList sob = caminho.mid(1);
                if (sob.size() == 4 && sob[1] == QLatin1String("ICMS"))
                    item->icms.insert(sob[3], texto);
                else if (sob.size() == 3 && sob[1] == QLatin1String("ICMSUFDest"))
                    item->ufDest.insert(sob[2], texto);
                item->campos.insert(sob.join(QLatin1Char('/')), texto);
            } else {
                const QString onde = caminho.join(QLatin1Char('/'));
                if (onde == u"ide/NFref/refNFe")
                    d.chavesReferenciadas << texto;
                d.campos.insert(onde, texto);
            }
        }
    }
    d.lido = d.lido || !d.campos.isEmpty();
    return d;
}

// A decimal of the layout in units of 10^-casas, exactly (no binary fraction on the way).
qint64 Escalado(const QString& texto, int casas)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return 0;
    const bool negativo = t.startsWith(QLatin1Char('-'));
    const QString corpo = negativo ? t.mid(1) : t;
    const QString inteira = corpo.section(QLatin1Char('.'), 0, 0);
    QString fracao = corpo.section(QLatin1Char('.'), 1, 1);
    fracao = fracao.left(casas).leftJustified(casas, QLatin1Char('0'));
    qint64 v = inteira.toLongLong();
    for (int i = 0; i < casas; ++i)
        v *= 10;
    v += casas > 0 ? fracao.toLongLong() : 0;
    return negativo ? -v : v;
}
qint64 Centavos(const QString& texto) { return Escalado(texto, 2); }

QString Reais(qint64 centavos)
{
    return QStringLiteral("%1%2.%3")
        .arg(centavos < 0 ? QStringLiteral("-") : QString())
        .arg(std::llabs(centavos) / 100)
        .arg(std::llabs(centavos) % 100, 2, 10, QLatin1Char('0'));
}

// CFOPs of a return of goods (MOC 7.0, rules 327/328: the list the NT 2013.005 gives for
// finNFe=4).
const QSet<int>& CfopsDevolucao()
{
    static const QSet<int> s = {
        1201, 1202, 1203, 1204, 1208, 1209, 1410, 1411, 1503, 1504, 1505, 1506, 1553, 1660, 1661, 1662, 1918, 1919,
        2201, 2202, 2203, 2204, 2208, 2209, 2410, 2411, 2503, 2504, 2505, 2506, 2553, 2660, 2661, 2662, 2918, 2919,
        3201, 3202, 3211, 3503, 3553, 5201, 5202, 5208, 5209, 5210, 5410, 5411, 5412, 5413, 5503, 5553, 5555, 5556,
        5660, 5661, 5662, 5918, 5919, 5921, 6201, 6202, 6208, 6209, 6210, 6410, 6411, 6412, 6413, 6503, 6553, 6555,
        6556, 6660, 6661, 6662, 6918, 6919, 6921, 7201, 7202, 7210, 7211, 7553, 7556, 7930};
    return s;
}

// States of the South and Southeast but Espírito Santo: their goods going to the North,
// Northeast, Centre-West and Espírito Santo pay 7 %, every other pair 12 % (Res. SF 22/1989).
bool SulSudesteSemES(const QString& uf)
{
    static const QSet<QString> s = {QStringLiteral("SP"), QStringLiteral("RJ"), QStringLiteral("MG"),
                                    QStringLiteral("PR"), QStringLiteral("SC"), QStringLiteral("RS")};
    return s.contains(uf);
}

// Origins whose goods pay 4 % between states (Res. SF 13/2012: imported, or made here with more
// than 40 % imported content).
bool OrigemQuatroPorCento(const QString& orig)
{
    return orig == u"1" || orig == u"2" || orig == u"3" || orig == u"8";
}

// An access key's last digit: modulus 11 of the first 43, weights 2 to 9 from the right, 10 and
// 11 giving 0 (MOC 7.0, the key's composition).
bool DigitoDaChaveConfere(const QString& chave)
{
    int soma = 0, peso = 2;
    for (qsizetype k = 42; k >= 0; --k) {
        soma += chave.at(k).digitValue() * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    const int dv = resto < 2 ? 0 : 11 - resto;
    return chave.at(43).digitValue() == dv;
}

bool SoDigitos(const QString& texto, qsizetype tamanho)
{
    return texto.size() == tamanho && std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.isDigit(); });
}

// The states' NFC-e addresses as they publish them (the national NFC-e portal's list, NT 2015.002
// and later versions), kept with the tests: "UF|tpAmb" -> QR base, consultation address.
const QMap<QString, std::pair<QString, QString>>& EnderecosNFCe()
{
    static const QMap<QString, std::pair<QString, QString>> m = [] {
        QMap<QString, std::pair<QString, QString>> r;
        QFile f(PastaFontes() + QStringLiteral("/tests/support/data/nfce-enderecos-por-uf.csv"));
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd()) {
                const QStringList c = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char(';'));
                if (c.size() == 4 && c[0] != u"uf")
                    r.insert(c[0] + QLatin1Char('|') + c[1], {c[2], c[3]});
            }
        return r;
    }();
    return m;
}

// The state of an IBGE state code (cUF).
QString UFDoCodigo(const QString& cUF)
{
    static const QMap<QString, QString> m = {
        {"12", "AC"}, {"27", "AL"}, {"16", "AP"}, {"13", "AM"}, {"29", "BA"}, {"23", "CE"}, {"53", "DF"},
        {"32", "ES"}, {"52", "GO"}, {"21", "MA"}, {"51", "MT"}, {"50", "MS"}, {"31", "MG"}, {"15", "PA"},
        {"25", "PB"}, {"41", "PR"}, {"26", "PE"}, {"22", "PI"}, {"33", "RJ"}, {"24", "RN"}, {"43", "RS"},
        {"11", "RO"}, {"14", "RR"}, {"42", "SC"}, {"35", "SP"}, {"28", "SE"}, {"17", "TO"}};
    return m.value(cUF);
}

// The NFC-e's supplementary group (outside infNFe): qrCode and urlChave, as written.
QMap<QString, QString> Suplementares(const QByteArray& xml)
{
    QMap<QString, QString> r;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && (x.name() == u"qrCode" || x.name() == u"urlChave"))
            r.insert(x.name().toString(), x.readElementText().trimmed());
    }
    return r;
}

class Juiz
{
public:
    Juiz(const Documento& d, const QSet<int>& desligadas) : d(d), desligadas(desligadas) {}

    RejeicaoSefaz Julgar()
    {
        Identificacao();
        if (!r)
            Momentos();
        if (!r)
            EnderecosDaNFCe();
        for (const Item& i : d.itens)
            if (!r)
                DoItem(i);
        if (!r)
            Totais();
        return r;
    }

private:
    const Documento& d;
    const QSet<int>& desligadas;
    RejeicaoSefaz r;

    QString C(const char* caminho) const { return d.campos.value(QLatin1String(caminho)); }

    // The first rule that fails is the answer.
    void Regra(int codigo, bool falha, const QString& texto, const QString& detalhe = {})
    {
        if (r || !falha || desligadas.contains(codigo))
            return;
        r.cStat = codigo;
        r.xMotivo = QStringLiteral("Rejeicao: ") + texto;
        r.detalhe = detalhe;
    }
    void RegraItem(int codigo, bool falha, const QString& texto, const Item& i)
    {
        Regra(codigo, falha, texto + QStringLiteral(" [nItem:%1]").arg(i.n));
    }

    // 703 (MOC 7.0 B09, "Data-Hora de Emissão posterior ao horário de recebimento") and 558 (B28,
    // "Data de entrada em contingência posterior a data de recebimento"), both against the receipt's
    // time plus the manual's 5 minutes' tolerance: the instants the offsets give, so a wall clock
    // stated with another zone's offset is caught.
    void Momentos()
    {
        const QDateTime recebimento = QDateTime::currentDateTimeUtc();
        const QDateTime emissao = QDateTime::fromString(C("ide/dhEmi"), Qt::ISODate);
        Regra(703, emissao.isValid() && emissao.toUTC() > recebimento.addSecs(300),
              QStringLiteral("Data-Hora de Emissao posterior ao horario de recebimento"),
              C("ide/dhEmi") + QStringLiteral(" recebida ") + recebimento.toString(Qt::ISODate));
        const QDateTime contingencia = QDateTime::fromString(C("ide/dhCont"), Qt::ISODate);
        Regra(558, contingencia.isValid() && contingencia.toUTC() > recebimento.addSecs(300),
              QStringLiteral("Data de entrada em contingencia posterior a data de recebimento"), C("ide/dhCont"));
    }

    // 395 and 878 (NT 2015.002, group infNFeSupl ZX02 and ZX03; codes as recalled, the note's text
    // was not at hand): the NFC-e's QR code and its consultation address are the issuing state's,
    // for the document's environment.
    void EnderecosDaNFCe()
    {
        if (C("ide/mod") != u"65" || d.suplementares.isEmpty())
            return;
        const auto publicado = EnderecosNFCe().value(UFDoCodigo(C("ide/cUF")) + QLatin1Char('|') + C("ide/tpAmb"));
        const QString qr = d.suplementares.value(QStringLiteral("qrCode")).section(QLatin1Char('?'), 0, 0);
        Regra(395, qr != publicado.first, QStringLiteral("Endereco do site da UF da Consulta via QR-Code diverge do previsto"),
              qr + QStringLiteral(" / ") + publicado.first);
        if (d.suplementares.contains(QStringLiteral("urlChave")))
            Regra(878, d.suplementares.value(QStringLiteral("urlChave")) != publicado.second,
                  QStringLiteral("Endereco do site da UF da Consulta por chave de acesso diverge do previsto"),
                  d.suplementares.value(QStringLiteral("urlChave")) + QStringLiteral(" / ") + publicado.second);
    }

    void Identificacao()
    {
        const QString mod = C("ide/mod"), idDest = C("ide/idDest"), indFinal = C("ide/indFinal");
        const QString indIEDest = C("dest/indIEDest"), finNFe = C("ide/finNFe");
        const QString ufEmit = C("emit/enderEmit/UF"), ufDest = C("dest/enderDest/UF");
        const bool temDest = !indIEDest.isEmpty();

        // 696 (NT 2015.003, MOC 7.0 E16a): a non-contributor recipient is a final consumer;
        // operations with the exterior apart.
        Regra(696, indIEDest == u"9" && indFinal == u"0" && idDest != u"3",
              QStringLiteral("Operacao com nao contribuinte deve indicar operacao com consumidor final"));
        // 716 and 707 (MOC 7.0 B25a, B11a): the NFC-e is a sale to a final consumer in the state.
        Regra(716, mod == u"65" && indFinal != u"1",
              QStringLiteral("NFC-e em operacao nao destinada a consumidor final"));
        Regra(707, mod == u"65" && idDest != u"1", QStringLiteral("NFC-e para operacao interestadual ou com o exterior"));
        // 790 (MOC 7.0 E16a): a recipient abroad is never an ICMS contributor here.
        Regra(790, temDest && idDest == u"3" && indIEDest != u"9",
              QStringLiteral("Operacao com Exterior para destinatario Contribuinte de ICMS"));
        // 791 (MOC 7.0 E17): an exempt recipient (indIEDest 2) states no IE.
        Regra(791, indIEDest == u"2" && !C("dest/IE").isEmpty(),
              QStringLiteral("NF-e com indicacao de destinatario isento de IE, com a informacao da IE do destinatario"));
        // 232 (MOC 7.0 E17; code as recalled, the manual's text was not at hand): a recipient marked
        // contributor (indIEDest 1) states its IE.
        Regra(232, indIEDest == u"1" && C("dest/IE").trimmed().isEmpty(), QStringLiteral("IE do destinatario nao informada"));
        if (temDest && !ufDest.isEmpty()) {
            // 727, 771, 772, 773 (NT 2013.005, MOC 7.0 B11a): the destination against the states.
            Regra(727, idDest == u"3" && ufDest != u"EX", QStringLiteral("Operacao com Exterior e UF diferente de EX"));
            Regra(771, idDest == u"2" && ufDest == u"EX", QStringLiteral("Operacao Interestadual e UF de destino com EX"));
            Regra(772, idDest == u"2" && ufDest == ufEmit,
                  QStringLiteral("Operacao Interestadual e UF de destino igual a UF do emitente"));
            // a sale in the shop to someone from another state is internal
            Regra(773, idDest == u"1" && ufDest != ufEmit && C("ide/indPres") != u"1",
                  QStringLiteral("Operacao Interna e UF de destino difere da UF do emitente - nao presencial"));
        }
        // 321 (NT 2013.005, MOC 7.0 BA01): a return names the document it returns.
        Regra(321, finNFe == u"4" && d.referencias == 0,
              QStringLiteral("NF-e de devolucao de mercadoria nao possui documento fiscal referenciado"));
        // 254 (MOC 7.0 BA01): a complementary note names the one it completes.
        Regra(254, finNFe == u"2" && d.referencias == 0, QStringLiteral("NF-e complementar nao possui NF referenciada"));
        // 547 (MOC 7.0 BA02): a referenced key's check digit holds; a key not of 44 digits fails the
        // schema's pattern (TChNFe) first.
        for (const QString& chave : d.chavesReferenciadas) {
            Regra(225, !SoDigitos(chave, 44), QStringLiteral("Falha no Schema XML do lote de NFe"),
                  QStringLiteral("refNFe %1").arg(chave));
            Regra(547, SoDigitos(chave, 44) && !DigitoDaChaveConfere(chave),
                  QStringLiteral("Digito Verificador da Chave de Acesso da NF-e Referenciada invalido"),
                  QStringLiteral("refNFe %1").arg(chave));
        }
    }

    void DoItem(const Item& i)
    {
        const QString cfopTexto = i.campos.value(QStringLiteral("prod/CFOP"));
        const int cfop = cfopTexto.toInt();
        const QChar primeiro = cfopTexto.isEmpty() ? QChar() : cfopTexto.at(0);
        const QString tpNF = C("ide/tpNF"), idDest = C("ide/idDest"), finNFe = C("ide/finNFe");

        // 518, 519 (MOC 7.0 I08): the CFOP's first digit says entry (1, 2, 3) or exit (5, 6, 7).
        RegraItem(518, tpNF == u"1" && (primeiro == u'1' || primeiro == u'2' || primeiro == u'3'),
                  QStringLiteral("CFOP de entrada para NF-e de saida"), i);
        RegraItem(519, tpNF == u"0" && (primeiro == u'5' || primeiro == u'6' || primeiro == u'7'),
                  QStringLiteral("CFOP de saida para NF-e de entrada"), i);
        // 520-523 (NT 2013.005, MOC 7.0 I08): the CFOP's first digit against idDest: 1/5 internal,
        // 2/6 interstate, 3/7 abroad.
        const bool exterior = primeiro == u'3' || primeiro == u'7';
        const bool estadual = primeiro == u'1' || primeiro == u'5';
        const bool interestadual = primeiro == u'2' || primeiro == u'6';
        RegraItem(520, exterior && idDest != u"3", QStringLiteral("CFOP de Operacao com Exterior e idDest <> 3"), i);
        RegraItem(521, estadual && idDest == u"2", QStringLiteral("CFOP de Operacao Estadual e idDest <> 1"), i);
        RegraItem(522, interestadual && idDest == u"1", QStringLiteral("CFOP de Operacao Interestadual e idDest <> 2"), i);
        RegraItem(523, !exterior && idDest == u"3", QStringLiteral("CFOP nao e de Operacao com Exterior e idDest = 3"), i);
        // 327, 328 (NT 2013.005, MOC 7.0 I08): a return's lines take the CFOPs of returns, and
        // only a return does.
        RegraItem(327, finNFe == u"4" && !CfopsDevolucao().contains(cfop),
                  QStringLiteral("CFOP invalido para NF-e com finalidade de devolucao de mercadoria"), i);
        RegraItem(328, finNFe != u"4" && CfopsDevolucao().contains(cfop),
                  QStringLiteral("CFOP de devolucao de mercadoria para NF-e que nao tem finalidade de devolucao de mercadoria"), i);

        const bool nfce = C("ide/mod") == u"65";
        // 725 (MOC 7.0 I08): the NFC-e takes only the CFOPs of a sale to a consumer.
        static const QSet<int> kCfopsNfce = {5101, 5102, 5103, 5104, 5115, 5405, 5656, 5667, 5933, 5949};
        RegraItem(725, nfce && !kCfopsNfce.contains(cfop), QStringLiteral("NFC-e com CFOP invalido"), i);
        // 742 (MOC 7.0 O01): the NFC-e has no IPI group.
        RegraItem(742, nfce && std::any_of(i.campos.keyBegin(), i.campos.keyEnd(),
                                           [](const QString& k) { return k.startsWith(QLatin1String("imposto/IPI/")); }),
                  QStringLiteral("NFC-e com grupo do IPI"), i);
        // 461, 855, 854 (NT 2016.002, MOC 7.0 LA03a-LA03c): the shares of the gas are stated for
        // liquefied petroleum gas (ANP 210203001) and only for it, summing 100 %, and it is taxed
        // by the kilogram.
        const bool glp = i.campos.value(QStringLiteral("prod/comb/cProdANP")) == u"210203001";
        const qint64 partes = Escalado(i.campos.value(QStringLiteral("prod/comb/pGLP")), 4) +
                              Escalado(i.campos.value(QStringLiteral("prod/comb/pGNn")), 4) +
                              Escalado(i.campos.value(QStringLiteral("prod/comb/pGNi")), 4);
        RegraItem(461, !glp && partes > 0,
                  QStringLiteral("Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para produto diferente de GLP"), i);
        RegraItem(855, glp && partes != 1000000,
                  QStringLiteral("Somatorio percentuais de GLP derivado do petroleo, GLGNn e GLGNi diferente de 100"), i);
        RegraItem(854, glp && i.campos.value(QStringLiteral("prod/uTrib")).trimmed().toUpper() != u"KG",
                  QStringLiteral("Unidade Tributavel (tag:uTrib) incompativel com produto informado"), i);

        Combustivel(i, cfop);

        if (i.grupoIcms.isEmpty())
            return;
        // 383, 766 (MOC 7.0 N12, N12a): the NFC-e charges no ST and defers nothing: no CSOSN
        // 101/201/202/203, no CST 10/30/50/51/70.
        static const QSet<QString> kCsosnForaDaNfce = {QStringLiteral("101"), QStringLiteral("201"), QStringLiteral("202"),
                                                       QStringLiteral("203")};
        static const QSet<QString> kCstForaDaNfce = {QStringLiteral("10"), QStringLiteral("30"), QStringLiteral("50"),
                                                     QStringLiteral("51"), QStringLiteral("70")};
        RegraItem(383, nfce && kCsosnForaDaNfce.contains(i.icms.value(QStringLiteral("CSOSN"))),
                  QStringLiteral("NFC-e Item com CSOSN indevido"), i);
        RegraItem(766, nfce && kCstForaDaNfce.contains(i.icms.value(QStringLiteral("CST"))),
                  QStringLiteral("NFC-e Item com CST indevido"), i);
        const QString crt = C("emit/CRT");
        const bool simples = i.grupoIcms.startsWith(QLatin1String("ICMSSN"));
        // 590, 591 (MOC 7.0 N01): the simple national's sellers (CRT 1, and 4 for the MEI) state
        // a CSOSN, the others a CST.
        RegraItem(590, (crt == u"1" || crt == u"4") && !simples, QStringLiteral("Informado CST para emissor do Simples Nacional (CRT=1)"), i);
        RegraItem(591, (crt == u"2" || crt == u"3") && simples,
                  QStringLiteral("Informado CSOSN para emissor que nao e do Simples Nacional (CRT diferente de 1)"), i);
        // 528 (MOC 7.0 N17): the line's ICMS is its base times its rate, within a cent.
        if (i.icms.contains(QStringLiteral("pICMS")) && i.icms.contains(QStringLiteral("vICMS")) &&
            i.grupoIcms != u"ICMS51") {
            const qint64 calculado = (Centavos(i.icms.value(QStringLiteral("vBC"))) *
                                          Escalado(i.icms.value(QStringLiteral("pICMS")), 4) + 500000) / 1000000;
            RegraItem(528, std::llabs(calculado - Centavos(i.icms.value(QStringLiteral("vICMS")))) > 1,
                      QStringLiteral("Valor do ICMS difere do produto BC e Aliquota"), i);
        }
        GruposDoIcms(i);
        DifalDoItem(i);
    }

    // Fuel (MOC 7.0 group LA; NT 2016.002; the monophasic groups of NT 2023.001): a sale under a
    // fuel CFOP (5.651-5.656, 5.667 and the 6.xxx ones: Convênio s/nº de 1970, CFOP table) states
    // the fuel group; a monophasic situation (CST 02, 15, 53, 61) is for fuel only; the monophasic
    // ICMS retained before is its quantity times its ad rem rate, within a cent, at a rate above
    // zero (Conv. ICMS 199/2022 sets one for every fuel it covers). The manual's own codes for
    // these were not at hand: they answer 999, SEFAZ's code for an uncatalogued refusal.
    void Combustivel(const Item& i, int cfop)
    {
        const int codigo = cfop % 1000;
        const bool cfopDeCombustivel = (cfop / 1000 == 5 || cfop / 1000 == 6) && ((codigo >= 651 && codigo <= 656) || codigo == 667);
        const bool temGrupo = i.campos.contains(QStringLiteral("prod/comb/cProdANP"));
        RegraItem(999, cfopDeCombustivel && !temGrupo,
                  QStringLiteral("CFOP de venda de combustivel sem o grupo de combustivel (tag:comb)"), i);
        const QString cst = i.icms.value(QStringLiteral("CST"));
        const bool monofasico = cst == u"02" || cst == u"15" || cst == u"53" || cst == u"61";
        RegraItem(999, monofasico && !temGrupo,
                  QStringLiteral("CST de tributacao monofasica para produto sem o grupo de combustivel"), i);
        if (i.grupoIcms == u"ICMS61") {
            const qint64 aliquota = Escalado(i.icms.value(QStringLiteral("adRemICMSRet")), 4);
            const qint64 calculado =
                (Escalado(i.icms.value(QStringLiteral("qBCMonoRet")), 4) * aliquota + 500000) / 1000000;
            RegraItem(999, aliquota <= 0, QStringLiteral("Aliquota ad rem do ICMS retido anteriormente nao informada"), i);
            RegraItem(999, std::llabs(calculado - Centavos(i.icms.value(QStringLiteral("vICMSMonoRet")))) > 1,
                      QStringLiteral("Valor do ICMS monofasico retido anteriormente difere de quantidade x aliquota ad rem"), i);
        }
    }

    // The ICMS group's optional sequences: the schema takes each whole or not at all, so a real
    // SEFAZ refuses a partial one as a schema failure (225); and the poverty fund's values are
    // their base times their rate.
    void GruposDoIcms(const Item& i)
    {
        const auto tem = [&i](const char* campo) { return i.icms.contains(QLatin1String(campo)); };
        const auto inteira = [&](std::initializer_list<const char*> sequencia) {
            int presentes = 0;
            QStringList faltam;
            for (const char* c : sequencia) {
                if (tem(c))
                    ++presentes;
                else
                    faltam << QLatin1String(c);
            }
            Regra(225, presentes > 0 && !faltam.isEmpty(), QStringLiteral("Falha no Schema XML do lote de NFe"),
                  QStringLiteral("%1 sem %2 [nItem:%3]").arg(i.grupoIcms, faltam.join(QStringLiteral(", "))).arg(i.n));
        };
        // MOC 7.0 N26, N26a, N27 (NT 2016.002; pST made part of the sequence by NT 2018.005): the ST
        // retained before states its base, the rate the consumer bore and the value together;
        // vICMSSubstituto (N26b) may be left out. The group of ST passed on between states (ICMSST)
        // takes pST as optional.
        if (i.grupoIcms == u"ICMSST")
            inteira({"vBCSTRet", "vICMSSTRet"});
        else
            inteira({"vBCSTRet", "pST", "vICMSSTRet"});
        // NT 2016.002, MOC 7.0 N27a-N27d, N17a-N17c, N23a-N23d: the FCP groups; ICMS00's FCP has no
        // base of its own (it is vBC).
        inteira({"vBCFCPSTRet", "pFCPSTRet", "vFCPSTRet"});
        inteira({"vBCFCPST", "pFCPST", "vFCPST"});
        if (i.grupoIcms == u"ICMS00")
            inteira({"pFCP", "vFCP"});
        else
            inteira({"vBCFCP", "pFCP", "vFCP"});

        // 860 (NT 2016.002, MOC 7.0 N17c, N23d; code and text as recalled): the FCP is its base
        // times its rate, within a cent. The FCP-ST is taken either as that product or, like the
        // ST, as what it gives over the line's own FCP (LC 87/1996 art. 8º §5º), never below
        // zero: which of the two is due is the tax's question, answered by the tests' calculator.
        const auto produto = [&](const char* base, const char* taxa, const char* valor, qint64 proprio) {
            if (!tem(taxa) || !tem(valor) || !tem(base))
                return;
            const qint64 bruto = (Centavos(i.icms.value(QLatin1String(base))) *
                                      Escalado(i.icms.value(QLatin1String(taxa)), 4) + 500000) / 1000000;
            const qint64 liquido = std::max<qint64>(0, bruto - proprio);
            const qint64 informado = Centavos(i.icms.value(QLatin1String(valor)));
            const qint64 calculado = std::llabs(liquido - informado) <= 1 ? liquido : bruto;
            Regra(860, std::llabs(calculado - informado) > 1,
                  QStringLiteral("Valor do FCP informado difere de base de calculo*aliquota [nItem:%1]").arg(i.n),
                  QStringLiteral("%1 %2, calculado %3").arg(QLatin1String(valor), Reais(informado), Reais(calculado)));
        };
        produto(i.grupoIcms == u"ICMS00" ? "vBC" : "vBCFCP", "pFCP", "vFCP", 0);
        produto("vBCFCPST", "pFCPST", "vFCPST", Centavos(i.icms.value(QStringLiteral("vFCP"))));
    }

    // The destination state's share in a sale to a non-contributor in another state
    // (EC 87/2015, Conv. ICMS 93/2015; NT 2015.003).
    void DifalDoItem(const Item& i)
    {
        const bool devida = C("ide/idDest") == u"2" && C("ide/indFinal") == u"1" && C("dest/indIEDest") == u"9" &&
                            C("ide/tpNF") == u"1" && !i.issqn;
        // 694: the group is due in such a sale.
        RegraItem(694, devida && !i.temUfDest, QStringLiteral("Nao informado o grupo de ICMS para a UF de destino"), i);
        // 695: and only there.
        RegraItem(695, i.temUfDest && !(C("ide/idDest") == u"2" && C("dest/indIEDest") == u"9"),
                  QStringLiteral("Informado indevidamente o grupo de ICMS para a UF de destino"), i);
        if (!i.temUfDest)
            return;
        const QString orig = i.icms.value(QStringLiteral("orig"));
        const qint64 inter = Escalado(i.ufDest.value(QStringLiteral("pICMSInter")), 2);
        // 697 (Res. SF 13/2012): imported goods, and those with over 40 % imported content, 4 %.
        RegraItem(697, OrigemQuatroPorCento(orig) != (inter == 400),
                  QStringLiteral("Aliquota interestadual do ICMS com origem diferente do previsto"), i);
        // 698 (Res. SF 22/1989): 7 % from the South and Southeast (but ES) to the other states, 12 % else.
        if (!OrigemQuatroPorCento(orig)) {
            const bool sete = SulSudesteSemES(C("emit/enderEmit/UF")) && !SulSudesteSemES(C("dest/enderDest/UF"));
            RegraItem(698, inter != (sete ? 700 : 1200),
                      QStringLiteral("Aliquota interestadual do ICMS incompativel com as UF envolvidas na operacao"), i);
        }
        // 699 (EC 87/2015, ADCT art. 99): from 2019 the whole share goes to the destination.
        const int ano = C("ide/dhEmi").left(4).toInt();
        RegraItem(699, ano >= 2019 && Escalado(i.ufDest.value(QStringLiteral("pICMSInterPart")), 2) != 10000,
                  QStringLiteral("Percentual do ICMS Interestadual para a UF de destino difere do previsto para o ano da Data de Emissao"), i);
        // 693: the line's own rate is never above the interstate one.
        if (i.icms.contains(QStringLiteral("pICMS")))
            RegraItem(693, Escalado(i.icms.value(QStringLiteral("pICMS")), 2) > inter,
                      QStringLiteral("Aliquota de ICMS superior a definida para a operacao interestadual"), i);
    }

    // MOC 7.0 W: each total is the sum of what the lines state; vNF the sum of its parts.
    void Totais()
    {
        QMap<QString, qint64> s;
        for (const Item& i : d.itens) {
            const bool soma = i.campos.value(QStringLiteral("prod/indTot"), QStringLiteral("1")) == u"1";
            const auto somar = [&s](const char* total, const QString& valor) { s[QLatin1String(total)] += Centavos(valor); };
            if (soma) {
                for (const char* c : {"vBC", "vICMS", "vICMSDeson", "vBCST", "vFCP", "vFCPST", "vFCPSTRet"})
                    somar(c, i.icms.value(QLatin1String(c)));
                somar("vST", i.icms.value(QStringLiteral("vICMSST")));
                for (const char* c : {"vFCPUFDest", "vICMSUFDest", "vICMSUFRemet"})
                    somar(c, i.ufDest.value(QLatin1String(c)));
                if (!i.issqn)
                    somar("vProd", i.campos.value(QStringLiteral("prod/vProd")));
            }
            for (const char* c : {"vFrete", "vSeg", "vDesc", "vOutro"})
                somar(c, i.campos.value(QStringLiteral("prod/") + QLatin1String(c)));
            somar("vIPI", i.campos.value(QStringLiteral("imposto/IPI/IPITrib/vIPI")));
            somar("vTotTrib", i.campos.value(QStringLiteral("imposto/vTotTrib")));
            // PIS and COFINS of goods (a service's go to the ISSQN's totals), whatever their group
            for (auto c = i.campos.begin(); c != i.campos.end() && !i.issqn; ++c) {
                if (c.key().startsWith(QLatin1String("imposto/PIS/")) && c.key().endsWith(QLatin1String("/vPIS")))
                    somar("vPIS", c.value());
                if (c.key().startsWith(QLatin1String("imposto/COFINS/")) && c.key().endsWith(QLatin1String("/vCOFINS")))
                    somar("vCOFINS", c.value());
            }
            somar("vII", i.campos.value(QStringLiteral("imposto/II/vII")));
            somar("vIPIDevol", i.campos.value(QStringLiteral("impostoDevol/IPI/vIPIDevol")));
        }
        const auto total = [this](const char* c) {
            return Centavos(d.campos.value(QStringLiteral("total/ICMSTot/") + QLatin1String(c)));
        };
        const auto conferir = [&](int codigo, const char* campo, const char* texto, const char* itens = "itens") {
            const qint64 t = total(campo), soma = s.value(QLatin1String(campo));
            Regra(codigo, t != soma, QStringLiteral("%1 difere do somatorio dos %2").arg(QLatin1String(texto), QLatin1String(itens)),
                  QStringLiteral("%1 %2, itens %3").arg(QLatin1String(campo), Reais(t), Reais(soma)));
        };
        conferir(531, "vBC", "Total da BC ICMS");
        conferir(532, "vICMS", "Total do ICMS");
        conferir(795, "vICMSDeson", "Total do ICMS desonerado");
        // 798, 799, 800 (NT 2015.003, MOC 7.0 W04c, W04e, W04g; codes as recalled, the manual's
        // text was not at hand): the destination's share, each total the sum of the lines'
        // ICMSUFDest (a total left out is zero).
        conferir(798, "vFCPUFDest", "Total do FCP da UF de destino");
        conferir(799, "vICMSUFDest", "Total do ICMS Interestadual da UF de destino");
        conferir(800, "vICMSUFRemet", "Total do ICMS Interestadual da UF do remetente");
        conferir(533, "vBCST", "Total da BC ICMS-ST");
        conferir(534, "vST", "Total do ICMS-ST");
        conferir(564, "vProd", "Total do Produto / Servico");
        conferir(535, "vFrete", "Total do Frete");
        conferir(536, "vSeg", "Total do Seguro");
        conferir(537, "vDesc", "Total do Desconto");
        conferir(538, "vIPI", "Total do IPI");
        conferir(601, "vII", "Total do II");
        conferir(604, "vOutro", "Total do vOutro");
        // the goods' PIS and COFINS (a service's go to the ISSQN's totals, rules 608 and 609)
        conferir(602, "vPIS", "Total do PIS", "itens sujeitos ao ICMS");
        conferir(603, "vCOFINS", "Total da COFINS", "itens sujeitos ao ICMS");
        // 685 (Lei 12.741/2012; MOC 7.0 W16a): the approximate burden's total, when stated
        if (d.campos.contains(QStringLiteral("total/ICMSTot/vTotTrib")))
            conferir(685, "vTotTrib", "Total do Valor Aproximado dos Tributos");
        // NT 2016.002: the poverty fund's totals
        conferir(861, "vFCP", "Total do FCP");
        conferir(862, "vFCPST", "Total do FCP ST");
        conferir(859, "vFCPSTRet", "Total do FCP retido anteriormente por Substituicao Tributaria");
        conferir(863, "vIPIDevol", "Total do IPI devolvido");

        // 610: vNF = vProd - vDesc - vICMSDeson + vST + vFCPST + vFrete + vSeg + vOutro + vII
        // + vIPI + vIPIDevol + vServ (NT 2016.002; NT 2023.004 lets the exempted ICMS stay in).
        const qint64 semDeson = total("vProd") - total("vDesc") + total("vST") + total("vFCPST") + total("vFrete") +
                                total("vSeg") + total("vOutro") + total("vII") + total("vIPI") + total("vIPIDevol") +
                                Centavos(d.campos.value(QStringLiteral("total/ISSQNtot/vServ")));
        const qint64 vNF = total("vNF");
        Regra(610, vNF != semDeson - total("vICMSDeson") && vNF != semDeson,
              QStringLiteral("Total da NF difere do somatorio dos Valores compoe o valor Total da NF."),
              QStringLiteral("vNF %1, soma %2").arg(Reais(vNF), Reais(semDeson - total("vICMSDeson"))));
    }
};

} // namespace

RejeicaoSefaz JulgarNFe(const QByteArray& nfe, const QSet<int>& desligadas)
{
    Documento d = Ler(nfe);
    d.suplementares = Suplementares(nfe);
    if (!d.lido) {
        RejeicaoSefaz r;
        r.cStat = 225;
        r.xMotivo = QStringLiteral("Rejeicao: Falha no Schema XML do lote de NFe");
        return r;
    }
    return Juiz(d, desligadas).Julgar();
}

std::pair<QString, QString> EnderecoNFCePublicado(const QString& uf, const QString& tpAmb)
{
    return EnderecosNFCe().value(uf + QLatin1Char('|') + tpAmb);
}

} // namespace caravo::test
