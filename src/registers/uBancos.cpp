/*
 * Builds the bank register over CAD_BANCOS, where the record's code is a number typed by the user.
 * The constructor does the whole setup: query and grid columns, then the hooks on QryCadastro,
 * then the edit page bound to dsCadastro. New records take their defaults from OnNewRecord, and
 * BeforePost refuses to write one that has no bank number.
 */
#include "uBancos.h"

#include <QCheckBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "App.Mensagens.h"
#include "CrvException.h"
#include "DBControls.h"
#include "uCadastroComum.h"

TFrmBancos::TFrmBancos(QWidget* parent) : TFrmBaseCrud(parent)
{
    Titulo(QStringLiteral("Bancos"));
    QryCadastro->SetSQL(QStringLiteral("SELECT * FROM CAD_BANCOS WHERE UPPER(NOME) LIKE UPPER(:Procurar) /*where*/"));
    DefinirColunasGrade(QryCadastro, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                      {QStringLiteral("NOME"), QStringLiteral("Nome")}});
    QryCadastro->OnNewRecord = [](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM"));
        // Midnight is set explicitly, so DATA carries the day alone and no time of entry.
        q.FieldByName(QStringLiteral("DATA")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    };
    QryCadastro->BeforePost = [this](TCrvQuery& q) {
        // Zero and negative codes are refused too. The focus moves before the throw because
        // nothing after it runs, and the exception is what keeps the record from being posted.
        if (q.FieldByName(QStringLiteral("CODIGO")).AsInteger() <= 0) {
            edtCodigo->setFocus();
            throw ECrvException(QStringLiteral("Necessário informar o Nº do Banco."));
        }
    };

    edtCodigo = new QLineEdit(AreaCadastro);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    edtCodigo->setFixedWidth(80);
    TDBVinculo::Ligar(edtCodigo, dsCadastro, QStringLiteral("CODIGO"));
    btnAjuda = new QPushButton(QStringLiteral("?"), AreaCadastro);
    btnAjuda->setObjectName(QStringLiteral("btnAjuda"));
    btnAjuda->setFixedWidth(24);
    // Without focus of its own, a click on the help button leaves the cursor in the edit being
    // typed.
    btnAjuda->setFocusPolicy(Qt::NoFocus);
    auto* linha = new QHBoxLayout;
    linha->addWidget(edtCodigo);
    linha->addWidget(btnAjuda);
    linha->addStretch(1);
    LayoutCadastro->addRow(QStringLiteral("Nº do Banco"), linha);
    edtNome = CampoMaiusculo(this, QStringLiteral("Nome"), QStringLiteral("NOME"), 400);
    chkAtivo = CampoCheck(QStringLiteral("Cadastro Ativo"), QStringLiteral("ATIVO"));
    connect(btnAjuda, &QPushButton::clicked, this, [this] { btnAjudaClick(); });
}

void TFrmBancos::btnAjudaClick()
{
    MsgInforma(QStringLiteral(" Nº do Banco se refere a identificação do banco. \r\n\r\nExemplos: \r\n"
                              "001 - BANCO DO BRASIL  \r\n341 - ITAU   \r\ne assim por diante...  "));
}
