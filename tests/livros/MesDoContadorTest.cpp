// A month of the accountant's books made through the program's own roads (a supplier's note with
// IPI and substitution imported, NF-e sales in and out of the state, counter NFC-e, a customer's
// return and a return to the supplier, a cancellation, a refused note's number voided), once under
// the normal regime and once under the simple national, and the Sintegra file of each month read
// back by a reader of its own: every record and field against the documents' XML and the stock
// table, read apart from the program.

#include <gtest/gtest.h>

#include <array>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QXmlStreamReader>
#include <iostream>
#include <memory>

#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "CrvQuery.h"
#include "NFeEntrada.h"
#include "pcnNFe.h"
#include "support/CalculadoraFiscal.h"
#include "support/DialogAnswerer.h"
#include "support/FakeSefaz.h"
#include "support/NotaFornecedor.h"
#include "support/PasseioDocumentos.h"
#include "support/TempDatabase.h"
#include "support/VigiaModal.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/AndarPasseio.h"
#include "uCadNFe.h"
#include "uModuloNFe.h"
#include "uNFe.h"
#include "uNFeDialogos.h"
#include "uNotaFiscalSituacaoSEFAZ.h"
#include "uSintegra.h"

namespace caravo::test {
namespace {

Currency M(const QString& t) { return t.trimmed().isEmpty() ? Currency() : Currency::ParseXml(t.trimmed()); }

// A value as the layout writes it: rounded half away from zero to `casas`, digits only, zeros
// on the left.
QString Num(Currency v, int casas, int n)
{
    qint64 raw = v.Raw(); // four decimals
    qint64 div = 1;
    for (int i = casas; i < 4; ++i)
        div *= 10;
    const qint64 r = raw >= 0 ? (raw + div / 2) / div : -((-raw + div / 2) / div);
    return QString::number(r).rightJustified(n, u'0');
}
QString Dig(const QString& t)
{
    QString r;
    for (QChar c : t)
        if (c.isDigit())
            r += c;
    return r;
}
QString Esq(const QString& t, int n) { return t.left(n).leftJustified(n, u' '); }

QString Texto(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = AbrirQuery(sql, p);
    return q->IsEmpty() ? QString() : q->Fields(0).AsString().trimmed();
}

// What the reader takes of a document: its header and each item's figures.
struct Doc
{
    QString modelo, serie, numero, dhEmi, tpNF, emitCNPJ, emitIE, emitUF, crt, destDoc, destIE, destUF;
    Currency vNF;
    QList<QMap<QString, QString>> itens;
    QString situacao = QStringLiteral("N");
};

Doc LerDoc(const QByteArray& xml)
{
    Doc d;
    QXmlStreamReader r(xml);
    QStringList pilha;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            pilha << r.name().toString();
        else if (r.isEndElement())
            pilha.removeLast();
        else if (r.isCharacters() && !r.isWhitespace() && pilha.size() >= 2) {
            const QString f = pilha.last(), pai = pilha.at(pilha.size() - 2), t = r.text().toString();
            if (pai == u"ide" && f == u"mod")
                d.modelo = t;
            else if (pai == u"ide" && f == u"serie")
                d.serie = t;
            else if (pai == u"ide" && f == u"nNF")
                d.numero = t;
            else if (pai == u"ide" && f == u"dhEmi")
                d.dhEmi = t;
            else if (pai == u"ide" && f == u"tpNF")
                d.tpNF = t;
            else if (pai == u"emit" && f == u"CNPJ")
                d.emitCNPJ = t;
            else if (pai == u"emit" && f == u"IE")
                d.emitIE = t;
            else if (pai == u"emit" && f == u"CRT")
                d.crt = t;
            else if (pai == u"enderEmit" && f == u"UF")
                d.emitUF = t;
            else if (pai == u"dest" && (f == u"CNPJ" || f == u"CPF"))
                d.destDoc = t;
            else if (pai == u"dest" && f == u"IE")
                d.destIE = t;
            else if (pai == u"enderDest" && f == u"UF")
                d.destUF = t;
            else if (pai == u"ICMSTot" && f == u"vNF")
                d.vNF = M(t);
        }
    }
    for (int i = 1;; ++i) {
        const QMap<QString, QString> x = FigurasDoItem(xml, i);
        if (x.isEmpty())
            break;
        d.itens << x;
    }
    return d;
}

// The line's tax situation as the document states it: origin and CST, or the CSOSN.
QString CST(const QMap<QString, QString>& x)
{
    if (!x.value(QStringLiteral("ICMS.CSOSN")).isEmpty())
        return x.value(QStringLiteral("ICMS.CSOSN"));
    if (!x.value(QStringLiteral("ICMS.CST")).isEmpty())
        return x.value(QStringLiteral("ICMS.orig"), QStringLiteral("0")) + x.value(QStringLiteral("ICMS.CST"));
    return {};
}
bool ComCSOSN(const QMap<QString, QString>& x) { return !x.value(QStringLiteral("ICMS.CSOSN")).isEmpty(); }
// The note states the shop's own ICMS on the line (base, value and rate).
bool ICMSProprio(const QMap<QString, QString>& x)
{
    const QString c = CST(x);
    return ComCSOSN(x) ? c == u"900" : QStringList{"00", "10", "20", "51", "70", "90"}.contains(c.right(2));
}
// Exempt or not taxed: under "isentas".
bool Isento(const QMap<QString, QString>& x)
{
    const QString c = CST(x);
    return ComCSOSN(x) ? QStringList{"103", "300", "400"}.contains(c) : QStringList{"30", "40", "41"}.contains(c.right(2));
}
// What the line adds to its note's total: its value net of its discount, with its substitution,
// IPI, freight, insurance and other charges.
Currency ValorDaLinha(const QMap<QString, QString>& x)
{
    Currency v = M(x.value(QStringLiteral("prod.vProd"))) - M(x.value(QStringLiteral("prod.vDesc")));
    for (const char* c : {"ICMS.vICMSST", "ICMS.vFCPST", "IPI.vIPI", "impostoDevol.vIPIDevol", "prod.vFrete", "prod.vSeg", "prod.vOutro"})
        v += M(x.value(QLatin1String(c)));
    return v;
}

using Registros = QMap<QString, QMap<QString, QString>>; // identity -> field -> text

// The file's records split into their fields by the published layout.
Registros Campos(const QStringList& linhas)
{
    struct C { const char* nome; int pos, tam; };
    static const QMap<QString, QList<C>> layout = {
        {"50", {{"cnpj", 3, 14}, {"ie", 17, 14}, {"data", 31, 8}, {"uf", 39, 2}, {"modelo", 41, 2}, {"serie", 43, 3},
                {"numero", 46, 6}, {"cfop", 52, 4}, {"emitente", 56, 1}, {"total", 57, 13}, {"base", 70, 13},
                {"icms", 83, 13}, {"isentas", 96, 13}, {"outras", 109, 13}, {"aliquota", 122, 4}, {"situacao", 126, 1}}},
        {"53", {{"cnpj", 3, 14}, {"ie", 17, 14}, {"data", 31, 8}, {"uf", 39, 2}, {"modelo", 41, 2}, {"serie", 43, 3},
                {"numero", 46, 6}, {"cfop", 52, 4}, {"emitente", 56, 1}, {"basest", 57, 13}, {"icmsretido", 70, 13},
                {"despesas", 83, 13}, {"situacao", 96, 1}}},
        {"54", {{"cnpj", 3, 14}, {"modelo", 17, 2}, {"serie", 19, 3}, {"numero", 22, 6}, {"cfop", 28, 4}, {"cst", 32, 3},
                {"item", 35, 3}, {"produto", 38, 14}, {"quantidade", 52, 11}, {"valor", 63, 12}, {"desconto", 75, 12},
                {"base", 87, 12}, {"basest", 99, 12}, {"ipi", 111, 12}, {"aliquota", 123, 4}}},
        {"61", {{"data", 31, 8}, {"modelo", 39, 2}, {"inicial", 46, 6}, {"final", 52, 6}, {"total", 58, 13}, {"base", 71, 13},
                {"icms", 84, 12}, {"isentas", 96, 13}, {"outras", 109, 13}, {"aliquota", 122, 4}}},
        {"61R", {{"mesano", 4, 6}, {"produto", 10, 14}, {"quantidade", 24, 13}, {"valor", 37, 16}, {"base", 53, 16},
                 {"aliquota", 69, 4}}},
        {"74", {{"data", 3, 8}, {"produto", 11, 14}, {"quantidade", 25, 13}, {"valor", 38, 13}, {"posse", 51, 1},
                {"cnpjposse", 52, 14}, {"ieposse", 66, 14}, {"uf", 80, 2}}},
        {"75", {{"inicio", 3, 8}, {"fim", 11, 8}, {"produto", 19, 14}, {"ncm", 33, 8}, {"descricao", 41, 53}, {"unidade", 94, 6},
                {"ipi", 100, 5}, {"icms", 105, 4}, {"reducao", 109, 5}, {"basest", 114, 13}}},
    };
    Registros r;
    for (const QString& l : linhas) {
        const QString tipo = l.startsWith(QStringLiteral("61R")) ? QStringLiteral("61R") : l.left(2);
        if (!layout.contains(tipo))
            continue;
        QMap<QString, QString> f;
        for (const C& c : layout.value(tipo))
            f.insert(QLatin1String(c.nome), l.mid(c.pos - 1, c.tam));
        QString id;
        if (tipo == u"50")
            id = f["emitente"] + f["cnpj"] + f["modelo"] + f["serie"] + f["numero"] + f["cfop"] + f["aliquota"];
        else if (tipo == u"53")
            id = f["emitente"] + f["cnpj"] + f["modelo"] + f["serie"] + f["numero"] + f["cfop"];
        else if (tipo == u"54")
            id = f["cnpj"] + f["modelo"] + f["serie"] + f["numero"] + f["item"] + (f["item"].toInt() > 990 ? f["cfop"] : QString());
        else if (tipo == u"61")
            id = f["data"] + f["modelo"] + f["aliquota"];
        else if (tipo == u"61R")
            id = f["mesano"] + f["produto"] + f["aliquota"];
        else
            id = f["produto"];
        f.remove(QStringLiteral("serie")); // the consumer records name it apart: not compared
        r.insert(tipo + u'|' + id, f);
    }
    return r;
}

// A group of a note's lines (CFOP and rate) as record 50 states it.
struct Grupo
{
    QString cfop;
    Currency aliquota, valor, base, icms, isentas;
};

// What a note adds over its lines (vNF less their values), spread over its groups by value, the
// last taking the cents: the groups of a note add up to its total.
void Repartir(QList<Grupo>& grupos, Currency total)
{
    Currency linhas;
    for (const Grupo& g : grupos)
        linhas += g.valor;
    const Currency resto = total - linhas;
    if (total <= Currency() || resto == Currency() || grupos.isEmpty())
        return;
    Currency dado;
    for (int i = 0; i < grupos.size(); ++i) {
        Currency parte;
        if (i + 1 == grupos.size())
            parte = resto - dado;
        else if (linhas != Currency()) {
            // resto × value / lines, exact, rounded once to cents half away from zero
            const __int128 num = static_cast<__int128>(resto.Raw()) * grupos[i].valor.Raw();
            const __int128 den = static_cast<__int128>(linhas.Raw()) * 100;
            __int128 c = num / den;
            const __int128 r = num % den;
            if (2 * (r < 0 ? -r : r) >= (den < 0 ? -den : den))
                c += (num < 0) != (den < 0) ? -1 : 1;
            parte = Currency::FromRaw(static_cast<qint64>(c * 100));
        }
        grupos[i].valor += parte;
        dado += parte;
    }
}

class LeitorDoMes
{
public:
    LeitorDoMes(const QDate& inicio, const QDate& fim) : m_inicio(inicio), m_fim(fim) {}

    // One own note (NF-e) as its XML states it, with its situation in the file.
    void NotaPropria(const QByteArray& xml, const QString& situacao, const QMap<int, QString>& produtos)
    {
        Doc d = LerDoc(xml);
        d.situacao = situacao;
        Nota(d, QStringLiteral("P"), d.destDoc, d.destIE.isEmpty() ? QStringLiteral("ISENTO") : d.destIE, d.destUF, {}, produtos);
    }
    // A voided number: record 50 with no operation nor values, situation "4".
    void Inutilizado(Doc d, const QString& cnpj, const QString& ie, const QString& uf)
    {
        d.situacao = QStringLiteral("4");
        Nota(d, QStringLiteral("P"), cnpj, ie, uf, {}, {});
    }
    // A purchase as the supplier's XML states it, each line under the entry CFOP the shop posted.
    void Compra(const QByteArray& xml, const QStringList& cfopsEntrada, const QMap<int, QString>& produtos)
    {
        const Doc d = LerDoc(xml);
        Nota(d, QStringLiteral("T"), d.emitCNPJ, d.emitIE.isEmpty() ? QStringLiteral("ISENTO") : d.emitIE, d.emitUF, cfopsEntrada,
             produtos);
    }
    // One authorised NFC-e; each line's product as its row names it.
    void Consumidor(const QByteArray& xml, const QMap<int, QString>& produtos)
    {
        const Doc d = LerDoc(xml);
        ++m_documentos;
        QList<Grupo> grupos;
        for (int i = 0; i < d.itens.size(); ++i) {
            const auto& x = d.itens.at(i);
            const QString produto = produtos.value(i + 1, x.value(QStringLiteral("prod.cProd")));
            const Currency aliq = M(x.value(QStringLiteral("ICMS.pICMS")));
            Grupo* g = nullptr;
            for (Grupo& y : grupos)
                if (y.aliquota == aliq)
                    g = &y;
            if (!g) {
                grupos.append(Grupo{QString(), aliq, {}, {}, {}, {}});
                g = &grupos.last();
            }
            g->valor += ValorDaLinha(x);
            g->base += M(x.value(QStringLiteral("ICMS.vBC")));
            g->icms += M(x.value(QStringLiteral("ICMS.vICMS")));
            AnotarBaseST(produto, d, 0, i, x, QString());
            const QString mes = d.dhEmi.mid(5, 2) + d.dhEmi.left(4);
            const QString chave = QStringLiteral("61R|") + mes + Esq(produto, 14) + Num(aliq, 2, 4);
            auto& r = m_esperados[chave];
            r["mesano"] = mes;
            r["produto"] = Esq(produto, 14);
            m_61R[chave].q += M(x.value(QStringLiteral("prod.qCom")));
            m_61R[chave].v += M(x.value(QStringLiteral("prod.vProd"))) - M(x.value(QStringLiteral("prod.vDesc")));
            m_61R[chave].b += M(x.value(QStringLiteral("ICMS.vBC")));
            r["aliquota"] = Num(aliq, 2, 4);
            m_produtos.insert(produto);
        }
        Repartir(grupos, d.vNF);
        const QString data = d.dhEmi.left(10).remove(u'-');
        for (const Grupo& g : grupos) {
            Dia& dia = m_61[data + u'|' + Num(g.aliquota, 2, 4)];
            dia.data = data;
            dia.aliquota = g.aliquota;
            dia.total += g.valor;
            dia.base += g.base;
            dia.icms += g.icms;
            const qint64 n = d.numero.toLongLong();
            dia.inicial = dia.inicial == 0 ? n : qMin(dia.inicial, n);
            dia.final = qMax(dia.final, n);
        }
    }
    // Records 74 and 75 from the products' table, read apart.
    void Estoque(const QDate& inventario, const QString& ieEmpresa, const QString& uf)
    {
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO, ESTOQUESALDO, PRC_CUSTO FROM CAD_PRODUTOS WHERE EMPRESA = 1"));
        for (q->First(); !q->Eof(); q->Next()) {
            const Currency saldo = q->Fields(1).AsCurrency();
            if (saldo <= Currency())
                continue;
            const QString codigo = q->Fields(0).AsString().trimmed();
            auto& r = m_esperados[QStringLiteral("74|") + Esq(codigo, 14)];
            r["data"] = inventario.toString(QStringLiteral("yyyyMMdd"));
            r["produto"] = Esq(codigo, 14);
            r["quantidade"] = Num(saldo, 3, 13);
            const __int128 v = static_cast<__int128>(saldo.Raw()) * q->Fields(2).AsCurrency().Raw(); // 8 decimals
            const __int128 c = 1000000;
            r["valor"] = QString::number(static_cast<qint64>((v + c / 2) / c)).rightJustified(13, u'0');
            r["posse"] = QStringLiteral("1");
            r["cnpjposse"] = QString(14, u'0');
            r["ieposse"] = Esq(Dig(ieEmpresa), 14);
            r["uf"] = uf;
            m_produtos.insert(codigo);
        }
    }
    QMap<QString, QMap<QString, QString>> Esperados()
    {
        Registros e = m_esperados;
        for (auto it = m_61R.begin(); it != m_61R.end(); ++it) {
            e[it.key()]["quantidade"] = Num(it->q, 3, 13);
            e[it.key()]["valor"] = Num(it->v, 2, 16);
            e[it.key()]["base"] = Num(it->b, 2, 16);
        }
        for (const Dia& d : std::as_const(m_61)) {
            auto& r = e[QStringLiteral("61|") + d.data + QStringLiteral("65") + Num(d.aliquota, 2, 4)];
            r["data"] = d.data;
            r["modelo"] = QStringLiteral("65");
            r["inicial"] = QString::number(d.inicial).rightJustified(6, u'0').right(6);
            r["final"] = QString::number(d.final).rightJustified(6, u'0').right(6);
            r["total"] = Num(d.total, 2, 13);
            r["base"] = Num(d.base, 2, 13);
            r["icms"] = Num(d.icms, 2, 12);
            r["isentas"] = Num(Currency(), 2, 13);
            r["outras"] = Num(Currency(), 2, 13);
            r["aliquota"] = Num(d.aliquota, 2, 4);
        }
        for (const QString& p : std::as_const(m_produtos)) {
            TQueryPtr q = AbrirQuery(QStringLiteral("SELECT ID_NCM, DESCRICAO, UNIDADE, ALIQ_IPI, ALIQ_ICMS, REDBC_ICMS FROM CAD_PRODUTOS "
                                                    "WHERE CODIGO = :C"),
                                     {{"C", p.toInt()}});
            auto& r = e[QStringLiteral("75|") + Esq(p, 14)];
            r["inicio"] = m_inicio.toString(QStringLiteral("yyyyMMdd"));
            r["fim"] = m_fim.toString(QStringLiteral("yyyyMMdd"));
            r["produto"] = Esq(p, 14);
            r["ncm"] = Esq(q->Fields(0).AsString().trimmed(), 8);
            r["descricao"] = Esq(q->Fields(1).AsString().trimmed(), 53);
            r["unidade"] = Esq(q->Fields(2).AsString().trimmed(), 6);
            r["ipi"] = Num(q->Fields(3).AsCurrency(), 2, 5);
            r["icms"] = Num(q->Fields(4).AsCurrency(), 2, 4);
            r["reducao"] = Num(q->Fields(5).AsCurrency(), 2, 5);
            r["basest"] = Num(m_baseST.value(p).base, 2, 13);
        }
        return e;
    }

private:
    void Nota(const Doc& d, const QString& emitente, const QString& doc, const QString& ie, const QString& uf,
              const QStringList& cfopsEntrada, const QMap<int, QString>& produtos)
    {
        ++m_documentos;
        const QString cnpj = Dig(doc).rightJustified(14, u'0');
        const QString numero = d.numero.rightJustified(6, u'0').right(6);
        const QString data = d.dhEmi.left(10).remove(u'-');
        QList<Grupo> grupos;
        QMap<QString, std::pair<Currency, Currency>> st; // CFOP -> base, value
        QMap<QString, std::array<Currency, 3>> despesas;  // CFOP -> freight, insurance, other charges
        for (int i = 0; i < d.itens.size(); ++i) {
            const auto& x = d.itens.at(i);
            const QString cfop = cfopsEntrada.isEmpty() ? x.value(QStringLiteral("prod.CFOP")) : cfopsEntrada.value(i);
            const QString cst = CST(x);
            const bool proprio = ICMSProprio(x);
            const Currency aliq = proprio ? M(x.value(QStringLiteral("ICMS.pICMS"))) : Currency();
            Grupo* g = nullptr;
            for (Grupo& y : grupos)
                if (y.cfop == cfop && y.aliquota == aliq)
                    g = &y;
            if (!g) {
                grupos.append(Grupo{cfop, aliq, {}, {}, {}, {}});
                g = &grupos.last();
            }
            const Currency valor = ValorDaLinha(x);
            g->valor += valor;
            if (proprio) {
                g->base += M(x.value(QStringLiteral("ICMS.vBC")));
                g->icms += M(x.value(QStringLiteral("ICMS.vICMS")));
            } else if (Isento(x)) {
                g->isentas += valor;
            }
            const Currency vst = M(x.value(QStringLiteral("ICMS.vICMSST")));
            if (vst > Currency()) {
                st[cfop].first += M(x.value(QStringLiteral("ICMS.vBCST")));
                st[cfop].second += vst;
            }
            // 54
            auto& r = m_esperados[QStringLiteral("54|") + cnpj + QStringLiteral("55") + Esq(d.serie, 3) + numero +
                                  QString::number(i + 1).rightJustified(3, u'0')];
            r["cnpj"] = cnpj;
            r["modelo"] = QStringLiteral("55");
            r["numero"] = numero;
            r["cfop"] = cfop;
            r["cst"] = Esq(cst, 3);
            r["item"] = QString::number(i + 1).rightJustified(3, u'0');
            const QString produto = produtos.value(i + 1, x.value(QStringLiteral("prod.cProd")));
            r["produto"] = Esq(produto, 14);
            m_produtos.insert(produto);
            r["quantidade"] = Num(M(x.value(QStringLiteral("prod.qCom"))), 3, 11);
            r["valor"] = Num(M(x.value(QStringLiteral("prod.vProd"))), 2, 12);
            r["desconto"] = Num(M(x.value(QStringLiteral("prod.vDesc"))), 2, 12);
            r["base"] = Num(proprio ? M(x.value(QStringLiteral("ICMS.vBC"))) : Currency(), 2, 12);
            // the substitution base of this operation: a base retained before is the earlier one's
            // (Conv. ICMS 57/95, manual, record 54 field 15)
            r["basest"] = Num(M(x.value(QStringLiteral("ICMS.vBCST"))), 2, 12);
            // 75: the unit base the product's documents of the month state: the shop's authorised
            // sales' own, the supplier's charged or retained
            if (emitente == u"T")
                AnotarBaseST(produto, d, 1, i, x, QStringLiteral("ICMS.vBCSTRet"));
            else if (d.situacao == u"N" && d.tpNF != u"0")
                AnotarBaseST(produto, d, 0, i, x, QString());
            // a return states the IPI it gives back apart from the IPI group
            const QString devolvido = x.value(QStringLiteral("impostoDevol.vIPIDevol"));
            r["ipi"] = Num(M(devolvido.isEmpty() ? x.value(QStringLiteral("IPI.vIPI")) : devolvido), 2, 12);
            r["aliquota"] = Num(aliq, 2, 4);
            despesas[cfop][0] += M(x.value(QStringLiteral("prod.vFrete")));
            despesas[cfop][1] += M(x.value(QStringLiteral("prod.vSeg")));
            despesas[cfop][2] += M(x.value(QStringLiteral("prod.vOutro")));
        }
        // the lines' freight, insurance and other charges, per CFOP: items 991, 992 and 999 of record
        // 54 (Conv. ICMS 57/95, manual, record 54, item number), no product nor quantity, the amount
        // as an accessory expense
        for (auto it = despesas.cbegin(); it != despesas.cend(); ++it)
            for (int k = 0; k < 3; ++k) {
                if ((*it)[k] <= Currency())
                    continue;
                const QString item = QString::fromLatin1(k == 0 ? "991" : k == 1 ? "992" : "999");
                auto& r = m_esperados[QStringLiteral("54|") + cnpj + QStringLiteral("55") + Esq(d.serie, 3) + numero + item + it.key()];
                r["cnpj"] = cnpj;
                r["modelo"] = QStringLiteral("55");
                r["numero"] = numero;
                r["cfop"] = it.key();
                r["cst"] = QString(3, u' ');
                r["item"] = item;
                r["produto"] = QString(14, u' ');
                r["quantidade"] = Num(Currency(), 3, 11);
                r["valor"] = Num(Currency(), 2, 12);
                r["desconto"] = Num((*it)[k], 2, 12);
                r["base"] = r["basest"] = r["ipi"] = Num(Currency(), 2, 12);
                r["aliquota"] = Num(Currency(), 2, 4);
            }
        if (d.situacao == u"4")
            grupos = {Grupo{QStringLiteral("0000"), {}, {}, {}, {}, {}}};
        else
            Repartir(grupos, d.vNF);
        for (const Grupo& g : grupos) {
            auto& r = m_esperados[QStringLiteral("50|") + emitente + cnpj + QStringLiteral("55") + Esq(d.serie, 3) + numero + g.cfop +
                                  Num(g.aliquota, 2, 4)];
            r["cnpj"] = cnpj;
            r["ie"] = Esq(Dig(ie).isEmpty() ? ie : Dig(ie), 14);
            r["data"] = data;
            r["uf"] = uf;
            r["modelo"] = QStringLiteral("55");
            r["numero"] = numero;
            r["cfop"] = g.cfop;
            r["emitente"] = emitente;
            r["total"] = Num(g.valor, 2, 13);
            r["base"] = Num(g.base, 2, 13);
            r["icms"] = Num(g.icms, 2, 13);
            r["isentas"] = Num(g.isentas, 2, 13);
            const Currency outras = g.valor - g.base - g.isentas;
            r["outras"] = Num(outras > Currency() ? outras : Currency(), 2, 13);
            r["aliquota"] = Num(g.aliquota, 2, 4);
            r["situacao"] = d.situacao;
        }
        for (auto it = st.begin(); it != st.end(); ++it) {
            auto& r = m_esperados[QStringLiteral("53|") + emitente + cnpj + QStringLiteral("55") + Esq(d.serie, 3) + numero + it.key()];
            r["cnpj"] = cnpj;
            r["ie"] = Esq(Dig(ie).isEmpty() ? ie : Dig(ie), 14);
            r["data"] = data;
            r["uf"] = uf;
            r["modelo"] = QStringLiteral("55");
            r["numero"] = numero;
            r["cfop"] = it.key();
            r["emitente"] = emitente;
            r["basest"] = Num(it->first, 2, 13);
            r["icmsretido"] = Num(it->second, 2, 13);
            r["despesas"] = Num(Currency(), 2, 13);
            r["situacao"] = d.situacao;
        }
    }

    struct Dia
    {
        QString data;
        Currency aliquota, total, base, icms;
        qint64 inicial = 0, final = 0;
    };
    struct Soma
    {
        Currency q, v, b;
    };
    // The last document line of the month with a substitution base for a product: by day, the
    // shop's own before a purchase, then the later document and line.
    struct BaseST
    {
        QString dia;
        int origem = 0;
        int documento = 0, linha = 0;
        Currency base;
    };
    void AnotarBaseST(const QString& produto, const Doc& d, int origem, int linha, const QMap<QString, QString>& x,
                      const QString& retida)
    {
        Currency base = M(x.value(QStringLiteral("ICMS.vBCST")));
        if (base <= Currency() && !retida.isEmpty())
            base = M(x.value(retida));
        const Currency q = M(x.value(QStringLiteral("prod.qCom")));
        if (base <= Currency() || q <= Currency())
            return;
        // per unit, to the cent, half away from zero
        const __int128 n = static_cast<__int128>(base.Raw()) * 100, den = q.Raw();
        const qint64 centavos = static_cast<qint64>((n + den / 2) / den);
        const BaseST nova{d.dhEmi.left(10), origem, m_documentos, linha, Currency::FromRaw(centavos * 100)};
        const auto it = m_baseST.constFind(produto);
        const bool depois = it == m_baseST.cend() || nova.dia > it->dia ||
                            (nova.dia == it->dia && (nova.origem < it->origem ||
                                                     (nova.origem == it->origem && (nova.documento > it->documento ||
                                                                                    (nova.documento == it->documento &&
                                                                                     nova.linha > it->linha)))));
        if (depois)
            m_baseST[produto] = nova;
    }
    int m_documentos = 0;
    QMap<QString, BaseST> m_baseST;
    QDate m_inicio, m_fim;
    Registros m_esperados;
    QMap<QString, Dia> m_61;
    QMap<QString, Soma> m_61R;
    QSet<QString> m_produtos;
};

struct Comparacao
{
    QStringList diferencas;
    int registros = 0, campos = 0;
};

Comparacao Comparar(const Registros& esperados, const Registros& lidos)
{
    Comparacao c;
    for (auto it = esperados.begin(); it != esperados.end(); ++it) {
        const auto l = lidos.find(it.key());
        if (l == lidos.end()) {
            c.diferencas << QStringLiteral("falta o registro %1").arg(it.key());
            continue;
        }
        ++c.registros;
        for (auto f = it->begin(); f != it->end(); ++f) {
            ++c.campos;
            if (l->value(f.key()) != f.value())
                c.diferencas << QStringLiteral("%1 %2: esperado '%3', escrito '%4'").arg(it.key(), f.key(), f.value(), l->value(f.key()));
        }
    }
    for (auto it = lidos.begin(); it != lidos.end(); ++it)
        if (!esperados.contains(it.key()))
            c.diferencas << QStringLiteral("registro a mais %1").arg(it.key());
    return c;
}

class MesDoContadorTest : public TesteComBaseDados
{
};

QByteArray LerArquivo(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The supplier's note (IPI and substitution, a discount, freight and charges, a gift) to the walk's
// shop, imported by the purchase entry's road, its items linked to the shop's products and posted.
int ImportarCompra(const QByteArray& xml, const QList<int>& produtos)
{
    TNFe nfe;
    LerNFeEntrada(nfe, xml, QStringLiteral("XML inválido"));
    TFornecedorRecord forn;
    const int compra = ImportarNFeCompra(nfe, forn);
    if (compra <= 0)
        return compra;
    int i = 0;
    for (const char* codigo : {"PF1", "FO2", "BR3"})
        VincularItem(Texto(QStringLiteral("SELECT ID FROM COMPRAS_ITENS WHERE CODIGO = :C AND CODPRODFOR = :P"),
                           {{"C", compra}, {"P", QString::fromLatin1(codigo)}})
                         .toInt(),
                     produtos.at(i++));
    CalcularQtdSaldo(compra);
    MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR"));
    return compra;
}

// The month's Sintegra file read back against its documents; the differences, counted.
Comparacao LerOMes(const QDate& inicio, const QDate& fim, const QByteArray& xmlCompra, int compra)
{
    LeitorDoMes leitor(inicio, fim);
    // own documents of the month, each as its file states it, with the situation its row holds
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO, MODELO, NFE_ARQUIVO, NFE_SITUACAOCODIGO, NUMERO_NOTAFISCAL, SERIE, CAST(EMISSAO AS DATE) "
                                            "FROM VENDAS WHERE EMPRESA = 1 AND CAST(EMISSAO AS DATE) BETWEEN :A AND :B AND "
                                            "NFE_SITUACAOCODIGO IN ('100', '150', '3', '5') "
                                            "ORDER BY CODIGO"),
                             {{"A", inicio}, {"B", fim}});
    for (q->First(); !q->Eof(); q->Next()) {
        const QByteArray xml = LerArquivo(q->Fields(2).AsString().trimmed());
        const QString situacao = q->Fields(3).AsString().trimmed();
        // each line's product as the document's row names it
        QMap<int, QString> produtos;
        TQueryPtr i = AbrirQuery(QStringLiteral("SELECT ITEM, ID_PRODUTO FROM VENDAS_ITENS WHERE CODIGO = :C"),
                                 {{"C", q->Fields(0).AsInteger()}});
        for (i->First(); !i->Eof(); i->Next())
            produtos.insert(i->Fields(0).AsInteger(), i->Fields(1).AsString().trimmed());
        if (situacao == u"5") {
            // a voided number: no document, its number stated with the shop's identification
            Doc d;
            d.numero = q->Fields(4).AsString().trimmed();
            d.serie = q->Fields(5).AsString().trimmed();
            d.dhEmi = q->Fields(6).AsDate().toString(Qt::ISODate);
            leitor.Inutilizado(d, Parametros->Empresa.CNPJ, Parametros->Empresa.IE, Parametros->Empresa.UF);
            continue;
        }
        if (q->Fields(1).AsString().trimmed() == u"65") {
            if (situacao != u"3")
                leitor.Consumidor(xml, produtos);
            continue;
        }
        leitor.NotaPropria(xml, situacao == u"3" ? QStringLiteral("S") : QStringLiteral("N"), produtos);
    }
    if (compra > 0 && !xmlCompra.isEmpty()) {
        QStringList cfops;
        QMap<int, QString> produtos;
        TQueryPtr i = AbrirQuery(QStringLiteral("SELECT CFOP_ENTRADA, IDPRODUTO FROM COMPRAS_ITENS WHERE CODIGO = :C ORDER BY ID"),
                                 {{"C", compra}});
        for (i->First(); !i->Eof(); i->Next()) {
            cfops << i->Fields(0).AsString().trimmed();
            produtos.insert(cfops.size(), i->Fields(1).AsString().trimmed());
        }
        leitor.Compra(xmlCompra, cfops, produtos);
    }
    leitor.Estoque(fim, Parametros->Empresa.IE, Parametros->Empresa.UF);

    TParametrosSintegra p;
    p.Empresa = 1;
    p.Inicio = inicio;
    p.Fim = fim;
    p.Inventario = true;
    p.DataInventario = fim;
    return Comparar(leitor.Esperados(), Campos(GerarLinhasSintegra(p)));
}

// The cancellation of the last NF-e sale from the NF-e list (F4), SEFAZ registering it.
QString CancelarUltimaVenda(FakeSefaz& sefaz)
{
    const int venda = Texto(QStringLiteral("SELECT MAX(CODIGO) FROM VENDAS WHERE MODELO = '55' AND NFE_SITUACAOCODIGO = '100'")).toInt();
    const QString chave = Texto(QStringLiteral("SELECT NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO = :C"), {{"C", venda}});
    // every key asked about is authorised (the list's opening asks about what waits, too)
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [](const RequisicaoSefaz& r) {
        const qsizetype i = r.mensagem.indexOf("<chNFe>");
        const QString k = i < 0 ? QString() : QString::fromLatin1(r.mensagem.mid(i + 7, 44));
        return Ok(FakeSefaz::RetConsSitNFe(k, 100, FakeSefaz::ProtNFe(k, 100, QString())));
    });
    sefaz.Programar(QStringLiteral("NFeRecepcaoEvento4"),
                    Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(chave, QStringLiteral("110111"), 1, 135,
                                                                           QStringLiteral("135260000099999"))})));
    DialogAnswerer respostas;
    respostas.Responder(true);
    VigiaModal vigia;
    vigia.QuandoAbrir<TFrmNFeCancelar>([](TFrmNFeCancelar* d) {
        d->dbMemoJustificar->setPlainText(QStringLiteral("Venda desfeita pelo cliente"));
        d->BtnOk->click();
    });
    vigia.QuandoAbrir<TFrmNotaFiscalSituacaoSEFAZ>([](TFrmNotaFiscalSituacaoSEFAZ* j) { j->BtnSair->click(); });
    TFrmNotaFiscal lista;
    lista.ExibirCadastro = [](TFrmCadNFe& f) { f.close(); };
    lista.show();
    lista.TabSet1->setCurrentIndex(1);
    lista.AjustarBotoes();
    lista.Pesquisar();
    if (!lista.QryVenda->Locate(QStringLiteral("CODIGO"), {venda}))
        return QStringLiteral("a venda %1 não está na lista").arg(venda);
    QTest::keyClick(lista.edtLoc, Qt::Key_F4);
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), {});
    const QString situacao = Texto(QStringLiteral("SELECT NFE_SITUACAOCODIGO FROM VENDAS WHERE CODIGO = :C"), {{"C", venda}});
    return situacao == u"3" ? QString() : QStringLiteral("cancelamento não registrado (%1): %2").arg(situacao, respostas.Ultimo().Texto);
}

// A sale typed in the entry form and rejected by SEFAZ (nothing held under its number), then its
// number voided from the NF-e list: F5 on a transmitted note, the number and the justification
// typed, SEFAZ homologating the voiding.
QString InutilizarVendaRejeitada(PasseioDocumentos& passeio, bool simples)
{
    FakeSefaz& sefaz = passeio.Sefaz();
    const auto rejeitar = [](const QByteArray& lote) {
        QList<QByteArray> protocolos;
        for (const FakeSefaz::NFeRecebida& n : FakeSefaz::NFesDoLote(lote))
            protocolos << FakeSefaz::ProtNFe(n.chave, 778, n.digest, QString());
        return protocolos;
    };
    auto ultimoLote = std::make_shared<QByteArray>();
    sefaz.DefinirTratador(QStringLiteral("NFeAutorizacao4"), [rejeitar, ultimoLote](const RequisicaoSefaz& r) {
        const QByteArray lote = FakeSefaz::LoteDescompactado(r.mensagem);
        *ultimoLote = lote;
        const QList<QByteArray> p = rejeitar(lote);
        return Ok(lote.contains("<indSinc>1</indSinc>") && p.size() == 1 ? FakeSefaz::RetEnviNFeSincrono(p.first())
                                                                          : FakeSefaz::RetEnviNFeAssincrono(QStringLiteral("351000009999999")));
    });
    sefaz.DefinirTratador(QStringLiteral("NFeRetAutorizacao4"), [rejeitar, ultimoLote](const RequisicaoSefaz&) {
        return Ok(FakeSefaz::RetConsReciNFe(QStringLiteral("351000009999999"), 104, rejeitar(*ultimoLote)));
    });
    const int antes = Texto(QStringLiteral("SELECT COALESCE(MAX(CODIGO), 0) FROM VENDAS")).toInt();
    passeio.Documento(PasseioDocumentos::Tipo::VendaNoEstado, simples); // refused: what it says is not the point
    sefaz.AutorizarLotes();
    const int venda = Texto(QStringLiteral("SELECT MAX(CODIGO) FROM VENDAS WHERE MODELO = '55'")).toInt();
    if (venda <= antes)
        return QStringLiteral("venda a inutilizar não gravada");
    const auto coluna = [venda](const char* c) {
        return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = :C").arg(QLatin1String(c)), {{"C", venda}});
    };
    const int numero = coluna("NUMERO_NOTAFISCAL").toInt();
    // SEFAZ's homologation of exactly what was asked: the shop's CNPJ, state, year, series and number
    const QByteArray n = QByteArray::number(numero);
    sefaz.Programar(QStringLiteral("NFeInutilizacao4"),
                    Ok("<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
                       "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo>"
                       "<cUF>35</cUF><ano>" + QDate::currentDate().toString(QStringLiteral("yy")).toLatin1() +
                       "</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>" + coluna("SERIE").toLatin1() + "</serie><nNFIni>" + n +
                       "</nNFIni><nNFFin>" + n + "</nNFFin><dhRecbto>" +
                       QDateTime::currentDateTime().toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate).toLatin1() +
                       "</dhRecbto><nProt>135260000000777</nProt></infInut></retInutNFe>"));
    DialogAnswerer respostas;
    respostas.Responder(true);
    VigiaModal vigia;
    // the voiding starts from a transmitted note; the numbers are the person's
    vigia.QuandoAbrir<TFrmNFeInutilizar>([numero](TFrmNFeInutilizar* d) {
        d->EditNumInicial->setValue(numero);
        d->EditNumFinal->setValue(numero);
        d->dbMemoJustificar->setPlainText(QStringLiteral("Nota rejeitada pela SEFAZ, numero sem uso"));
        d->BtnOk->click();
    });
    vigia.QuandoAbrir<TFrmNotaFiscalSituacaoSEFAZ>([](TFrmNotaFiscalSituacaoSEFAZ* j) { j->BtnSair->click(); });
    TFrmNotaFiscal lista;
    lista.ExibirCadastro = [](TFrmCadNFe& f) { f.close(); };
    lista.show();
    lista.TabSet1->setCurrentIndex(1);
    lista.AjustarBotoes();
    lista.Pesquisar();
    if (lista.QryVenda->IsEmpty())
        return QStringLiteral("nenhuma NF-e transmitida na lista");
    QTest::keyClick(lista.edtLoc, Qt::Key_F5);
    const QString situacao = coluna("NFE_SITUACAOCODIGO");
    return situacao == u"5" ? QString()
                            : QStringLiteral("inutilização não registrada (situação %1, transmitida %2, %3): %4")
                                  .arg(situacao, coluna("NFE_TRANSMITIDO"), coluna("NFE_SITUACAOSEFAZ"), respostas.Ultimo().Texto);
}

// Each month's file read back: every record and field as its documents and the stock state them;
// it prints the records and fields compared.
TEST_F(MesDoContadorTest, SintegraRepeteOsDocumentosEOEstoque)
{
    // the shop in SP: the supplier's note below is addressed to its registration there
    PasseioDocumentos passeio(SementeDaPrimeira(11), QStringLiteral("SP"));
    // a shop's NCM register holds the whole table (the IBPT import puts every code in); the walk's
    // holds its own products' code only: the supplier's codes, which posting his note gives the
    // linked products, are added as the import would have them
    for (const char* ncm : {"87083090", "73269090"}) {
        ExecComoDono(QStringLiteral("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES (:N, 'PECAS') MATCHING (CODIGO)"),
                     {{"N", QString::fromLatin1(ncm)}});
        ExecComoDono(QStringLiteral("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
                                    "VALUES (:N, '', 10, 20, 18, 0)"),
                     {{"N", QString::fromLatin1(ncm)}});
    }
    const QDate hoje = QDate::currentDate();
    const QDate inicio(hoje.year(), hoje.month(), 1);
    int registros = 0, campos = 0;
    for (const bool simples : {false, true}) {
        SCOPED_TRACE(simples ? "simple national" : "normal regime");
        QStringList falhas;
        // the supplier's note, dated today and addressed to the shop
        QByteArray xml = NotaPastilhasFreio(simples ? 8202 : 8201);
        xml.replace("11444777000161", "11222333000181").replace("0624581370000", "110042490114");
        xml.replace("2024-05-20", hoje.toString(QStringLiteral("yyyy-MM-dd")).toLatin1());
        const int compra = ImportarCompra(xml, passeio.Produtos().mid(simples ? 3 : 0, 3));
        if (compra <= 0)
            falhas << QStringLiteral("compra não importada");
        using T = PasseioDocumentos::Tipo;
        for (const T t : {T::VendaNoEstado, T::VendaForaDoEstado, T::Balcao, T::Balcao, T::DevolucaoDoCliente,
                          T::DevolucaoAoFornecedor, T::VendaNoEstado})
            falhas += passeio.Documento(t, simples);
        const QString cancelamento = CancelarUltimaVenda(passeio.Sefaz());
        if (!cancelamento.isEmpty())
            falhas << cancelamento;
        const QString inutilizacao = InutilizarVendaRejeitada(passeio, simples);
        if (!inutilizacao.isEmpty())
            falhas << inutilizacao;
        EXPECT_TRUE(falhas.isEmpty()) << falhas.join(u'\n').toStdString() << "\nsteps:\n" << passeio.Diario().join(u'\n').toStdString();

        const Comparacao c = LerOMes(inicio, hoje, xml, compra);
        EXPECT_TRUE(c.diferencas.isEmpty()) << c.diferencas.join(u'\n').toStdString();
        registros += c.registros;
        campos += c.campos;
        std::cout << (simples ? "simple national" : "normal regime") << ": " << c.registros << " records, " << c.campos
                  << " fields compared, " << c.diferencas.size() << " differences\n";
        // the next month: this one's documents and purchase dated a month back
        ExecComoDono(QStringLiteral("UPDATE VENDAS SET EMISSAO = DATEADD(-1 MONTH TO EMISSAO) WHERE EMPRESA = 1"));
        ExecComoDono(QStringLiteral("UPDATE COMPRAS SET DATA = DATEADD(-1 MONTH TO DATA), DATAENTRADA = DATEADD(-1 MONTH TO "
                                    "DATAENTRADA) WHERE EMPRESA = 1"));
    }
    std::cout << "both months: " << registros << " records, " << campos << " fields compared\n";
}

} // namespace
} // namespace caravo::test
