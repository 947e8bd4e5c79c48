#include "uSintegra.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QHash>
#include <QSet>
#include <optional>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "ComportamentoTelas.h"
#include "CrvQuery.h"
#include "CrvUtil.h"
#include "DialogService.h"
#include "EstSearchDialog.h"
#include "GeraSintegra.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"
#include "TextCodec.h"
#include "uCadastroComum.h"
#include "VendaQueConta.h"

using namespace GeraSintegra;

std::function<QDate()> TFrmSintegra::Hoje = [] { return QDate::currentDate(); };
std::function<QString(QWidget*, const QString&)> TFrmSintegra::EscolherArquivo = [](QWidget* dono, const QString& proposto) {
    return QFileDialog::getSaveFileName(dono, QStringLiteral("Salvar Arquivo"), PastaDialogoArquivo(proposto), QStringLiteral("Arquivos Texto (*.txt)"));
};

namespace {

// Authorised ('100', '150' out of time), cancelled, voided, denied (each code SEFAZ gives).
const char* kSituacoes50 = "('100','150','3','5','110','205','301','302','303')";

TQueryPtr Abrir(const QString& sql, const TParametrosSintegra& p, const QVariantHash& outros = {})
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    if (TCrvParam* x = q->FindParam(QStringLiteral("EMPRESA")))
        x->SetAsInteger(p.Empresa);
    if (TCrvParam* x = q->FindParam(QStringLiteral("DT1")))
        x->SetAsDate(p.Inicio);
    if (TCrvParam* x = q->FindParam(QStringLiteral("DT2")))
        x->SetAsDate(p.Fim);
    for (auto it = outros.begin(); it != outros.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q;
}

QString Situacao50(const QString& codigo)
{
    if (codigo == QLatin1String("3"))
        return QStringLiteral("S");
    if (codigo == QLatin1String("5"))
        return QStringLiteral("4");
    static const QStringList denegadas{QStringLiteral("110"), QStringLiteral("205"), QStringLiteral("301"),
                                       QStringLiteral("302"), QStringLiteral("303"), QStringLiteral("6")};
    if (denegadas.contains(codigo))
        return QStringLiteral("2");
    return QStringLiteral("N");
}

QString Texto(TCrvQuery& q, const char* c) { return q.FieldByName(QLatin1String(c)).AsString().trimmed(); }

// The items' taxation read from the saved XML of each sale, once per sale.
class TTributacaoDoXml
{
public:
    std::optional<GeraSintegra::TTributacaoItem> Item(int venda, const QString& arquivo, int item)
    {
        auto it = m_vendas.find(venda);
        if (it == m_vendas.end())
            it = m_vendas.insert(venda, Ler(arquivo));
        const auto i = it->find(item);
        if (i == it->end())
            return std::nullopt;
        return *i;
    }

private:
    static QHash<int, GeraSintegra::TTributacaoItem> Ler(const QString& arquivo)
    {
        QHash<int, GeraSintegra::TTributacaoItem> itens;
        if (arquivo.trimmed().isEmpty())
            return itens;
        try {
            TNFe nfe;
            TNFeR leitor(&nfe);
            if (!leitor.Leitor.CarregarArquivo(CaminhoCaravo(arquivo.trimmed())) || !leitor.LerXml())
                return itens;
            for (int i = 0; i < nfe.Det.Count(); ++i)
                itens.insert(nfe.Det.Items(i).Prod.nItem, GeraSintegra::TributacaoDoItem(nfe, i));
        } catch (const std::exception&) {
            // an unreadable file leaves its lines without CST, counted by the caller
        }
        return itens;
    }
    QHash<int, QHash<int, GeraSintegra::TTributacaoItem>> m_vendas;
};
Currency Valor(TCrvQuery& q, const char* c) { return q.FieldByName(QLatin1String(c)).AsCurrency(); }

// A consumer line's ICMS base: the one its document stated, kept on the line; a line kept before
// lines held it had its document state the product value as the base where it owed ICMS.
constexpr const char* kBaseDaLinha =
    "COALESCE(I.BASE_ICMS, CASE WHEN I.VLR_ICMS > 0 THEN CAST(I.QUANTIDADE * I.VLR_UNIT AS NUMERIC(18,2)) ELSE 0 END)";

} // namespace

QStringList GerarLinhasSintegra(const TParametrosSintegra& p, int* semTributacao)
{
    const TParametrosEmpresa& e = Parametros->Empresa;
    QStringList linhas;
    linhas << Registro10(e.CNPJ, e.IE, e.Nome, e.UF, e.Cidade, e.Fone, p.Convenio, p.Natureza, p.Finalidade, p.Inicio, p.Fim);
    linhas << Registro11(e.Endereco, e.Numero, e.Complemento, e.Bairro, QString::number(e.Cep), BuscarNomeAdministrador(e.IDAdm), e.Fone);

    // 50: one record per note, CFOP and rate. A customer's registration is the one the customer
    // form keeps and the note states (RG_IE holds a person's identity card).
    TQueryPtr q50 = Abrir(QStringLiteral(
        "SELECT F.CPF_CNPJ AS DOC, F.RG_IE AS IE, CAST(C.DATA AS DATE) AS DATA, F.END_UF AS UF, C.MODELO, C.SERIE, "
        "C.NOTAFISCAL AS NUMERO, I.CFOP_ENTRADA AS CFOP, 'T' AS EMITENTE, 'N' AS SITUACAO, I.ICMS AS ALIQ, "
        "SUM(I.VL_TOTAL) AS TOTAL, SUM(I.ICMS_BASECALCULO) AS BASE, SUM(I.ICMS_VALOR) AS ICMS "
        "FROM COMPRAS C JOIN COMPRAS_ITENS I ON I.CODIGO = C.CODIGO LEFT JOIN CAD_FORNECEDOR F ON F.CODIGO = C.FORNECEDOR "
        "WHERE C.EMPRESA = :EMPRESA AND CAST(C.DATA AS DATE) BETWEEN :DT1 AND :DT2 AND C.MODELO = '55' AND COALESCE(C.SERIE, '') <> '920' "
        "GROUP BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 "
        "UNION ALL "
        "SELECT CL.CPF_CNPJ, CL.INSC_ESTADUAL, CAST(V.EMISSAO AS DATE), CL.END_UF, V.MODELO, V.SERIE, V.NUMERO_NOTAFISCAL, I.CFOP, 'P', "
        "V.NFE_SITUACAOCODIGO, I.ICMS, SUM(I.VLR_TOTAL), SUM(I.BASE_ICMS), SUM(I.VLR_ICMS) "
        "FROM VENDAS V JOIN VENDAS_ITENS I ON I.CODIGO = V.CODIGO LEFT JOIN CAD_CLIENTES CL ON CL.CODIGO = V.ID_CLIENTE "
        "JOIN CAD_CFOP CF ON CF.CODIGO = I.CFOP "
        "WHERE V.EMPRESA = :EMPRESA AND CAST(V.EMISSAO AS DATE) BETWEEN :DT1 AND :DT2 AND V.MODELO = '55' AND "
        "COALESCE(V.SERIE, '') <> '920' AND V.NFE_SITUACAOCODIGO IN ") + QLatin1String(kSituacoes50) + QStringLiteral(
        " AND CF.OPERACAO IN ('E', 'S') GROUP BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 ORDER BY 3, 7, 8"), p);
    int n50 = 0;
    for (q50->First(); !q50->Eof(); q50->Next(), ++n50) {
        const QString ie = Texto(*q50, "IE");
        linhas << Registro50(Texto(*q50, "DOC"), ie.isEmpty() ? QStringLiteral("ISENTO") : ie, q50->FieldByName(QStringLiteral("DATA")).AsDate(),
                             Texto(*q50, "UF"), Texto(*q50, "MODELO"), Texto(*q50, "SERIE"), Texto(*q50, "NUMERO"), Texto(*q50, "CFOP"),
                             Texto(*q50, "EMITENTE"), Valor(*q50, "TOTAL"), Valor(*q50, "BASE"), Valor(*q50, "ICMS"), Currency(),
                             Currency(), Valor(*q50, "ALIQ"), Situacao50(Texto(*q50, "SITUACAO")));
    }

    // 54: one record per item of the same notes; value = quantity × unit price, with its discount.
    QSet<QString> produtos;
    TQueryPtr q54 = Abrir(QStringLiteral(
        "SELECT F.CPF_CNPJ AS DOC, C.MODELO, C.SERIE, C.NOTAFISCAL AS NUMERO, I.CFOP_ENTRADA AS CFOP, "
        // purchase entry keeps the origin and the CST (or, without one, the CSOSN) as numbers: three digits here
        "CASE WHEN I.IDCSTICMS BETWEEN 0 AND 99 AND COALESCE(I.IDCSTORIGEM, 0) BETWEEN 0 AND 8 "
        "THEN CAST(COALESCE(I.IDCSTORIGEM, 0) AS VARCHAR(1)) || LPAD(CAST(I.IDCSTICMS AS VARCHAR(2)), 2, '0') "
        "WHEN I.IDCSOSNICMS BETWEEN 101 AND 999 THEN CAST(I.IDCSOSNICMS AS VARCHAR(3)) ELSE '' END AS CST, "
        "ROW_NUMBER() OVER (PARTITION BY C.CODIGO ORDER BY I.ID) AS ITEM, I.IDPRODUTO AS PRODUTO, I.QUANTIDADE AS QTD, "
        "CAST(COALESCE(I.QUANTIDADE, 0) * COALESCE(I.VL_UNITARIO, 0) AS NUMERIC(18,2)) AS VALOR, I.DESCONTO_VLR AS DESCONTO, "
        "I.ICMS_BASECALCULO AS BASE, I.VBCST AS BASEST, I.IPI_VALOR AS IPI, I.ICMS AS ALIQ, CAST(C.DATA AS DATE) AS DATA, "
        "CAST(NULL AS INTEGER) AS VENDA, CAST(NULL AS VARCHAR(1000)) AS ARQUIVO "
        "FROM COMPRAS C JOIN COMPRAS_ITENS I ON I.CODIGO = C.CODIGO LEFT JOIN CAD_FORNECEDOR F ON F.CODIGO = C.FORNECEDOR "
        "WHERE C.EMPRESA = :EMPRESA AND CAST(C.DATA AS DATE) BETWEEN :DT1 AND :DT2 AND C.MODELO = '55' AND COALESCE(C.SERIE, '') <> '920' "
        "UNION ALL "
        "SELECT CL.CPF_CNPJ, V.MODELO, V.SERIE, V.NUMERO_NOTAFISCAL, I.CFOP, I.IDCSTCSOSN, I.ITEM, I.ID_PRODUTO, "
        "I.QUANTIDADE, CAST(COALESCE(I.QUANTIDADE, 0) * COALESCE(I.VLR_UNIT, 0) AS NUMERIC(18,2)), I.VLR_DESCONTO, I.BASE_ICMS, "
        "I.BICMS_ST, I.VLR_IPI, I.ICMS, CAST(V.EMISSAO AS DATE), V.CODIGO, V.NFE_ARQUIVO "
        "FROM VENDAS V JOIN VENDAS_ITENS I ON I.CODIGO = V.CODIGO LEFT JOIN CAD_CLIENTES CL ON CL.CODIGO = V.ID_CLIENTE "
        "JOIN CAD_CFOP CF ON CF.CODIGO = I.CFOP "
        "WHERE V.EMPRESA = :EMPRESA AND CAST(V.EMISSAO AS DATE) BETWEEN :DT1 AND :DT2 AND V.MODELO = '55' AND "
        "COALESCE(V.SERIE, '') <> '920' AND V.NFE_SITUACAOCODIGO IN ") + QLatin1String(kSituacoes50) + QStringLiteral(
        " AND CF.OPERACAO IN ('E', 'S') ORDER BY 16, 4, 7"), p);
    int n54 = 0;
    int semCST = 0;
    TTributacaoDoXml doXml;
    for (q54->First(); !q54->Eof(); q54->Next(), ++n54) {
        produtos.insert(Texto(*q54, "PRODUTO"));
        QString cst = Texto(*q54, "CST");
        Currency baseST = Valor(*q54, "BASEST");
        const int venda = q54->FieldByName(QStringLiteral("VENDA")).AsInteger();
        if (venda > 0 && cst.isEmpty()) {
            // a line written before lines kept their CST: its document's XML says it
            if (const auto t = doXml.Item(venda, Texto(*q54, "ARQUIVO"), q54->FieldByName(QStringLiteral("ITEM")).AsInteger())) {
                cst = t->CST;
                baseST = t->BaseST;
            }
            if (cst.isEmpty())
                ++semCST;
        }
        linhas << Registro54(Texto(*q54, "DOC"), Texto(*q54, "MODELO"), Texto(*q54, "SERIE"), Texto(*q54, "NUMERO"), Texto(*q54, "CFOP"),
                             cst, Texto(*q54, "ITEM"), Texto(*q54, "PRODUTO"), Valor(*q54, "QTD"), Valor(*q54, "VALOR"),
                             Valor(*q54, "DESCONTO"), Valor(*q54, "BASE"), baseST, Valor(*q54, "IPI"), Valor(*q54, "ALIQ"));
    }
    if (semTributacao)
        *semTributacao = semCST;

    // 61 and 61R: consumer documents (NFC-e and series 920 notes), authorised.
    const QString consumidor = QStringLiteral(
        "V.EMPRESA = :EMPRESA AND CAST(V.EMISSAO AS DATE) BETWEEN :DT1 AND :DT2 AND V.NFE_SITUACAOCODIGO IN ('100','150') AND "
        "(V.MODELO = '65' OR (V.MODELO = '55' AND V.SERIE = '920'))");
    TQueryPtr q61 = Abrir(QStringLiteral(
        "SELECT CAST(V.EMISSAO AS DATE) AS DATA, V.MODELO, V.SERIE, I.ICMS AS ALIQ, MIN(V.NUMERO_NOTAFISCAL) AS INICIAL, "
        "MAX(V.NUMERO_NOTAFISCAL) AS FINAL, SUM(I.VLR_TOTAL) AS TOTAL, SUM(") + QLatin1String(kBaseDaLinha) + QStringLiteral(") AS BASE, "
        "SUM(I.VLR_ICMS) AS ICMS "
        "FROM VENDAS V JOIN VENDAS_ITENS I ON I.CODIGO = V.CODIGO WHERE ") + consumidor + QStringLiteral(
        " AND COALESCE(I.STATUS, '') <> 'C' GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4"), p);
    int n61 = 0;
    for (q61->First(); !q61->Eof(); q61->Next(), ++n61)
        linhas << Registro61(Texto(*q61, "MODELO"), QStringLiteral("D"), Texto(*q61, "SERIE"), q61->FieldByName(QStringLiteral("DATA")).AsDate(),
                             Texto(*q61, "INICIAL"), Texto(*q61, "FINAL"), Valor(*q61, "TOTAL"), Valor(*q61, "BASE"), Valor(*q61, "ICMS"),
                             Currency(), Currency(), Valor(*q61, "ALIQ"));
    TQueryPtr q61R = Abrir(QStringLiteral(
        "SELECT EXTRACT(MONTH FROM V.EMISSAO) AS MES, EXTRACT(YEAR FROM V.EMISSAO) AS ANO, I.ID_PRODUTO AS PRODUTO, I.ICMS AS ALIQ, "
        "SUM(I.QUANTIDADE) AS QTD, SUM(I.VLR_TOTAL) AS VALOR, SUM(") + QLatin1String(kBaseDaLinha) + QStringLiteral(") AS BASE "
        "FROM VENDAS V JOIN VENDAS_ITENS I ON I.CODIGO = V.CODIGO WHERE ") + consumidor + QStringLiteral(
        " AND COALESCE(I.STATUS, '') <> 'C' GROUP BY 1, 2, 3, 4 ORDER BY 2, 1, 3, 4"), p);
    int n61R = 0;
    for (q61R->First(); !q61R->Eof(); q61R->Next(), ++n61R) {
        produtos.insert(Texto(*q61R, "PRODUTO"));
        const QString mesAno = QStringLiteral("%1%2").arg(q61R->FieldByName(QStringLiteral("MES")).AsInteger(), 2, 10, QLatin1Char('0'))
                                   .arg(q61R->FieldByName(QStringLiteral("ANO")).AsInteger());
        linhas << Registro61R(mesAno, Texto(*q61R, "PRODUTO"), Valor(*q61R, "QTD"), Valor(*q61R, "VALOR"), Valor(*q61R, "BASE"),
                              Valor(*q61R, "ALIQ"));
    }

    // 74: the stock as of the inventory date (purchases in, authorised notes out).
    int n74 = 0;
    if (p.Inventario) {
        TQueryPtr q74 = Abrir(QStringLiteral(
            "SELECT P.CODIGO, P.PRC_CUSTO, "
            "COALESCE((SELECT SUM(I.QUANTIDADE) FROM COMPRAS_ITENS I JOIN COMPRAS C ON C.CODIGO = I.CODIGO "
            "WHERE I.IDPRODUTO = P.CODIGO AND C.EMPRESA = :EMPRESA AND C.ORIGEM = 'XML' AND CAST(C.DATA AS DATE) < :DATA), 0) "
            "- COALESCE((SELECT SUM(I.QUANTIDADE) FROM VENDAS_ITENS I JOIN VENDAS V ON V.CODIGO = I.CODIGO "
            "WHERE I.ID_PRODUTO = P.CODIGO AND V.EMPRESA = :EMPRESA AND V.NFE_SITUACAOCODIGO IN ('100','150') "
            "AND COALESCE(I.STATUS, '') <> 'C' AND CAST(V.EMISSAO AS DATE) < :DATA), 0) AS SALDO "
            "FROM CAD_PRODUTOS P WHERE P.EMPRESA = :EMPRESA ORDER BY P.DESCRICAO"),
                              p, {{QStringLiteral("DATA"), p.DataInventario}});
        const QString ie = Parametros->Empresa.IE.trimmed().isEmpty() ? QStringLiteral("ISENTO") : Parametros->Empresa.IE;
        for (q74->First(); !q74->Eof(); q74->Next()) {
            const Currency saldo = Valor(*q74, "SALDO");
            if (saldo <= Currency())
                continue;
            produtos.insert(Texto(*q74, "CODIGO"));
            linhas << Registro74(q74->FieldByName(QStringLiteral("CODIGO")).AsInteger(), QStringLiteral("1"), QStringLiteral("0").repeated(14),
                                 p.DataInventario, saldo, Valor(*q74, "PRC_CUSTO"), ie, Parametros->Empresa.UF);
            ++n74;
        }
    }

    // 75: every product code the file names.
    QList<int> codigos;
    for (const QString& c : std::as_const(produtos))
        if (c.toInt() > 0)
            codigos << c.toInt();
    std::sort(codigos.begin(), codigos.end());
    for (int codigo : std::as_const(codigos)) {
        TQueryPtr q = Abrir(QStringLiteral("SELECT CODIGO, DESCRICAO, UNIDADE, ID_NCM FROM CAD_PRODUTOS WHERE CODIGO = :CODIGO"), p,
                            {{QStringLiteral("CODIGO"), codigo}});
        linhas << Registro75(QString::number(codigo), q->IsEmpty() ? QString() : Texto(*q, "ID_NCM"),
                             q->IsEmpty() ? QString() : Texto(*q, "DESCRICAO"), p.Inicio, p.Fim,
                             q->IsEmpty() ? QString() : Texto(*q, "UNIDADE"), Currency(), Currency(), Currency(), Currency());
    }

    const QString r90 = Registro90(Parametros->Empresa.CNPJ, Parametros->Empresa.IE, n50, 0, 0, n54, n61, n61R, n74,
                                   static_cast<int>(codigos.size()));
    const auto partes = r90.split(QStringLiteral("##"));
    for (const QString& parte : partes)
        if (!parte.isEmpty())
            linhas << parte;
    return linhas;
}

int VendasSemDocumentoFiscal(const TParametrosSintegra& p)
{
    return Abrir(QStringLiteral("SELECT COUNT(*) FROM VENDAS V WHERE V.EMPRESA = :EMPRESA AND CAST(V.EMISSAO AS DATE) BETWEEN :DT1 "
                                "AND :DT2 AND ") + CondicaoVendaQueConta(QStringLiteral("V")) +
                     QStringLiteral(" AND COALESCE(V.NFE_SITUACAOCODIGO, '') NOT IN ('100', '150')"),
                 p)
        ->Fields(0)
        .AsInteger();
}

void GravarArquivoSintegra(const QString& arquivo, const QStringList& linhas)
{
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly))
        throw ESintegra(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(arquivo, f.errorString()));
    for (const QString& l : linhas)
        f.write(ParaWin1252(l) + "\r\n");
    if (!f.commit())
        throw ESintegra(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(arquivo, f.errorString()));
}

TEditDataSintegra::TEditDataSintegra(QWidget* parent) : QLineEdit(parent)
{
    setInputMask(QStringLiteral("99/99/9999;_"));
}

QDate TEditDataSintegra::date() const { return QDate::fromString(text(), QStringLiteral("dd/MM/yyyy")); }

void TEditDataSintegra::setDate(const QDate& data) { setText(data.toString(QStringLiteral("dd/MM/yyyy"))); }

TFrmSintegra::TFrmSintegra(QWidget* parent) : TFrmBaseHeranca(parent)
{
    setWindowTitle(QStringLiteral("Sintegra"));
    FrmFrameBarraTop1->LblBarraTitulo->setText(QStringLiteral("Sintegra"));
    auto* l = new QFormLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({QStringLiteral("1 - Convênio 57/95 Versão 31/99 Alt. 30/02"),
                         QStringLiteral("2 - Convênio 57/95 Versão 69/02 Alt. 142/02  "), QStringLiteral("3 - Convênio 57/95 Alt. 76/03")});
    ComboBox1->setCurrentIndex(2);
    ComboBox1->setEnabled(false);
    l->addRow(QStringLiteral("Convênio"), ComboBox1);
    ComboBox2 = new QComboBox(this);
    ComboBox2->addItems({QStringLiteral("1 - Interestaduais - Somente operações sujeitas ao regime de Substituição Tributária"),
                         QStringLiteral("2 - Interestaduais - Operações com ou sem Substituição Tributária"),
                         QStringLiteral("3 - Totalidade das operações do informante")});
    ComboBox2->setCurrentIndex(2);
    ComboBox2->setEnabled(false);
    l->addRow(QStringLiteral("Natureza das Operações Informadas"), ComboBox2);
    ComboBox3 = new QComboBox(this);
    ComboBox3->addItems({QStringLiteral("1 - Normal"), QStringLiteral("2 - Retificação Total de Arquivo"),
                         QStringLiteral("5 - Desfazimento de Arquivo")});
    l->addRow(QStringLiteral("Finalidade"), ComboBox3);
    DateEditInicio = new TEditDataSintegra(this);
    DateEditInicio->setObjectName(QStringLiteral("DateEditInicio"));
    DateEditFim = new TEditDataSintegra(this);
    DateEditFim->setObjectName(QStringLiteral("DateEditFim"));
    DateEditInventario = new TEditDataSintegra(this);
    DateEditInventario->setObjectName(QStringLiteral("DateEditInventario"));
    l->addRow(QStringLiteral("Inicial"), DateEditInicio);
    l->addRow(QStringLiteral("Final"), DateEditFim);
    CheckBox1 = new QCheckBox(QStringLiteral("Gerar Inventário"), this);
    l->addRow(CheckBox1, DateEditInventario);
    Button1 = new QPushButton(QStringLiteral("Gerar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // a way out of the dialog besides the window's frame, as its sibling dialogs have
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setAutoDefault(false);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(Button1);
    botoes->addWidget(btnSair);
    l->addRow(botoes);
    LayoutPrincipal->addLayout(l);
    connect(btnSair, &QPushButton::clicked, this, [this] { close(); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        try {
            Button1Click();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    });
}

void TFrmSintegra::FormShow()
{
    TFrmBaseHeranca::FormShow();
    const QDate hoje = Hoje();
    const QDate primeiro(hoje.year(), hoje.month(), 1);
    DateEditInicio->setDate(primeiro.addMonths(-1));
    DateEditFim->setDate(primeiro.addDays(-1));
    DateEditInventario->setDate(QDate(hoje.year() - 1, 12, 31));
}

bool TFrmSintegra::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    if (evento->key() != Qt::Key_Escape)
        return false;
    close();
    return true;
}

void TFrmSintegra::Button1Click()
{
    auto erro = [](const QString& texto) { CaixaErro(texto, QStringLiteral("Erro")); };
    const QDate fim = DateEditFim->date();
    const QDate inicio = DateEditInicio->date();
    if (!inicio.isValid() || !fim.isValid()) {
        erro(QStringLiteral("Intervalo de datas inválido."));
        DateEditInicio->setFocus();
        return;
    }
    if (inicio > fim) {
        erro(QStringLiteral("Data Final não pode ser menor que a inicial"));
        DateEditFim->setFocus();
        return;
    }
    if (fim > Hoje()) {
        erro(QStringLiteral("Data Final não pode ser maior que a data atual"));
        DateEditFim->setFocus();
        return;
    }
    // named after the company (its CNPJ), so two companies' files of one month never take each other's place
    const QString cnpj = SomenteDigitos(Parametros->Empresa.CNPJ);
    const QString proposto = PastaExecutavel() + QStringLiteral("Sintegra-") + (cnpj.isEmpty() ? QString() : cnpj + u'-') +
                             inicio.toString(QStringLiteral("MMyyyy")) + QStringLiteral(".txt");
    QString arquivo = EscolherArquivo ? EscolherArquivo(this, proposto) : QString();
    if (arquivo.isEmpty())
        return;
    if (QFileInfo(arquivo).suffix().isEmpty())
        arquivo += QStringLiteral(".txt");
    int semCST = 0;
    int semDocumento = 0;
    try {
        TParametrosSintegra p;
        p.Empresa = Sistema->Empresa();
        p.Inicio = inicio;
        p.Fim = fim;
        p.Convenio = QString::number(ComboBox1->currentIndex() + 1);
        p.Natureza = QString::number(ComboBox2->currentIndex() + 1);
        p.Finalidade = ComboBox3->currentText().left(1);
        p.Inventario = CheckBox1->isChecked();
        p.DataInventario = DateEditInventario->date();
        GravarArquivoSintegra(arquivo, GerarLinhasSintegra(p, &semCST));
        semDocumento = VendasSemDocumentoFiscal(p);
    } catch (const std::exception& e) {
        erro(QStringLiteral("Erro ao gerar arquivo do sintegra!\rErro: ") + TextoDaExcecao(e));
        return;
    }
    QString texto = QStringLiteral("Geração concluída");
    if (semCST > 0)
        texto += QStringLiteral("\r%1 item(ns) de notas próprias sem CST no registro 54 "
                                "(itens antigos sem o XML da nota).")
                     .arg(semCST);
    // receipts of the counter without a fiscal document (and NFC-e not yet authorised) are no
    // record of the file: the person is told, or a month of such sales looks lost
    if (semDocumento > 0)
        texto += QStringLiteral("\r%1 venda(s) do período sem documento fiscal autorizado (cupons não fiscais ou NFC-e "
                                "ainda não autorizadas) não entram no arquivo.")
                     .arg(semDocumento);
    CaixaInformacao(texto);
}

// Under the normal regime the line also keeps the ICMS base and value its document states.
void GravarTributacaoItensVenda(TCrvConexao& c, int venda, const TNFe& nfe)
{
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const GeraSintegra::TTributacaoItem t = GeraSintegra::TributacaoDoItem(nfe, i);
        QVariantHash p{{QStringLiteral("CST"), t.CST}, {QStringLiteral("BST"), ValorParametro(t.BaseST)},
                       {QStringLiteral("V"), venda}, {QStringLiteral("N"), nfe.Det.Items(i).Prod.nItem}};
        QString sql = QStringLiteral("UPDATE VENDAS_ITENS SET IDCSTCSOSN = :CST, BICMS_ST = :BST");
        // under the normal regime the line keeps the ICMS its document states, which the records
        // of its documents repeat
        if (nfe.Emit.CRT == crtRegimeNormal) {
            const TICMS& icms = nfe.Det.Items(i).Imposto.ICMS;
            sql += QStringLiteral(", BASE_ICMS = :BC, VLR_ICMS = :VICMS");
            p.insert(QStringLiteral("BC"), ValorParametro(icms.vBC));
            p.insert(QStringLiteral("VICMS"), ValorParametro(icms.vICMS));
        }
        c.ExecSQL(sql + QStringLiteral(" WHERE CODIGO = :V AND ITEM = :N"), p);
    }
}
