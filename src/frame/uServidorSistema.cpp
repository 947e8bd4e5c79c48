/*
 * Lets the user edit, try out and save the settings of the Firebird connection. Showing the window
 * reloads the ini file and fills the fields from BancoDados, leaving the password blank. From
 * there two separate paths start: the test opens a private connection with the typed values and
 * changes no setting, while Ok checks the port, stores the values in BancoDados and the ini file
 * and then ends the program. The test is not required before saving. Both paths read the port and
 * the password through the same two helpers.
 */
#include "uServidorSistema.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.BancoDados.h"
#include "Classe.LogError.h"
#include "Classe.Sistema.h"
#include "DialogoArquivo.h"
#include "FirebirdDatabase.h"
#include "Geometria.h"
#include "IniFile.h"
#include "uAdministracao.h"
#include "uBaseCrud.h"

TFrmServidorSistema::TFrmServidorSistema(QWidget* parent) : TFrmBaseHeranca(parent), m_teste(new TCrvConexao)
{
    PrepararJanela(this, QStringLiteral("Conectar Firebird"), Qt::Dialog);
    resize(560, 360);
    // The main connection may not exist, as when the database could not be reached; the test
    // connection then keeps its own initial parameters until btnTestarClick fills them in.
    if (TCrvConexao* principal = ConexaoPrincipal())
        m_teste->Params = principal->Params;

    auto* corpo = new QWidget(this);
    auto* lc = new QVBoxLayout(corpo);
    auto* form = new QFormLayout;
    auto edit = [corpo](const char* nome) {
        auto* e = new QLineEdit(corpo);
        e->setObjectName(QLatin1String(nome));
        return e;
    };
    EditServidor = edit("EditServidor");
    EditServidor->setToolTip(QStringLiteral("informe o nome (ou IP)  do servidor"));
    form->addRow(QStringLiteral("Informe o nome (ou IP)  do servidor"), EditServidor);
    EditLocalDB = edit("EditLocalDB");
    // a Linux path under the home folder shows whole
    LarguraParaTexto(EditLocalDB, QStringLiteral("/home/usuario-da-loja/Caravo/DB/caravo.fdb/xxxxxxxx"));
    btnLocalDB = new QPushButton(QStringLiteral("..."), corpo);
    btnLocalDB->setObjectName(QStringLiteral("btnLocalDB"));
    auto* linhaDB = new QHBoxLayout;
    linhaDB->addWidget(EditLocalDB, 1);
    linhaDB->addWidget(btnLocalDB);
    form->addRow(QStringLiteral("Banco de Dados"), linhaDB);
    editUsurario = edit("editUsurario");
    // For display only: the test takes the user from BancoDados, not from this field, and Ok does
    // not save it.
    editUsurario->setReadOnly(true);
    form->addRow(QStringLiteral("Usuario"), editUsurario);
    EditPorta = edit("EditPorta");
    EditPorta->setToolTip(QStringLiteral("numero da porta no Firewall do Windows"));
    form->addRow(QStringLiteral("Porta Firewall: "), EditPorta);
    EditSenha = edit("EditSenha");
    EditSenha->setEchoMode(QLineEdit::Password);
    EditSenha->setToolTip(QStringLiteral("senha do banco de dados"));
    // Tells the user that a blank field means the current password stays in use, as SenhaDigitada
    // and btnOkClick treat it.
    EditSenha->setPlaceholderText(QStringLiteral("(senha atual)"));
    form->addRow(QStringLiteral("Senha:"), EditSenha);
    lc->addLayout(form);
    btnTestar = new QPushButton(QStringLiteral("Testar conexão..."), corpo);
    btnTestar->setObjectName(QStringLiteral("btnTestar"));
    lc->addWidget(btnTestar, 0, Qt::AlignLeft);
    lc->addStretch(1);
    auto* botoes = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("Ok"), corpo);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), corpo);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnFecharSistema = new QPushButton(QStringLiteral("Fechar Sistema"), corpo);
    btnFecharSistema->setObjectName(QStringLiteral("btnFecharSistema"));
    botoes->addWidget(btnFecharSistema);
    botoes->addStretch(1);
    botoes->addWidget(btnOk);
    botoes->addWidget(btnCancelar);
    lc->addLayout(botoes);
    PainelMsg = new QLabel(corpo);
    PainelMsg->setObjectName(QStringLiteral("PainelMsg"));
    lc->addWidget(PainelMsg);
    LayoutPrincipal->addWidget(corpo, 1);

    connect(btnLocalDB, &QPushButton::clicked, this, [this] {
        const QString f = AbrirArquivo(this, QStringLiteral("Banco de Dados"), QStringLiteral("Firebird (*.fdb);;Todos (*.*)"));
        if (!f.isEmpty())
            EditLocalDB->setText(f);
    });
    connect(btnTestar, &QPushButton::clicked, this, [this] { btnTestarClick(); });
    // Exceptions must not leave a Qt slot, so what btnOkClick throws is handled here.
    // btnTestarClick catches connection failures itself.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        try {
            btnOkClick();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    });
    connect(btnCancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(btnFecharSistema, &QPushButton::clicked, this, [this] { btnFecharSistemaClick(); });
}

// Defined here because the header only forward-declares TCrvConexao, and unique_ptr needs the
// complete type to delete it.
TFrmServidorSistema::~TFrmServidorSistema() = default;

void TFrmServidorSistema::FormShow()
{
    TFrmBaseHeranca::FormShow();
    // Loaded before the fields are filled, so they show what the file holds now, not what was read
    // at start-up.
    InfFile->CarregarINI();
    EditLocalDB->setText(BancoDados->BancoDados());
    EditServidor->setText(BancoDados->Endereco());
    EditPorta->setText(QString::number(BancoDados->Porta()));
    editUsurario->setText(BancoDados->Usuario());
    EditSenha->clear(); // the stored password is never shown
}

// True tells the caller that the key has been dealt with; every key but Escape is left to it.
bool TFrmServidorSistema::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    if (evento->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

// Zero stands for invalid: " 3050 " gives 3050, while "70000", "abc" and an empty field give 0.
int TFrmServidorSistema::PortaDigitada() const
{
    bool ok = false;
    const int porta = EditPorta->text().trimmed().toInt(&ok);
    return ok && porta > 0 && porta <= 65535 ? porta : 0;
}

// Not trimmed, unlike the other fields, because blanks may belong to a password.
QString TFrmServidorSistema::SenhaDigitada() const
{
    return EditSenha->text().isEmpty() ? BancoDados->Senha() : EditSenha->text();
}

void TFrmServidorSistema::btnTestarClick()
{
    TCrvConexao& c = *m_teste;
    // Closes what an earlier test may have left open before its parameters are replaced.
    c.Close();
    c.Params.Definir(EditServidor->text().trimmed(), EditLocalDB->text().trimmed(), BancoDados->Usuario(),
                     SenhaDigitada(), PortaDigitada());
    PainelMsg->setText(QStringLiteral("aguarde, conectando ao servidor remoto..."));
    // Open blocks this thread, so the pending events are handled now; otherwise the waiting text
    // would not be painted until the attempt was over.
    ProcessarMensagensPendentes();
    try {
        c.Open();
        PainelMsg->clear();
        MsgInformacao(QStringLiteral("Sucesso na conexão com servidor"));
        c.Close();
    } catch (const std::exception& e) {
        c.Close();
        // The real cause goes to the log; the user gets a general list of things to verify.
        GetLogError().LogException(QStringLiteral("Falha na conexão com o servidor:"), e, lsError);
        MsgInforma(QStringLiteral(" Verificar: \r\n - nome ou IP do servidor\r\n - firewall do Windows/Linux (liberar a "
                                  "porta 3050)\r\n - nome do banco de dados\r\n - Senha do banco de dados"),
                   QStringLiteral("Falha na conexão com o servidor"));
    }
    PainelMsg->clear();
}

void TFrmServidorSistema::btnOkClick()
{
    const int porta = PortaDigitada();
    // Refused before anything is stored, so an invalid port leaves both BancoDados and the ini
    // file as they were.
    if (porta == 0) {
        MsgInforma(QStringLiteral("Informe um número de porta válido!"));
        EditPorta->setFocus();
        return;
    }
    BancoDados->SetEndereco(EditServidor->text());
    BancoDados->SetPorta(porta);
    BancoDados->SetBancoDados(EditLocalDB->text());
    if (!EditSenha->text().isEmpty())
        BancoDados->SetSenha(EditSenha->text());
    // Exactly what was typed (the file name keeps its case); the company number stays.
    GarantirPastaCaravo(QFileInfo(Sistema->ArquivoCFG()).path());
    TIniFile ini(CaminhoArquivoINI());
    const QString secao = QStringLiteral("PARAMETROS");
    // Written from BancoDados after the setters above, so the file receives the values that object
    // now holds.
    ini.WriteString(secao, QStringLiteral("Server"), BancoDados->Endereco());
    ini.WriteString(secao, QStringLiteral("Database"), BancoDados->BancoDados());
    ini.WriteInteger(secao, QStringLiteral("porta"), porta);
    // Skipped when the field is blank, so the password entry already in the file is not
    // overwritten with an empty one.
    if (!EditSenha->text().isEmpty())
        ini.WriteString(secao, QStringLiteral("Password"), EditSenha->text());
    // The open connection is not switched to the new values; they take effect at the next start,
    // hence the end of the program right after this message.
    MsgInforma(QStringLiteral("Execute-o novamente, para carregar as configurações adequadas."),
               QStringLiteral("O Sistema será fechado."));
    btnFecharSistemaClick();
}

// Goes through the main window's service when one is set, which may still ask for confirmation;
// without it only this window closes.
void TFrmServidorSistema::btnFecharSistemaClick()
{
    if (const auto& terminar = ServicosJanelaPrincipal().TerminarAplicacao)
        terminar();
    else
        close();
}
