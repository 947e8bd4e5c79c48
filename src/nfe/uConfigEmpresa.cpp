/*
 * Shows the current company's fiscal, certificate, mail, PIX and tax-rate settings in tabs,
 * together with the settings of each terminal, and saves them; a second window creates another
 * company from the current one. Most controls are bound straight to the company's row or the
 * terminal's row, while passwords and rates stay in unbound controls until they are checked,
 * encrypted or converted at the save. Opening builds the tabs first and then loads the rows.
 * Saving runs the checks, then takes the act for the right to change settings, then writes the
 * company's row and the rates in one transaction, then the terminal's row, and only afterwards
 * refreshes the program's copies. Creating a company reserves a code, copies the settings that may
 * be shared, and leaves the main window to enter it once the settings window is destroyed.
 */
#include "uConfigEmpresa.h"

#include <algorithm>
#include <optional>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "FalhaMostrada.h"
#include "GravacaoNoAto.h"
#include "App.Mensagens.h"
#include "NumeroDigitado.h"
#include "App.SQL.h"
#include "CaravoRoot.h"
#include "CatalogoAtos.h"
#include "Classe.Criptografia.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "DialogoArquivo.h"
#include "ControlesTela.h"
#include "uAdministracao.h"
#include "CrvDevice.h"
#include "CrvQuery.h"
#include "CrvValidador.h"
#include "DBControls.h"
#include "DialogService.h"
#include "DocumentoEmpresa.h"
#include "IDBEdit.h"
#include "RegistroClasses.h"
#include "component/CrvNFe.h"
#include "posprinter/CrvPosPrinterClass.h"
#include "uBaseDados.h"
#include "uModuloNFe.h"
#include "uPrincipal.h"

namespace {

using TOpcoes = std::initializer_list<std::pair<const char*, const char*>>;

// what the mail password's field shows for a stored password (never the password itself)
const QChar kMascaraSenha(0x2022);

// A null query leaves the edit unbound, so nothing of it reaches a row by itself. The password
// edits and the credit rate rely on this: their text is encrypted or validated by code of its own
// before a field is set.
QLineEdit* Edit(QWidget* pai, const char* nome, TCrvQuery* ds, const char* campo)
{
    auto* e = new QLineEdit(pai);
    e->setObjectName(QString::fromLatin1(nome));
    if (ds)
        TDBVinculo::Ligar(e, ds, QString::fromLatin1(campo));
    return e;
}

// A bound edit as a row of the form, under its caption.
QLineEdit* LinhaDoCampo(QFormLayout* f, const char* rotulo, const char* nome, TCrvQuery* ds, const char* campo)
{
    QLineEdit* e = Edit(f->parentWidget(), nome, ds, campo);
    f->addRow(QString::fromUtf8(rotulo), e);
    return e;
}

// A choice whose items show a caption and store a code.
QComboBox* Escolha(QWidget* pai, const char* nome, TCrvQuery* ds, const char* campo, TOpcoes opcoes)
{
    auto* c = new QComboBox(pai);
    c->setObjectName(QString::fromLatin1(nome));
    // The caption becomes the item's text and the code its user data, so {"2", "Paisagem"} reads
    // "Paisagem" and carries "2". The codes are what saved rows hold: changing one here leaves
    // existing rows without a matching item, while captions may change freely.
    for (const auto& [codigo, texto] : opcoes)
        c->addItem(QString::fromUtf8(texto), QString::fromUtf8(codigo));
    if (ds)
        TDBVinculo::Ligar(c, ds, QString::fromLatin1(campo));
    return c;
}

// The query is bound without the null test that Edit and Escolha make, so it has to exist; the
// callers here pass QryEmpresa. A box for the terminal's row, whose query can be missing, would
// need that test first.
QCheckBox* Marca(QWidget* pai, const char* nome, const QString& texto, TCrvQuery* ds, const char* campo)
{
    auto* k = new QCheckBox(texto, pai);
    k->setObjectName(QString::fromLatin1(nome));
    TDBVinculo::Ligar(k, ds, QString::fromLatin1(campo));
    return k;
}

// An edit with a button on its right, as one row.
QHBoxLayout* ComBotao(QLineEdit* edit, QPushButton* botao)
{
    auto* h = new QHBoxLayout();
    h->addWidget(edit, 1);
    h->addWidget(botao);
    return h;
}

// An outgoing CFOP with its description beside it, as one row (F8 searches).
TIDBEditDialog* LinhaCFOP(QFormLayout* f, const char* rotulo, const char* nome, TCrvQuery* ds, const char* campo)
{
    // The exact read and the F8 search both keep to OPERACAO = 'S'. The two filters have to stay
    // alike, or a code could be found by one route and refused by the other.
    TIDBEditDialog* e = LookupCampo(f->parentWidget(), nome, ds, campo,
                                    QStringLiteral("SELECT * FROM CAD_CFOP WHERE OPERACAO = 'S' AND CODIGO = :CODIGO"),
                                    "CODIGO", "DESCRICAO",
                                    QStringLiteral("SELECT * FROM CAD_CFOP WHERE OPERACAO = 'S' AND %WHERE% ORDER BY CODIGO"));
    auto* h = new QHBoxLayout();
    h->addWidget(e);
    h->addWidget(e->SQLdbFocusControl, 1);
    f->addRow(QString::fromUtf8(rotulo), h);
    return e;
}

// Reads the terminals again (one that joined since this copy started shows up) and stands on this
// computer's row, which the rest of the program reads as its own settings.
void RelerTerminais()
{
    // Closing and opening runs the query again, which also loses the position, hence the Locate by
    // terminal name. An edit still pending has to be posted or cancelled before this call, as
    // GravarESair and CancelarESair do.
    if (!BaseDados)
        return;
    BaseDados->QryTerminal->Close();
    BaseDados->QryTerminal->Open();
    BaseDados->QryTerminal->Locate(QStringLiteral("NOME"), {BaseDados->NomeTerminal});
}

// A null query counts as not being edited. That lets callers ask about the terminal's query even
// when there was no data module to take it from.
bool EmEdicao(const TCrvQuery* q)
{
    return q && (q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert);
}

// The highest number of the model and series the company has handed out: a sale's, a signed
// key's (also one whose row went) or a voided range's. SEFAZ may hold any of them.
int MaiorNumeroUsado(TCrvConexao* c, int empresa, const QString& modelo, const QString& serie)
{
    // Takes the maximum of three maxima. With sales up to 120, a signed key for 123 and a voided
    // range ending at 130, the result is 130; had that range been refused ('RECUSADA'), it would
    // be 123. The series is compared as text, and the keys' series is cast for it, so the caller
    // has to pass it without leading zeros.
    TCrvQuery q(c);
    q.SetSQL(QStringLiteral(
        "SELECT MAX(N) FROM ("
        " SELECT MAX(NUMERO_NOTAFISCAL) AS N FROM VENDAS WHERE EMPRESA = :EMPRESA AND TRIM(MODELO) = :MODELO"
        "   AND TRIM(SERIE) = :SERIE"
        " UNION ALL SELECT MAX(NUMERO) FROM NFE_CHAVES WHERE EMPRESA = :EMPRESA AND MODELO = :MODELO"
        "   AND CAST(SERIE AS VARCHAR(10)) = :SERIE"
        " UNION ALL SELECT MAX(FINAL) FROM NFE_INUTILIZACOES WHERE EMPRESA = :EMPRESA AND MODELO = :MODELO"
        "   AND TRIM(SERIE) = :SERIE AND ESTADO <> 'RECUSADA')"));
    q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
    q.ParamByName(QStringLiteral("MODELO")).SetAsString(modelo);
    q.ParamByName(QStringLiteral("SERIE")).SetAsString(serie);
    q.Open();
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

// Loads the certificate as the notes are signed with it and gives its expiry date; throws what
// the loading meets (a wrong password, an unreadable file).
QDate CarregarCertificado(TCrvNFe& nfe, const QString& tipoSSL, const QString& local, const QString& numSerie,
                          const QString& senha)
{
    // Used both by the settings window and by the new company's window, each with its own
    // component or one passed in. Nothing is caught here: the callers turn the exception into a
    // message, and a returned date means that this file opened with this password.
    const QString ssl = tipoSSL.trimmed().toUpper();
    // Only CAPICOM is kept as chosen; every other type, WINCRYPT and an empty one included, is
    // loaded through OPENSSL.
    SetTipoSSL(nfe, ssl == u"CAPICOM" ? ssl : QStringLiteral("OPENSSL"));
    TCertificadosConf& c = nfe.Configuracoes().Certificados();
    // The component outlives one check, so whatever an earlier call loaded is dropped before the
    // new path and password are set. The expiry date read at the end then belongs to this load and
    // not to the previous certificate.
    nfe.SSL().DescarregarCertificado();
    c.DefinirPFXOuSerie(CaminhoCaravo(local), numSerie);
    c.SetSenha(senha.toUtf8());
    nfe.SSL().CarregarCertificado();
    return nfe.SSL().CertDataVenc().date();
}

// Why a rate typed is refused (empty: it is a percentage the columns hold, 0 to 99,99).
QString MotivoAliquota(const QString& texto, Currency& valor)
{
    // The caller may use `valor` only when the returned text is empty: it is left untouched for
    // blank or unreadable input, but already holds the number when a later range test refuses it.
    // The reasons are sentence fragments without a final stop, because the caller puts the field's
    // name before them and the stop after.
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return QStringLiteral("não foi informada");
    const TNumeroDigitado n = LerNumeroDigitado(t);
    if (n.Leitura == TLeituraNumero::Ambiguo)
        return MensagemNumeroDigitado(n, t).chopped(1); // the caller ends the sentence
    if (!n.Ok())
        return QStringLiteral("\"%1\" não é um número (informe o percentual, por exemplo 18 ou 20,5)").arg(t);
    valor = n.Valor;
    if (valor < Currency())
        return QStringLiteral("%1 não pode ser negativa").arg(t);
    // The upper bound is exclusive: 99,99 passes and 100 is refused.
    if (valor >= Currency(100))
        return QStringLiteral("%1 deve ser menor que 100").arg(t);
    // A value that changes when rounded to two places has more decimals than the column keeps.
    // 20,5 equals its rounding and passes; 18,255 does not and is refused, instead of being
    // silently stored as another rate.
    if (valor.Arredondar(2) != valor)
        return QStringLiteral("%1 tem mais de duas casas decimais").arg(t);
    return QString();
}

} // namespace

// QryParametros is a second name for the base form's QryEmpresa, so both stand for one row and one
// edit. QryTerminal is borrowed from the main data module and is null without it, which is why the
// code tests it before use. The size limits set by the base form are lifted because the tabs need
// more room than its single page.
TFrmConfigEmpresa::TFrmConfigEmpresa(QWidget* parent)
    : TFrmCadEmpresa(parent),
      QryParametros(QryEmpresa),
      QryTerminal(BaseDados ? BaseDados->QryTerminal : nullptr),
      m_nfe(std::make_unique<TCrvNFe>())
{
    setObjectName(QStringLiteral("FrmConfigEmpresa"));
    setWindowTitle(QStringLiteral("Configuração e padronização do sistema"));
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    EscolherCertificado = [this] {
        return AbrirArquivo(this, QStringLiteral("Selecione o Certificado"),
                            QStringLiteral("Certificados (*.pfx);;Todos os arquivos (*.*)"));
    };
    // Runs inside every Post of the company's row, so typed passwords are encrypted into it
    // whichever path does the saving.
    QryEmpresa->BeforePost = [this](TCrvQuery&) { AntesDeGravar(); };
    // a terminal's row is saved when the grid leaves it too (another terminal clicked): as the
    // settings' act, with its right read then
    if (QryTerminal)
        QryTerminal->AoGravar = GravacaoNoAto([] { return TAto::AlteracaoConfigEmpresa; },
                                              QStringLiteral("As configurações do terminal não foram gravadas."));
    // The tabs come first: Abrir writes into the grids, edits and combos that CriarAbas creates,
    // and would meet unset pointers the other way round.
    CriarAbas();
    Abrir();
    resize(900, 640);
}

// Removes the save handler this window put on the shared terminals' query; left there, later saves
// of a terminal's row would still ask for the settings' act after the window is gone. The pointer
// is compared with the data module's current one first, so a query that went away with its module
// is not touched.
TFrmConfigEmpresa::~TFrmConfigEmpresa()
{
    // the terminals' query is the main data module's, which goes on using it
    if (QryTerminal && BaseDados && BaseDados->QryTerminal == QryTerminal)
        QryTerminal->AoGravar = nullptr;
}

void TFrmConfigEmpresa::CriarAbas()
{
    // The base form lays out its page and its buttons in a vertical box. The page is taken out of
    // that box, becomes the first tab, and the tab control goes in at position 0, which leaves the
    // row of buttons as the last item. The lookup of that row below depends on this order.
    auto* raiz = qobject_cast<QVBoxLayout*>(layout());
    raiz->removeWidget(PaginaDados);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(PaginaDados, QStringLiteral("Dados da Empresa"));
    AbaCertificado = CriarAbaCertificado();
    PageControl->addTab(AbaCertificado, QStringLiteral("Certificado | Email"));
    PageControl->addTab(CriarAbaNFe(), QStringLiteral("Configurações NFe"));
    PageControl->addTab(CriarAbaNFCe(), QStringLiteral("Configurações NFC-e"));
    PageControl->addTab(CriarAbaPIX(), QStringLiteral("PIX"));
    PageControl->addTab(CriarAbaAliquotas(), QStringLiteral("Alíquotas"));
    raiz->insertWidget(0, PageControl, 1);
    btnLogo->setText(QStringLiteral("Logotipo NF-e\r\n(Nota Fiscal Eletrônica)"));
    btnCadastrarEmpresa = BotaoNomeado(this, "btnCadastrarEmpresa", QStringLiteral("Cadastrar Empresa"));
    // The base form's buttons are reached by position, as the last item of the root layout. If
    // something were added after them, the cast would give null or another row, and the new button
    // would be missing from its place.
    if (auto* botoes = qobject_cast<QHBoxLayout*>(raiz->itemAt(raiz->count() - 1)->layout()))
        botoes->insertWidget(0, btnCadastrarEmpresa);
    connect(btnCadastrarEmpresa, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { CadastrarEmpresa(); }); });
}

QWidget* TFrmConfigEmpresa::CriarAbaCertificado()
{
    auto* aba = new QWidget(this);
    auto* f = new QFormLayout(aba);
    TCrvQuery* q = QryEmpresa;
    CbxTSL = Escolha(aba, "CbxTSL", q, "NFE_TSL_TIPO", {{"LT_ALL", "LT_ALL"}, {"LT_TLSV1_2", "LT_TLSV1_2"}});
    CbxSSL = Escolha(aba, "CbxSSL", q, "NFE_SSL_TIPO",
                     {{"OPENSSL", "OpenSSL"}, {"WINCRYPT", "WinCrypt"}, {"CAPICOM", "Capicom"}});
    f->addRow(QStringLiteral("TSL - Tipo"), CbxTSL);
    f->addRow(QStringLiteral("SSL - Tipo"), CbxSSL);
    EditCertificadoLocal = Edit(aba, "EditCertificadoLocal", q, "NFE_CERTIFICADO_LOCAL");
    btnCertificadoLocal = BotaoNomeado(aba, "btnCertificadoLocal", QStringLiteral("..."));
    f->addRow(QStringLiteral("Local do Certificado (A1)"), ComBotao(EditCertificadoLocal, btnCertificadoLocal));
    // Left unbound so that the encrypted text in NFE_CERTIFICADO_SENHA does not appear in the
    // edit. An empty edit means "keep the stored password"; AntesDeGravar encrypts and stores it
    // only when something was typed.
    EditSenhaCertificado = Edit(aba, "EditSenhaCertificado", nullptr, nullptr);
    EditSenhaCertificado->setEchoMode(QLineEdit::Password);
    f->addRow(QStringLiteral("Senha do Certificado"), EditSenhaCertificado);
    EditNumSerie = Edit(aba, "EditNumSerie", q, "NFE_CERTIFICADO_NUMSERIE");
    btnNumSerie = BotaoNomeado(aba, "btnNumSerie", QStringLiteral("..."));
    f->addRow(QStringLiteral("Série do Certificado (A3)"), ComBotao(EditNumSerie, btnNumSerie));
    btnVerificarCertificado = BotaoNomeado(aba, "btnVerificarCertificado", QStringLiteral("Verificar Data de Validade"));
    f->addRow(QString(), btnVerificarCertificado);
    EditContadorCNPJ = Edit(aba, "EditContadorCNPJ", q, "NFE_CONTAB_CNPJ");
    f->addRow(QStringLiteral("CNPJ do Contador (somente se seu estado exigir na NF-e/NFC-e)"), EditContadorCNPJ);
    EditPOP3Host = Edit(aba, "EditPOP3Host", q, "EMAIL_POP3HOST");
    EditPOP3Porta = Edit(aba, "EditPOP3Porta", q, "EMAIL_POP3PORTA");
    EditSMTPHost = Edit(aba, "EditSMTPHost", q, "EMAIL_SMTPHOST");
    EditSMTPPorta = Edit(aba, "EditSMTPPorta", q, "EMAIL_SMTPPORTA");
    auto* pop = new QHBoxLayout();
    pop->addWidget(EditPOP3Host, 1);
    pop->addWidget(new QLabel(QStringLiteral("Porta"), aba));
    pop->addWidget(EditPOP3Porta);
    f->addRow(QStringLiteral("Servidor de Entrada (POP)"), pop);
    auto* smtp = new QHBoxLayout();
    smtp->addWidget(EditSMTPHost, 1);
    smtp->addWidget(new QLabel(QStringLiteral("Porta"), aba));
    smtp->addWidget(EditSMTPPorta);
    f->addRow(QStringLiteral("Servidor de Saída (SMTP)"), smtp);
    EditEmailUsuario = Edit(aba, "EditEmailUsuario", q, "EMAIL_USUARIO");
    f->addRow(QStringLiteral("Usuário"), EditEmailUsuario);
    EditSenhaEmail = Edit(aba, "EditSenhaEmail", nullptr, nullptr);
    EditSenhaEmail->setEchoMode(QLineEdit::Password);
    f->addRow(QStringLiteral("Senha"), EditSenhaEmail);
    ChkSSLTSL = Marca(aba, "ChkSSLTSL", QStringLiteral("Usar segurança SSL/TSL"), q, "EMAIL_SSLTSL");
    f->addRow(QString(), ChkSSLTSL);
    EditEmailNome = Edit(aba, "EditEmailNome", q, "EMAIL_NOME");
    f->addRow(QStringLiteral("De/From (nome abreviado da empresa)"), EditEmailNome);
    ChkEnviaNFe = Marca(aba, "ChkEnviaNFe", QStringLiteral("Enviar e-mail do XML/PDF da NF-e para o cliente"), q,
                        "EMAIL_NFE_ENVIA");
    f->addRow(QString(), ChkEnviaNFe);
    ChkEnviaXML = Marca(aba, "ChkEnviaXML", QStringLiteral("Enviar e-mail do XML/PDF da NF-e para o Contador"), q,
                        "EMAIL_ENVIA_XML");
    EditEnviaXMLEmail = Edit(aba, "EditEnviaXMLEmail", q, "EMAIL_ENVIA_XML_EMAIL");
    f->addRow(ChkEnviaXML, EditEnviaXMLEmail);

    // typing a password puts the row in edit; only a typed one is stored (AntesDeGravar)
    for (QLineEdit* senha : {EditSenhaCertificado, EditSenhaEmail})
        connect(senha, &QLineEdit::textEdited, this, [this] {
            // textEdited comes from the person's typing and not from setText, so showing the mask
            // or clearing the edits does not start an edit. Without this step a typed password
            // alone would leave the row unedited, Editando() would be false, and GravarESair would
            // not post it.
            if (QryEmpresa->Active() && !Editando())
                QryEmpresa->Edit();
        });
    connect(EditSenhaEmail, &QLineEdit::textEdited, this, [this](const QString& texto) {
        if (m_senhaEmailEditada)
            return;
        // the first edit takes the mask away: what is left is what the person typed
        m_senhaEmailEditada = true;
        // With eight mask characters on show, typing "a" at the end gives the mask plus "a", and
        // only "a" stays. Deleting one mask character leaves seven, all of them removed, so the
        // edit becomes empty and the save clears the stored password. The flag is set beforehand,
        // so a mask character typed later is kept as part of the password.
        QString digitado = texto;
        digitado.remove(kMascaraSenha);
        if (digitado != texto)
            EditSenhaEmail->setText(digitado);
    });
    connect(ChkEnviaXML, &QCheckBox::toggled, EditEnviaXMLEmail, &QWidget::setVisible);
    // The address is erased on clicked, which only the person causes, and not on toggled, which
    // also fires when a row is loaded into the box. Using toggled here would let the mere opening
    // of a row with the option off change that row.
    connect(ChkEnviaXML, &QCheckBox::clicked, this, [this](bool marcado) {
        if (!marcado)
            Gravar(QStringLiteral("EMAIL_ENVIA_XML_EMAIL"), QVariant());
    });
    connect(btnCertificadoLocal, &QPushButton::clicked, this, [this] {
        // The picker is a replaceable function; an unset one counts as a cancelled choice. An
        // empty answer keeps the path already stored.
        const QString arquivo = EscolherCertificado ? EscolherCertificado() : QString();
        if (!arquivo.isEmpty())
            Gravar(QStringLiteral("NFE_CERTIFICADO_LOCAL"), arquivo);
    });
    connect(btnNumSerie, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { LerNumeroSerie(); }); });
    connect(btnVerificarCertificado, &QPushButton::clicked, this, [this] { VerificarCertificado(); });
    return aba;
}

QWidget* TFrmConfigEmpresa::CriarAbaNFe()
{
    auto* aba = new QWidget(this);
    auto* f = new QFormLayout(aba);
    TCrvQuery* q = QryEmpresa;
    CbxTipoDANFE = Escolha(aba, "CbxTipoDANFE", q, "NFE_TIPODANFE", {{"1", "Retrato"}, {"2", "Paisagem"}});
    // The stored codes start at zero: 0 is production and 1 is test. They are not the values of
    // tpAmb in the NF-e's XML, where 1 is production and 2 is test, so a reader of this column has
    // to convert them.
    CbxAmbiente = Escolha(aba, "CbxAmbiente", q, "NFE_AMBIENTE", {{"0", "Produção (Real)"}, {"1", "Homologação (Teste)"}});
    CbxFrete = Escolha(aba, "CbxFrete", q, "NFE_FRETEPADRAO",
                       {{"0", "0 - Contratação do Frete por conta do Remetente (CIF)"},
                        {"1", "1 - Contratação do Frete por conta do Destinatário (FOB)"},
                        {"2", "2 - Contratação do Frete por conta de Terceiros"},
                        {"3", "3 - Transporte Próprio por conta do Remetente"},
                        {"4", "4 - Transporte Próprio por conta do Destinatário"},
                        {"9", "9 - Sem Ocorrência de Transporte"}});
    CbxFormaEmissao = Escolha(aba, "CbxFormaEmissao", q, "NFE_FORMAEMISSAO",
                              {{"1", "Normal"}, {"2", "Contingência (offline)"}, {"3", "SCAN"}, {"4", "EPEC"}, {"5", "FSDA"}});
    f->addRow(QStringLiteral("Modelo de DANFE"), CbxTipoDANFE);
    f->addRow(QStringLiteral("Tipo de Ambiente (para NF-e)"), CbxAmbiente);
    f->addRow(QStringLiteral("Frete por conta do"), CbxFrete);
    f->addRow(QStringLiteral("Tipo de emissão"), CbxFormaEmissao);
    EditCFOPDentro = LinhaCFOP(f, "CFOP (dentro do estado)", "EditCFOPDentro", q, "NFE_CFOP_DENTRO_ET");
    EditCFOPFora = LinhaCFOP(f, "CFOP (fora do estado)", "EditCFOPFora", q, "NFE_CFOP_FORA_ET");
    EditModelo = LinhaDoCampo(f, "Modelo:", "EditModelo", q, "NFE_MODELO");
    EditSerie = LinhaDoCampo(f, "Série:", "EditSerie", q, "NFE_SERIE");
    EditSequencia = LinhaDoCampo(f, "Ultima Sequência NF-e:", "EditSequencia", q, "NFE_SEQUENCIA");
    EditLote = LinhaDoCampo(f, "Lote de Envio:", "EditLote", q, "NFE_LOTE");
    return aba;
}

// Two rows meet on this tab. The numbering and the CSC at the top belong to the company;
// everything beside the grid belongs to the terminal selected in it. Clicking another terminal
// moves the query, which saves a pending edit of the row being left through the AoGravar set by
// the constructor.
QWidget* TFrmConfigEmpresa::CriarAbaNFCe()
{
    auto* aba = new QWidget(this);
    auto* v = new QVBoxLayout(aba);
    auto* csc = new QWidget(aba);
    auto* f = new QFormLayout(csc);
    EditNFCeSequencia = LinhaDoCampo(f, "Nº da Ultima NFC-e", "EditNFCeSequencia", QryEmpresa, "NFCE_SEQUENCIA");
    EditIdCSC = LinhaDoCampo(f, "ID Token (IDCSC)", "EditIdCSC", QryEmpresa, "NFCE_IDCSC");
    EditCSC = LinhaDoCampo(f, "Token CSC", "EditCSC", QryEmpresa, "NFCE_CSC");
    v->addWidget(csc);

    // Without a data module there is no terminals' query. The same controls are still built,
    // unbound and beside an empty grid, so the rest of the window can use their pointers without
    // testing each one.
    TCrvQuery* t = QryTerminal;
    auto* h = new QHBoxLayout();
    if (t) {
        GradeTerminais = GradeSomenteLeitura(aba, "GradeTerminais", t);
        DefinirColunas(t, {{"NOME", "Nome"}});
    } else {
        GradeTerminais = new QTableView(aba);
        GradeTerminais->setObjectName(QStringLiteral("GradeTerminais"));
    }
    h->addWidget(GradeTerminais, 1);
    PageTerminal = new QTabWidget(aba);
    PageTerminal->setObjectName(QStringLiteral("PageTerminal"));
    auto* terminal = new QWidget(PageTerminal);
    auto* ft = new QFormLayout(terminal);
    CbxQRCode = Escolha(terminal, "CbxQRCode", t, "NFCE_QRCODE", {{"1", "1.00"}, {"2", "2.00"}});
    CbxTipoFiscal = Escolha(terminal, "CbxTipoFiscal", t, "PDVTIPOFISCAL", {{"FISCAL", "Fiscal"}, {"NAOFISCAL", "Não Fiscal"}});
    CbxFormatoDANFCe = Escolha(terminal, "CbxFormatoDANFCe", t, "NFCE_DANFE",
                               {{"TELA", "Tela (Formato A4)"}, {"PDV", "Bobina (40 Colunas)"}});
    CbxAbrirGaveta = Escolha(terminal, "CbxAbrirGaveta", t, "ABRIRGAVETA", {{"SIM", "Sim"}, {"NAO", "Não"}});
    ft->addRow(QStringLiteral("QRCode - Versão"), CbxQRCode);
    ft->addRow(QStringLiteral("Qual tipo de emissão?"), CbxTipoFiscal);
    ft->addRow(QStringLiteral("Formato de impressão"), CbxFormatoDANFCe);
    EditCFOPNFCe = LinhaCFOP(ft, "CFOP (dentro do estado)", "EditCFOPNFCe", t, "NFCE_CFOP");
    ft->addRow(QStringLiteral("Abre a gaveta automaticamente ao concluir venda?"), CbxAbrirGaveta);
    PageTerminal->addTab(terminal, QStringLiteral("NFC-e"));
    auto* impressora = new QWidget(PageTerminal);
    auto* fi = new QFormLayout(impressora);
    CbxModeloImpressora = new QComboBox(impressora);
    CbxModeloImpressora->setObjectName(QStringLiteral("CbxModeloImpressora"));
    CbxPortaImpressora = new QComboBox(impressora);
    CbxPortaImpressora->setObjectName(QStringLiteral("CbxPortaImpressora"));
    CbxPortaImpressora->setEditable(true);
    // Filled before the two combos are bound, so that the stored model and port already have items
    // to be matched with.
    CarregarListasImpressora();
    if (t) {
        TDBVinculo::Ligar(CbxModeloImpressora, t, QStringLiteral("MODELOESCPOS"));
        TDBVinculo::Ligar(CbxPortaImpressora, t, QStringLiteral("PORTAESCPOS"));
    }
    fi->addRow(QStringLiteral("Modelo EscPos Printer"), CbxModeloImpressora);
    fi->addRow(QStringLiteral("Porta Impressora (EscPos Printer)"), CbxPortaImpressora);
    PageTerminal->addTab(impressora, QStringLiteral("Impresora"));
    h->addWidget(PageTerminal, 2);
    v->addLayout(h);
    // The lists are read again each time the printer page comes to the front, so a print queue
    // installed while the window was open shows up. Moving to the NFC-e page does not trigger the
    // reading.
    connect(PageTerminal, &QTabWidget::currentChanged, this, [this, impressora](int) {
        if (PageTerminal->currentWidget() == impressora)
            CarregarListasImpressora();
    });
    return aba;
}

QWidget* TFrmConfigEmpresa::CriarAbaPIX()
{
    auto* aba = new QWidget(this);
    auto* f = new QFormLayout(aba);
    // only the accounts of the company being configured are offered
    const QString empresa = QString::number(Sistema->Empresa());
    // The company's number is fixed into both queries when the tab is built. The brackets around
    // %WHERE% matter: a search condition with an OR in it would otherwise escape the EMPRESA
    // filter and offer accounts of other companies. A code can still be typed by hand, so
    // ContaPIXDaEmpresa checks it again at the save.
    EditContaPIX = LookupCampo(
        aba, "EditContaPIX", QryEmpresa, "PIX_IDBANCO",
        QStringLiteral("SELECT DADOS_CONTA FROM VIEW_CONTA_CORRENTE_DADOS WHERE CODIGO=:CODIGO AND EMPRESA=%1").arg(empresa),
        "CODIGO", "DADOS_CONTA",
        QStringLiteral("SELECT CODIGO, DADOS_CONTA FROM VIEW_CONTA_CORRENTE_DADOS WHERE EMPRESA=%1 AND (%WHERE%)").arg(empresa));
    auto* h = new QHBoxLayout();
    h->addWidget(EditContaPIX);
    h->addWidget(EditContaPIX->SQLdbFocusControl, 1);
    f->addRow(QStringLiteral("Conta corrente que recebe o PIX (F8 pesquisa)"), h);
    EditChavePIX = LinhaDoCampo(f, "Chave PIX", "EditChavePIX", QryEmpresa, "PIX_CHAVE");
    auto* nota = new QLabel(QStringLiteral("No caixa, F7 recebe o PIX: o valor é informado depois que o cliente pagou "
                                           "à chave acima, e a venda é creditada nesta conta corrente."),
                            aba);
    nota->setWordWrap(true);
    f->addRow(nota);
    return aba;
}

QWidget* TFrmConfigEmpresa::CriarAbaAliquotas()
{
    auto* aba = new QWidget(this);
    auto* v = new QVBoxLayout(aba);
    auto* f = new QFormLayout();
    // Unbound because its text may be anything until AliquotasValidas has read it; only a valid
    // rate, or a deliberate blank, goes into SN_ALIQ_CREDITO.
    EditAliqCreditoSN = Edit(aba, "EditAliqCreditoSN", nullptr, nullptr);
    EditAliqCreditoSN->setMaximumWidth(120);
    f->addRow(QStringLiteral("Alíquota de crédito do ICMS no Simples Nacional (%)"), EditAliqCreditoSN);
    auto* credito = new QLabel(QStringLiteral("Informada nas notas de CSOSN 101 e 201; em branco, essas notas não "
                                              "informam crédito."),
                               aba);
    credito->setWordWrap(true);
    f->addRow(credito);
    // The form layout is not installed on a widget yet, so this edit starts without a parent;
    // v->addLayout(f) below gives it to the tab. Dropping that call or leaving early would leave
    // the edit loose.
    EditDifalBaseDupla = LinhaDoCampo(f, "Estados com DIFAL em base dupla", "EditDifalBaseDupla", QryEmpresa, "DIFAL_BASE_DUPLA");
    auto* difal = new QLabel(QStringLiteral("Siglas separadas por espaço (ex.: MG PR): a parte do estado de destino na venda "
                                            "a consumidor de outro estado é calculada com o imposto dentro da sua base, como "
                                            "a lei desses estados pede. Os demais usam a base única do Convênio ICMS 236/2021."),
                             aba);
    difal->setWordWrap(true);
    f->addRow(difal);
    v->addLayout(f);
    auto* grupo = new QGroupBox(QStringLiteral("Alíquotas internas dos estados"), aba);
    auto* g = new QVBoxLayout(grupo);
    GradeAliquotasUF = new QTableWidget(0, 3, grupo);
    GradeAliquotasUF->setObjectName(QStringLiteral("GradeAliquotasUF"));
    GradeAliquotasUF->setHorizontalHeaderLabels(
        {QStringLiteral("UF"), QStringLiteral("ICMS interno (%)"), QStringLiteral("FCP (%)")});
    GradeAliquotasUF->verticalHeader()->setVisible(false);
    GradeAliquotasUF->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    GradeAliquotasUF->setSelectionMode(QAbstractItemView::SingleSelection);
    g->addWidget(GradeAliquotasUF, 1);
    auto* nota = new QLabel(QStringLiteral("Usadas nas vendas para outro estado: a margem ajustada da substituição "
                                           "tributária e a parte do estado de destino (diferencial e FCP). Valem "
                                           "para todas as empresas; corrija-as quando um estado mudar a sua lei."),
                            grupo);
    nota->setWordWrap(true);
    g->addWidget(nota);
    v->addWidget(grupo, 1);
    return aba;
}

// Loads the rates for display and keeps what is needed to detect changes later: the credit as the
// text shown, and the states' rates as values. It also empties the list of changed states, so a
// reload forgets anything gathered by an earlier check. The company's row has to be open already.
void TFrmConfigEmpresa::LerAliquotas()
{
    const TCrvField& credito = QryEmpresa->FieldByName(QStringLiteral("SN_ALIQ_CREDITO"));
    // The text is remembered exactly as shown, since AliquotasValidas compares text with text. A
    // null credit is shown blank rather than as zero: a blank means that no credit is stated,
    // which differs from a rate of 0.
    m_creditoLido = credito.IsNull() ? QString() : credito.AsCurrency().ToBR(2, false);
    EditAliqCreditoSN->setText(m_creditoLido);
    m_aliquotas.clear();
    m_aliquotasNovas.clear();
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT UF, ALIQ_INTERNA, ALIQ_FCP FROM ALIQUOTAS_UF ORDER BY UF"));
    for (; !q->Eof(); q->Next())
        m_aliquotas.append({q->FieldByName(QStringLiteral("UF")).AsString().trimmed(),
                            q->FieldByName(QStringLiteral("ALIQ_INTERNA")).AsCurrency(),
                            q->FieldByName(QStringLiteral("ALIQ_FCP")).AsCurrency()});
    GradeAliquotasUF->setRowCount(static_cast<int>(m_aliquotas.size()));
    // Row r of the grid is item r of m_aliquotas, and the check relies on that pairing to know
    // which state a cell belongs to. Sorting the grid or inserting rows would attach rates to the
    // wrong state.
    for (int r = 0; r < m_aliquotas.size(); ++r) {
        auto* uf = new QTableWidgetItem(m_aliquotas[r].UF);
        // The state's code is the key of the update, so it is shown but cannot be typed over.
        uf->setFlags(uf->flags() & ~Qt::ItemIsEditable);
        GradeAliquotasUF->setItem(r, 0, uf);
        for (const auto& [coluna, valor] : {std::pair{1, m_aliquotas[r].Interna}, std::pair{2, m_aliquotas[r].FCP}}) {
            auto* item = new QTableWidgetItem(valor.ToBR(2, false));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            GradeAliquotasUF->setItem(r, coluna, item);
        }
    }
    // shown to all; changed by whoever may edit the settings (the save's act asks again)
    const bool editar = DireitosTela(QStringLiteral("TFrmConfigEmpresa")).Editar;
    EditAliqCreditoSN->setReadOnly(!editar);
    EditDifalBaseDupla->setReadOnly(!editar);
    GradeAliquotasUF->setEditTriggers(editar ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

// Checks the three kinds of rates and also prepares the save: it writes the list of states and the
// credit into the company's row, putting it in edit when needed, and fills m_aliquotasNovas with
// the states that changed. GravarESair therefore has to call it before it asks Editando(). A
// refusal leaves the database as it was.
bool TFrmConfigEmpresa::AliquotasValidas()
{
    const auto recusar = [this](const QString& campo, const QString& motivo, QWidget* foco) {
        MsgAtencao(QStringLiteral("%1: %2. Nada foi gravado.").arg(campo, motivo));
        // The edit's parent is the tab page itself, which is what setCurrentWidget expects. The
        // page is brought forward before the focus is set, because a control on a hidden page
        // cannot take it. The false returned lets a check end with a single return.
        PageControl->setCurrentWidget(EditAliqCreditoSN->parentWidget());
        foco->setFocus();
        return false;
    };
    // a cell still being typed in counts as typed
    const QModelIndex atual = GradeAliquotasUF->currentIndex();
    // Moving the current index away makes the view close the open editor and put its text into the
    // cell; without this, the loop below would read the old text. The cell is then made current
    // again, so the person stays where he was.
    GradeAliquotasUF->setCurrentIndex(QModelIndex());
    GradeAliquotasUF->setCurrentIndex(atual);
    std::optional<Currency> credito;
    const QString creditoDigitado = EditAliqCreditoSN->text().trimmed();
    // An unchanged credit is neither validated nor written. "2,5" typed over a shown "2,50" counts
    // as changed, which only stores the same rate again.
    const bool creditoMudou = creditoDigitado != m_creditoLido;
    if (creditoMudou && !creditoDigitado.isEmpty()) {
        Currency valor;
        const QString motivo = MotivoAliquota(creditoDigitado, valor);
        if (!motivo.isEmpty())
            return recusar(QStringLiteral("Alíquota de crédito do ICMS no Simples Nacional"), motivo, EditAliqCreditoSN);
        credito = valor;
    }
    {
        // each state named once, in capitals, and only the states of the table
        QStringList ufs;
        // Typing "mg pr  MG" gives "MG PR": capitals first, then empty pieces skipped and repeats
        // dropped, in the order typed. "MG XX" is refused at XX, since only codes loaded from
        // ALIQUOTAS_UF are accepted.
        for (const QString& uf : EditDifalBaseDupla->text().toUpper().split(u' ', Qt::SkipEmptyParts)) {
            const bool conhecida = std::any_of(m_aliquotas.cbegin(), m_aliquotas.cend(),
                                               [&](const TAliquotaUF& a) { return a.UF == uf; });
            if (!conhecida)
                return recusar(QStringLiteral("Estados com DIFAL em base dupla"),
                               QStringLiteral("\"%1\" não é a sigla de um estado").arg(uf), EditDifalBaseDupla);
            if (!ufs.contains(uf))
                ufs << uf;
        }
        const QString texto = ufs.join(u' ');
        TCrvField& campo = QryEmpresa->FieldByName(QStringLiteral("DIFAL_BASE_DUPLA"));
        // The row is touched only when the tidied list differs from the field, so a check that
        // changes nothing does not start an edit and so does not call for a save. An empty list is
        // stored as null instead of an empty text.
        if (texto != campo.AsString()) {
            if (!Editando())
                QryEmpresa->Edit();
            if (texto.isEmpty())
                campo.Clear();
            else
                campo.SetAsString(texto);
        }
    }
    QList<TAliquotaUF> novas;
    for (int r = 0; r < m_aliquotas.size(); ++r) {
        // Starts from the rates as loaded and overwrites both with what the cells hold, so the
        // comparison at the end of the loop body is between values and not texts: "18" against a
        // stored 18,00 is no change. Unlike the credit, a state's rate may not be blank; a state
        // without FCP needs a 0.
        TAliquotaUF a = m_aliquotas[r];
        for (int c : {1, 2}) {
            const QTableWidgetItem* item = GradeAliquotasUF->item(r, c);
            Currency valor;
            const QString motivo = MotivoAliquota(item ? item->text() : QString(), valor);
            if (!motivo.isEmpty()) {
                GradeAliquotasUF->setCurrentCell(r, c);
                return recusar(QStringLiteral("%1 de %2").arg(c == 1 ? QStringLiteral("ICMS interno (%)") : QStringLiteral("FCP (%)"), a.UF),
                               motivo, GradeAliquotasUF);
            }
            (c == 1 ? a.Interna : a.FCP) = valor;
        }
        if (a.Interna != m_aliquotas[r].Interna || a.FCP != m_aliquotas[r].FCP)
            novas.append(a);
    }
    // Stored only after every row has passed, so a refusal halfway cannot leave half a list
    // behind. An empty list tells GravarESair that no rate needs writing.
    m_aliquotasNovas = novas;
    if (creditoMudou) {
        if (!Editando())
            QryEmpresa->Edit();
        TCrvField& f = QryEmpresa->FieldByName(QStringLiteral("SN_ALIQ_CREDITO"));
        if (credito)
            f.SetAsCurrency(*credito);
        else
            f.Clear();
    }
    return true;
}

// Writes just the states gathered by AliquotasValidas. It opens no transaction: it uses the
// company query's connection, so the updates fall inside the one GravarESair started and are
// undone with the company's row if either fails.
void TFrmConfigEmpresa::GravarAliquotas()
{
    for (const TAliquotaUF& a : m_aliquotasNovas)
        QryEmpresa->Connection()->ExecSQL(
            QStringLiteral("UPDATE ALIQUOTAS_UF SET ALIQ_INTERNA = :A, ALIQ_FCP = :F WHERE UF = :U"),
            {{QStringLiteral("A"), a.Interna.ToXml(2)}, {QStringLiteral("F"), a.FCP.ToXml(2)}, {QStringLiteral("U"), a.UF}});
}

// No account, or a code of zero or less, is accepted, as PIX is optional. Any other code has to
// exist under the current company, because the lookup limits what is offered but the code can also
// be typed. On a refusal the focus goes to the inner edit of the lookup.
bool TFrmConfigEmpresa::ContaPIXDaEmpresa()
{
    const int conta = QryEmpresa->FieldByName(QStringLiteral("PIX_IDBANCO")).AsInteger();
    if (conta <= 0)
        return true;
    TCrvQuery q(QryEmpresa->Connection());
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM CONTA_CORRENTE WHERE CODIGO = :CODIGO AND EMPRESA = :EMPRESA"));
    q.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(conta);
    q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q.Open();
    if (q.Fields(0).AsInteger() > 0)
        return true;
    MsgAtencao(QStringLiteral("A conta corrente %1 não é uma conta desta empresa.").arg(conta));
    PageControl->setCurrentWidget(EditContaPIX->parentWidget());
    EditContaPIX->Edit->setFocus();
    return false;
}

// Rebuilds both lists without changing what the person sees. The texts on show are saved first and
// the combos' signals are blocked meanwhile, so that clearing and refilling are not announced as
// choices and do not pass for an edit of the terminal's row.
void TFrmConfigEmpresa::CarregarListasImpressora()
{
    const QString modelo = CbxModeloImpressora->currentText();
    const QString porta = CbxPortaImpressora->currentText();
    QSignalBlocker b1(CbxModeloImpressora);
    QSignalBlocker b2(CbxPortaImpressora);
    CbxModeloImpressora->clear();
    // Goes through the model values from ppTexto to ppExterno, both included, casting each number
    // back, so the values between them have to stay consecutive and each have a name.
    for (int m = ppTexto; m <= ppExterno; ++m)
        CbxModeloImpressora->addItem(NomeModeloPosPrinter(TCrvPosPrinterModelo(m)));
    CbxPortaImpressora->clear();
    QStringList portas;
    const QString guardada = QryTerminal && QryTerminal->Active()
                                 ? QryTerminal->FieldByName(QStringLiteral("PORTAESCPOS")).AsString().trimmed()
                                 : QString();
    // The port already saved is listed first, so it can still be chosen when its printer is off or
    // its queue is no longer reported by the system.
    if (!guardada.isEmpty())
        portas << guardada;
    for (const QString& fila : QPrinterInfo::availablePrinterNames())
        portas << QStringLiteral("RAW:") + fila;
    portas << QStringLiteral("TCP:192.168.0.100:9100") << QStringLiteral("/dev/ttyS0") << QStringLiteral("/dev/ttyS1")
           << QStringLiteral("/dev/ttyUSB0") << QStringLiteral("/dev/ttyUSB1") << QStringLiteral("/tmp/ecf.txt");
    CbxPortaImpressora->addItems(TCrvDevice::ListaDePortas(portas));
    // Adding to an empty combo makes the first item current, so the earlier choices have to be put
    // back. A model text that is not in the list gives -1, which leaves the combo with nothing
    // selected; the port is restored as free text and need not be in the list.
    CbxModeloImpressora->setCurrentIndex(CbxModeloImpressora->findText(modelo));
    CbxPortaImpressora->setEditText(porta);
}

// Reads the current company's row and brings every control that is not bound in line with it: the
// type and tax regime buttons, the logo, the rates, the passwords and what this user may see. The
// row is opened first because all the steps after it read its fields.
void TFrmConfigEmpresa::Abrir()
{
    QryEmpresa->Close();
    QryEmpresa->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryEmpresa->Open();
    {
        // The buttons are set from the row, not by a choice, so their signals are held back; the
        // document's caption is then set here by hand. Any type other than FISICA, a blank one
        // included, is shown as a legal entity.
        QSignalBlocker b1(rbJuridica);
        QSignalBlocker b2(rbFisica);
        const bool fisica = Campo(QStringLiteral("TIPO")) == u"FISICA";
        rbFisica->setChecked(fisica);
        rbJuridica->setChecked(!fisica);
        LblDocumento->setText(fisica ? QStringLiteral("CPF") : QStringLiteral("CNPJ"));
    }
    // A regime code with no button of its own gives null, and the group keeps whatever it had
    // instead of failing.
    if (QAbstractButton* regime = GrpRegime->button(Campo(QStringLiteral("REGIME_TRIB")).toInt()))
        regime->setChecked(true);
    MostrarLogo();
    LerAliquotas();
    EditSenhaCertificado->clear(); // passwords are never shown
    MostrarSenhaEmail();
    // The toggled connection only acts when the box changes, so a row that opens with the box
    // already in its present state needs the address's visibility set here.
    EditEnviaXMLEmail->setVisible(ChkEnviaXML->isChecked());
    // the certificate that signs and the server that mails the notes: changed by whoever may set
    // up companies here, shown to the others
    AbaCertificado->setEnabled(DireitosTela(QStringLiteral("TFrmConfigEmpresa")).Incluir);
    // only a login through the master account sees the company type and the fiscal kind
    rbJuridica->parentWidget()->setVisible(Usuario->Master());
    CbxTipoFiscal->setVisible(Usuario->Master());
    // The caption is a separate label created by the form layout; hiding the combo alone would
    // leave its question standing without an answer.
    if (auto* f = qobject_cast<QFormLayout*>(CbxTipoFiscal->parentWidget()->layout()))
        if (QWidget* r = f->labelForField(CbxTipoFiscal))
            r->setVisible(Usuario->Master());
    PageControl->setCurrentIndex(0);
    PageTerminal->setCurrentIndex(0);
    // terminals that joined after this copy started are configured here too
    RelerTerminais();
}

// Gives an empty text both when nothing is stored and when the stored text cannot be deciphered.
// VerificarCertificado treats the two alike and asks for the password, so a damaged value does not
// stop the person from typing a new one.
QString TFrmConfigEmpresa::SenhaGuardada(const char* campo) const
{
    const QString cifrada = QryEmpresa->FieldByName(QString::fromLatin1(campo)).AsString().trimmed();
    if (cifrada.isEmpty())
        return QString();
    try {
        return TCriptografia::Descriptografar(cifrada);
    } catch (const std::exception&) {
        return QString();
    }
}

// The mask always has eight characters, so it tells that a password exists but not how long it is.
// The flag goes back to false, which makes the mask count as "not edited"; it has to be called
// again after each save, or the next one would treat the mask as typed text.
void TFrmConfigEmpresa::MostrarSenhaEmail()
{
    const bool guardada = QryEmpresa->Active() && !QryEmpresa->FieldByName(QStringLiteral("EMAIL_SENHA")).AsString().trimmed().isEmpty();
    EditSenhaEmail->setText(guardada ? QString(8, kMascaraSenha) : QString());
    m_senhaEmailEditada = false;
}

// The two passwords treat a blank differently. A blank certificate password keeps the stored one,
// since the edit starts empty; a blank mail password clears the stored one if the person edited
// it, since that edit starts with a mask. The certificate's is trimmed, the mail's is stored as
// typed.
void TFrmConfigEmpresa::AntesDeGravar()
{
    // a password is rewritten only when one was typed: the edits never hold the stored ones
    const QString certificado = EditSenhaCertificado->text().trimmed();
    if (!certificado.isEmpty())
        QryEmpresa->FieldByName(QStringLiteral("NFE_CERTIFICADO_SENHA")).SetAsString(TCriptografia::Criptografar(certificado));
    const QString email = EditSenhaEmail->text();
    if (m_senhaEmailEditada)
        QryEmpresa->FieldByName(QStringLiteral("EMAIL_SENHA"))
            .SetAsString(email.isEmpty() ? QString() : TCriptografia::Criptografar(email));
}

bool TFrmConfigEmpresa::SequenciaPermitida(QLineEdit* edit, const char* campo, const QString& modelo,
                                           const QString& serie, const QString& rotulo)
{
    // The value being edited is compared with the one in the database, read by a separate query
    // because QryEmpresa already holds the new number. With 150 stored and 120 the highest number
    // used, 130 and 120 pass, since the field keeps the last number used and the next is above it;
    // 100 is refused. Keeping or raising the number passes without the wider search.
    const int nova = QryEmpresa->FieldByName(QString::fromLatin1(campo)).AsInteger();
    TCrvQuery guardada(QryEmpresa->Connection());
    guardada.SetSQL(QStringLiteral("SELECT %1 FROM CONFIG_EMPRESAS WHERE EMPRESA = :EMPRESA").arg(QString::fromLatin1(campo)));
    guardada.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    guardada.Open();
    if (guardada.IsEmpty() || nova >= guardada.Fields(0).AsInteger())
        return true; // only a lowered sequence can meet numbers already used
    const int usado = MaiorNumeroUsado(QryEmpresa->Connection(), Sistema->Empresa(), modelo, serie);
    if (nova >= usado)
        return true;
    MsgAtencao(QStringLiteral("%1 não pode ser menor que %2: o número %2 da série %3 já foi usado "
                              "(a SEFAZ pode tê-lo), e as próximas notas receberiam números já usados.")
                   .arg(rotulo)
                   .arg(usado)
                   .arg(serie));
    edit->setFocus();
    return false;
}

bool TFrmConfigEmpresa::CertificadoEEmailPermitidos()
{
    static const char* const kColunas[] = {"NFE_CERTIFICADO_LOCAL", "NFE_CERTIFICADO_NUMSERIE", "NFE_SSL_TIPO", "NFE_TSL_TIPO",
                                           "EMAIL_SMTPHOST", "EMAIL_SMTPPORTA", "EMAIL_USUARIO", "EMAIL_SSLTSL", "EMAIL_NOME"};
    // A typed password counts as a change by itself, as the stored text is encrypted and cannot be
    // compared with it. Otherwise each listed column is compared with the saved row, trimmed, so
    // that stray spaces are no change. A row that cannot be found counts as changed, which makes
    // the right necessary.
    bool mudou = !EditSenhaCertificado->text().isEmpty() || m_senhaEmailEditada;
    if (!mudou) {
        QStringList colunas;
        for (const char* c : kColunas)
            colunas << QString::fromLatin1(c);
        TQueryPtr guardada = AbrirQuery(QStringLiteral("SELECT %1 FROM CONFIG_EMPRESAS WHERE EMPRESA = :E").arg(colunas.join(u", ")),
                                        {{QStringLiteral("E"), QryEmpresa->FieldByName(QStringLiteral("EMPRESA")).AsInteger()}});
        for (const QString& c : colunas)
            if (guardada->IsEmpty()
                || guardada->FieldByName(c).AsString().trimmed() != QryEmpresa->FieldByName(c).AsString().trimmed())
                mudou = true;
    }
    // Asks for the same right by which Abrir enables the tab, but at the moment of saving. A right
    // withdrawn while the window was open is thus noticed, and a user without it can still save
    // the other tabs.
    if (!mudou || DireitosTela(QStringLiteral("TFrmConfigEmpresa")).Incluir)
        return true;
    MsgInforma(QStringLiteral("Você não tem permissão para alterar o certificado digital nem o servidor de e-mail da "
                              "empresa (aba \"Certificado | Email\").\rNada foi gravado. Desfaça essas alterações ou peça "
                              "ao administrador do sistema."),
               QStringLiteral("Acesso negado"));
    return false;
}

bool TFrmConfigEmpresa::EnderecoDoContador()
{
    // the copy goes by itself after each note: without an address it would only reach the log
    if (!ChkEnviaXML->isChecked() || !EditEnviaXMLEmail->text().trimmed().isEmpty())
        return true;
    MsgAtencao(QStringLiteral("Informe o e-mail do contador: sem ele o XML das notas não é enviado à contabilidade."));
    EditEnviaXMLEmail->setFocus();
    return false;
}

// The two checks in front may themselves put the company's row in edit, so they come before every
// test of Editando(). When a check refuses, the window stays open with the typed values, and
// nothing has been written. An exception in the company's transaction rolls it back and goes on to
// the caller, so the window is not accepted.
void TFrmConfigEmpresa::GravarESair()
{
    if (!VerificarInscricaoEstadual() || !AliquotasValidas())
        return;
    // the checks only read, and tell with a message: all of them before the act, which runs none
    if (Editando()) {
        if (!DocumentoProprio() || !ContaPIXDaEmpresa() || !EnderecoDoContador() || !CertificadoEEmailPermitidos())
            return;
        // Passing through a number drops leading zeros and spaces, so "001" becomes "1", the form
        // the keys' numeric series takes when cast to text. The value comes from the row in edit,
        // so a series just changed is the one searched.
        const QString serieNFe = QString::number(QryEmpresa->FieldByName(QStringLiteral("NFE_SERIE")).AsInteger());
        if (!SequenciaPermitida(EditNFCeSequencia, "NFCE_SEQUENCIA", QStringLiteral("65"), Parametros->NFE.NFCeSerie,
                                QStringLiteral("O Nº da Última NFC-e"))
            || !SequenciaPermitida(EditSequencia, "NFE_SEQUENCIA", QStringLiteral("55"), serieNFe,
                                   QStringLiteral("A Última Sequência NF-e")))
            return;
    }
    // saving settings that number, sign and send the fiscal documents is an act with its right,
    // held until both rows are saved
    const bool grava = Editando() || EmEdicao(QryTerminal) || !m_aliquotasNovas.isEmpty();
    // With nothing to write, no act is begun and no right is asked: the window just refreshes and
    // closes. An act that was asked for but not granted ends the save here, before any row is
    // touched.
    const TAtoEmCurso ato = grava ? IniciarAto(TAto::AlteracaoConfigEmpresa) : TAtoEmCurso();
    if (grava && !ato)
        return;
    if (Editando() || !m_aliquotasNovas.isEmpty()) {
        // the company's row and the states' rates together, or neither
        const bool empresa = Editando();
        // Whether the company's row is in edit was noted above, because Post ends the edit and the
        // question could not be asked afterwards. With only rates changed the transaction still
        // runs, but without a Post.
        TCrvConexao& c = *QryEmpresa->Connection();
        c.StartTransaction();
        try {
            if (empresa)
                QryEmpresa->Post();
            GravarAliquotas();
            c.Commit();
        } catch (...) {
            c.Rollback();
            throw;
        }
        if (empresa)
            QryEmpresa->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(QryEmpresa->FieldByName(QStringLiteral("EMPRESA")).AsInteger());
    }
    // the terminal's row is saved with the company's, before anything reads the settings again:
    // a reading that fails (a password that no longer deciphers) must not lose it
    if (EmEdicao(QryTerminal))
        QryTerminal->Post();
    // The passwords have been stored by now, so the edits go back to their resting state: the
    // certificate's empty, the mail's masked. The typed texts do not stay on screen if a later
    // refresh fails.
    EditSenhaCertificado->clear();
    MostrarSenhaEmail();
    CarregarParametros();
    if (BaseDados) {
        // The data module has its own queries over the saved data, which would go on showing the
        // old values. Only those already open are read again, so none is opened that the program
        // had not asked for.
        for (TCrvQuery* q : {BaseDados->QryEmpresa, BaseDados->QryParametros})
            if (q->Active()) {
                q->Close();
                q->Open();
            }
    }
    RecarregarParametros();
    if (FrmPrincipal)
        FrmPrincipal->AtualizarRotulos(); // a renamed company shows its new name at once
    if (dmNFe)
        dmNFe->SetCertificados();
    RelerTerminais(); // the program goes on reading its own terminal's row
    accept();
}

void TFrmConfigEmpresa::CancelarESair()
{
    if (Editando())
        QryEmpresa->Cancel();
    QryEmpresa->Close();
    // the terminal query belongs to the main data module, which goes on using it: its pending
    // edit is dropped, the query stays open
    if (EmEdicao(QryTerminal))
        QryTerminal->Cancel();
    // The person may have selected another terminal in the grid, and the query is shared; this
    // puts it back on this computer's row, which the rest of the program reads as its own.
    RelerTerminais();
    reject();
}

// Tests the certificate with the values on screen, saved or not, so it can be tried before saving.
// The path comes first, then the password; each one missing sends the person to the place where it
// is entered. Nothing is written by the check itself.
void TFrmConfigEmpresa::VerificarCertificado()
{
    const QString local = Campo(QStringLiteral("NFE_CERTIFICADO_LOCAL"));
    if (local.isEmpty()) {
        // a store serial alone cannot be loaded here: say so rather than ask for a path blindly
        const bool somenteSerie = !Campo(QStringLiteral("NFE_CERTIFICADO_NUMSERIE")).isEmpty();
        MsgAtencao(somenteSerie ? kCertificadoSomenteSerie
                                : QStringLiteral("Primeiro coloque o caminho do certificado digital!"));
        btnCertificadoLocal->click();
        return;
    }
    // A typed password wins over the stored one, which is deciphered only for this load and is not
    // put into the edit.
    QString senha = EditSenhaCertificado->text().trimmed();
    if (senha.isEmpty())
        senha = SenhaGuardada("NFE_CERTIFICADO_SENHA").trimmed();
    if (senha.isEmpty()) {
        MsgAtencao(QStringLiteral("Senha obrigatória!"));
        EditSenhaCertificado->setFocus();
        return;
    }
    try {
        const QDate vence = CarregarCertificado(*m_nfe, Campo(QStringLiteral("NFE_SSL_TIPO")), local,
                                                Campo(QStringLiteral("NFE_CERTIFICADO_NUMSERIE")), senha);
        const QString validade = vence.toString(QStringLiteral("dd/MM/yyyy"));
        // The day of expiry itself still counts as valid: a certificate ending on the 10th is
        // reported as expired from the 11th on.
        if (QDate::currentDate() > vence) {
            MsgInforma(QStringLiteral("ATENÇÃO: Certificado vencido desde %1!").arg(validade), QStringLiteral(" Certificado vencido"));
            return;
        }
        const QString detalhes = QStringLiteral("Detalhes do certificado:\r\n") + QStringLiteral("• Titular: ") +
                                 m_nfe->SSL().CertRazaoSocial() + QStringLiteral("\r\n") + QStringLiteral("• CNPJ/CPF: ") +
                                 m_nfe->SSL().CertCNPJ() + QStringLiteral("\r\n") + QStringLiteral("• Validade: ") +
                                 validade + QStringLiteral("\r\n") + QStringLiteral("• Tipo: ") +
                                 (m_nfe->SSL().CertTipo() == tpcA1 ? QStringLiteral("A1") : QStringLiteral("A3"));
        MsgInforma(detalhes, QStringLiteral("Certificado Digital Validado"));
    } catch (const std::exception& e) {
        MostrarFalha(QStringLiteral("Erro ao carregar o certificado: ") + MensagemDaExcecao(e), e);
    }
}

void TFrmConfigEmpresa::LerNumeroSerie()
{
    const QString ssl = Campo(QStringLiteral("NFE_SSL_TIPO"));
    // The serial comes from a certificate chosen in the system's store, which needs one of the
    // Windows types; with OpenSSL the certificate is a file, so the person is told to change the
    // type instead.
    if (ssl.toUpper() == u"OPENSSL") {
        MsgInforma(QStringLiteral("[Tipo de SSL] Para ler número de série de certificado digital,\rutilize WinCrypt ou Capicom."));
        return;
    }
    // the data module's component, as the NF-e screens use it; the window's own without one
    TCrvNFe& nfe = dmNFe ? *dmNFe->CrvNFe1 : *m_nfe;
    SetTipoSSL(nfe, ssl);
    const QString serie = nfe.SSL().SelecionarCertificado();
    // An empty serial, as when nothing was chosen, keeps the one already in the field.
    if (!serie.isEmpty())
        Gravar(QStringLiteral("NFE_CERTIFICADO_NUMSERIE"), serie);
}

// Asks for the right first, then for confirmation, and then runs the new company's window on the
// current row, from which the shared settings are copied. Entering the new company is left until
// this window is gone.
void TFrmConfigEmpresa::CadastrarEmpresa()
{
    if (!ExigirDireitoAto(TAto::CadastroEmpresa))
        return;
    if (!ExibirPergunta(QStringLiteral("CONFIRMAÇÃO"), QString(),
                        QStringLiteral("Tem certeza que deseja\rcadastrar outra empresa?"), QStringLiteral("PERGUNTA"),
                        QString()))
        return;
    TFrmNovaEmpresa nova(*QryEmpresa, this);
    // The new window uses this one's file picker, so a replacement set here also applies there.
    nova.EscolherCertificado = EscolherCertificado;
    nova.NovaEmpresa();
    // Codigo is set only after the new company is committed, so a code above zero together with
    // the accepted result means that the company really exists.
    if (nova.exec() != QDialog::Accepted || nova.Codigo <= 0)
        return;
    QString texto = QStringLiteral("Cadastro foi realizado com sucesso.\rA nova empresa recebeu as configurações de "
                                   "e-mail, NF-e e NFC-e da atual, e as suas permissões; o certificado digital, o CSC e a "
                                   "numeração das notas são os informados para ela, e a conta PIX ficou em branco.");
    if (!nova.EmBranco.isEmpty())
        texto += QStringLiteral("\rFicaram em branco: %1.").arg(nova.EmBranco.join(QStringLiteral(", ")));
    texto += nova.EmBranco.isEmpty()
                 ? QStringLiteral("\r\n\r\nAo fechar esta tela, o sistema entra na nova empresa.")
                 : QStringLiteral("\r\n\r\nAo fechar esta tela, o sistema entra na nova empresa: informe-os nas "
                                  "configurações antes de emitir.");
    ExibirAviso(QStringLiteral("AVISO"), QString(), texto, QString(), QStringLiteral("OK"));
    // the main window enters the new company once this window is closed (saved or not), from its
    // own loop: the screens of the company left close first
    if (FrmPrincipal && !m_novaEmpresa) {
        // The code lives in a shared integer because the handler runs when this window is being
        // destroyed and its members can no longer be read. The connection is made once; creating
        // companies 5 and then 6 only rewrites the number, and the main window enters 6. The
        // guarded pointer and the zero timer let the destruction finish and cover a main window
        // that closes meanwhile.
        m_novaEmpresa = std::make_shared<int>(0);
        QPointer<TFrmPrincipal> principal = FrmPrincipal;
        connect(this, &QObject::destroyed, principal, [principal, codigo = m_novaEmpresa] {
            QTimer::singleShot(0, principal, [principal, codigo] {
                if (principal)
                    principal->EntrarNaEmpresa(*codigo);
            });
        });
    }
    if (m_novaEmpresa)
        *m_novaEmpresa = nova.Codigo; // the last one made
}

namespace {

// The next code of the companies' own sequence (the identity of CONFIG_EMPRESAS), skipping a code
// a row was given by hand; a code taken and not used is only a gap.
int ReservarCodigoEmpresa(TCrvConexao& c)
{
    // Firebird keeps the name of an identity column's generator in its system tables, so it is
    // looked up instead of being written here. Without one, the highest code plus one is used.
    TCrvQuery q(&c);
    q.SetSQL(QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$RELATION_FIELDS "
                            "WHERE RDB$RELATION_NAME = 'CONFIG_EMPRESAS' AND RDB$FIELD_NAME = 'EMPRESA'"));
    q.Open();
    const QString gerador = q.IsEmpty() ? QString() : q.Fields(0).AsString().trimmed();
    q.Close();
    const QString proximo = gerador.isEmpty()
        ? QStringLiteral("SELECT COALESCE(MAX(EMPRESA), 0) + 1 FROM CONFIG_EMPRESAS")
        : QStringLiteral("SELECT GEN_ID(\"%1\", 1) FROM RDB$DATABASE").arg(gerador);
    // If the generator gives 4 and a row 4 was entered by hand, the loop asks again and gets 5.
    // Generator values are not returned by a rollback, so each failed or abandoned creation uses
    // one up. The query object is reused for both statements and is closed before each change of
    // text.
    for (;;) {
        q.SetSQL(proximo);
        q.Open();
        const int codigo = q.Fields(0).AsInteger();
        q.Close();
        q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM CONFIG_EMPRESAS WHERE EMPRESA = :EMPRESA"));
        q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(codigo);
        q.Open();
        const bool livre = codigo > 0 && q.Fields(0).AsInteger() == 0;
        q.Close();
        if (livre)
            return codigo;
    }
}

// What a new company never takes from the current one: what its window asks (its identity, the
// certificate that signs for its CNPJ, its CSC and numbering, which SEFAZ gives that CNPJ) and the
// PIX account and credentials, which are the other company's bank account.
bool CampoProprioDaEmpresa(const QString& campo)
{
    // Gravar copies every column of the current company that is not named here. A new column
    // holding something that belongs to one company, such as a credential, a number or an account,
    // has to be added to this list, or the next company will be created with the other one's
    // value.
    static const QStringList proprios{
        QStringLiteral("EMPRESA"),         QStringLiteral("RAZAO_SOCIAL"),    QStringLiteral("NOME_FANTASIA"),
        QStringLiteral("CNPJ"),            QStringLiteral("INSC_ESTADUAL"),   QStringLiteral("INSC_MUNICIPAL"),
        QStringLiteral("ATIVIDADE_CNAE"),  QStringLiteral("END_ENDERECO"),    QStringLiteral("END_NUMERO"),
        QStringLiteral("END_COMPLEMENTO"), QStringLiteral("EMD_BAIRRO"),      QStringLiteral("END_CEP"),
        QStringLiteral("END_IDCIDADE"),    QStringLiteral("END_CIDADE"),      QStringLiteral("END_IDUF"),
        QStringLiteral("END_UF"),          QStringLiteral("END_IDPAIS"),      QStringLiteral("END_NOMEPAIS"),
        QStringLiteral("TELEFONE"),        QStringLiteral("EMAIL"),           QStringLiteral("SITE"),
        QStringLiteral("IMG_LOGO"),        QStringLiteral("TIPO"),            QStringLiteral("REGIME_TRIB"),
        QStringLiteral("DATA_ABERTURA"),
        QStringLiteral("NFE_CERTIFICADO_LOCAL"), QStringLiteral("NFE_CERTIFICADO_NUMSERIE"),
        QStringLiteral("NFE_CERTIFICADO_SENHA"), QStringLiteral("NFCE_CSC"), QStringLiteral("NFCE_IDCSC"),
        QStringLiteral("NFCE_SEQUENCIA"), QStringLiteral("NFE_SERIE"), QStringLiteral("NFE_SEQUENCIA"),
        QStringLiteral("NFE_ULTNSU"),
        QStringLiteral("PIX_IDBANCO"),     QStringLiteral("PIX_CHAVE"),       QStringLiteral("API_PIX_BANCO"),
        QStringLiteral("API_PIX_AMBIENTE"), QStringLiteral("API_PIX_TIPO_CHAVE_PIX"), QStringLiteral("USAAPIPIX_BB"),
        QStringLiteral("CHAVE_PIX_BB"),    QStringLiteral("BASICTOKEN_BB"),   QStringLiteral("APPKEY_BB"),
        QStringLiteral("CLIENTID_BB"),     QStringLiteral("CLIENTSECRET_BB"), QStringLiteral("USAAPIPIX_MERCADOPAGO"),
        QStringLiteral("ACCESSTOKEN_MERCADOPAGO")};
    return proprios.contains(campo, Qt::CaseInsensitive);
}

} // namespace

// Adds a fiscal group to the base form's data page, bound to this window's own row. The current
// company's row, kept as m_atual, is only read: for the SSL type while testing the certificate,
// and for the shared settings and permissions at the save.
TFrmNovaEmpresa::TFrmNovaEmpresa(const TCrvQuery& atual, QWidget* parent)
    : TFrmCadEmpresa(parent), m_atual(atual), m_nfe(std::make_unique<TCrvNFe>())
{
    setObjectName(QStringLiteral("FrmNovaEmpresa"));
    setWindowTitle(QStringLiteral("Cadastrar Empresa"));
    EscolherCertificado = [this] {
        return AbrirArquivo(this, QStringLiteral("Selecione o Certificado"),
                            QStringLiteral("Certificados (*.pfx);;Todos os arquivos (*.*)"));
    };
    // the company's own fiscal identity, asked here: nothing of it comes from the current company
    auto* grupo = new QGroupBox(QStringLiteral("Documentos fiscais da nova empresa"), PaginaDados);
    grupo->setObjectName(QStringLiteral("GrpFiscal"));
    auto* g = new QGridLayout(grupo);
    TCrvQuery* q = QryEmpresa;
    EditCertificadoLocal = Edit(grupo, "EditCertificadoLocal", q, "NFE_CERTIFICADO_LOCAL");
    btnCertificadoLocal = BotaoNomeado(grupo, "btnCertificadoLocal", QStringLiteral("..."));
    // Unbound like the one in the settings window: the clear text stays in the edit, and Gravar
    // puts only its encrypted form into the row.
    EditSenhaCertificado = Edit(grupo, "EditSenhaCertificado", nullptr, nullptr);
    EditSenhaCertificado->setEchoMode(QLineEdit::Password);
    EditIdCSC = Edit(grupo, "EditIdCSC", q, "NFCE_IDCSC");
    EditCSC = Edit(grupo, "EditCSC", q, "NFCE_CSC");
    EditSerie = Edit(grupo, "EditSerie", q, "NFE_SERIE");
    EditSequencia = Edit(grupo, "EditSequencia", q, "NFE_SEQUENCIA");
    EditNFCeSequencia = Edit(grupo, "EditNFCeSequencia", q, "NFCE_SEQUENCIA");
    auto rotulo = [grupo](const char* t) { return new QLabel(QString::fromUtf8(t), grupo); };
    g->addWidget(rotulo("Local do Certificado (A1)"), 0, 0);
    g->addLayout(ComBotao(EditCertificadoLocal, btnCertificadoLocal), 0, 1, 1, 3);
    g->addWidget(rotulo("Senha do Certificado"), 0, 4);
    g->addWidget(EditSenhaCertificado, 0, 5);
    g->addWidget(rotulo("ID Token (IDCSC)"), 1, 0);
    g->addWidget(EditIdCSC, 1, 1);
    g->addWidget(rotulo("Token CSC"), 1, 2);
    g->addWidget(EditCSC, 1, 3, 1, 3);
    g->addWidget(rotulo("Série NF-e:"), 2, 0);
    g->addWidget(EditSerie, 2, 1);
    g->addWidget(rotulo("Ultima Sequência NF-e:"), 2, 2);
    g->addWidget(EditSequencia, 2, 3);
    g->addWidget(rotulo("Nº da Ultima NFC-e"), 2, 4);
    g->addWidget(EditNFCeSequencia, 2, 5);
    // Odd columns hold the edits and even ones the labels, so only the edits grow with the window.
    for (int coluna : {1, 3, 5})
        g->setColumnStretch(coluna, 1);
    qobject_cast<QVBoxLayout*>(PaginaDados->layout())->addWidget(grupo);
    connect(btnCertificadoLocal, &QPushButton::clicked, this, [this] {
        const QString arquivo = EscolherCertificado ? EscolherCertificado() : QString();
        if (!arquivo.isEmpty())
            Gravar(QStringLiteral("NFE_CERTIFICADO_LOCAL"), arquivo);
    });
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // the size its polished contents ask for when shown: a hint taken here, before the style
    // polished them, squeezed every field to a sliver
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TFrmNovaEmpresa::~TFrmNovaEmpresa() = default;

void TFrmNovaEmpresa::NovaEmpresa()
{
    // The base form starts the new row, so it has to run before the starting values below are
    // written into that row. They are suggestions: a company that issued elsewhere can type its
    // own series and last numbers, which are checked at the save.
    TFrmCadEmpresa::NovaEmpresa();
    EditSenhaCertificado->clear();
    // a company that never issued starts its NF-e series 1 and both numberings at zero
    Gravar(QStringLiteral("NFE_SERIE"), 1);
    Gravar(QStringLiteral("NFE_SEQUENCIA"), 0);
    Gravar(QStringLiteral("NFCE_SEQUENCIA"), 0);
}

void TFrmNovaEmpresa::GravarESair()
{
    // Gravar without arguments saves the whole company, while the form taking a field name and a
    // value sets one field of the row in edit.
    ExecutarAcao([this] { Gravar(); });
}

// Checks what only this company can supply. The certificate and the CSC may both be left out, but
// not half given: a path needs its password and a CSC needs its ID. The series and the two last
// numbers are required. Each refusal names the field, puts the focus on it and leaves the row as
// it is.
bool TFrmNovaEmpresa::DocumentosFiscaisValidos()
{
    // Text still being typed is moved into the row first, because the checks below read most
    // values from the fields and not from the edits.
    if (!TDBVinculo::ConfirmarDigitados(this))
        return false;
    const QString local = Campo(QStringLiteral("NFE_CERTIFICADO_LOCAL"));
    const QString senha = EditSenhaCertificado->text().trimmed();
    // The two are unequal when exactly one is blank, so both given and both blank pass. A path
    // without a password moves the focus to the password, and the reverse to the path.
    if (local.isEmpty() != senha.isEmpty()) {
        MsgAtencao(local.isEmpty() ? QStringLiteral("Informe o arquivo do certificado digital (A1) da nova empresa.")
                                   : QStringLiteral("Informe a senha do certificado digital da nova empresa."));
        (local.isEmpty() ? EditCertificadoLocal : EditSenhaCertificado)->setFocus();
        return false;
    }
    if (!local.isEmpty()) {
        // the password that opens it now is the one the notes will be signed with
        QDate vence;
        try {
            // The new row usually has no SSL type yet, as that setting is copied from the current
            // company only at the save; until then the current company's type is used, so the test
            // loads the file the way the notes will.
            vence = CarregarCertificado(*m_nfe, Campo(QStringLiteral("NFE_SSL_TIPO")).isEmpty()
                                                    ? m_atual.FieldByName(QStringLiteral("NFE_SSL_TIPO")).AsString()
                                                    : Campo(QStringLiteral("NFE_SSL_TIPO")),
                                        local, QString(), senha);
        } catch (const std::exception& e) {
            MostrarFalha(QStringLiteral("Erro ao carregar o certificado: ") + MensagemDaExcecao(e), e);
            EditSenhaCertificado->setFocus();
            return false;
        }
        if (QDate::currentDate() > vence) {
            MsgAtencao(QStringLiteral("ATENÇÃO: Certificado vencido desde %1!").arg(vence.toString(QStringLiteral("dd/MM/yyyy"))));
            EditCertificadoLocal->setFocus();
            return false;
        }
    }
    if (Campo(QStringLiteral("NFCE_IDCSC")).isEmpty() != Campo(QStringLiteral("NFCE_CSC")).isEmpty()) {
        MsgAtencao(QStringLiteral("Informe o ID Token (IDCSC) e o Token CSC da nova empresa: um não vale sem o outro."));
        (Campo(QStringLiteral("NFCE_IDCSC")).isEmpty() ? EditIdCSC : EditCSC)->setFocus();
        return false;
    }
    // Each number has its limits, both included. A blank is turned into -1, which falls below
    // every minimum and is refused. The value is read as 64 bits, so a typed 3000000000 is
    // compared as it stands and refused, instead of wrapping into something that might fit.
    struct TNumero { QLineEdit* edit; const char* campo; int minimo; int maximo; const char* rotulo; };
    for (const TNumero& n : {TNumero{EditSerie, "NFE_SERIE", 0, 889, "A Série NF-e"},
                             TNumero{EditSequencia, "NFE_SEQUENCIA", 0, 999999999, "A Última Sequência NF-e"},
                             TNumero{EditNFCeSequencia, "NFCE_SEQUENCIA", 0, 999999999, "O Nº da Última NFC-e"}}) {
        const TCrvField& f = QryEmpresa->FieldByName(QString::fromLatin1(n.campo));
        const qint64 v = f.IsNull() ? -1 : f.Value().toLongLong();
        if (v < n.minimo || v > n.maximo) {
            MsgAtencao(QStringLiteral("%1 da nova empresa vai de %2 a %3.").arg(QString::fromUtf8(n.rotulo)).arg(n.minimo).arg(n.maximo));
            n.edit->setFocus();
            return false;
        }
    }
    return true;
}

// Everything that can refuse or show a message comes before the code is reserved and the act
// begun. The row, with its copied settings, and the user's permissions are then written in one
// transaction, so there cannot be a company its creator has no way into.
void TFrmNovaEmpresa::Gravar()
{
    if (!DocumentoProprio() || !VerificarInscricaoEstadual())
        return;
    if (Campo(QStringLiteral("RAZAO_SOCIAL")).isEmpty()) {
        MsgAtencao(QStringLiteral("Informe a Razão Social da nova empresa."));
        EditRAZAO_SOCIAL->setFocus();
        return;
    }
    if (!DocumentosFiscaisValidos())
        return;
    // begun after the last question, with the right and the user's standing of that moment; the
    // act names the company it makes, so the database keeps it to that company's rows
    TCrvConexao& c = *QryEmpresa->Connection();
    // Reserved before the act, which needs the code in order to name the company, and outside the
    // transaction below. If the act is refused, the code is lost and the next company gets a later
    // one.
    const int nova = ReservarCodigoEmpresa(c);
    std::optional<TAtoEmCurso> ato(IniciarAtoNaEmpresaNova(TAto::CadastroEmpresa, nova));
    if (!*ato)
        return;
    c.StartTransaction();
    try {
        // Columns are matched by name, not by position. A shared setting takes the current
        // company's value even if this row already had one; the company's own fields keep what was
        // typed in this window.
        for (int i = 0; i < m_atual.FieldCount(); ++i) {
            const TCrvField& origem = m_atual.Fields(i);
            if (!CampoProprioDaEmpresa(origem.FieldName()))
                QryEmpresa->FieldByName(origem.FieldName()).SetValue(origem.Value());
        }
        // EMPRESA is among the fields not copied, so it is set here to the reserved code. It has
        // to equal the code the act was begun with, as the act covers only that company's rows.
        QryEmpresa->FieldByName(QStringLiteral("EMPRESA")).SetValue(nova);
        AplicarPadroesEmpresa(*QryEmpresa);
        const QString senha = EditSenhaCertificado->text().trimmed();
        // No password is stored as null and not as the encryption of an empty text, so a company
        // without a certificate reads as having no password.
        QryEmpresa->FieldByName(QStringLiteral("NFE_CERTIFICADO_SENHA"))
            .SetValue(senha.isEmpty() ? QVariant() : QVariant(TCriptografia::Criptografar(senha)));
        QryEmpresa->Post();
        const int codigo = QryEmpresa->FieldByName(QStringLiteral("EMPRESA")).AsInteger();
        // the person who made it enters it with the rights he has here (the master needs none)
        if (!Usuario->Master())
            c.ExecSQL(QStringLiteral("INSERT INTO PERMISSAO_USUARIO (IDEMPRESA, IDFORMULARIO, IDUSUARIO, PERMISSAO_EDITAR, "
                                     "PERMISSAO_EXCLUIR, PERMISSAO_INCLUIR, PERMISSAO_VISUALIZAR) SELECT :NOVA, IDFORMULARIO, "
                                     "IDUSUARIO, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR, PERMISSAO_INCLUIR, PERMISSAO_VISUALIZAR "
                                     "FROM PERMISSAO_USUARIO WHERE IDEMPRESA = :ATUAL AND IDUSUARIO = :USUARIO"),
                      {{QStringLiteral("NOVA"), codigo},
                       {QStringLiteral("ATUAL"), m_atual.FieldByName(QStringLiteral("EMPRESA")).AsInteger()},
                       {QStringLiteral("USUARIO"), Usuario->ID()}});
        // The code is published to the caller only after the commit. On a failure the transaction
        // is undone, Codigo stays as it was and the exception goes on, so the window is not
        // accepted.
        c.Commit();
        Codigo = codigo;
    } catch (...) {
        c.Rollback();
        throw;
    }
    // The act is held in an optional so that it can be ended here, as soon as the writing is done;
    // on an exception it ends when the function is left.
    ato.reset();
    EmBranco.clear();
    // Collects what was left out, for the notice CadastrarEmpresa shows. These gaps do not stop
    // the creation, but the notice asks for them to be filled in before the company issues notes.
    if (Campo(QStringLiteral("NFE_CERTIFICADO_LOCAL")).isEmpty())
        EmBranco << QStringLiteral("o certificado digital");
    if (Campo(QStringLiteral("NFCE_CSC")).isEmpty())
        EmBranco << QStringLiteral("o CSC");
    accept();
}

// Only the settings window is registered; the new company's window is built directly by
// CadastrarEmpresa, since it needs the current company's row to start from.
void RegistrarConfigEmpresa()
{
    RegistrarClasse<TFrmConfigEmpresa>();
}
