#include "uGeraParcelasPDV.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "App.Parcelas.h"
#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "KeyPreview.h"
#include "PintarGrade.h"
#include "uBaseHeranca.h"
#include "uPDVDialogos.h"

namespace {

QString P(const char* n) { return QString::fromLatin1(n); }

const QString kTitulo = QStringLiteral("Contas a Receber");
const QStringList kTipos = {QStringLiteral("FPCREDITOLOJA"), QStringLiteral("FBOLETO")};

QString NomeCliente(int codigo)
{
    if (codigo <= 0)
        return QStringLiteral("<informar cliente>");
    const QString nome = BuscarCampoCliente(codigo, QStringLiteral("NOME"));
    return nome.isEmpty() ? QStringLiteral("<informar cliente>") : nome;
}

} // namespace

TFrmGeraParcelasPDV::TFrmGeraParcelasPDV(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Gerar Parcelas"));
    auto* raiz = new QVBoxLayout(this);
    auto* g = new QGridLayout();
    raiz->addLayout(g);
    g->addWidget(new QLabel(QStringLiteral("Cliente"), this), 0, 0);
    EditCliente = new QLineEdit(this);
    EditCliente->setObjectName(QStringLiteral("EditCliente"));
    EditNomeCliente = new QLabel(this);
    EditNomeCliente->setObjectName(QStringLiteral("EditNomeCliente"));
    g->addWidget(EditCliente, 0, 1);
    g->addWidget(EditNomeCliente, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Forma de Pagamento"), this), 1, 0);
    EditPagamento = new QLineEdit(this);
    EditPagamento->setObjectName(QStringLiteral("EditPagamento"));
    EditNomeFormaPagto = new QLabel(this);
    EditNomeFormaPagto->setObjectName(QStringLiteral("EditNomeFormaPagto"));
    g->addWidget(EditPagamento, 1, 1);
    g->addWidget(EditNomeFormaPagto, 1, 2);
    connect(EditCliente, &QLineEdit::textChanged, this,
            [this](const QString& t) { EditNomeCliente->setText(NomeCliente(t.toInt())); });
    connect(EditPagamento, &QLineEdit::textChanged, this, [this](const QString& t) {
        const TFormaPagtoParcelas f = LerFormaPagtoParcelas(t.toInt(), kTipos);
        EditNomeFormaPagto->setText(f.Codigo > 0 ? f.Nome : QStringLiteral("<informar pagamento>"));
    });

    raiz->addWidget(new QLabel(QStringLiteral("Parcelas (seta pra cima oupra baixo, grava sua alteração)"), this));
    QryCtaReceber = new TCrvQuery(ConexaoPrincipal(), this);
    QryCtaReceber->SetSQL(QStringLiteral("SELECT DATA, VENCIMENTO, DOCUMENTO, VALOR FROM FIN_CTARECEBER WHERE EMPRESA=:EMPRESA "
                                         "AND IDVENDA=:IDVENDA AND ESPECIE='CREDITOLOJA' ORDER BY PARCELA"));
    JvDBGrid1 = new QTableView(this);
    JvDBGrid1->setObjectName(QStringLiteral("JvDBGrid1"));
    JvDBGrid1->setModel(QryCtaReceber);
    JvDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JvDBGrid1->setFocusPolicy(Qt::NoFocus);
    AplicarPintarGrade(JvDBGrid1);
    raiz->addWidget(JvDBGrid1);

    auto* botoes = new QHBoxLayout();
    raiz->addLayout(botoes);
    auto botao = [this, botoes](const char* nome, const QString& texto, const std::function<void()>& f) {
        BotaoAcao(botoes, this, nome, texto, f);
    };
    botao("btnGerar", QStringLiteral("Gerar Parcelas"), [this] { GerarParcelas(); });
    botao("btnGravar", QStringLiteral("Gravar"), [this] { Gravar(); });
    botao("btnExcluir", QStringLiteral("Excluir Parcelas"), [this] { ExcluirParcelas(); });
    botao("btnSair", QStringLiteral("Sair"), [this] { Sair(); });
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* k, QWidget*) {
        std::function<void()> f;
        switch (k->key()) {
        case Qt::Key_F3: f = [this] { GerarParcelas(); }; break;
        case Qt::Key_F5: f = [this] { Gravar(); }; break;
        case Qt::Key_F11: f = [this] { ExcluirParcelas(); }; break;
        case Qt::Key_Escape: f = [this] { Sair(); }; break;
        default: return false;
        }
        ExecutarAcaoPDV(f);
        return true;
    });
}

TFrmGeraParcelasPDV::~TFrmGeraParcelasPDV()
{
    delete m_teclas;
}

QString TFrmGeraParcelasPDV::NomeFormaPagto() const
{
    return EditNomeFormaPagto->text();
}

void TFrmGeraParcelasPDV::showEvent(QShowEvent* e)
{
    setWindowTitle(QStringLiteral("Gerar Parcelas (R$ ") + FValorReceber.ToBR(2) + QStringLiteral(")"));
    TQueryPtr v = CriarQuery();
    v->SetSQL(QStringLiteral("SELECT ID_CLIENTE, ID_FORMAPAGTO FROM VENDAS WHERE CODIGO=:ID"));
    v->ParamByName(P("ID")).SetAsInteger(FIDVenda);
    v->Open();
    const int cliente = v->FieldByName(P("ID_CLIENTE")).AsInteger();
    const int forma = v->FieldByName(P("ID_FORMAPAGTO")).AsInteger();
    EditCliente->setText(cliente > 0 ? QString::number(cliente) : QString());
    EditPagamento->setText(forma > 0 ? QString::number(forma) : QString());
    EditNomeCliente->setText(NomeCliente(cliente));
    Reabrir();
    QDialog::showEvent(e);
}

void TFrmGeraParcelasPDV::Reabrir()
{
    ReabrirDaVenda(*QryCtaReceber, FIDVenda);
    FValorParcelas = Currency();
    for (QryCtaReceber->First(); !QryCtaReceber->Eof(); QryCtaReceber->Next())
        FValorParcelas += QryCtaReceber->FieldByName(P("VALOR")).AsCurrency();
    FGerouParcelas = FValorParcelas > Currency();
}

void TFrmGeraParcelasPDV::GravarClienteForma()
{
    const int cliente = EditCliente->text().toInt();
    const int forma = EditPagamento->text().toInt();
    ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE VENDAS SET ID_CLIENTE=:C, ID_FORMAPAGTO=:F WHERE CODIGO=:ID"),
                                {{P("C"), cliente > 0 ? QVariant(cliente) : QVariant()},
                                 {P("F"), forma > 0 ? QVariant(forma) : QVariant()},
                                 {P("ID"), FIDVenda}});
}

void TFrmGeraParcelasPDV::GerarParcelas()
{
    GravarClienteForma();
    const TFormaPagtoParcelas forma = LerFormaPagtoParcelas(EditPagamento->text().toInt(), kTipos);
    if (forma.Dias.isEmpty()) {
        MsgInforma(QStringLiteral("É necessário informar a forma de pagamento"), kTitulo);
        return;
    }
    const Currency valor = FValorReceber < Currency() ? Currency() : FValorReceber;
    if (valor.IsZero()) {
        MsgInforma(QStringLiteral("Não há saldo disponivel para gerar faturas."));
        return;
    }
    if (!QryCtaReceber->IsEmpty()) {
        MsgInforma(QStringLiteral("Fatura já existe"));
        return;
    }
    TQueryPtr v = CriarQuery();
    v->SetSQL(QStringLiteral("SELECT CODIGO, ID_VENDEDOR, ID_CLIENTE, EMISSAO FROM VENDAS WHERE CODIGO=:ID"));
    v->ParamByName(P("ID")).SetAsInteger(FIDVenda);
    v->Open();
    const int cliente = v->FieldByName(P("ID_CLIENTE")).AsInteger();
    if (cliente <= 0) {
        MsgInforma(QStringLiteral("É necessário informar um cliente"), kTitulo);
        return;
    }
    const QDate emissao = v->FieldByName(P("EMISSAO")).AsDate();
    const TDivisaoParcelas div = DividirParcelas(valor, forma, emissao);
    if (div.Erro == TErroParcelas::SemPrazos) {
        MsgInforma(MensagemSemPrazos(), kTitulo);
        return;
    }
    if (div.Erro == TErroParcelas::AbaixoMinima) {
        MsgInforma(MensagemParcelaMinima(forma.ParcelaMinima, div.ValorParcela), kTitulo);
        return;
    }
    const int vendedor = v->FieldByName(P("ID_VENDEDOR")).AsInteger();
    {
        TTransacaoRotina t;
        for (const TParcelaGerada& p : div.Parcelas)
            ConexaoPrincipal()->ExecSQL(
                QStringLiteral("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, IDOPERADOR, NOTAFISCAL, VALOR, VALOR_SALDO, "
                               "PARCELA, VENCIMENTO, QUITADO, ESPECIE, DOCUMENTO, FORMA_PAGTO, VENDEDOR, CLIENTE, DATA, "
                               "HISTORICO) VALUES (:EMPRESA, :IDVENDA, :OPERADOR, :IDVENDA, :VALOR, :VALOR, :PARCELA, "
                               ":VENCIMENTO, 'NAO', 'CREDITOLOJA', :DOCUMENTO, :FORMA, :VENDEDOR, :CLIENTE, :DATA, :HISTORICO)"),
                {{P("EMPRESA"), Sistema->Empresa()},
                 {P("IDVENDA"), FIDVenda},
                 {P("OPERADOR"), Usuario->ID()},
                 {P("VALOR"), ValorParametro(p.Valor)},
                 {P("PARCELA"), p.Numero},
                 {P("VENCIMENTO"), p.Vencimento},
                 {P("DOCUMENTO"), QStringLiteral("%1/%2").arg(FIDVenda).arg(p.Numero, 3, 10, QLatin1Char('0'))},
                 {P("FORMA"), forma.Codigo},
                 {P("VENDEDOR"), vendedor > 0 ? QVariant(vendedor) : QVariant()},
                 {P("CLIENTE"), cliente},
                 {P("DATA"), emissao},
                 {P("HISTORICO"), QStringLiteral("ORIGEM: NFC-e | CÓDIGO DA VENDA: %1").arg(FIDVenda)}});
        t.Commit();
    }
    Reabrir();
}

void TFrmGeraParcelasPDV::Gravar()
{
    GravarClienteForma();
    const int cliente = EditCliente->text().toInt();
    const QString documento = BuscarCampoCliente(cliente, QStringLiteral("CPF_CNPJ"));
    if (!documento.isEmpty())
        AtualizarClienteVenda(FIDVenda, cliente, documento);
    if (QryCtaReceber->IsEmpty()) {
        MsgInforma(QStringLiteral("Não há parcelas geradas."), kTitulo);
        return;
    }
    accept();
}

void TFrmGeraParcelasPDV::Sair()
{
    if (FGerouParcelas) {
        MsgInforma(QStringLiteral("Clique em Gravar e Sair (F5)."), kTitulo);
        return;
    }
    reject();
}

void TFrmGeraParcelasPDV::ExcluirParcelas()
{
    if (QryCtaReceber->IsEmpty()) {
        MsgInforma(QStringLiteral("não há dados para excluir"));
        return;
    }
    if (!ExibirPergunta(QStringLiteral("Conta a Receber"), QString(), QStringLiteral("Excluir faturas?"),
                        QStringLiteral("EXCLUIR"), QStringLiteral("PERGUNTA")))
        return;
    // the instalments go; the sale's cheques stay
    ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM FIN_CTARECEBER WHERE EMPRESA=:EMPRESA AND IDVENDA=:IDVENDA "
                                               "AND ESPECIE='CREDITOLOJA'"),
                                {{P("EMPRESA"), Sistema->Empresa()}, {P("IDVENDA"), FIDVenda}});
    Reabrir();
    reject();
}

void TFrmGeraParcelasPDV::done(int r)
{
    Reabrir(); // the total handed back is the rows' total, however the dialog closes
    QDialog::done(r);
}
