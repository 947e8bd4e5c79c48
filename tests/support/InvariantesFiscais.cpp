#include "support/InvariantesFiscais.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>
#include <memory>

#include "App.SQL.h"
#include "CaravoRoot.h"
#include "FirebirdDatabase.h"

namespace caravo::test {
namespace {

// What the live returns took off a receivable `R` (FIN_DEVOLUCOES): the title stated the document's
// instalment before, and states it as its value plus this.
const char* const kAbatidoPorDevolucoes =
    "COALESCE((SELECT SUM(D.VALOR) FROM FIN_DEVOLUCOES D WHERE D.RECEBER = R.CODIGO AND D.CREDITO = 'NAO'), 0)";

// Every row of `sql`, read with plain statements apart from the program's dataset. Money and
// quantities are read exactly: a NUMERIC column is selected as text (see Exato) and parsed as a
// decimal, never through a floating-point value.
struct Consulta
{
    QSqlQuery q;
    QHash<QByteArray, int> colunas;
    bool temLinha = false;
    Consulta(TCrvConexao& c, const QString& sql, const QVariantHash& p = {}) : q(c.Database())
    {
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.prepare(sql))
            throw std::runtime_error(QStringLiteral("invariant query: %1\n%2").arg(q.lastError().text(), sql).toStdString());
        for (auto it = p.begin(); it != p.end(); ++it)
            q.bindValue(u':' + it.key(), it.value());
        if (!q.exec())
            throw std::runtime_error(QStringLiteral("invariant query: %1\n%2").arg(q.lastError().text(), sql).toStdString());
        // the driver builds the record anew at each call, with a catalogue query per scaled column:
        // read the names once
        const QSqlRecord r = q.record();
        for (int i = r.count() - 1; i >= 0; --i) // the first of a repeated name wins, as the driver's lookup
            colunas.insert(r.fieldName(i).toUpper().toLatin1(), i);
        temLinha = q.next();
    }
    bool Fim() const { return !temLinha; }
    void Proxima() { temLinha = q.next(); }
    QVariant V(const char* c) const
    {
        const auto it = colunas.constFind(QByteArray(c).toUpper());
        return it == colunas.cend() ? q.value(QLatin1String(c)) : q.value(it.value());
    }
    QString S(const char* c) const
    {
        const QVariant v = V(c);
        return (v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString()).trimmed();
    }
    int I(const char* c) const { return V(c).toInt(); }
    // a column selected with Exato(): its decimal text
    Currency M(const char* c) const
    {
        const QVariant v = V(c);
        if (v.isNull())
            return Currency();
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            throw std::runtime_error(std::string("invariant query: money column read as a floating-point value: ") + c);
        bool ok = false;
        const Currency m = Currency::ParseXml(S(c), &ok);
        if (!ok)
            throw std::runtime_error((QStringLiteral("invariant query: not a decimal in %1: %2").arg(QLatin1String(c), S(c))).toStdString());
        return m;
    }
};

// A NUMERIC expression selected as its exact decimal text under the name `nome`.
QString Exato(const QString& expressao, const char* nome)
{
    return QStringLiteral("CAST(%1 AS VARCHAR(40)) AS %2").arg(expressao, QLatin1String(nome));
}
QString Exato(const char* coluna) { return Exato(QStringLiteral("COALESCE(V.%1, 0)").arg(QLatin1String(coluna)), coluna); }

bool Chave44(const QString& k)
{
    static const QRegularExpression digitos(QStringLiteral("^\\d{44}$"));
    return digitos.match(k).hasMatch();
}

// Layout of a key: state 2, year-month 4, CNPJ 14, model 2, series 3, number 9, emission type 1,
// code 8, check digit 1.
int NumeroDaChave(const QString& k) { return k.mid(25, 9).toInt(); }
QString ModeloDaChave(const QString& k) { return k.mid(20, 2); }
QString NumeroIdDaChave(const QString& k) { return k.mid(6, 28); } // emitter, model, series, number
bool EmitidaForaDoAr(const QString& k) { return k.mid(34, 1) != u"1"; }

QString SoDigitos(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("\\D")));
    return s;
}

// What a document file says: its key, total, items' quantities and the customer's document.
struct Documento
{
    bool lido = false;
    QString chave, vNF, destinatario;
    QList<Currency> quantidades;
    QMap<QString, Currency> pagamentos; // tPag -> the sum of its vPag
    Currency troco;
};

Documento LerDocumento(const QString& caminho)
{
    Documento d;
    QFile f(CaminhoCaravo(caminho));
    if (caminho.isEmpty() || !f.open(QIODevice::ReadOnly))
        return d;
    QXmlStreamReader x(&f);
    bool emDest = false, emDet = false, emTotal = false, emPag = false;
    QString tPag;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const auto n = x.name();
            if (n == u"infNFe" && d.chave.isEmpty())
                d.chave = x.attributes().value(QLatin1String("Id")).toString().mid(3);
            else if (n == u"dest")
                emDest = true;
            else if (n == u"det")
                emDet = true;
            else if (n == u"ICMSTot")
                emTotal = true;
            else if (emDest && (n == u"CPF" || n == u"CNPJ"))
                d.destinatario = x.readElementText();
            else if (emDet && n == u"qCom")
                d.quantidades << Currency::ParseXml(x.readElementText());
            else if (emTotal && n == u"vNF")
                d.vNF = x.readElementText();
            else if (n == u"detPag")
                emPag = true;
            else if (emPag && n == u"tPag")
                tPag = x.readElementText();
            else if (emPag && n == u"vPag")
                d.pagamentos[tPag] += Currency::ParseXml(x.readElementText());
            else if (n == u"vTroco")
                d.troco = Currency::ParseXml(x.readElementText());
            else if (n == u"Signature" || n == u"protNFe")
                x.skipCurrentElement();
        } else if (x.isEndElement()) {
            const auto n = x.name();
            if (n == u"dest")
                emDest = false;
            else if (n == u"det")
                emDet = false;
            else if (n == u"ICMSTot")
                emTotal = false;
            else if (n == u"detPag")
                emPag = false;
            else if (n == u"NFe")
                break; // the document itself; a processed file goes on with its protocol
        }
    }
    d.lido = !d.chave.isEmpty();
    return d;
}

struct Venda
{
    int codigo = 0, empresa = 0, numero = 0;
    QString modelo, serie, chave, pendente, arquivo, status, transmitido, situacao, assinado, operacao, protocolo, cpf;
    QString tipoNF, tipoPagamento, protocoloCancelamento, cStatCancelamento;
    Currency total;
    // what the row says was paid: DINHEIRO (net of change), C-DEBITO, C-CREDITO, PRAZO, CHEQUE, PIX
    QMap<QString, Currency> pago;
    Currency troco;

    bool Inutilizada() const { return situacao == u"I" || situacao == u"G" || situacao == u"5"; }
    bool Cancelada() const { return situacao == u"3" || operacao == u"CANCELADA"; }
    // signed, sent, issued offline or concluded: SEFAZ may hold its document or will
    bool DocumentoEmitido() const
    {
        return assinado == u"SIM" || transmitido == u"SIM" || transmitido == u"OFFLINE" || status == u"SIM";
    }
    QString Nome() const
    {
        return QStringLiteral("sale %1 (model %2, number %3)").arg(codigo).arg(modelo).arg(numero);
    }
};

class Verificacao
{
public:
    Verificacao(TCrvConexao& c, const ContextoInvariantes& ctx) : m_c(c), m_ctx(ctx) {}

    QStringList Executar()
    {
        // the numbering first: a number and its row are committed together, so every row of a
        // number read here is visible to the read of the rows after it (other terminals go on)
        LerSequencias();
        LerVendas();
        ChavesPorNumero();
        NumerosDoRegistroDeChaves();
        NumerosEntregues();
        RegistroDeChaves();
        ChavesComCaminho();
        InutilizacoesSemDocumento();
        CancelamentoComEvento();
        DocumentosIguaisAVenda();
        EstornosUmaVez();
        Estoque();
        FechadasNaoReabrem();
        LancamentosIguaisAosPagamentos();
        PagamentosDoDocumento();
        CanceladaSoComEvento();
        TitulosDeVendasVivas();
        PedidoFaturadoUmaVez();
        EmpresaDeCadaLinha();
        NenhumNumeroUsadoNaInutilizacao();
        TitulosDaNFeUmaVez();
        DevolucoesNaoPassamDoVendido();
        return m_erros;
    }

private:
    void Erro(const QString& texto) { m_erros << texto; }

    void LerVendas()
    {
        Consulta q(m_c, QString::fromLatin1(
                            "SELECT V.CODIGO, V.EMPRESA, V.NUMERO_NOTAFISCAL, V.MODELO, V.SERIE, V.TIPO_NF, V.NFE_CHAVEACESSO, "
                            "V.NFCE_CHAVE_PENDENTE, V.NFE_ARQUIVO, V.STATUS, V.NFE_TRANSMITIDO, V.NFE_SITUACAOCODIGO, "
                            "V.NFE_ASSINADO, V.OPERACAO, V.NFE_PROTOCOLOUSO, V.CLIENTE_CPFCNPJ, V.CANCELAMENTO_PROTOCOLO, "
                            "V.CANCELAMENTO_CODIGORETORNO, "
                            "F.TIPO_PAGAMENTO, ") + Exato("TOTAL_NF") + ", " + Exato("VALORDINHEIRO") + ", " +
                            Exato("VALORCARTAODEBITO") + ", " + Exato("VALORCARTAOCREDITO") + ", " + Exato("VALORPRAZO") + ", " +
                            Exato("VALORCHEQUE") + ", " + Exato("VLR_PIX") + ", " + Exato("TROCO") +
                            " FROM VENDAS V LEFT JOIN CAD_FORMAPAGTO F ON F.CODIGO = V.ID_FORMAPAGTO ORDER BY V.CODIGO");
        for (; !q.Fim(); q.Proxima()) {
            Venda v;
            v.codigo = q.I("CODIGO");
            v.empresa = q.I("EMPRESA");
            v.numero = q.I("NUMERO_NOTAFISCAL");
            v.tipoNF = q.S("TIPO_NF");
            v.modelo = q.S("MODELO").isEmpty() && v.tipoNF == u"NFE" ? QStringLiteral("55") : q.S("MODELO");
            v.tipoPagamento = q.S("TIPO_PAGAMENTO");
            v.protocoloCancelamento = q.S("CANCELAMENTO_PROTOCOLO");
            v.cStatCancelamento = q.S("CANCELAMENTO_CODIGORETORNO");
            v.troco = q.M("TROCO");
            const std::pair<const char*, const char*> especies[] = {{"DINHEIRO", "VALORDINHEIRO"}, {"C-DEBITO", "VALORCARTAODEBITO"},
                                                                    {"C-CREDITO", "VALORCARTAOCREDITO"}, {"PRAZO", "VALORPRAZO"},
                                                                    {"CHEQUE", "VALORCHEQUE"}, {"PIX", "VLR_PIX"}};
            for (const auto& [especie, coluna] : especies)
                if (q.M(coluna) != Currency())
                    v.pago[QLatin1String(especie)] = q.M(coluna);
            v.serie = q.S("SERIE");
            v.chave = q.S("NFE_CHAVEACESSO");
            v.pendente = q.S("NFCE_CHAVE_PENDENTE");
            v.arquivo = q.S("NFE_ARQUIVO");
            v.status = q.S("STATUS");
            v.transmitido = q.S("NFE_TRANSMITIDO");
            v.situacao = q.S("NFE_SITUACAOCODIGO");
            v.assinado = q.S("NFE_ASSINADO");
            v.operacao = q.S("OPERACAO");
            v.protocolo = q.S("NFE_PROTOCOLOUSO");
            v.cpf = SoDigitos(q.S("CLIENTE_CPFCNPJ"));
            v.total = q.M("TOTAL_NF");
            m_todas << v;
            if (v.numero > 0 && (v.modelo == u"55" || v.modelo == u"65"))
                m_vendas << v;
        }
    }

    // A number has at most one document: every key recorded for it (the row's, a pending first
    // attempt's, the one in the row's file, those SEFAZ may hold) but the pending, cancelled and
    // voided ones is the same key, and a number's document is never voided.
    void ChavesPorNumero()
    {
        struct Registro
        {
            QString chave, origem;
            enum { Viva, Pendente, Cancelada } estado;
        };
        std::map<QString, QList<Registro>> porNumero; // emitter+model+series+number -> keys
        std::map<std::pair<int, QString>, QMap<int, QList<const Venda*>>> linhas; // (company, model) -> number -> rows
        QSet<QString> registradas;
        for (const Venda& v : m_vendas) {
            linhas[{v.empresa, v.modelo}][v.numero] << &v;
            if (Chave44(v.chave)) {
                registradas << v.chave;
                if (NumeroDaChave(v.chave) != v.numero || ModeloDaChave(v.chave) != v.modelo)
                    Erro(QStringLiteral("%1 holds key %2 of another number").arg(v.Nome(), v.chave));
                else if (!v.serie.isEmpty() && v.serie.toInt() != v.chave.mid(22, 3).toInt())
                    Erro(QStringLiteral("%1 has series %2, its key %3 series %4").arg(v.Nome(), v.serie, v.chave, v.chave.mid(22, 3)));
                if (!v.Inutilizada())
                    porNumero[NumeroIdDaChave(v.chave)] << Registro{v.chave, v.Nome(),
                                                                    v.Cancelada() ? Registro::Cancelada : Registro::Viva};
            }
            if (Chave44(v.pendente)) {
                registradas << v.pendente;
                porNumero[NumeroIdDaChave(v.pendente)] << Registro{v.pendente, v.Nome() + QStringLiteral(" (pending)"),
                                                                   Registro::Pendente};
            }
            if (v.Inutilizada() && v.DocumentoEmitido())
                Erro(QStringLiteral("%1 is voided though its document was issued (status %2, sent '%3', signed '%4')")
                         .arg(v.Nome(), v.status, v.transmitido, v.assinado));
            // (a note's file is compared by the NF-e road's own tests: their rows share one sample file)
            if (m_ctx.compararArquivos && v.modelo == u"65" && !v.arquivo.isEmpty() && !v.Cancelada()) {
                const Documento d = Documento(LerDocumento(v.arquivo));
                m_documentos.insert(v.codigo, d);
                if (d.lido && Chave44(v.chave) && d.chave != v.chave)
                    Erro(QStringLiteral("%1 holds key %2, its file %3 key %4").arg(v.Nome(), v.chave, v.arquivo, d.chave));
                if (d.lido && v.Inutilizada() && (v.assinado == u"SIM" || v.status == u"SIM"))
                    Erro(QStringLiteral("%1 is voided; its file holds the signed document %2").arg(v.Nome(), d.chave));
            }
        }
        // a key the record of keys holds in a settled or pending state has its fate there (a pending
        // first attempt found denied leaves its sale's row and stays recorded as denied); one SEFAZ
        // authorised or may still answer must be on its row
        if (!m_ctx.chavesNaSefaz.isEmpty())
            for (const QStringList& l : Linhas(QStringLiteral("SELECT CHAVE FROM NFE_CHAVES WHERE ESTADO IN ('DENEGADA', "
                                                              "'REJEITADA', 'CANCELADA', 'INUTILIZADA', 'DESCONHECIDA')")))
                registradas << l.value(0);
        for (const QString& k : m_ctx.chavesNaSefaz) {
            if (!Chave44(k) || registradas.contains(k))
                continue;
            Erro(QStringLiteral("key %1 (number %2), which SEFAZ may hold, is recorded nowhere (no row, no pending key)")
                     .arg(k)
                     .arg(NumeroDaChave(k)));
            porNumero[NumeroIdDaChave(k)] << Registro{k, QStringLiteral("SEFAZ"), Registro::Viva};
        }
        for (const auto& [id, registros] : porNumero) {
            QStringList vivas;
            for (const Registro& r : registros)
                if (r.estado == Registro::Viva && !vivas.contains(r.chave))
                    vivas << r.chave;
            if (vivas.size() > 1) {
                QStringList desc;
                for (const Registro& r : registros)
                    desc << r.chave + QStringLiteral(" in ") + r.origem;
                Erro(QStringLiteral("number %1 (model %2) has %3 documents: %4")
                         .arg(id.mid(22).toInt())
                         .arg(id.mid(14, 2))
                         .arg(vivas.size())
                         .arg(desc.join(QStringLiteral("; "))));
            }
        }
        // a number SEFAZ may hold (a key on it, pending or issued) is never voided by its emitter
        QMap<int, QString> cnpj;
        for (Consulta q(m_c, QStringLiteral("SELECT EMPRESA, CNPJ FROM CONFIG_EMPRESAS")); !q.Fim(); q.Proxima())
            cnpj.insert(q.I("EMPRESA"), SoDigitos(q.S("CNPJ")));
        // emitter / model / series / number: a series' number is voided apart from another's, a
        // company's apart from another's ("*": a company without its CNPJ, any emitter)
        QSet<QString> inutilizados;
        for (const Venda& v : m_vendas)
            if (v.Inutilizada()) {
                const QString emitente = cnpj.value(v.empresa).size() == 14 ? cnpj.value(v.empresa) : QStringLiteral("*");
                inutilizados << QStringLiteral("%1/%2/%3/%4").arg(emitente, v.modelo).arg(v.serie.toInt()).arg(v.numero);
            }
        for (const auto& [id, registros] : porNumero) {
            const QString numero = QStringLiteral("%1/%2/%3").arg(id.mid(14, 2)).arg(id.mid(16, 3).toInt()).arg(id.mid(19).toInt());
            if (!inutilizados.contains(id.left(14) + u'/' + numero) && !inutilizados.contains(QStringLiteral("*/") + numero))
                continue;
            for (const Registro& r : registros)
                if (r.estado != Registro::Cancelada)
                    Erro(QStringLiteral("number %1 (model %2) is voided while key %3 in %4 may be at SEFAZ%5")
                             .arg(id.mid(22).toInt())
                             .arg(id.mid(14, 2), r.chave, r.origem,
                                  EmitidaForaDoAr(r.chave) ? QStringLiteral(" (issued offline/in contingency)") : QString()));
        }
        // one row per number, but for the rows of its voiding
        for (const auto& [modelo, numeros] : linhas)
            for (auto it = numeros.begin(); it != numeros.end(); ++it) {
                QStringList vivas;
                for (const Venda* v : it.value())
                    if (!v->Inutilizada())
                        vivas << QString::number(v->codigo);
                if (vivas.size() > 1)
                    Erro(QStringLiteral("number %1 (model %2) held by the sales %3")
                             .arg(it.key())
                             .arg(modelo.second, vivas.join(QStringLiteral(", "))));
            }
        m_linhas = std::move(linhas);
        m_pendentesPorModelo.clear();
        for (const Venda& v : m_vendas)
            if (Chave44(v.pendente))
                m_pendentesPorModelo[{v.empresa, ModeloDaChave(v.pendente)}] << NumeroDaChave(v.pendente);
    }

    // Every number the sequence handed out (from the first one in use) has a sale or note, a
    // pending key, a voided range or a range listed for voiding.
    void NumerosEntregues()
    {
        for (auto s = m_sequencias.begin(); s != m_sequencias.end(); ++s) {
            const int empresa = s.key().first;
            const QString modelo = s.key().second;
            {
                const int sequencia = s.value();
                QSet<int> numeros;
                const auto it = m_linhas.find({empresa, modelo});
                if (it != m_linhas.end())
                    for (auto n = it->second.begin(); n != it->second.end(); ++n)
                        numeros << n.key();
                numeros += m_pendentesPorModelo.value({empresa, modelo});
                // a voiding asked or registered is its numbers' fate (the sequence passes over it)
                for (const QStringList& l : Linhas(QStringLiteral("SELECT INICIAL, FINAL FROM NFE_INUTILIZACOES WHERE "
                                                                  "EMPRESA = %1 AND MODELO = '%2' AND ESTADO IN ('PEDIDA', "
                                                                  "'INUTILIZADA')")
                                                       .arg(empresa)
                                                       .arg(modelo)))
                    for (int n = l[0].toInt(); n <= l[1].toInt() && n <= sequencia; ++n)
                        numeros << n;
                // from the company's first number: the first one this run saw handed out, or the
                // lowest in use
                int menor = numeros.isEmpty() ? sequencia + 1 : *std::min_element(numeros.begin(), numeros.end());
                if (m_ctx.memoria) {
                    auto& primeiros = m_ctx.memoria->primeiros;
                    if (!primeiros.contains({empresa, modelo}))
                        primeiros.insert({empresa, modelo}, std::min(menor, sequencia + 1));
                    menor = std::min(menor, primeiros.value({empresa, modelo}));
                }
                if (menor > sequencia)
                    continue;
                QList<int> faltam;
                for (int n = menor; n <= sequencia && faltam.size() < 20; ++n)
                    if (!numeros.contains(n))
                        faltam << n;
                for (int n : faltam)
                    Erro(QStringLiteral("company %1 model %2: number %3 was handed out (sequence %4) and has no sale, "
                                        "pending key or voided range")
                             .arg(empresa)
                             .arg(modelo)
                             .arg(n)
                             .arg(sequencia));
            }
        }
    }

    // ---- the record of keys (NFE_CHAVES), read with plain statements

    // Rows of `sql` through the driver itself, each column as text (exact values).
    QList<QStringList> Linhas(const QString& sql) const
    {
        QList<QStringList> r;
        QSqlQuery q(m_c.Database());
        if (!q.exec(sql))
            return r;
        const int colunas = q.record().count();
        while (q.next()) {
            QStringList l;
            for (int i = 0; i < colunas; ++i)
                l << q.value(i).toString().trimmed();
            r << l;
        }
        return r;
    }

    // A number whose keys are all in the record (a pending key whose sale was given up, a key
    // cancelled or voided) is a number with a fate.
    void NumerosDoRegistroDeChaves()
    {
        for (const QStringList& l : Linhas(QStringLiteral("SELECT EMPRESA, MODELO, NUMERO FROM NFE_CHAVES")))
            m_pendentesPorModelo[{l[0].toInt(), l[1]}] << l[2].toInt();
    }

    // A number's keys agree with the record: the key of every counter row is recorded for the row's
    // number, model and series in the state the row shows; a pending key is recorded as unknown; and a
    // number has at most one key SEFAZ may hold or was signed for it but the refused, pending,
    // cancelled and voided ones.
    void RegistroDeChaves()
    {
        QMap<QString, QStringList> registro; // key -> empresa, modelo, serie, numero, estado
        QMap<QString, QStringList> vivasPorNumero;
        for (const QStringList& l :
             Linhas(QStringLiteral("SELECT CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ESTADO FROM NFE_CHAVES"))) {
            registro[l[0]] = l.mid(1);
            if (QStringList{QStringLiteral("ASSINADA"), QStringLiteral("ENVIADA"), QStringLiteral("AUTORIZADA"),
                            QStringLiteral("DENEGADA")}
                    .contains(l[5]))
                vivasPorNumero[QStringLiteral("company %1 model %2 series %3 number %4").arg(l[1], l[2], l[3], l[4])] << l[0];
        }
        for (auto it = vivasPorNumero.begin(); it != vivasPorNumero.end(); ++it)
            if (it.value().size() > 1)
                Erro(QStringLiteral("%1 has %2 keys recorded as signed or held at SEFAZ: %3")
                         .arg(it.key())
                         .arg(it.value().size())
                         .arg(it.value().join(QStringLiteral(", "))));
        for (const Venda& v : m_vendas) {
            if (v.modelo != u"65")
                continue;
            // rows set up by statements (not by the owner) may hold keys the record never saw
            if (Chave44(v.pendente)) {
                const QStringList r = registro.value(v.pendente);
                if (!r.isEmpty() && r[4] != u"DESCONHECIDA")
                    Erro(QStringLiteral("%1: pending key %2 is %3 in the record of keys")
                             .arg(v.Nome(), v.pendente, r[4]));
            }
            if (!Chave44(v.chave))
                continue;
            if (NumeroDaChave(v.chave) != v.numero || ModeloDaChave(v.chave) != v.modelo ||
                v.chave.mid(22, 3).toInt() != qMax(1, v.serie.toInt()))
                Erro(QStringLiteral("%1, series %2: its key %3 is of another number, model or series")
                         .arg(v.Nome(), v.serie, v.chave));
            QStringList r = registro.value(v.chave);
            if (r.isEmpty())
                continue;
            auto aceitosPara = [](const Venda& x) -> QStringList {
                const int s = x.situacao.toInt();
                if (x.Cancelada())
                    return {QStringLiteral("CANCELADA")};
                if (x.Inutilizada())
                    return {QStringLiteral("INUTILIZADA")};
                if (s == 100 || s == 150)
                    return {QStringLiteral("AUTORIZADA")};
                if (s == 110 || s == 205 || (s >= 301 && s <= 303))
                    return {QStringLiteral("DENEGADA")};
                return {QStringLiteral("ASSINADA"), QStringLiteral("ENVIADA"), QStringLiteral("REJEITADA")};
            };
            QStringList aceitos = aceitosPara(v);
            if (!aceitos.contains(r[4])) {
                // another terminal may have committed the row and its record since the rows were read
                const QList<QStringList> agora = Linhas(QStringLiteral(
                    "SELECT V.NFE_SITUACAOCODIGO, V.OPERACAO, K.ESTADO FROM VENDAS V JOIN NFE_CHAVES K ON K.CHAVE = "
                    "V.NFE_CHAVEACESSO WHERE V.CODIGO = %1").arg(v.codigo));
                if (!agora.isEmpty()) {
                    Venda x = v;
                    x.situacao = agora[0][0];
                    x.operacao = agora[0][1];
                    aceitos = aceitosPara(x);
                    r[4] = agora[0][2];
                }
            }
            if (!aceitos.contains(r[4]))
                Erro(QStringLiteral("%1: key %2 is %3 in the record of keys, the row shows %4")
                         .arg(v.Nome(), v.chave, r[4], aceitos.join(QLatin1Char('/'))));
        }
    }

    // Every key in the record is in a known state or has been asked about since SEFAZ last answered
    // about a key or a voiding of its company and model: a pending key, a cancellation asked and not
    // confirmed, a note's key sent without its answer, or a voiding asked and not answered, always
    // has a road that is taken.
    void ChavesComCaminho()
    {
        const QString ultima = QStringLiteral(
            "MAXVALUE(COALESCE((SELECT MAX(R.RESPOSTA) FROM NFE_CHAVES R WHERE R.EMPRESA = K.EMPRESA AND R.MODELO = K.MODELO), "
            "TIMESTAMP '1900-01-01'), COALESCE((SELECT MAX(I.RESPOSTA) FROM NFE_INUTILIZACOES I WHERE I.EMPRESA = K.EMPRESA "
            "AND I.MODELO = K.MODELO), TIMESTAMP '1900-01-01'))");
        // answers a killed process took are followed by the next session's first answered exchange
        const QString vivo = m_ctx.processoMorto.isValid()
                                 ? QStringLiteral(" AND %1 > TIMESTAMP '%2'")
                                       .arg(ultima, m_ctx.processoMorto.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
                                 : QString();
        const auto linhas = Linhas(QStringLiteral(
            "SELECT K.CHAVE, K.ESTADO, COALESCE(K.PEDIDO, ''), CASE WHEN (K.TENTATIVA IS NULL OR K.TENTATIVA < %1)%2 THEN 1 ELSE 0 END "
            "FROM NFE_CHAVES K WHERE K.ESTADO = 'DESCONHECIDA' OR (K.PEDIDO IS NOT NULL AND K.ESTADO = 'AUTORIZADA') OR "
            "(K.ESTADO = 'ENVIADA' AND K.MODELO = '55')").arg(ultima, vivo));
        for (const QStringList& l : linhas)
            if (l[3] == u"1")
                Erro(QStringLiteral("key %1 (%2%3) was not asked about since SEFAZ last answered")
                         .arg(l[0], l[1], l[2].isEmpty() ? QString() : QStringLiteral(", ") + l[2]));
        const auto pedidas = Linhas(QStringLiteral(
            "SELECT K.MODELO, K.SERIE, K.INICIAL, K.FINAL, CASE WHEN (K.TENTATIVA IS NULL OR K.TENTATIVA < %1)%2 THEN 1 ELSE 0 END "
            "FROM NFE_INUTILIZACOES K WHERE K.ESTADO = 'PEDIDA'").arg(ultima, vivo));
        for (const QStringList& l : pedidas)
            if (l[4] == u"1")
                Erro(QStringLiteral("the voiding asked of model %1 series %2 numbers %3 to %4 was not sent again since SEFAZ "
                                    "last answered")
                         .arg(l[0], l[1], l[2], l[3]));
    }

    // A voiding asked or registered names free numbers: none of them holds a document SEFAZ may
    // hold (a key recorded as signed, sent, authorised, denied or cancelled).
    void InutilizacoesSemDocumento()
    {
        const auto linhas = Linhas(QStringLiteral(
            "SELECT I.ID, I.ESTADO, K.CHAVE, K.ESTADO FROM NFE_INUTILIZACOES I JOIN NFE_CHAVES K ON K.EMPRESA = I.EMPRESA AND "
            "K.MODELO = I.MODELO AND K.SERIE = CAST(I.SERIE AS INTEGER) AND K.NUMERO BETWEEN I.INICIAL AND I.FINAL WHERE "
            "I.ESTADO IN ('PEDIDA', 'INUTILIZADA') AND K.ESTADO IN ('ENVIADA', 'AUTORIZADA', 'DENEGADA', 'CANCELADA', "
            "'DESCONHECIDA') AND K.CHAVE IS DISTINCT FROM I.CHAVE"));
        for (const QStringList& l : linhas)
            Erro(QStringLiteral("voiding %1 (%2) covers key %3, %4 at SEFAZ").arg(l[0], l[1], l[2], l[3]));
    }

    // A document SEFAZ holds, or one issued offline, is cancelled only by an event: a cancelled
    // counter row that was transmitted or issued offline carries the event's answer.
    void CancelamentoComEvento()
    {
        const auto linhas = Linhas(QStringLiteral(
            "SELECT CODIGO, NUMERO_NOTAFISCAL FROM VENDAS WHERE TRIM(MODELO) = '65' AND OPERACAO = 'CANCELADA' AND "
            "(NFE_TRANSMITIDO IN ('SIM', 'OFFLINE') OR TRIM(NFE_SITUACAOCODIGO) IN ('100', '150')) AND "
            "COALESCE(NFE_NFECANCELADA, '') <> 'SIM' AND COALESCE(CANCELAMENTO_CODIGORETORNO, 0) = 0"));
        for (const QStringList& l : linhas)
            Erro(QStringLiteral("sale %1 (NFC-e %2) was cancelled without a cancellation event").arg(l[0], l[1]));
    }

    void LerSequencias()
    {
        Consulta e(m_c, QStringLiteral("SELECT EMPRESA, NFCE_SEQUENCIA, NFE_SEQUENCIA FROM CONFIG_EMPRESAS"));
        for (; !e.Fim(); e.Proxima()) {
            m_sequencias[{e.I("EMPRESA"), QStringLiteral("65")}] = e.I("NFCE_SEQUENCIA");
            m_sequencias[{e.I("EMPRESA"), QStringLiteral("55")}] = e.I("NFE_SEQUENCIA");
        }
    }

    // A counter sale whose document was signed equals it: items, quantities, total and customer.
    void DocumentosIguaisAVenda()
    {
        for (const Venda& v : m_vendas) {
            if (v.Inutilizada() || v.Cancelada() || !m_documentos.contains(v.codigo))
                continue;
            const bool concluida = v.status == u"SIM" && v.transmitido != u"NAO";
            const bool assinadaAberta = v.status == u"ABERTO" && v.assinado == u"SIM";
            if (!concluida && !assinadaAberta)
                continue;
            const Documento& d = m_documentos[v.codigo];
            if (!d.lido)
                continue; // (a terminal's folder gone with it: what is on disk is compared)
            QList<Currency> quantidades;
            Consulta i(m_c, QStringLiteral("SELECT CAST(QUANTIDADE AS VARCHAR(40)) AS QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO = :V AND "
                                           "COALESCE(STATUS, '') <> 'C' ORDER BY ITEM"),
                       {{QStringLiteral("V"), v.codigo}});
            for (; !i.Fim(); i.Proxima())
                quantidades << i.M("QUANTIDADE");
            if (quantidades != d.quantidades) {
                QStringList a, b;
                for (Currency q : quantidades)
                    a << q.ToXml(4);
                for (Currency q : d.quantidades)
                    b << q.ToXml(4);
                Erro(QStringLiteral("%1: items [%2], its document %3 [%4]")
                         .arg(v.Nome(), a.join(u' '), d.chave, b.join(u' ')));
            }
            if (concluida && v.total.ToXml(2) != d.vNF)
                Erro(QStringLiteral("%1: total %2, its document %3 %4").arg(v.Nome(), v.total.ToXml(2), d.chave, d.vNF));
            if (v.modelo == u"65" && !v.cpf.isEmpty() && SoDigitos(d.destinatario) != v.cpf)
                Erro(QStringLiteral("%1: customer %2, its document %3 '%4'").arg(v.Nome(), v.cpf, d.chave, d.destinatario));
        }
    }

    // A cancellation's cash and bank reversal happens once: no kind of money of a sale goes below
    // nothing, a cancelled sale keeps nothing, and a bank posting is reversed at most once.
    void EstornosUmaVez()
    {
        QSet<int> canceladas;
        for (const Venda& v : m_vendas)
            if (v.Cancelada())
                canceladas << v.codigo;
        Consulta q(m_c, QStringLiteral("SELECT ID_VENDA, ESPECIE, CAST(SUM(COALESCE(VLR_CREDITO, 0) - COALESCE(VLR_DEBITO, 0)) AS VARCHAR(40)) AS SALDO, "
                                       "SUM(COALESCE(VLR_CREDITO, 0)) AS CREDITO, "
                                       "SUM(IIF(TIPO_MOVIMENTO STARTING WITH 'CANCELAMENTO', 1, 0)) AS ESTORNOS "
                                       "FROM CAIXA_MOVIMENTO WHERE ID_VENDA > 0 GROUP BY ID_VENDA, ESPECIE"));
        for (; !q.Fim(); q.Proxima()) {
            const int venda = q.I("ID_VENDA");
            const Currency saldo = q.M("SALDO");
            const QString especie = q.S("ESPECIE");
            if (saldo < Currency() || q.I("ESTORNOS") > 1)
                Erro(QStringLiteral("sale %1: %2 reversed %3 times, leaving %4 in the register")
                         .arg(venda)
                         .arg(especie)
                         .arg(q.I("ESTORNOS"))
                         .arg(saldo.ToXml(2)));
            else if (canceladas.contains(venda) && saldo > Currency() && q.I("ESTORNOS") > 0)
                Erro(QStringLiteral("sale %1 is cancelled and keeps %2 of %3 in the register")
                         .arg(venda)
                         .arg(saldo.ToXml(2), especie));
        }
        Consulta b(m_c, QStringLiteral("SELECT HISTORICO, DOCUMENTO, COUNT(*) AS N FROM CONTA_CORRENTE_MOVIMENTO "
                                       "WHERE DC = 'DEBITO' AND HISTORICO CONTAINING 'CANCELAMENTO' "
                                       "GROUP BY HISTORICO, DOCUMENTO HAVING COUNT(*) > 1"));
        for (; !b.Fim(); b.Proxima())
            Erro(QStringLiteral("bank reversal '%1' (%2) posted %3 times").arg(b.S("HISTORICO"), b.S("DOCUMENTO")).arg(b.I("N")));
    }

    void Estoque()
    {
        if (m_ctx.estoqueInicial.isEmpty())
            return;
        QMap<int, Currency> vendido;
        Consulta q(m_c, QStringLiteral("SELECT I.ID_PRODUTO, CAST(SUM(I.QUANTIDADE) AS VARCHAR(40)) AS Q FROM VENDAS_ITENS I JOIN VENDAS V ON "
                                       "V.CODIGO = I.CODIGO WHERE COALESCE(I.STATUS, '') <> 'C' AND "
                                       "COALESCE(V.OPERACAO, '') <> 'CANCELADA' AND "
                                       "COALESCE(V.NFE_SITUACAOCODIGO, '') <> '3' GROUP BY I.ID_PRODUTO"));
        for (; !q.Fim(); q.Proxima())
            vendido[q.I("ID_PRODUTO")] = q.M("Q");
        for (auto it = m_ctx.estoqueInicial.begin(); it != m_ctx.estoqueInicial.end(); ++it) {
            Consulta p(m_c, QStringLiteral("SELECT CAST(COALESCE(ESTOQUESALDO, 0) AS VARCHAR(40)) AS ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = :P"), {{QStringLiteral("P"), it.key()}});
            if (p.Fim())
                continue;
            const Currency esperado = it.value() - vendido.value(it.key());
            if (p.M("ESTOQUESALDO") != esperado)
                Erro(QStringLiteral("product %1: stock %2, %3 expected (%4 less %5 in live sales)")
                         .arg(it.key())
                         .arg(p.M("ESTOQUESALDO").ToXml(3), esperado.ToXml(3), it.value().ToXml(3),
                              vendido.value(it.key()).ToXml(3)));
        }
    }

    // A closed sale or note (an NF-e issued, a counter sale concluded, any of them cancelled) never
    // reopens: remembered from one check to the next of the same run.
    static bool Fechada(const Venda& v)
    {
        return v.status == u"SIM" || v.Cancelada() || ((v.tipoNF == u"NFCE" || v.tipoNF == u"PDV" || v.modelo == u"65" || v.modelo == u"PDV") && v.status == u"NAO");
    }
    void FechadasNaoReabrem()
    {
        if (!m_ctx.memoria)
            return;
        QMap<int, QString>& fechadas = m_ctx.memoria->fechadas;
        QSet<int> existentes;
        for (const Venda& v : m_todas) {
            existentes << v.codigo;
            if (fechadas.contains(v.codigo) && !Fechada(v))
                Erro(QStringLiteral("sale %1 was closed (%2) and is open again (STATUS '%3')")
                         .arg(v.codigo)
                         .arg(fechadas.value(v.codigo), v.status));
            if (Fechada(v) && !fechadas.contains(v.codigo))
                fechadas.insert(v.codigo, QStringLiteral("STATUS '%1'").arg(v.status));
        }
        // (a signed or closed row's deletion is refused by the database itself; a test's set-up
        // may clear its rows between cases)
        for (auto it = fechadas.begin(); it != fechadas.end();)
            it = existentes.contains(it.key()) ? std::next(it) : fechadas.erase(it);
    }

    // Each concluded sale's postings equal its payments, once: the register's credits of each kind
    // of money equal the sale's column of it (an NF-e's, its total under its payment form), the
    // bank's PIX credit its PIX, the card receivables its card payments, the receivables its
    // instalments. A cancelled one keeps none of them.
    void LancamentosIguaisAosPagamentos()
    {
        struct Soma
        {
            Currency valor;
            int vezes = 0;
        };
        QMap<int, QMap<QString, Soma>> caixa, estornado; // sale -> kind -> credits / reversals
        {
            Consulta q(m_c, QStringLiteral("SELECT ID_VENDA, ESPECIE, DC, COUNT(*) AS N, CAST(SUM(COALESCE(VLR_CREDITO, 0) + "
                                           "COALESCE(VLR_DEBITO, 0)) AS VARCHAR(40)) AS VALOR FROM CAIXA_MOVIMENTO "
                                           "WHERE ID_VENDA > 0 GROUP BY ID_VENDA, ESPECIE, DC"));
            for (; !q.Fim(); q.Proxima()) {
                auto& alvo = q.S("DC") == u"CREDITO" ? caixa : estornado;
                Soma& x = alvo[q.I("ID_VENDA")][q.S("ESPECIE")];
                x.valor += q.M("VALOR");
                x.vezes += q.I("N");
            }
        }
        // bank PIX credits by the sale they name (the counter's document, or the NF-e's history)
        QMap<int, Soma> banco, bancoEstornado;
        {
            static const QRegularExpression balcao(QStringLiteral("^(?:NFCE|PDV): (\\d+)$"));
            static const QRegularExpression nota(QStringLiteral("C[OÓ]DIGO DA VENDA: (\\d+) \\|"));
            Consulta q(m_c, QStringLiteral("SELECT DC, HISTORICO, DOCUMENTO, CAST(COALESCE(VLR_CREDITO, 0) + COALESCE(VLR_DEBITO, 0) "
                                           "AS VARCHAR(40)) AS VALOR FROM CONTA_CORRENTE_MOVIMENTO WHERE HISTORICO CONTAINING 'PIX' "
                                           "OR HISTORICO CONTAINING 'CANCELAMENTO'"));
            for (; !q.Fim(); q.Proxima()) {
                int venda = 0;
                const QRegularExpressionMatch b = balcao.match(q.S("DOCUMENTO"));
                const QRegularExpressionMatch n = nota.match(q.S("HISTORICO"));
                if (b.hasMatch())
                    venda = b.captured(1).toInt();
                else if (n.hasMatch())
                    venda = n.captured(1).toInt();
                if (venda <= 0)
                    continue;
                Soma& x = (q.S("DC") == u"CREDITO" ? banco : bancoEstornado)[venda];
                x.valor += q.M("VALOR");
                ++x.vezes;
            }
        }
        QMap<int, Soma> receber, cartoes;
        QMap<int, QMap<QString, Currency>> receberPorEspecie, cartoesPorEspecie;
        {
            // a title abated by a return states what the return took besides what it still holds
            Consulta q(m_c, QStringLiteral("SELECT IDVENDA, ESPECIE, CAST(SUM(COALESCE(VALOR, 0) + %1) AS VARCHAR(40)) AS VALOR "
                                           "FROM FIN_CTARECEBER R WHERE IDVENDA > 0 GROUP BY IDVENDA, ESPECIE")
                                .arg(QLatin1String(kAbatidoPorDevolucoes)));
            for (; !q.Fim(); q.Proxima())
                receberPorEspecie[q.I("IDVENDA")][q.S("ESPECIE")] += q.M("VALOR");
            Consulta c(m_c, QStringLiteral("SELECT IDVENDA, ESPECIE, CAST(SUM(COALESCE(VALOR, 0)) AS VARCHAR(40)) AS VALOR "
                                           "FROM FIN_CARTAO WHERE IDVENDA > 0 GROUP BY IDVENDA, ESPECIE"));
            for (; !c.Fim(); c.Proxima())
                cartoesPorEspecie[c.I("IDVENDA")][c.S("ESPECIE")] += c.M("VALOR");
        }
        auto texto = [](const QMap<QString, Soma>& m) {
            QStringList l;
            for (auto it = m.begin(); it != m.end(); ++it)
                l << QStringLiteral("%1 %2 x%3").arg(it.key(), it.value().valor.ToXml(2)).arg(it.value().vezes);
            return l.join(QStringLiteral(", "));
        };
        // a return or an adjustment note is sent "sem pagamento": nothing is posted for it
        QSet<int> semPagamento;
        for (Consulta f(m_c, QStringLiteral("SELECT CODIGO FROM VENDAS WHERE FINALIDADE IN ('2', '3')")); !f.Fim(); f.Proxima())
            semPagamento << f.I("CODIGO");
        // (the fiscal documents: a sale set up by a test with postings of its own says nothing)
        for (const Venda& v : m_vendas) {
            if (v.Inutilizada() || v.status != u"SIM" || !Chave44(v.chave))
                continue;
            const bool nfe = v.tipoNF == u"NFE" || v.modelo == u"55";
            if (nfe && semPagamento.contains(v.codigo))
                continue;
            if (StatusDenegado(v.situacao))
                continue;
            static const QStringList formasConhecidas = {QStringLiteral("FPDINHEIRO"), QStringLiteral("FPCARTAODEBITO"),
                                                         QStringLiteral("FPCARTAOCREDITO"), QStringLiteral("FPCHEQUE"),
                                                         QStringLiteral("FPINSTANTANEO"), QStringLiteral("FPCREDITOLOJA"),
                                                         QStringLiteral("FBOLETO")};
            if (nfe && !formasConhecidas.contains(v.tipoPagamento))
                continue; // a note set up without its payment form says nothing of its postings
            QMap<QString, Currency> esperado; // the register's kinds
            Currency pixEsperado;
            if (!nfe) {
                esperado = v.pago;
                pixEsperado = v.pago.value(QStringLiteral("PIX"));
            } else if (v.tipoPagamento == u"FPINSTANTANEO") {
                pixEsperado = v.total;
            } else {
                static const QMap<QString, QString> especieDaForma = {{QStringLiteral("FPDINHEIRO"), QStringLiteral("DINHEIRO")},
                                                                     {QStringLiteral("FPCARTAODEBITO"), QStringLiteral("C-DEBITO")},
                                                                     {QStringLiteral("FPCARTAOCREDITO"), QStringLiteral("C-CREDITO")},
                                                                     {QStringLiteral("FPCHEQUE"), QStringLiteral("CHEQUE")}};
                if (especieDaForma.contains(v.tipoPagamento) && v.total > Currency())
                    esperado[especieDaForma.value(v.tipoPagamento)] = v.total;
            }
            const QMap<QString, Soma> creditos = caixa.value(v.codigo);
            if (v.Cancelada()) {
                // reversed once: every kind's credits taken back, no more
                const QMap<QString, Soma> debitos = estornado.value(v.codigo);
                for (auto it = creditos.begin(); it != creditos.end(); ++it)
                    if (debitos.value(it.key()).valor != it.value().valor)
                        Erro(QStringLiteral("%1 is cancelled: its register credits %2 reversed as %3")
                                 .arg(Nome(v), texto(creditos), texto(debitos)));
                const Soma b = banco.value(v.codigo), be = bancoEstornado.value(v.codigo);
                if (b.valor != be.valor)
                    Erro(QStringLiteral("%1 is cancelled: PIX %2 in the bank reversed as %3 (%4 times)")
                             .arg(Nome(v), b.valor.ToXml(2), be.valor.ToXml(2))
                             .arg(be.vezes));
                continue;
            }
            QSet<QString> especies(esperado.keyBegin(), esperado.keyEnd());
            for (auto it = creditos.begin(); it != creditos.end(); ++it)
                especies << it.key();
            for (const QString& e : especies) {
                const Soma c = creditos.value(e);
                const Currency quer = esperado.value(e);
                if (c.valor != quer || c.vezes > 1)
                    Erro(QStringLiteral("%1: register %2 posted %3 in %4 movement(s), its payments say %5")
                             .arg(Nome(v), e, c.valor.ToXml(2))
                             .arg(c.vezes)
                             .arg(quer.ToXml(2)));
            }
            const Soma b = banco.value(v.codigo);
            if (b.valor - bancoEstornado.value(v.codigo).valor != pixEsperado || b.vezes > 1)
                Erro(QStringLiteral("%1: PIX %2 in the bank in %3 credit(s), its payments say %4")
                         .arg(Nome(v), b.valor.ToXml(2))
                         .arg(b.vezes)
                         .arg(pixEsperado.ToXml(2)));
            if (!nfe) {
                const QMap<QString, Currency> r = receberPorEspecie.value(v.codigo), k = cartoesPorEspecie.value(v.codigo);
                const std::tuple<const char*, Currency, Currency> titulos[] = {
                    {"receivables (store credit)", r.value(QStringLiteral("CREDITOLOJA")), v.pago.value(QStringLiteral("PRAZO"))},
                    {"card receivables (debit)", k.value(QStringLiteral("CARTAO DEBITO")), v.pago.value(QStringLiteral("C-DEBITO"))},
                    {"card receivables (credit)", k.value(QStringLiteral("CARTAO CREDITO")), v.pago.value(QStringLiteral("C-CREDITO"))}};
                for (const auto& [nome, tem, quer] : titulos)
                    if (tem != quer)
                        Erro(QStringLiteral("%1: %2 %3, its payments say %4").arg(Nome(v), QLatin1String(nome), tem.ToXml(2), quer.ToXml(2)));
            }
        }
    }

    // A row's payments and payment form are its document's `pag` (read from its file, when the
    // file holds the row's key).
    void PagamentosDoDocumento()
    {
        if (!m_ctx.compararArquivos)
            return;
        static const QMap<QString, QString> codigoDaForma = {
            {QStringLiteral("FPDINHEIRO"), QStringLiteral("01")},    {QStringLiteral("FPCHEQUE"), QStringLiteral("02")},
            {QStringLiteral("FPCARTAOCREDITO"), QStringLiteral("03")}, {QStringLiteral("FPCARTAODEBITO"), QStringLiteral("04")},
            {QStringLiteral("FPCREDITOLOJA"), QStringLiteral("05")}, {QStringLiteral("FBOLETO"), QStringLiteral("15")},
            {QStringLiteral("FPINSTANTANEO"), QStringLiteral("17")}};
        for (const Venda& v : m_vendas) {
            if (v.Inutilizada() || v.Cancelada() || !Chave44(v.chave) || !(v.assinado == u"SIM" || v.status == u"SIM"))
                continue;
            const Documento d = m_documentos.contains(v.codigo) ? m_documentos.value(v.codigo) : LerDocumento(v.arquivo);
            if (!d.lido || d.chave != v.chave)
                continue;
            QMap<QString, Currency> quer;
            if (v.modelo == u"65") {
                const Currency dinheiro = v.pago.value(QStringLiteral("DINHEIRO"));
                if (dinheiro > Currency())
                    quer[QStringLiteral("01")] = dinheiro + (v.troco > Currency() ? v.troco : Currency());
                const std::pair<const char*, const char*> codigos[] = {
                    {"PIX", "17"}, {"PRAZO", "05"}, {"CHEQUE", "02"}, {"C-CREDITO", "03"}, {"C-DEBITO", "04"}};
                for (const auto& [especie, codigo] : codigos)
                    if (v.pago.value(QLatin1String(especie)) > Currency())
                        quer[QLatin1String(codigo)] = v.pago.value(QLatin1String(especie));
                if (v.status != u"SIM" && quer.isEmpty())
                    continue; // signed before its payments are known
            } else {
                if (d.pagamentos.contains(QStringLiteral("90")))
                    continue; // no payment (adjustment, return)
                if (!codigoDaForma.contains(v.tipoPagamento))
                    continue;
                quer[codigoDaForma.value(v.tipoPagamento)] = v.total;
            }
            if (quer != d.pagamentos) {
                auto texto = [](const QMap<QString, Currency>& m) {
                    QStringList l;
                    for (auto it = m.begin(); it != m.end(); ++it)
                        l << it.key() + u' ' + it.value().ToXml(2);
                    return l.join(QStringLiteral(", "));
                };
                Erro(QStringLiteral("%1: payments [%2] (form %3), its document %4 pays [%5]")
                         .arg(Nome(v), texto(quer), v.tipoPagamento, d.chave, texto(d.pagamentos)));
            }
        }
    }

    // A document SEFAZ authorised is cancelled only by an event: its cancellation carries a status of
    // a registered cancellation (101, 135, 151, 155) and the event's protocol (a query's 101/151 may
    // not repeat it).
    void CanceladaSoComEvento()
    {
        for (const Venda& v : m_vendas) {
            if (!v.Cancelada() || v.protocolo.isEmpty() || v.Inutilizada())
                continue;
            auto registrada = [](int s) { return s == 101 || s == 135 || s == 151 || s == 155; };
            // (the record of a first attempt cancelled by substitution holds the event in its own columns)
            const bool propria = registrada(v.situacao.toInt());
            const int cStat = propria ? v.situacao.toInt() : v.cStatCancelamento.toInt();
            const QString protocolo = propria ? v.protocolo : v.protocoloCancelamento;
            if (!registrada(cStat) || (protocolo.isEmpty() && cStat != 101 && cStat != 151))
                Erro(QStringLiteral("%1 was authorised (protocol %2) and is cancelled without an event (status '%3', protocol '%4')")
                         .arg(Nome(v), v.protocolo, v.cStatCancelamento, v.protocoloCancelamento));
        }
    }

    // A sale's receivables and card receivables live and go with it: none is left open for a sale
    // given up (its row gone) or cancelled.
    void TitulosDeVendasVivas()
    {
        QMap<int, const Venda*> vendas;
        for (const Venda& v : m_todas)
            vendas.insert(v.codigo, &v);
        const std::pair<const char*, const char*> tabelas[] = {{"FIN_CTARECEBER", "receivables"}, {"FIN_CARTAO", "card receivables"}};
        for (const auto& [tabela, nome] : tabelas) {
            Consulta q(m_c, QStringLiteral("SELECT IDVENDA, COUNT(*) AS N, CAST(SUM(COALESCE(VALOR, 0)) AS VARCHAR(40)) AS VALOR FROM %1 "
                                           "WHERE IDVENDA > 0 AND COALESCE(QUITADO, 'NAO') <> 'SIM' GROUP BY IDVENDA")
                                .arg(QLatin1String(tabela)));
            for (; !q.Fim(); q.Proxima()) {
                const Venda* v = vendas.value(q.I("IDVENDA"));
                if (!v)
                    Erro(QStringLiteral("%1 open %2 (%3) for sale %4, which no longer exists")
                             .arg(q.I("N"))
                             .arg(QLatin1String(nome), q.M("VALOR").ToXml(2))
                             .arg(q.I("IDVENDA")));
                else if (v->Cancelada())
                    Erro(QStringLiteral("%1 is cancelled and keeps %2 open %3 (%4)")
                             .arg(v->Nome())
                             .arg(q.I("N"))
                             .arg(QLatin1String(nome), q.M("VALOR").ToXml(2)));
            }
        }
    }

    // An order becomes one sale: it is on at most one live document, a concluded sale or an NF-e
    // signed or sent (its answer may still be coming), counter or NF-e; a concluded one leaves it
    // invoiced.
    void PedidoFaturadoUmaVez()
    {
        Consulta q(m_c, QStringLiteral(
                            "SELECT V.ID_PEDIDO, COUNT(*) AS N, MIN(V.CODIGO) AS PRIMEIRA, MAX(V.CODIGO) AS ULTIMA, "
                            "MAX(IIF(V.STATUS = 'SIM', 1, 0)) AS CONCLUIDA, MAX(P.SITUACAO) AS SITUACAO FROM VENDAS V "
                            "LEFT JOIN PEDIDOS P ON P.CODIGO = V.ID_PEDIDO WHERE V.ID_PEDIDO > 0 AND "
                            "COALESCE(V.OPERACAO, '') <> 'CANCELADA' AND COALESCE(V.NFE_SITUACAOCODIGO, '') <> '3' AND "
                            "(V.STATUS = 'SIM' OR ((V.TIPO_NF = 'NFE' OR TRIM(V.MODELO) = '55') AND "
                            "(V.NFE_ASSINADO = 'SIM' OR V.NFE_TRANSMITIDO IN ('SIM', 'OFFLINE')) AND "
                            "COALESCE(TRIM(V.OPERACAO), '') <> 'I' AND COALESCE(TRIM(V.NFE_SITUACAOCODIGO), '') NOT IN "
                            "('I', '5', 'G', '110', '205', '301', '302', '303'))) GROUP BY V.ID_PEDIDO"));
        for (; !q.Fim(); q.Proxima()) {
            if (q.I("N") > 1)
                Erro(QStringLiteral("order %1 sold %2 times (sales %3..%4)")
                         .arg(q.I("ID_PEDIDO"))
                         .arg(q.I("N"))
                         .arg(q.I("PRIMEIRA"))
                         .arg(q.I("ULTIMA")));
            if (q.I("CONCLUIDA") == 1 && q.S("SITUACAO") != u"FATURADO")
                Erro(QStringLiteral("order %1 sold by sale %2 and left '%3'").arg(q.I("ID_PEDIDO")).arg(q.I("PRIMEIRA")).arg(q.S("SITUACAO")));
        }
    }

    // Every row belongs to its document's company: the emitter in its key, its lines, its products
    // (whose stock it moves), its register, its postings and its safe's; no act's rows straddle two
    // companies.
    void EmpresaDeCadaLinha()
    {
        QMap<int, QString> cnpj;
        for (Consulta q(m_c, QStringLiteral("SELECT EMPRESA, CNPJ FROM CONFIG_EMPRESAS")); !q.Fim(); q.Proxima())
            cnpj.insert(q.I("EMPRESA"), SoDigitos(q.S("CNPJ")));
        const auto emitente = [&](const QString& chave, int empresa, const QString& onde) {
            const QString doc = cnpj.value(empresa);
            if (Chave44(chave) && doc.size() == 14 && chave.mid(6, 14) != doc)
                Erro(QStringLiteral("%1 holds key %2 of emitter %3, not its company %4's CNPJ %5")
                         .arg(onde, chave, chave.mid(6, 14))
                         .arg(empresa)
                         .arg(doc));
        };
        for (const Venda& v : m_todas) {
            emitente(v.chave, v.empresa, v.Nome());
            emitente(v.pendente, v.empresa, v.Nome() + QStringLiteral(" (pending)"));
        }
        for (Consulta q(m_c, QStringLiteral("SELECT CHAVE, EMPRESA FROM NFE_CHAVES")); !q.Fim(); q.Proxima())
            emitente(q.S("CHAVE"), q.I("EMPRESA"), QStringLiteral("the record of key %1").arg(q.S("CHAVE")));
        // (what, its company, the other row's company) for each pair that must agree
        const char* const pares[] = {
            "SELECT 'line ' || I.ITEM || ' of sale ' || I.CODIGO AS ONDE, I.EMPRESA AS A, V.EMPRESA AS B, 'its sale' AS OUTRO "
            "FROM VENDAS_ITENS I JOIN VENDAS V ON V.CODIGO = I.CODIGO WHERE I.EMPRESA IS DISTINCT FROM V.EMPRESA",
            "SELECT 'line ' || I.ITEM || ' of sale ' || I.CODIGO AS ONDE, V.EMPRESA AS A, P.EMPRESA AS B, "
            "'its product ' || P.CODIGO AS OUTRO FROM VENDAS_ITENS I JOIN VENDAS V ON V.CODIGO = I.CODIGO "
            "JOIN CAD_PRODUTOS P ON P.CODIGO = I.ID_PRODUTO WHERE P.EMPRESA IS DISTINCT FROM V.EMPRESA",
            "SELECT 'sale ' || V.CODIGO AS ONDE, V.EMPRESA AS A, C.EMPRESA AS B, 'its register ' || C.ID AS OUTRO "
            "FROM VENDAS V JOIN CAIXA C ON C.ID = V.ID_CAIXA WHERE C.EMPRESA IS DISTINCT FROM V.EMPRESA",
            "SELECT 'register movement ' || M.CODIGO AS ONDE, M.EMPRESA AS A, C.EMPRESA AS B, 'its register ' || C.ID AS OUTRO "
            "FROM CAIXA_MOVIMENTO M JOIN CAIXA C ON C.ID = M.ID_CAIXA WHERE C.EMPRESA IS DISTINCT FROM M.EMPRESA",
            "SELECT 'register movement ' || M.CODIGO AS ONDE, M.EMPRESA AS A, V.EMPRESA AS B, 'its sale ' || V.CODIGO AS OUTRO "
            "FROM CAIXA_MOVIMENTO M JOIN VENDAS V ON V.CODIGO = M.ID_VENDA WHERE V.EMPRESA IS DISTINCT FROM M.EMPRESA",
            "SELECT 'receivable ' || R.CODIGO AS ONDE, R.EMPRESA AS A, V.EMPRESA AS B, 'its sale ' || V.CODIGO AS OUTRO "
            "FROM FIN_CTARECEBER R JOIN VENDAS V ON V.CODIGO = R.IDVENDA WHERE V.EMPRESA IS DISTINCT FROM R.EMPRESA",
            "SELECT 'card receivable ' || R.CODIGO AS ONDE, R.EMPRESA AS A, V.EMPRESA AS B, 'its sale ' || V.CODIGO AS OUTRO "
            "FROM FIN_CARTAO R JOIN VENDAS V ON V.CODIGO = R.IDVENDA WHERE V.EMPRESA IS DISTINCT FROM R.EMPRESA",
            "SELECT 'safe movement ' || M.CODIGO AS ONDE, M.ID_EMPRESA AS A, C.ID_EMPRESA AS B, 'its safe ' || C.CODIGO AS OUTRO "
            "FROM COFRE_MOVIMENTO M JOIN COFRE C ON C.CODIGO = M.ID_COFRE WHERE C.ID_EMPRESA IS DISTINCT FROM M.ID_EMPRESA",
            "SELECT 'safe movement ' || M.CODIGO AS ONDE, M.ID_EMPRESA AS A, X.EMPRESA AS B, 'its register ' || X.ID AS OUTRO "
            "FROM COFRE_MOVIMENTO M JOIN CAIXA X ON X.ID = M.ID_CAIXA WHERE X.EMPRESA IS DISTINCT FROM M.ID_EMPRESA",
            "SELECT 'the record of key ' || K.CHAVE AS ONDE, K.EMPRESA AS A, V.EMPRESA AS B, 'its sale ' || V.CODIGO AS OUTRO "
            "FROM NFE_CHAVES K JOIN VENDAS V ON V.CODIGO = K.ID_VENDA WHERE V.EMPRESA IS DISTINCT FROM K.EMPRESA",
        };
        // one statement: preparing is most of what each costs
        QStringList uniao;
        for (const char* sql : pares)
            uniao << QString::fromLatin1(sql);
        for (Consulta q(m_c, uniao.join(QStringLiteral(" UNION ALL "))); !q.Fim(); q.Proxima())
                Erro(QStringLiteral("%1 is company %2, %3 company %4").arg(q.S("ONDE"), q.S("A"), q.S("OUTRO"), q.S("B")));
    }

    // No number is used inside a voiding asked or registered: no row holding one of its numbers (of
    // its company, model and series) has a document signed, sent or concluded under it, and no
    // counter sale took one (a rejected note keeping its number while the manager voids it is no use).
    void NenhumNumeroUsadoNaInutilizacao()
    {
        const auto linhas = Linhas(QStringLiteral(
            "SELECT I.ID, I.ESTADO, I.INICIAL, I.FINAL, V.CODIGO, V.NUMERO_NOTAFISCAL, COALESCE(V.NFE_SITUACAOCODIGO, '') FROM "
            "NFE_INUTILIZACOES I JOIN VENDAS V ON V.EMPRESA = I.EMPRESA AND TRIM(V.MODELO) = I.MODELO AND "
            "COALESCE(TRIM(V.SERIE), '') IN ('', TRIM(I.SERIE)) AND V.NUMERO_NOTAFISCAL BETWEEN I.INICIAL AND I.FINAL WHERE "
            "I.ESTADO IN ('PEDIDA', 'INUTILIZADA') AND COALESCE(TRIM(V.NFE_SITUACAOCODIGO), '') NOT IN ('I', '5', 'G') AND "
            "COALESCE(TRIM(V.OPERACAO), '') <> 'I' AND (V.NFE_ASSINADO = 'SIM' OR V.NFE_TRANSMITIDO IN ('SIM', 'OFFLINE') OR "
            "V.STATUS = 'SIM' OR TRIM(V.NFE_SITUACAOCODIGO) IN ('100', '150', '103', '105', '204', '110', '205', '301', '302', "
            "'303') OR (I.MODELO = '65' AND V.STATUS = 'ABERTO'))"));
        for (const QStringList& l : linhas)
            Erro(QStringLiteral("sale %1 uses number %2 inside voiding %3 (%4, numbers %5 to %6), situation '%7'")
                     .arg(l[4], l[5], l[0], l[1], l[2], l[3], l[6]));
    }

    // An issued NF-e's receivables are its document's instalments, once: each title its `dup` (number
    // and value), no more, no less, settled or not. A denied one keeps none open: it posts nothing.
    void TitulosDaNFeUmaVez()
    {
        QMap<int, QStringList> titulos, abertos;
        for (Consulta q(m_c, QStringLiteral("SELECT IDVENDA, PARCELA, CAST(COALESCE(VALOR, 0) + %1 AS VARCHAR(40)) AS VALOR, "
                                            "COALESCE(QUITADO, 'NAO') AS QUITADO FROM FIN_CTARECEBER R WHERE IDVENDA > 0 AND "
                                            "COALESCE(ESPECIE, '') <> 'CARTAO' ORDER BY IDVENDA, PARCELA, CODIGO")
                                 .arg(QLatin1String(kAbatidoPorDevolucoes)));
             !q.Fim(); q.Proxima()) {
            const QString t = QStringLiteral("%1=%2").arg(q.I("PARCELA")).arg(q.M("VALOR").ToXml(2));
            titulos[q.I("IDVENDA")] << t;
            if (q.S("QUITADO") != u"SIM")
                abertos[q.I("IDVENDA")] << t;
        }
        static const QRegularExpression dup(QStringLiteral("<dup>\\s*<nDup>(\\d+)</nDup>.*?<vDup>([0-9.]+)</vDup>"),
                                            QRegularExpression::DotMatchesEverythingOption);
        for (const Venda& v : m_vendas) {
            const bool nfe = v.tipoNF == u"NFE" || v.modelo == u"55";
            if (!nfe || v.Inutilizada() || v.Cancelada() || !Chave44(v.chave))
                continue;
            if (StatusDenegado(v.situacao)) {
                if (!abertos.value(v.codigo).isEmpty())
                    Erro(QStringLiteral("%1 is denied and keeps open receivables [%2]").arg(Nome(v), abertos.value(v.codigo).join(u' ')));
                continue;
            }
            if (v.status != u"SIM" || !m_ctx.compararArquivos ||
                (v.tipoPagamento != u"FPCREDITOLOJA" && v.tipoPagamento != u"FBOLETO"))
                continue;
            QFile f(CaminhoCaravo(v.arquivo));
            if (v.arquivo.isEmpty() || !f.open(QIODevice::ReadOnly))
                continue;
            const QString xml = QString::fromUtf8(f.readAll());
            if (!xml.contains(v.chave))
                continue;
            QStringList diz;
            for (auto it = dup.globalMatch(xml); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                diz << QStringLiteral("%1=%2").arg(m.captured(1).toInt()).arg(Currency::ParseXml(m.captured(2)).ToXml(2));
            }
            QStringList tem = titulos.value(v.codigo);
            diz.sort();
            tem.sort();
            if (tem != diz)
                Erro(QStringLiteral("%1: receivables [%2], its document's instalments [%3]")
                         .arg(Nome(v), tem.join(u' '), diz.join(u' ')));
        }
    }

    // Returns never pass what was sold: every issued, live return references a document of its
    // company (a customer's an authorised, live outgoing sale, never a return or an entry; a return
    // to a supplier a purchase whose goods entered the stock and were not reversed),
    // carries only its products, and all its returns together give back no more than it carried.
    void DevolucoesNaoPassamDoVendido()
    {
        struct Referencia
        {
            int empresa = 0;
            bool doCliente = true;
            QString chave;
            QList<int> notas;
        };
        QMap<std::pair<int, QString>, Referencia> referencias;
        for (Consulta q(m_c, QStringLiteral("SELECT CODIGO, EMPRESA, OPERACAO, CHAVE_NFE_REFERENCIADA FROM VENDAS WHERE "
                                            "FINALIDADE = '3' AND TRIM(NFE_SITUACAOCODIGO) IN ('100', '150', '7') AND "
                                            "COALESCE(OPERACAO, '') <> 'CANCELADA'"));
             !q.Fim(); q.Proxima()) {
            const bool doCliente = q.S("OPERACAO") != u"SAIDA";
            Referencia& r = referencias[{q.I("EMPRESA"), SoDigitos(q.S("CHAVE_NFE_REFERENCIADA")) + (doCliente ? u'E' : u'S')}];
            r.empresa = q.I("EMPRESA");
            r.chave = SoDigitos(q.S("CHAVE_NFE_REFERENCIADA"));
            r.doCliente = doCliente;
            r.notas << q.I("CODIGO");
        }
        for (const Referencia& r : referencias) {
            const QString notas = [&] {
                QStringList l;
                for (int n : r.notas)
                    l << QString::number(n);
                return l.join(QStringLiteral(", "));
            }();
            QMap<int, Currency> carregado;
            if (r.doCliente) {
                Consulta v(m_c, QStringLiteral("SELECT CODIGO FROM VENDAS WHERE EMPRESA = :E AND TRIM(NFE_CHAVEACESSO) = :K AND "
                                               "TRIM(NFE_SITUACAOCODIGO) IN ('100', '150') AND COALESCE(TRIM(OPERACAO), '') NOT IN ('CANCELADA', "
                                               "'ENTRADA') AND COALESCE(TRIM(FINALIDADE), '0') = '0'"),
                           {{QStringLiteral("E"), r.empresa}, {QStringLiteral("K"), r.chave}});
                if (v.Fim()) {
                    Erro(QStringLiteral("returns %1 reference %2, which is no authorised, live sale of company %3")
                             .arg(notas, r.chave)
                             .arg(r.empresa));
                    continue;
                }
                for (Consulta i(m_c, QStringLiteral("SELECT ID_PRODUTO, ") + Exato("I.QUANTIDADE", "QTD") +
                                         QStringLiteral(" FROM VENDAS_ITENS I WHERE I.CODIGO = :C AND COALESCE(I.STATUS, '') <> 'C'"),
                                {{QStringLiteral("C"), v.I("CODIGO")}});
                     !i.Fim(); i.Proxima())
                    carregado[i.I("ID_PRODUTO")] += i.M("QTD");
            } else {
                Consulta c(m_c, QStringLiteral("SELECT MIN(CODIGO) AS CODIGO FROM COMPRAS WHERE EMPRESA = :E AND TRIM(CHAVE_NFE) = :K "
                                               "AND ATUALIZADO = 'SIM'"),
                           {{QStringLiteral("E"), r.empresa}, {QStringLiteral("K"), r.chave}});
                if (c.V("CODIGO").isNull()) {
                    Erro(QStringLiteral("returns %1 reference %2, which is no purchase of company %3 whose goods are in stock").arg(notas, r.chave).arg(r.empresa));
                    continue;
                }
                for (Consulta i(m_c, QStringLiteral("SELECT IDPRODUTO, ") +
                                         Exato("CASE WHEN COALESCE(I.QTD_SALDO, 0) > 0 THEN I.QTD_SALDO ELSE COALESCE(I.QUANTIDADE, 0) END",
                                               "QTD") +
                                         QStringLiteral(" FROM COMPRAS_ITENS I WHERE I.CODIGO = :C"),
                                {{QStringLiteral("C"), c.I("CODIGO")}});
                     !i.Fim(); i.Proxima())
                    carregado[i.I("IDPRODUTO")] += i.M("QTD");
            }
            QMap<int, Currency> devolvido;
            for (int nota : r.notas)
                for (Consulta i(m_c, QStringLiteral("SELECT ID_PRODUTO, ") + Exato("I.QUANTIDADE", "QTD") +
                                         QStringLiteral(" FROM VENDAS_ITENS I WHERE I.CODIGO = :C"),
                                {{QStringLiteral("C"), nota}});
                     !i.Fim(); i.Proxima())
                    devolvido[i.I("ID_PRODUTO")] += i.M("QTD");
            for (auto it = devolvido.begin(); it != devolvido.end(); ++it)
                if (it.value() > carregado.value(it.key()))
                    Erro(QStringLiteral("returns %1 give back %2 of product %3 of %4, which carried %5")
                             .arg(notas, it.value().ToXml(4))
                             .arg(it.key())
                             .arg(r.chave, carregado.value(it.key()).ToXml(4)));
        }
    }

    static QString Nome(const Venda& v) { return v.Nome(); }
    static bool StatusDenegado(const QString& s) { return s == u"110" || s == u"205" || s == u"301" || s == u"302" || s == u"303"; }

    TCrvConexao& m_c;
    const ContextoInvariantes& m_ctx;
    QList<Venda> m_vendas; // the fiscal rows
    QList<Venda> m_todas;  // every sale and note
    QMap<int, Documento> m_documentos;
    std::map<std::pair<int, QString>, QMap<int, QList<const Venda*>>> m_linhas;
    QMap<std::pair<int, QString>, QSet<int>> m_pendentesPorModelo;
    QMap<std::pair<int, QString>, int> m_sequencias;
    QStringList m_erros;
};

// Violations a test of the running suite left on purpose.
QSet<QString>& Toleradas(const QString& suite)
{
    static QString dono;
    static QSet<QString> toleradas;
    if (dono != suite) {
        dono = suite;
        toleradas.clear();
    }
    return toleradas;
}

QString SuiteAtual()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? QString::fromUtf8(info->test_suite_name()) : QString();
}

} // namespace

QStringList VerificarInvariantesFiscais(TCrvConexao& conexao, const ContextoInvariantes& contexto)
{
    return Verificacao(conexao, contexto).Executar();
}

void TesteComInvariantesFiscais::DispensarInvariantesFiscais(const char* motivo)
{
    m_dispensa = QString::fromUtf8(motivo);
}

namespace {

// The program's connection while it is open (a test of a closed or dropped database has none).
TCrvConexao* ConexaoAberta()
{
    TCrvConexao* c = ConexaoPrincipal();
    return c && c->Connected() ? c : nullptr;
}

} // namespace

void TesteComInvariantesFiscais::ConferirInvariantesFiscais(ContextoInvariantes contexto)
{
    if (!m_dispensa.isEmpty() || !ConexaoAberta())
        return;
    contexto.compararArquivos = contexto.compararArquivos && !m_arquivosDeAmostra;
    if (!contexto.memoria)
        contexto.memoria = m_memoria;
    const QSet<QString>& toleradas = Toleradas(SuiteAtual());
    QStringList erros;
    try {
        erros = VerificarInvariantesFiscais(*ConexaoPrincipal(), contexto);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "fiscal invariants not checked: " << e.what();
        return;
    }
    for (const QString& e : erros)
        if (!toleradas.contains(e)) {
            m_relatadas << e;
            ADD_FAILURE() << "fiscal invariant: " << e.toStdString();
        }
}

void TesteComInvariantesFiscais::TearDown()
{
    if (!ConexaoAberta())
        return;
    ContextoInvariantes contexto;
    contexto.compararArquivos = !m_arquivosDeAmostra;
    contexto.memoria = m_memoria;
    if (m_dispensa.isEmpty()) {
        const QSet<QString>& toleradas = Toleradas(SuiteAtual());
        try {
            for (const QString& e : VerificarInvariantesFiscais(*ConexaoPrincipal(), contexto))
                if (!toleradas.contains(e) && !m_relatadas.contains(e))
                    ADD_FAILURE() << "fiscal invariant: " << e.toStdString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "fiscal invariants not checked: " << e.what();
        }
    } else {
        // what it leaves is the suite's known state from now on
        QStringList erros;
        try {
            erros = VerificarInvariantesFiscais(*ConexaoPrincipal(), contexto);
        } catch (const std::exception&) {
        }
        Toleradas(SuiteAtual()).unite(QSet<QString>(erros.begin(), erros.end()));
    }
    m_relatadas.clear();
    m_dispensa.clear();
    m_memoria = std::make_shared<MemoriaInvariantes>(); // a test that sets up again starts afresh
}

} // namespace caravo::test
