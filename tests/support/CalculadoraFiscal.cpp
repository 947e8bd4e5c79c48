#include "support/CalculadoraFiscal.h"

#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

namespace caravo::test {
namespace {

using Modo = Currency::Arredondamento;

struct Documento
{
    QList<QMap<QString, QString>> itens; // by nItem order
    QMap<QString, QString> totais;       // "ICMSTot.vBC", ...
    QString ufDestinatario, indIEDest, crt;
};

// The groups under <imposto> whose inner group (ICMS00, PISAliq, IPITrib...) is named apart.
const QSet<QString> kGrupos = {QStringLiteral("ICMS"), QStringLiteral("IPI"), QStringLiteral("PIS"), QStringLiteral("COFINS"),
                               QStringLiteral("ICMSUFDest"), QStringLiteral("impostoDevol"), QStringLiteral("II"),
                               QStringLiteral("PISST"), QStringLiteral("COFINSST")};

Documento Ler(const QByteArray& xml)
{
    Documento d;
    QXmlStreamReader r(xml);
    QStringList pilha;
    QMap<QString, QString>* item = nullptr;
    QString grupo; // the group under imposto (or prod) the leaf is in
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString n = r.name().toString();
            pilha << n;
            if (n == QLatin1String("det")) {
                d.itens.append(QMap<QString, QString>{});
                item = &d.itens.last();
                grupo.clear();
            } else if (item && (n == QLatin1String("prod") || n == QLatin1String("impostoDevol")
                                || (pilha.size() >= 2 && pilha.at(pilha.size() - 2) == QLatin1String("imposto") && kGrupos.contains(n)))) {
                grupo = n;
            } else if (item && !grupo.isEmpty() && pilha.size() >= 2 && pilha.at(pilha.size() - 2) == grupo && grupo != QLatin1String("prod")
                       && (n.startsWith(grupo) || n == QLatin1String("IPITrib") || n == QLatin1String("IPINT"))) {
                item->insert(grupo + QStringLiteral(".grupo"), n);
            }
        } else if (r.isEndElement()) {
            const QString n = pilha.takeLast();
            if (n == QLatin1String("det"))
                item = nullptr;
            else if (n == grupo)
                grupo.clear();
        } else if (r.isCharacters() && !r.isWhitespace() && !pilha.isEmpty()) {
            const QString folha = pilha.last();
            const QString texto = r.text().toString();
            if (item && grupo.isEmpty() && pilha.size() >= 2 && pilha.at(pilha.size() - 2) == QLatin1String("imposto")) {
                item->insert(QStringLiteral("imposto.") + folha, texto); // vTotTrib
            } else if (item && !grupo.isEmpty()) {
                // prod's own leaves only (not its DI, med, comb... children)
                if (grupo != QLatin1String("prod") || pilha.at(pilha.size() - 2) == QLatin1String("prod"))
                    item->insert(grupo + QLatin1Char('.') + folha, texto);
            } else if (pilha.size() >= 2 && pilha.at(pilha.size() - 2) == QLatin1String("ICMSTot")) {
                d.totais.insert(QStringLiteral("ICMSTot.") + folha, texto);
            } else if (folha == QLatin1String("UF") && pilha.contains(QLatin1String("enderDest"))) {
                d.ufDestinatario = texto;
            } else if (folha == QLatin1String("indIEDest")) {
                d.indIEDest = texto;
            } else if (folha == QLatin1String("CRT")) {
                d.crt = texto;
            }
        }
    }
    if (r.hasError())
        d.totais.insert(QStringLiteral("erro"), r.errorString());
    return d;
}

Currency Valor(const QMap<QString, QString>& m, const QString& chave)
{
    const QString t = m.value(chave);
    return t.isEmpty() ? Currency(0) : Currency::ParseXml(t);
}

// The exact fraction num / den of raw values rounded once to cents (half away from zero).
Currency Centavos(__int128 num, __int128 den)
{
    return Currency::FromRaw(Currency::DeFracao(num, den * 100, Modo::MeioLongeDoZero).Raw() * 100);
}

Currency Fracao(Currency valor, Currency parte, Currency todo)
{
    if (todo == Currency(0))
        return Currency(0);
    return Centavos(static_cast<__int128>(valor.Raw()) * parte.Raw(), static_cast<__int128>(todo.Raw()));
}

const QSet<QString> kSulSudesteSemES = {QStringLiteral("SP"), QStringLiteral("RJ"), QStringLiteral("MG"),
                                        QStringLiteral("PR"), QStringLiteral("SC"), QStringLiteral("RS")};

// One item's comparison: a figure expected against what the XML states (absent is zero).
struct Conferencia
{
    const QMap<QString, QString>& xml;
    QString rotulo;
    ResultadoCalculadora& r;

    void operator()(const QString& chave, Currency esperado, int casas = 2) const
    {
        ++r.figuras;
        const Currency declarado = Valor(xml, chave);
        if (declarado != esperado.Arredondar(casas, Modo::MeioLongeDoZero))
            r.diferencas << QStringLiteral("%1 %2: esperado %3, declarado %4")
                                .arg(rotulo, chave, esperado.ToXml(casas), xml.contains(chave) ? declarado.ToXml(casas) : QStringLiteral("(ausente)"));
    }
    void Grupo(const QString& chave, const QString& esperado) const
    {
        ++r.figuras;
        if (xml.value(chave) != esperado)
            r.diferencas << QStringLiteral("%1 %2: esperado %3, declarado %4").arg(rotulo, chave, esperado, xml.value(chave, QStringLiteral("(ausente)")));
    }
};

bool Em(int v, std::initializer_list<int> l) { return std::find(l.begin(), l.end(), v) != l.end(); }

// `taxa` % of `valor` to the cent, the lowest and the highest it may state: the law sets no rounding
// for the approximate burden, so a tie may keep the even cent (ABNT NBR 5891) or take the one above.
std::pair<Currency, Currency> Aproximado(Currency valor, Currency taxa)
{
    const __int128 num = static_cast<__int128>(valor.Raw()) * taxa.Raw();
    const __int128 den = static_cast<__int128>(100) * Currency::Escala * 100;
    return {Currency::FromRaw(Currency::DeFracao(num, den, Modo::MeioPar).Raw() * 100),
            Currency::FromRaw(Currency::DeFracao(num, den, Modo::MeioLongeDoZero).Raw() * 100)};
}

// The approximate burden a sold line states (Lei 12.741/2012 art. 1º; Decreto 8.264/2014): each
// tax's rate from the table of the goods' NCM on the price the consumer pays, the value sold with its
// discounts off, each to the cent. The federal rate is the national goods' for national goods
// (origin 0) and the imported goods' for foreign ones (1, 2, 6, 7); goods made here with imported
// inputs (3, 4, 5, 8) bear the import taxes only where those inputs pass 20 % of the price (the same
// law, art. 1º), a share the product does not record: either rate stands for them.
void ConferirTributosAproximados(const Conferencia& c, const ProdutoFiscal& p, Currency liquido)
{
    ++c.r.figuras;
    QList<Currency> federais;
    if (!Em(p.origem, {1, 2, 6, 7}))
        federais << p.tributoNacional;
    if (p.origem != 0)
        federais << p.tributoImportado;
    const auto [eMin, eMax] = Aproximado(liquido, p.tributoEstadual);
    const auto [mMin, mMax] = Aproximado(liquido, p.tributoMunicipal);
    const QString chave = QStringLiteral("imposto.vTotTrib");
    const Currency declarado = Valor(c.xml, chave);
    QStringList esperados;
    for (const Currency f : federais) {
        const auto [fMin, fMax] = Aproximado(liquido, f);
        const Currency menor = fMin + eMin + mMin, maior = fMax + eMax + mMax;
        if (c.xml.contains(chave) && declarado >= menor && declarado <= maior)
            return;
        esperados << (menor == maior ? menor.ToXml(2) : menor.ToXml(2) + QStringLiteral(" a ") + maior.ToXml(2));
    }
    c.r.diferencas << QStringLiteral("%1 %2: esperado %3, declarado %4")
                          .arg(c.rotulo, chave, esperados.join(QStringLiteral(" ou ")),
                               c.xml.contains(chave) ? declarado.ToXml(2) : QStringLiteral("(ausente)"));
}

// A return: each figure in proportion to what goes back of the referenced line, the last return
// of the line taking what is left. A simple-national document (CRT 1) has no group with an own FCP.
void ConferirDevolucao(const Conferencia& c, const QMap<QString, QString>& x, const ItemFiscal& it, bool simplesNacional)
{
    const LinhaReferenciada& ref = it.referencia;
    const Currency q = Valor(x, QStringLiteral("prod.qCom"));
    const bool ultima = ref.quantidadeDevolvida + q >= ref.quantidade; // past the line: what is left, if anything
    if (ref.quantidadeDevolvida + q > ref.quantidade)
        c.r.diferencas << QStringLiteral("%1 devolve %2 de %3 (já devolvidos %4)")
                              .arg(c.rotulo, q.ToXml(4), ref.quantidade.ToXml(4), ref.quantidadeDevolvida.ToXml(4));
    if (ref.valorUnitario != Currency(0))
        c(QStringLiteral("prod.vUnCom"), ref.valorUnitario, 4);
    static const QMap<QString, QString> kOnde = {
        {QStringLiteral("vDesc"), QStringLiteral("prod.vDesc")},       {QStringLiteral("vBC"), QStringLiteral("ICMS.vBC")},
        {QStringLiteral("vICMS"), QStringLiteral("ICMS.vICMS")},       {QStringLiteral("vBCST"), QStringLiteral("ICMS.vBCST")},
        {QStringLiteral("vICMSST"), QStringLiteral("ICMS.vICMSST")},   {QStringLiteral("vFCP"), QStringLiteral("ICMS.vFCP")},
        {QStringLiteral("vFCPST"), QStringLiteral("ICMS.vFCPST")},     {QStringLiteral("vPIS"), QStringLiteral("PIS.vPIS")},
        {QStringLiteral("vCOFINS"), QStringLiteral("COFINS.vCOFINS")}, {QStringLiteral("vBCSTRet"), QStringLiteral("ICMS.vBCSTRet")},
        {QStringLiteral("vICMSSTRet"), QStringLiteral("ICMS.vICMSSTRet")}, {QStringLiteral("vFrete"), QStringLiteral("prod.vFrete")},
        {QStringLiteral("vSeg"), QStringLiteral("prod.vSeg")},         {QStringLiteral("vOutro"), QStringLiteral("prod.vOutro")}};
    // goods whose ST was retained before, with nothing else of ICMS, go back under the only group
    // that states the retained figures; retained ST is never charged again
    const auto algum = [&](std::initializer_list<const char*> l) {
        return std::any_of(l.begin(), l.end(), [&](const char* k) { return ref.figuras.value(QLatin1String(k)) > Currency(0); });
    };
    if (algum({"vBCSTRet", "vICMSSTRet"}) && !algum({"vBC", "vICMS", "vFCP", "vBCST", "vICMSST", "vFCPST"})) {
        if (simplesNacional)
            c.Grupo(QStringLiteral("ICMS.CSOSN"), QStringLiteral("500"));
        else
            c.Grupo(QStringLiteral("ICMS.CST"), QStringLiteral("60"));
    }
    // The return's own ICMS and FCP are its base at the rate it repeats, within the cent SEFAZ allows
    // (MOC 7.0, rejection 528; the FCP's fields of NT 2016.002); the returns of a line together state
    // the tax of the base returned so far within that cent, never more than the line charged, and the
    // last one closes the line when the cent lets it.
    const auto proprio = [&](const char* valor, const char* base, const char* taxa, const char* baseDaLinha) {
        const Currency declarado = Valor(x, QStringLiteral("ICMS.") + QLatin1String(valor));
        const Currency b = Valor(x, QStringLiteral("ICMS.") + QLatin1String(base));
        const Currency p = Valor(x, QStringLiteral("ICMS.") + QLatin1String(taxa));
        const Currency linha = ref.figuras.value(QLatin1String(valor)), levado = ref.devolvidas.value(QLatin1String(valor));
        const Currency centavo = Currency::FromRaw(100);
        const auto longe = [&](Currency a, Currency b2) { return a - b2 > centavo || b2 - a > centavo; };
        const auto falha = [&](const QString& o_que) {
            c.r.diferencas << QStringLiteral("%1 ICMS.%2 %3: declarado %4 (base %5 a %6 %, linha %7, já devolvido %8)")
                                  .arg(c.rotulo, QLatin1String(valor), o_que, declarado.ToXml(2), b.ToXml(2), p.ToXml(4),
                                       linha.ToXml(2), levado.ToXml(2));
        };
        ++c.r.figuras;
        if (longe(declarado, Percentual(b, p)))
            falha(QStringLiteral("difere de base × alíquota"));
        else if (levado + declarado > linha)
            falha(QStringLiteral("passa o que a linha cobrou"));
        else if (ultima && !longe(linha - levado, Percentual(b, p)) && declarado != linha - levado)
            falha(QStringLiteral("não fecha a linha"));
        else if (baseDaLinha && !ultima
                 && longe(levado + declarado, Percentual(ref.devolvidas.value(QLatin1String(baseDaLinha)) + b, p)))
            falha(QStringLiteral("somado às devoluções anteriores difere da base devolvida × alíquota"));
    };
    const bool diferimento = x.value(QStringLiteral("ICMS.grupo")) == QLatin1String("ICMS51");
    const bool comICMS = !diferimento && Valor(x, QStringLiteral("ICMS.pICMS")) > Currency(0);
    const bool comFCP = !simplesNacional && !diferimento && Valor(x, QStringLiteral("ICMS.pFCP")) > Currency(0);
    if (comICMS)
        proprio("vICMS", "vBC", "pICMS", "vBC");
    // ICMS00 states no FCP base of its own: its FCP is on the ICMS base (NT 2016.002, N17b-N17c)
    if (comFCP)
        proprio("vFCP", x.value(QStringLiteral("ICMS.grupo")) == QLatin1String("ICMS00") ? "vBC" : "vBCFCP", "pFCP", nullptr);
    for (auto f = ref.figuras.begin(); f != ref.figuras.end(); ++f) {
        if ((comICMS && f.key() == QLatin1String("vICMS")) || (comFCP && f.key() == QLatin1String("vFCP")))
            continue;
        QString onde = kOnde.value(f.key());
        if (f.key() == QLatin1String("vIPI"))
            onde = QStringLiteral("impostoDevol.vIPIDevol"); // the IPI a return gives back, both ways
        if (onde.isEmpty())
            continue;
        Currency esperado = ultima ? f.value() - ref.devolvidas.value(f.key()) : Fracao(f.value(), q, ref.quantidade);
        if (esperado < Currency(0) || (simplesNacional && f.key() == QLatin1String("vFCP")))
            esperado = Currency(0);
        c(onde, esperado);
    }
}

} // namespace

const QList<AliquotasDoEstado>& AliquotasDosEstados()
{
    // the general internal rate each state's ICMS law sets (FCP apart) and the poverty fund's
    // additional where the state levies it on goods in general; a fund the law levies only on the
    // goods it lists (ADCT art. 82 §1º: superfluous goods) is no general rate: 0
    static const QList<AliquotasDoEstado> kTabela = {
        {QStringLiteral("AC"), Currency(19), Currency(0), QStringLiteral("LC AC 55/1997 (lei do ICMS)")},
        {QStringLiteral("AL"), Currency(19), Currency(0),
         QStringLiteral("Lei AL 5.900/1996; FECOEP (Lei AL 6.558/2004) só sobre os produtos que lista")},
        {QStringLiteral("AM"), Currency(20), Currency(0),
         QStringLiteral("LC AM 19/1997; o adicional do fundo de pobreza só sobre supérfluos (ADCT art. 82 §1º)")},
        {QStringLiteral("AP"), Currency(18), Currency(0), QStringLiteral("Lei AP 400/1997")},
        {QStringLiteral("BA"), Currency::ParseXml(QStringLiteral("20.5")), Currency(0),
         QStringLiteral("Lei BA 7.014/1996 art. 15 I; FUNCEP só sobre os produtos que lista")},
        {QStringLiteral("CE"), Currency(20), Currency(0), QStringLiteral("Lei CE 12.670/1996")},
        {QStringLiteral("DF"), Currency(20), Currency(0), QStringLiteral("Lei DF 1.254/1996")},
        {QStringLiteral("ES"), Currency(17), Currency(0), QStringLiteral("Lei ES 7.000/2001")},
        {QStringLiteral("GO"), Currency(19), Currency(0), QStringLiteral("Lei GO 11.651/1991, Código Tributário")},
        {QStringLiteral("MA"), Currency(23), Currency(0), QStringLiteral("Lei MA 7.799/2002")},
        {QStringLiteral("MG"), Currency(18), Currency(0),
         QStringLiteral("Lei MG 6.763/1975 art. 12; FEM (art. 12-A, Lei MG 19.978/2011) só sobre os produtos que lista")},
        {QStringLiteral("MS"), Currency(17), Currency(0), QStringLiteral("Lei MS 1.810/1997")},
        {QStringLiteral("MT"), Currency(17), Currency(0), QStringLiteral("Lei MT 7.098/1998")},
        {QStringLiteral("PA"), Currency(19), Currency(0), QStringLiteral("Lei PA 5.530/1989")},
        {QStringLiteral("PB"), Currency(20), Currency(0), QStringLiteral("Lei PB 6.379/1996")},
        {QStringLiteral("PE"), Currency::ParseXml(QStringLiteral("20.5")), Currency(0), QStringLiteral("Lei PE 15.730/2016")},
        {QStringLiteral("PI"), Currency::ParseXml(QStringLiteral("22.5")), Currency(0), QStringLiteral("lei do ICMS do PI, 22,5 % desde 2025")},
        {QStringLiteral("PR"), Currency::ParseXml(QStringLiteral("19.5")), Currency(0),
         QStringLiteral("Lei PR 11.580/1996 art. 14")},
        {QStringLiteral("RJ"), Currency(20), Currency(2),
         QStringLiteral("Lei RJ 2.657/1996 art. 14; FECP de 2 pontos sobre as operações em geral (Lei RJ 4.056/2002, mantido pela EC "
                        "42/2003 art. 4º)")},
        {QStringLiteral("RN"), Currency(20), Currency(0), QStringLiteral("Lei RN 6.968/1996 art. 27 I, 20 % pela Lei RN 11.999/2024 desde 2025")},
        {QStringLiteral("RO"), Currency::ParseXml(QStringLiteral("19.5")), Currency(0), QStringLiteral("Lei RO 688/1996")},
        {QStringLiteral("RR"), Currency(20), Currency(0), QStringLiteral("Lei RR 59/1993")},
        {QStringLiteral("RS"), Currency(17), Currency(0), QStringLiteral("Lei RS 8.820/1989 art. 27")},
        {QStringLiteral("SC"), Currency(17), Currency(0), QStringLiteral("Lei SC 10.297/1996 art. 19")},
        {QStringLiteral("SE"), Currency(19), Currency(0), QStringLiteral("Lei SE 3.796/1996")},
        {QStringLiteral("SP"), Currency(18), Currency(0), QStringLiteral("Lei SP 6.374/1989 art. 34")},
        {QStringLiteral("TO"), Currency(20), Currency(0), QStringLiteral("Lei TO 1.287/2001")}};
    return kTabela;
}

namespace {
const AliquotasDoEstado* DoEstado(const QString& uf)
{
    for (const AliquotasDoEstado& a : AliquotasDosEstados())
        if (a.uf == uf.toUpper())
            return &a;
    return nullptr;
}
} // namespace

Currency AliquotaInternaUF(const QString& uf)
{
    const AliquotasDoEstado* a = DoEstado(uf);
    return a ? a->interna : Currency(18);
}

Currency FcpUF(const QString& uf)
{
    const AliquotasDoEstado* a = DoEstado(uf);
    return a ? a->fcp : Currency(0);
}

QStringList UFs()
{
    QStringList l;
    for (const AliquotasDoEstado& a : AliquotasDosEstados())
        l << a.uf;
    return l;
}

Currency AliquotaInterestadual(const QString& de, const QString& para, int origem)
{
    if (Em(origem, {1, 2, 3, 8}))
        return Currency(4);
    if (kSulSudesteSemES.contains(de.toUpper()) && !kSulSudesteSemES.contains(para.toUpper()))
        return Currency(7);
    return Currency(12);
}

Currency MvaAjustada(Currency mva, Currency interestadual, Currency internaDestino)
{
    // ((1 + MVA) × (1 − inter) / (1 − interna)) − 1, in percent; all three given in percent
    const __int128 e = Currency::Escala;
    const __int128 cem = 100 * e;
    const __int128 num = (cem + mva.Raw()) * (cem - interestadual.Raw());
    const __int128 den = cem - internaDestino.Raw();
    // num / den is (1 + MVAaj) × 100 × Escala; less 100 × Escala
    return (Currency::DeFracao(num, den * 1, Modo::MeioLongeDoZero) - Currency(100)).Arredondar(4, Modo::MeioLongeDoZero);
}

Currency Percentual(Currency valor, Currency porcento)
{
    return Centavos(static_cast<__int128>(valor.Raw()) * porcento.Raw(), static_cast<__int128>(100) * Currency::Escala);
}

QMap<QString, QString> FigurasDoItem(const QByteArray& xml, int nItem)
{
    const Documento d = Ler(xml);
    return nItem >= 1 && nItem <= d.itens.size() ? d.itens.at(nItem - 1) : QMap<QString, QString>{};
}

ResultadoCalculadora ConferirImpostos(const QByteArray& xml, const OperacaoFiscal& op, const QList<ItemFiscal>& itens)
{
    ResultadoCalculadora r;
    const Documento d = Ler(xml);
    if (d.totais.contains(QStringLiteral("erro"))) {
        r.diferencas << QStringLiteral("XML ilegível: ") + d.totais.value(QStringLiteral("erro"));
        return r;
    }
    if (d.itens.size() != itens.size())
        r.diferencas << QStringLiteral("itens: esperados %1, declarados %2").arg(itens.size()).arg(d.itens.size());
    const bool interestadual = op.ufEmitente.toUpper() != op.ufDestinatario.toUpper();
    const bool nfce = xml.contains("<mod>65</mod>"); // a consumer's document: no IPI, no destination's share
    if (!d.ufDestinatario.isEmpty() && d.ufDestinatario != op.ufDestinatario)
        r.diferencas << QStringLiteral("UF do destinatário: esperada %1, declarada %2").arg(op.ufDestinatario, d.ufDestinatario);
    if (!d.crt.isEmpty() && (d.crt == QLatin1String("3")) == op.simplesNacional)
        r.diferencas << QStringLiteral("CRT %1 para o regime %2").arg(d.crt, op.simplesNacional ? QStringLiteral("simples") : QStringLiteral("normal"));

    for (int i = 0; i < itens.size() && i < d.itens.size(); ++i) {
        const QMap<QString, QString>& x = d.itens.at(i);
        const ItemFiscal& it = itens.at(i);
        const ProdutoFiscal& p = it.produto;
        const Conferencia c{x, QStringLiteral("item %1").arg(i + 1), r};
        const Currency q = Valor(x, QStringLiteral("prod.qCom"));
        const Currency vProd = Valor(x, QStringLiteral("prod.vProd"));
        {
            // the unit price as written (up to 10 decimals), exact
            const QString u = x.value(QStringLiteral("prod.vUnCom"));
            const int ponto = u.indexOf(u'.');
            __int128 num = 0, den = 1;
            for (QChar ch : u)
                if (ch.isDigit())
                    num = num * 10 + ch.digitValue();
            for (int k = ponto < 0 ? 0 : int(u.size()) - ponto - 1; k > 0; --k)
                den *= 10;
            // ABNT NBR 5891 (a tie keeps the even cent); SEFAZ's rule 629 tolerates R$ 0,01 either way
            c(QStringLiteral("prod.vProd"),
              Currency::FromRaw(Currency::DeFracao(static_cast<__int128>(q.Raw()) * num, den * 100, Modo::MeioPar).Raw() * 100));
        }
        if (it.devolucao) {
            ConferirDevolucao(c, x, it, d.crt == QLatin1String("1"));
            continue;
        }
        // a sale's group is the one its product's CST or CSOSN names (a return's follows what it returns);
        // goods that end with the buyer bear no ST (LC 87/1996 art. 6º, 8º II) and carry no simples
        // credit (LC 123/2006 art. 23 §1º: only for resale or industrialisation), so a sale to a final
        // consumer, the NFC-e (MOC 7.0, rejections 383 and 766) and the NF-e alike, states the
        // situation without them: CST table B of the SINIEF agreement of 1970,
        // CSOSN of Ajuste SINIEF 03/2010
        const bool final = op.consumidorFinal || !op.contribuinte;
        int csosn = p.csosn, cst = p.cst;
        if (nfce || final) {
            csosn = Em(csosn, {101, 201, 202}) ? 102 : csosn == 203 ? 103 : csosn;
            cst = cst == 10 ? 0 : cst == 30 ? 40 : cst == 70 ? 20 : cst;
        }
        // deferral (51) and suspension (50) carry the tax to a later stage between contributors; to
        // one who is none the exit is taxed (LC 87/1996 art. 12 I), and the NFC-e refuses both
        // (NT 2015.002, rejection 766): 00, or 20 where the base is reduced
        if (!op.contribuinte && Em(cst, {50, 51}))
            cst = p.reducaoBC > Currency(0) ? 20 : 0;
        // the CST the line's own ICMS follows: the product's, less what the consumer cannot bear
        const int cstProprio = Em(p.cst, {50, 51}) ? cst : p.cst;
        if (op.simplesNacional)
            c.Grupo(QStringLiteral("ICMS.grupo"), QStringLiteral("ICMSSN%1").arg(csosn == 202 || csosn == 203 ? 202 : (csosn == 103 || csosn == 300 || csosn == 400) ? 102 : csosn));
        else
            c.Grupo(QStringLiteral("ICMS.grupo"), QStringLiteral("ICMS%1").arg(Em(cst, {40, 41, 50}) ? 40 : cst, 2, 10, QLatin1Char('0')));
        const Currency vDesc = Valor(x, QStringLiteral("prod.vDesc"));
        if (it.descontoDaLinha)
            c(QStringLiteral("prod.vDesc"), Percentual(vProd, it.descontoPercentual));
        const Currency liquido = vProd - vDesc;
        // a sale to a consumer states it, the NFC-e and the NF-e alike (Lei 12.741/2012 art. 1º)
        if (p.tributosAproximados && (nfce || final || x.contains(QStringLiteral("imposto.vTotTrib"))))
            ConferirTributosAproximados(c, p, liquido);
        // the value of the operation: goods net of unconditional discounts with freight, insurance
        // and other charges (LC 87/1996 art. 13 I, §1º II)
        const Currency valor = liquido + Valor(x, QStringLiteral("prod.vFrete")) + Valor(x, QStringLiteral("prod.vSeg"))
            + Valor(x, QStringLiteral("prod.vOutro"));
        // Res. SF 22/1989 and 13/2012
        const Currency aliquota = interestadual ? AliquotaInterestadual(op.ufEmitente, op.ufDestinatario, p.origem) : p.aliquota;
        const Currency internaDestino = interestadual ? AliquotaInternaUF(op.ufDestinatario) : p.aliquota;

        // IPI, PIS and COFINS of a shop in the simple national are paid inside its single payment,
        // over the sublimit too (LC 123/2006 art. 13 II, IV, V; art. 20 holds only ICMS and ISS
        // apart): none stated, under codes of no value
        const bool noSimples = op.simplesNacional || op.sublimite;
        if (noSimples && p.cstPis >= 0 && p.cstCofins >= 0) {
            const auto semValor = [](int c) { return Em(c, {4, 6, 7, 8, 9}); };
            c.Grupo(QStringLiteral("PIS.CST"), QStringLiteral("%1").arg(semValor(p.cstPis) ? p.cstPis : 49, 2, 10, QLatin1Char('0')));
            c.Grupo(QStringLiteral("COFINS.CST"),
                    QStringLiteral("%1").arg(semValor(p.cstCofins) ? p.cstCofins : 49, 2, 10, QLatin1Char('0')));
        }

        // IPI first: it goes into the ST base
        Currency vIPI;
        if (!nfce && !noSimples && Em(p.cstIpi, {0, 49, 50, 99}) && p.aliquotaIpi > Currency(0)) {
            vIPI = Percentual(valor, p.aliquotaIpi);
            c(QStringLiteral("IPI.vBC"), valor);
            c(QStringLiteral("IPI.pIPI"), p.aliquotaIpi, 4);
        }
        c(QStringLiteral("IPI.vIPI"), vIPI);

        // IPI is out of the ICMS base only between contributors for resale or industrialisation
        // (LC 87/1996 art. 13 §2º)
        const Currency baseICMS = final ? valor + vIPI : valor;
        const bool proprio = op.simplesNacional ? p.csosn == 900 && p.aliquota > Currency(0) : Em(cstProprio, {0, 10, 20, 51, 70, 90});
        const bool reduz = op.simplesNacional ? p.csosn == 900 : Em(cstProprio, {20, 51, 70, 90});
        // ST is the tax of the buyer's resale: none to a final consumer (LC 87/1996 art. 6º, 8º II)
        const bool st = !final && (op.simplesNacional ? Em(p.csosn, {201, 202, 203}) || (p.csosn == 900 && p.mva > Currency(0))
                                                      : Em(p.cst, {10, 30, 70}) || (p.cst == 90 && p.mva > Currency(0)));
        Currency vBC, vICMS, vFCP;
        if (proprio) {
            const Currency red = reduz ? p.reducaoBC : Currency(0);
            vBC = Percentual(baseICMS, Currency(100) - red);
            vICMS = Percentual(vBC, aliquota);
            if (red > Currency(0))
                c(QStringLiteral("ICMS.pRedBC"), red, 4);
            c(QStringLiteral("ICMS.pICMS"), aliquota, 4);
            if (!op.simplesNacional && cstProprio == 51) {
                // deferral: vICMS = vICMSOp - vICMSDif (MOC, group ICMS51)
                const Currency diferido = Percentual(vICMS, p.diferimento);
                c(QStringLiteral("ICMS.vICMSOp"), vICMS);
                c(QStringLiteral("ICMS.pDif"), p.diferimento, 4);
                c(QStringLiteral("ICMS.vICMSDif"), diferido);
                vICMS = vICMS - diferido;
            }
            // the simples nacional's group (ICMSSN900) has no own FCP; across states the fund is the
            // destination's (ADCT art. 82 §1º)
            if (p.fcp > Currency(0) && !interestadual && !op.simplesNacional) {
                vFCP = Percentual(vBC, p.fcp);
                if (cst != 0)
                    c(QStringLiteral("ICMS.vBCFCP"), vBC);
                c(QStringLiteral("ICMS.pFCP"), p.fcp, 4);
            }
        }
        c(QStringLiteral("ICMS.vBC"), vBC);
        c(QStringLiteral("ICMS.vICMS"), vICMS);
        c(QStringLiteral("ICMS.vFCP"), vFCP);

        Currency vBCST, vST, vFCPST;
        if (st) {
            // the adjusted margin for a normal-regime seller across states; the simples nacional's
            // seller keeps the original (Conv. ICMS 142/2018)
            const Currency mva = interestadual && !op.simplesNacional ? MvaAjustada(p.mva, aliquota, internaDestino) : p.mva;
            // (price + charges + IPI) x (1 + MVA) x (1 - pRedBCST) (LC 87/1996 art. 8º II)
            vBCST = Centavos(static_cast<__int128>((valor + vIPI).Raw()) * (Currency(100) + mva).Raw() * (Currency(100) - p.reducaoBCST).Raw(),
                             static_cast<__int128>(100) * 100 * Currency::Escala * Currency::Escala);
            // the own ICMS ST deducts: the one stated; a simple-national seller's at the operation's
            // rate; none where the own operation is exempt (CST 30) (LC 87/1996 art. 8º §5º)
            Currency proprioST = vICMS;
            if (!proprio && op.simplesNacional)
                proprioST = Percentual(valor, aliquota);
            vST = Percentual(vBCST, internaDestino) - proprioST;
            if (vST < Currency(0))
                vST = Currency(0);
            c(QStringLiteral("ICMS.pMVAST"), mva, 4);
            if (p.reducaoBCST > Currency(0))
                c(QStringLiteral("ICMS.pRedBCST"), p.reducaoBCST, 4);
            c(QStringLiteral("ICMS.pICMSST"), internaDestino, 4);
            // FCP-ST is the fund of the state the ST is owed to (ADCT art. 82 §1º)
            const Currency fundo = interestadual ? FcpUF(op.ufDestinatario) : p.fcp;
            if (fundo > Currency(0)) {
                // the ST is the excess over the own tax (LC 87/1996 art. 8º §5º): never below zero
                vFCPST = Percentual(vBCST, fundo) - vFCP;
                if (vFCPST < Currency(0))
                    vFCPST = Currency(0);
                c(QStringLiteral("ICMS.vBCFCPST"), vBCST);
                c(QStringLiteral("ICMS.pFCPST"), fundo, 4);
            }
        }
        c(QStringLiteral("ICMS.vBCST"), vBCST);
        c(QStringLiteral("ICMS.vICMSST"), vST);
        c(QStringLiteral("ICMS.vFCPST"), vFCPST);

        if ((op.simplesNacional ? p.csosn == 500 : p.cst == 60) && p.temRetido) {
            c(QStringLiteral("ICMS.vBCSTRet"), Fracao(p.bcRetidoUnidade, q, Currency(1)));
            c(QStringLiteral("ICMS.vICMSSTRet"), Fracao(p.stRetidoUnidade, q, Currency(1)));
            // pST: the rate borne at the withholding, the purchase's (NT 2016.002, group ICMS60)
            if (p.aliquotaRetida != Currency(0))
                c(QStringLiteral("ICMS.pST"), p.aliquotaRetida, 4);
        }
        // fuel whose monophasic ICMS was retained before: the quantity at the ad rem rate of the
        // retention (LC 192/2022; Conv. ICMS 199/2022; NT 2023.001, group ICMS61)
        if (!op.simplesNacional && p.cst == 61 && p.adRem > Currency(0)) {
            c(QStringLiteral("ICMS.qBCMonoRet"), q, 4);
            c(QStringLiteral("ICMS.adRemICMSRet"), p.adRem, 4);
            c(QStringLiteral("ICMS.vICMSMonoRet"), Fracao(q, p.adRem, Currency(1)));
        }
        // LC 123/2006 art. 23 §1º
        if (op.simplesNacional && Em(csosn, {101, 201})) {
            c(QStringLiteral("ICMS.pCredSN"), op.creditoSN, 4);
            c(QStringLiteral("ICMS.vCredICMSSN"), Percentual(valor, op.creditoSN));
        }

        // the destination's share of an interstate sale to a consumer who is no contributor
        // (EC 87/2015): single base (Conv. ICMS 236/2021) or, where set, the double base
        // (LC 87/1996 art. 13 §1º I and X, LC 190/2022)
        Currency vUFDest, vFCPUFDest;
        if (!nfce && interestadual && !op.contribuinte && proprio && !op.simplesNacional) {
            const Currency fcpDestino = FcpUF(op.ufDestinatario);
            const Currency origem = Percentual(vBC, aliquota);
            Currency base = vBC;
            if (op.difalBaseDupla) {
                base = Centavos(static_cast<__int128>((vBC - origem).Raw()) * 100 * Currency::Escala,
                                static_cast<__int128>((Currency(100) - internaDestino - fcpDestino).Raw()));
                vUFDest = Percentual(base, internaDestino) - origem;
            } else {
                vUFDest = Percentual(base, internaDestino - aliquota);
            }
            if (vUFDest < Currency(0))
                vUFDest = Currency(0);
            vFCPUFDest = Percentual(base, fcpDestino);
            c(QStringLiteral("ICMSUFDest.vBCUFDest"), base);
            c(QStringLiteral("ICMSUFDest.pICMSUFDest"), internaDestino, 4);
            c(QStringLiteral("ICMSUFDest.pICMSInter"), aliquota, 2);
            c(QStringLiteral("ICMSUFDest.vICMSUFRemet"), Currency(0));
        }
        c(QStringLiteral("ICMSUFDest.vICMSUFDest"), vUFDest);
        c(QStringLiteral("ICMSUFDest.vFCPUFDest"), vFCPUFDest);

        // PIS and COFINS on the line's revenue (goods net of discounts with the charges the buyer
        // pays; never IPI or ST: DL 1.598/1977 art. 12 §4º) less the ICMS the line states
        // (RE 574.706, STF Tema 69); never below zero
        const Currency basePC = valor > vICMS ? valor - vICMS : Currency(0);
        const auto contribuicao = [&](const QString& g, int cst, Currency aliq) {
            Currency v;
            if (Em(cst, {1, 2}) && !noSimples) {
                v = Percentual(basePC, aliq);
                c(g + QStringLiteral(".vBC"), basePC);
                c(g + QStringLiteral(".p") + g, aliq, 4);
            }
            c(g + QStringLiteral(".v") + g, v);
        };
        contribuicao(QStringLiteral("PIS"), p.cstPis, p.aliquotaPis);
        contribuicao(QStringLiteral("COFINS"), p.cstCofins, p.aliquotaCofins);
    }

    // the totals are the sums of what the items state
    const auto soma = [&](const QString& chave) {
        Currency s;
        for (const auto& x : d.itens)
            if (!chave.startsWith(QLatin1String("prod.")) || x.value(QStringLiteral("prod.indTot"), QStringLiteral("1")) == QLatin1String("1"))
                s += Valor(x, chave);
        return s;
    };
    const Conferencia t{d.totais, QStringLiteral("total"), r};
    const QList<std::pair<const char*, const char*>> kTotais = {
        {"ICMSTot.vBC", "ICMS.vBC"},          {"ICMSTot.vICMS", "ICMS.vICMS"},     {"ICMSTot.vFCP", "ICMS.vFCP"},
        {"ICMSTot.vBCST", "ICMS.vBCST"},      {"ICMSTot.vST", "ICMS.vICMSST"},     {"ICMSTot.vFCPST", "ICMS.vFCPST"},
        {"ICMSTot.vProd", "prod.vProd"},      {"ICMSTot.vFrete", "prod.vFrete"},   {"ICMSTot.vSeg", "prod.vSeg"},
        {"ICMSTot.vDesc", "prod.vDesc"},      {"ICMSTot.vOutro", "prod.vOutro"},   {"ICMSTot.vIPI", "IPI.vIPI"},
        {"ICMSTot.vIPIDevol", "impostoDevol.vIPIDevol"}, {"ICMSTot.vPIS", "PIS.vPIS"}, {"ICMSTot.vCOFINS", "COFINS.vCOFINS"},
        {"ICMSTot.vICMSUFDest", "ICMSUFDest.vICMSUFDest"}, {"ICMSTot.vFCPUFDest", "ICMSUFDest.vFCPUFDest"},
        {"ICMSTot.vTotTrib", "imposto.vTotTrib"}};
    for (const auto& [total, item] : kTotais)
        t(QLatin1String(total), soma(QLatin1String(item)));
    const auto tot = [&](const char* k) { return Valor(d.totais, QLatin1String(k)); };
    t(QStringLiteral("ICMSTot.vNF"), tot("ICMSTot.vProd") - tot("ICMSTot.vDesc") - tot("ICMSTot.vICMSDeson") + tot("ICMSTot.vST")
                                         + tot("ICMSTot.vFCPST") + tot("ICMSTot.vFrete") + tot("ICMSTot.vSeg") + tot("ICMSTot.vOutro")
                                         + tot("ICMSTot.vII") + tot("ICMSTot.vIPI") + tot("ICMSTot.vIPIDevol"));
    return r;
}

} // namespace caravo::test
