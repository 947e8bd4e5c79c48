#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

#include "App.SQL.h"
#include "Classe.Criptografia.h"
#include "Classe.LogError.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "DBControls.h"
#include "IDBEdit.h"
#include "RegistroClasses.h"
#include "support/CalculadoraFiscal.h"
#include "support/CertificadosTeste.h"
#include "uModuloNFe.h"
#include "support/DialogAnswerer.h"
#include "DialogService.h"
#include "MarcaAto.h"
#include "support/VigiaModal.h"
#include "support/GradeTeste.h"
#include "TributosDoBalcao.h"
#include "CrvException.h"
#include "uLogin.h"
#include "uPrincipal.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"
#include "CatalogoAtos.h"
#include "uConfigEmpresa.h"
#include "ConsultasTeste.h" // Exec, Valor

using namespace caravo::test;

namespace {


class ConfigEmpresa : public TesteComBaseDados
{
protected:
    void SetUp() override
    {
        Exec("DELETE FROM CONFIG_EMPRESAS");
        // the code from the table's own generator, as the program makes it
        Exec("INSERT INTO CONFIG_EMPRESAS (RAZAO_SOCIAL, NOME_FANTASIA, TIPO, CNPJ, END_UF, REGIME_TRIB, "
             "NFE_AMBIENTE, NFE_SEQUENCIA, NFCE_QRCODE, NFCE_SEQUENCIA, NFE_SSL_TIPO, NFE_CERTIFICADO_SENHA, "
             "EMAIL_SENHA, EMAIL_SMTPHOST, EMAIL_ENVIA_XML, EMAIL_ENVIA_XML_EMAIL) VALUES ('Mercado Bom Preço', "
             "'Bom Preço', 'JURIDICA', '11.222.333/0001-81', 'PR', 1, '1', 41, 2, 77, 'OPENSSL', :CERT, :MAIL, "
             "'smtp.loja', 'SIM', 'contador@escritorio')",
             {{"CERT", TCriptografia::Criptografar("senha-cert")}, {"MAIL", TCriptografia::Criptografar("senha-mail")}});
        Exec("DELETE FROM CONFIG_TERMINAIS");
        // the shop's terminals are the company's the screen sets up
        for (const char* nome : {"CAIXA1", "CAIXA2"})
            Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, NFCE_QRCODE, PDVTIPOFISCAL, NFCE_DANFE, ABRIRGAVETA, "
                 "NFCE_CFOP, MODELOESCPOS, PORTAESCPOS) VALUES (:N, (SELECT MAX(EMPRESA) FROM CONFIG_EMPRESAS), '2', "
                 "'FISCAL', 'TELA', 'NAO', '5102', "
                 "'ppEscPosEpson', '/dev/ttyS0')", {{"N", QString::fromLatin1(nome)}});
        BaseDados->QryTerminal->Close();
        BaseDados->QryTerminal->Open();
        BaseDados->QryParametros->Close();
        s_empresa = Valor("SELECT MAX(EMPRESA) FROM CONFIG_EMPRESAS").toInt();
        Sistema->SetEmpresa(s_empresa);
        // somebody who is not the master: an active user granted this screen in the company, so
        // what an earlier test's login wrote into the rights catalogue changes nothing here
        if (Valor("SELECT COUNT(*) FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmConfigEmpresa'").toInt() == 0)
            Exec("INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmConfigEmpresa', "
                 "'Configuração e padronização do sistema')");
        if (Valor("SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'CONFIGURADOR'").toInt() == 0)
            Exec("INSERT INTO CAD_USUARIO (NOME, USERNAME, ATIVO) VALUES ('CONFIGURADOR', 'CONFIGURADOR', 'SIM')");
        const int usuario = Valor("SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME = 'CONFIGURADOR'").toInt();
        Exec("UPDATE CAD_USUARIO SET ATIVO = 'SIM' WHERE CODIGO = :U", {{"U", usuario}});
        Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U", {{"U", usuario}});
        Exec("INSERT INTO PERMISSAO_USUARIO (IDEMPRESA, IDFORMULARIO, IDUSUARIO, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR, "
             "PERMISSAO_INCLUIR, PERMISSAO_VISUALIZAR) SELECT :E, IDFORMULARIO, :U, 'SIM', 'SIM', 'SIM', 'SIM' "
             "FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmConfigEmpresa'",
             {{"E", s_empresa}, {"U", usuario}});
        Usuario->Resetar();
        Usuario->SetID(usuario);
        Usuario->SetLogado(true);
        CarregarParametros();
    }
    void TearDown() override
    {
        form.reset();
        Usuario->Resetar();
    }

    TFrmConfigEmpresa& Abrir()
    {
        form = std::make_unique<TFrmConfigEmpresa>();
        form->show();
        return *form;
    }
    static void Escolher(QComboBox* c, const char* codigo)
    {
        const int i = c->findData(QString::fromLatin1(codigo));
        ASSERT_GE(i, 0) << codigo;
        c->setCurrentIndex(i);
    }
    static QString Terminal(const char* nome, const char* coluna)
    {
        return Valor(QStringLiteral("SELECT %1 FROM CONFIG_TERMINAIS WHERE NOME = '%2'")
                         .arg(QString::fromLatin1(coluna), QString::fromLatin1(nome)))
            .toString()
            .trimmed();
    }
    static QString Empresa(const char* coluna)
    {
        return Valor(QStringLiteral("SELECT %1 FROM CONFIG_EMPRESAS WHERE EMPRESA = %2").arg(QString::fromLatin1(coluna)).arg(s_empresa))
            .toString()
            .trimmed();
    }

    // The "Alíquotas" tab shown, and a state's cell (1 internal ICMS, 2 FCP) typed into.
    static void Aliquota(TFrmConfigEmpresa& f, const char* uf, int coluna, const QString& texto)
    {
        f.PageControl->setCurrentWidget(f.EditAliqCreditoSN->parentWidget());
        const QList<QTableWidgetItem*> achados = f.GradeAliquotasUF->findItems(QString::fromLatin1(uf), Qt::MatchExactly);
        ASSERT_EQ(achados.size(), 1) << uf;
        ASSERT_TRUE(EditarCelula(f.GradeAliquotasUF, achados[0]->row(), coluna, texto)) << uf;
    }
    // The states' rates as stored: "UF:interna/fcp ..." of the states named.
    static QString Aliquotas(const char* ufs)
    {
        return Valor(QStringLiteral("SELECT LIST(UF || ':' || ALIQ_INTERNA || '/' || ALIQ_FCP, ' ') FROM (SELECT * FROM "
                                    "ALIQUOTAS_UF WHERE UF IN (%1) ORDER BY UF)").arg(QString::fromLatin1(ufs)))
            .toString();
    }
    // the states' table is the whole suite's: the rates a test changed are put back
    struct DevolverAliquotas
    {
        QList<std::pair<QString, QString>> linhas;
        DevolverAliquotas()
        {
            TQueryPtr q = CriarQuery();
            q->SetSQL(QStringLiteral("SELECT UF, ALIQ_INTERNA || ' ' || ALIQ_FCP FROM ALIQUOTAS_UF"));
            q->Open();
            for (; !q->Eof(); q->Next())
                linhas.append({q->Fields(0).AsString(), q->Fields(1).AsString()});
        }
        ~DevolverAliquotas()
        {
            for (const auto& [uf, valores] : linhas)
                Exec("UPDATE ALIQUOTAS_UF SET ALIQ_INTERNA = :A, ALIQ_FCP = :F WHERE UF = :U",
                     {{"A", valores.section(' ', 0, 0)}, {"F", valores.section(' ', 1, 1)}, {"U", uf}});
        }
    };

    std::unique_ptr<TFrmConfigEmpresa> form;
    static inline int s_empresa = 0;
};

} // namespace

TEST_F(ConfigEmpresa, RegistradaPeloNome)
{
    TGuardaRegistroClasses registro;
    RegistrarConfigEmpresa();
    ASSERT_NE(ObterClasse("TFrmConfigEmpresa"), nullptr);
}

TEST_F(ConfigEmpresa, GravaAEmpresaEOTerminalSelecionadoSemTocarOOutro)
{
    Usuario->SetMaster(true);
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    EXPECT_EQ(f.windowTitle(), "Configuração e padronização do sistema");
    EXPECT_EQ(f.PageControl->currentIndex(), 0);
    EXPECT_EQ(f.EditRAZAO_SOCIAL->text(), "Mercado Bom Preço");
    EXPECT_EQ(f.CbxAmbiente->currentText(), "Homologação (Teste)");
    QTest::keyClicks(f.EditNOME_FANTASIA, " Centro");
    Escolher(f.CbxAmbiente, "0");
    Escolher(f.CbxTipoDANFE, "2");

    ASSERT_TRUE(f.QryTerminal->Locate("NOME", {"CAIXA2"}));
    Escolher(f.CbxQRCode, "1");
    Escolher(f.CbxTipoFiscal, "NAOFISCAL");
    Escolher(f.CbxFormatoDANFCe, "PDV");
    f.EditCFOPNFCe->Edit->clear();
    QTest::keyClicks(f.EditCFOPNFCe->Edit, "5405");
    EXPECT_TRUE(qobject_cast<QLineEdit*>(f.EditCFOPNFCe->SQLdbFocusControl.data())->text().startsWith("VENDA DE MERCADORIA"));
    Escolher(f.CbxAbrirGaveta, "SIM");
    f.PageTerminal->setCurrentIndex(1); // the printer lists
    EXPECT_EQ(f.CbxModeloImpressora->itemText(0), "ppTexto");
    EXPECT_EQ(f.CbxModeloImpressora->itemText(f.CbxModeloImpressora->count() - 1), "ppExterno");
    EXPECT_EQ(f.CbxModeloImpressora->count(), 14);
    EXPECT_NE(f.CbxPortaImpressora->findText("/tmp/ecf.txt"), -1);
    EXPECT_NE(f.CbxPortaImpressora->findText("/dev/ttyS0"), -1); // the stored port
    // the stored port, a port found and a fixed entry are one entry of the list
    QStringList portas;
    for (int i = 0; i < f.CbxPortaImpressora->count(); ++i)
        portas << f.CbxPortaImpressora->itemText(i);
    EXPECT_EQ(portas.count("/dev/ttyS0"), 1) << portas.join(' ').toStdString();
    EXPECT_EQ(portas.removeDuplicates(), 0) << portas.join(' ').toStdString();
    f.CbxModeloImpressora->setCurrentIndex(f.CbxModeloImpressora->findText("ppEscBematech"));
    f.CbxPortaImpressora->setEditText("/dev/ttyUSB0");

    f.btnGravar->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(respostas.Quantidade(), 0);
    EXPECT_EQ(Empresa("NOME_FANTASIA"), "Bom Preço Centro");
    EXPECT_EQ(Empresa("NFE_AMBIENTE"), "0");
    EXPECT_EQ(Empresa("NFE_TIPODANFE"), "2");
    EXPECT_EQ(Empresa("NFCE_QRCODE"), "2"); // the terminal's version, not the company's
    EXPECT_EQ(Parametros->NFE.Ambiente, 0);   // parameters loaded again
    const struct { const char* coluna; const char* caixa2; } casos[] = {
        {"NFCE_QRCODE", "1"}, {"PDVTIPOFISCAL", "NAOFISCAL"}, {"NFCE_DANFE", "PDV"}, {"NFCE_CFOP", "5405"},
        {"ABRIRGAVETA", "SIM"}, {"MODELOESCPOS", "ppEscBematech"}, {"PORTAESCPOS", "/dev/ttyUSB0"},
    };
    const char* caixa1[] = {"2", "FISCAL", "TELA", "5102", "NAO", "ppEscPosEpson", "/dev/ttyS0"};
    for (size_t i = 0; i < std::size(casos); ++i) {
        EXPECT_EQ(Terminal("CAIXA2", casos[i].coluna), casos[i].caixa2) << casos[i].coluna;
        EXPECT_EQ(Terminal("CAIXA1", casos[i].coluna), caixa1[i]) << casos[i].coluna;
    }
}

// The road to a terminal's settings: one terminal's printer edited, then another terminal chosen
// in the grid. Leaving the row saves it, as the settings' act: no refusal, nothing lost, and the
// second terminal is edited and saved after it.
TEST_F(ConfigEmpresa, TerminalEditadoESalvoAoEscolherOutro)
{
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    f.PageControl->setCurrentIndex(3);
    ASSERT_TRUE(f.QryTerminal->Locate("NOME", {"CAIXA1"}));
    f.PageTerminal->setCurrentIndex(1);
    f.CbxModeloImpressora->setCurrentIndex(f.CbxModeloImpressora->findText("ppEscBematech"));
    f.CbxPortaImpressora->setEditText("/dev/ttyUSB0");
    // the other terminal is the grid's last row
    f.GradeTerminais->setFocus();
    QTest::keyClick(f.GradeTerminais, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(f.QryTerminal->FieldByName("NOME").AsString().trimmed(), "CAIXA2");
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Terminal("CAIXA1", "MODELOESCPOS"), "ppEscBematech");
    EXPECT_EQ(Terminal("CAIXA1", "PORTAESCPOS"), "/dev/ttyUSB0");
    EXPECT_EQ(Terminal("CAIXA2", "PORTAESCPOS"), "/dev/ttyS0");
    f.CbxPortaImpressora->setEditText("/dev/ttyUSB1");
    f.btnGravar->click();
    EXPECT_EQ(f.result(), QDialog::Accepted) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Terminal("CAIXA2", "PORTAESCPOS"), "/dev/ttyUSB1");
    EXPECT_EQ(Terminal("CAIXA1", "PORTAESCPOS"), "/dev/ttyUSB0");
}

TEST_F(ConfigEmpresa, InscricaoEstadualInvalidaParaAGravacaoEVaziaPassa)
{
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    QTest::keyClicks(f.EditINSC_ESTADUAL, "123");
    f.btnGravar->click();
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Texto, "Inscrição Estadual Inválida!");
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_EQ(Empresa("INSC_ESTADUAL"), "");

    f.EditINSC_ESTADUAL->clear();
    TDBVinculo::De(f.EditINSC_ESTADUAL)->Gravar(QString());
    QTest::keyClicks(f.EditRAZAO_SOCIAL, " Ltda");
    f.btnGravar->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(Empresa("RAZAO_SOCIAL"), "Mercado Bom Preço Ltda");
}

TEST_F(ConfigEmpresa, DocumentoCEPEContadorNaTelaDeConfiguracao)
{
    Exec("UPDATE CONFIG_EMPRESAS SET TIPO = 'FISICA', CNPJ = '111.444.777-35'");
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    f.URLCNPJ = f.URLCEP = QStringLiteral("http://127.0.0.1:9"); // a look-up would fail loudly
    EXPECT_EQ(f.LblDocumento->text(), "CPF");
    EXPECT_TRUE(f.rbFisica->isChecked());
    f.BuscarCNPJ(); // a valid CPF, and no registry call for a person
    EXPECT_EQ(respostas.Quantidade(), 0);
    f.EditCNPJ->setText("11.222.333/0001-81");
    EXPECT_FALSE(f.VerificarDocumento());
    EXPECT_EQ(respostas.Ultimo().Texto, "CNPJ inválido ou não informado!");

    respostas.Limpar();
    f.EditEND_CEP->setText("8000000");
    f.BuscarCEP();
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Texto, "CEP inválido ou não informado!");

    // the accountant's address follows its tick box; unticking clears it
    f.PageControl->setCurrentIndex(1);
    EXPECT_TRUE(f.EditEnviaXMLEmail->isVisible());
    EXPECT_EQ(f.EditEnviaXMLEmail->text(), "contador@escritorio");
    f.ChkEnviaXML->click();
    EXPECT_FALSE(f.EditEnviaXMLEmail->isVisible());
    EXPECT_TRUE(f.QryParametros->FieldByName("EMAIL_ENVIA_XML_EMAIL").IsNull());
    f.ChkEnviaXML->click();
    EXPECT_TRUE(f.EditEnviaXMLEmail->isVisible());
}

// Sending the XML to the accountant with no address would only be logged at each note: the
// settings say so when they are saved, and keep the window until an address is given.
TEST_F(ConfigEmpresa, EnvioAoContadorPedeOEndereco)
{
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    f.PageControl->setCurrentIndex(1);
    f.ChkEnviaXML->click(); // off: the address goes
    f.ChkEnviaXML->click(); // on again, with no address
    respostas.Limpar();
    f.btnGravar->click();
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Texto.toStdString(),
              "Informe o e-mail do contador: sem ele o XML das notas não é enviado à contabilidade.");
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_EQ(Empresa("EMAIL_ENVIA_XML_EMAIL"), "contador@escritorio");
    Digitar(f.EditEnviaXMLEmail, "novo@contador");
    f.btnGravar->click();
    EXPECT_EQ(respostas.Quantidade(), 1) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(Empresa("EMAIL_ENVIA_XML_EMAIL"), "novo@contador");
}

// The save's checks tell the person with a message, and none of them is shown inside the act: at
// each message the connection is in no act (and the act's right is read after the last answer).
TEST_F(ConfigEmpresa, MensagensDaGravacaoForaDoAto)
{
    const QString incluir = QStringLiteral("UPDATE PERMISSAO_USUARIO SET PERMISSAO_INCLUIR = 'NAO' WHERE IDUSUARIO = :U AND "
                                           "IDFORMULARIO = (SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = "
                                           "'TFrmConfigEmpresa')");
    struct Caso
    {
        const char* nome;
        std::function<void(TFrmConfigEmpresa&)> mudar;
        const char* inicio;
    };
    const Caso casos[] = {
        {"contador sem e-mail",
         [](TFrmConfigEmpresa& f) {
             f.ChkEnviaXML->click();
             f.ChkEnviaXML->click();
         },
         "Informe o e-mail do contador"},
        {"servidor de e-mail sem o direito",
         [&](TFrmConfigEmpresa& f) {
             QTest::keyClicks(f.EditSMTPHost, "2");
             Exec(incluir, {{"U", Usuario->ID()}});
         },
         "Você não tem permissão para alterar o certificado digital"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        DialogAnswerer respostas;
        QStringList atos;
        TRespondedorDialogo anterior;
        anterior = TDialogService::InstalarRespondedor([&](const TDialogo& d) {
            atos << AtoEmCurso(*ConexaoPrincipal());
            return anterior(d);
        });
        TFrmConfigEmpresa& f = Abrir();
        f.PageControl->setCurrentIndex(1);
        c.mudar(f);
        respostas.Limpar();
        atos.clear();
        f.btnGravar->click();
        TDialogService::InstalarRespondedor(anterior);
        ASSERT_EQ(respostas.Quantidade(), 1);
        EXPECT_TRUE(respostas.Ultimo().Texto.startsWith(QString::fromUtf8(c.inicio))) << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(atos, QStringList{QString()});
        EXPECT_NE(f.result(), QDialog::Accepted);
    }
}

TEST_F(ConfigEmpresa, SenhasGuardadasSemDigitarEDigitadasCifradas)
{
    {
        DialogAnswerer respostas;
        TFrmConfigEmpresa& f = Abrir();
        f.PageControl->setCurrentIndex(1);
        EXPECT_TRUE(f.EditSenhaCertificado->text().isEmpty()); // never shown
        EXPECT_FALSE(f.EditSenhaEmail->text().contains(QStringLiteral("senha-mail"))); // a mask at most
        QTest::keyClicks(f.EditSMTPHost, "2");
        f.btnGravar->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    EXPECT_EQ(TCriptografia::Descriptografar(Empresa("NFE_CERTIFICADO_SENHA")), "senha-cert");
    EXPECT_EQ(TCriptografia::Descriptografar(Empresa("EMAIL_SENHA")), "senha-mail");
    EXPECT_EQ(Empresa("EMAIL_SMTPHOST"), "smtp.loja2");

    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    QTest::keyClicks(f.EditSenhaCertificado, "nova-cert");
    EXPECT_EQ(f.QryParametros->State(), TDataSetState::dsEdit);
    QTest::keyClicks(f.EditSenhaEmail, "nova-mail");
    f.btnGravar->click();
    const QString cifrada = Empresa("NFE_CERTIFICADO_SENHA");
    EXPECT_NE(cifrada, "nova-cert");
    EXPECT_EQ(TCriptografia::Descriptografar(cifrada), "nova-cert");
    EXPECT_EQ(Parametros->NFE.CertSenha, "nova-cert");
    EXPECT_EQ(Parametros->Email.Senha, "nova-mail");
    EXPECT_TRUE(f.EditSenhaCertificado->text().isEmpty());
}

// The mail password can be taken away: emptying its field (it shows a mask for a stored password)
// and saving stores none; a field left as it was keeps the stored one.
TEST_F(ConfigEmpresa, SenhaDoEmailApagadaNoCampoFicaVazia)
{
    ASSERT_FALSE(Empresa("EMAIL_SENHA").isEmpty());
    {
        DialogAnswerer respostas;
        TFrmConfigEmpresa& f = Abrir();
        f.PageControl->setCurrentIndex(1);
        ASSERT_FALSE(f.EditSenhaEmail->text().isEmpty()) << "a stored password shows as a mask";
        f.EditSenhaEmail->setFocus();
        QTest::keyClick(f.EditSenhaEmail, Qt::Key_End);
        QTest::keyClick(f.EditSenhaEmail, Qt::Key_Backspace);
        EXPECT_TRUE(f.EditSenhaEmail->text().isEmpty()) << f.EditSenhaEmail->text().toStdString();
        f.btnGravar->click();
        EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(Empresa("EMAIL_SENHA").trimmed().isEmpty()) << Empresa("EMAIL_SENHA").toStdString();
    EXPECT_TRUE(Parametros->Email.Senha.isEmpty());

    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    f.PageControl->setCurrentIndex(1);
    EXPECT_TRUE(f.EditSenhaEmail->text().isEmpty()); // none stored: no mask
    QTest::keyClicks(f.EditSMTPHost, "3");
    f.btnGravar->click();
    EXPECT_TRUE(Empresa("EMAIL_SENHA").trimmed().isEmpty());
}

// The certificate and the mail server are changed by whoever may set up companies on this screen
// (its Incluir): a clerk who may only edit the settings sees that tab disabled, and a change of
// them saved after that right was taken away on another terminal is refused with nothing written.
TEST_F(ConfigEmpresa, CertificadoEEmailSoComODireitoDeCadastrarEmpresa)
{
    const QString incluir = QStringLiteral("UPDATE PERMISSAO_USUARIO SET PERMISSAO_INCLUIR = :I WHERE IDUSUARIO = :U AND "
                                           "IDFORMULARIO = (SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = "
                                           "'TFrmConfigEmpresa')");
    struct Caso { const char* incluir; bool aba; };
    for (const Caso& c : {Caso{"SIM", true}, Caso{"NAO", false}}) {
        SCOPED_TRACE(c.incluir);
        Exec(incluir, {{"I", c.incluir}, {"U", Usuario->ID()}});
        DialogAnswerer respostas;
        TFrmConfigEmpresa& f = Abrir();
        ASSERT_EQ(f.PageControl->tabText(1), "Certificado | Email");
        EXPECT_EQ(f.PageControl->widget(1)->isEnabled(), c.aba);
        EXPECT_EQ(f.EditSMTPHost->isEnabled(), c.aba);
    }
    // the right taken away while the screen is open: the change of the mail server is refused
    Exec(incluir, {{"I", "SIM"}, {"U", Usuario->ID()}});
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    f.PageControl->setCurrentIndex(1);
    QTest::keyClicks(f.EditSMTPHost, "2");
    QTest::keyClicks(f.EditSenhaCertificado, "outra");
    Exec(incluir, {{"I", "NAO"}, {"U", Usuario->ID()}});
    respostas.Limpar();
    f.btnGravar->click();
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith(
        QStringLiteral("Você não tem permissão para alterar o certificado digital nem o servidor de e-mail")))
        << respostas.Ultimo().Texto.toStdString();
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_EQ(Empresa("EMAIL_SMTPHOST"), "smtp.loja");
    EXPECT_EQ(TCriptografia::Descriptografar(Empresa("NFE_CERTIFICADO_SENHA")), "senha-cert");
}

TEST_F(ConfigEmpresa, VerificacaoDoCertificado)
{
    const CertificadoTeste valido = CertificadoEmpresaTeste();
    OpcoesCertificadoTeste opcoes;
    opcoes.diasInicio = -60;
    opcoes.diasFim = -2;
    const CertificadoTeste vencido = CriarCertificadoTeste(opcoes);
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    int escolhas = 0;
    f.EscolherCertificado = [&escolhas] { ++escolhas; return QString(); };

    f.VerificarCertificado(); // no path
    EXPECT_EQ(respostas.Ultimo().Texto, "Primeiro coloque o caminho do certificado digital!");
    EXPECT_EQ(escolhas, 1);

    TDBVinculo::De(f.EditCertificadoLocal)->Gravar(valido.arquivoPFX);
    QTest::keyClicks(f.EditSenhaCertificado, QString::fromLatin1(valido.senha));
    f.VerificarCertificado();
    EXPECT_EQ(respostas.Ultimo().Cabecalho, "Certificado Digital Validado");
    const QString texto = respostas.Ultimo().Texto;
    EXPECT_TRUE(texto.startsWith("Detalhes do certificado:\r\n• Titular: EMPRESA TESTE LTDA\r\n")) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("• CNPJ/CPF: ") + CNPJ_TESTE + "\r\n")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("• Validade: " + QDate::currentDate().addDays(365).toString("dd/MM/yyyy"))) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith("• Tipo: A1")) << texto.toStdString();

    f.EditSenhaCertificado->setText("errada");
    QFile::remove(GetLogError().LogFile());
    f.VerificarCertificado();
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith("Erro ao carregar o certificado: ")) << respostas.Ultimo().Texto.toStdString();
    {
        // support finds in the log what the person was shown
        QFile log(GetLogError().LogFile());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("Erro ao carregar o certificado: "));
    }

    TDBVinculo::De(f.EditCertificadoLocal)->Gravar(vencido.arquivoPFX);
    f.EditSenhaCertificado->setText(QString::fromLatin1(vencido.senha));
    f.VerificarCertificado();
    EXPECT_EQ(respostas.Ultimo().Cabecalho, " Certificado vencido");
    EXPECT_EQ(respostas.Ultimo().Texto, "ATENÇÃO: Certificado vencido desde " +
                                            QDate::currentDate().addDays(-2).toString("dd/MM/yyyy") + "!");

    // neither typed nor stored
    Exec("UPDATE CONFIG_EMPRESAS SET NFE_CERTIFICADO_SENHA = NULL");
    f.Abrir();
    TDBVinculo::De(f.EditCertificadoLocal)->Gravar(valido.arquivoPFX);
    f.VerificarCertificado();
    EXPECT_EQ(respostas.Ultimo().Texto, "Senha obrigatória!");
}

// Settings holding a store serial (as migrated installations do): with a PFX file the file is what
// is loaded; without one the window says the certificate is read from a PFX file here.
TEST_F(ConfigEmpresa, SerieDoRepositorioSemEComArquivoPFX)
{
    const CertificadoTeste valido = CertificadoEmpresaTeste();
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    int escolhas = 0;
    f.EscolherCertificado = [&escolhas] { ++escolhas; return QString(); };
    TDBVinculo::De(f.EditNumSerie)->Gravar(QStringLiteral("0A1B2C"));
    f.VerificarCertificado();
    EXPECT_EQ(respostas.Ultimo().Texto, kCertificadoSomenteSerie);
    EXPECT_EQ(escolhas, 1);

    TDBVinculo::De(f.EditCertificadoLocal)->Gravar(valido.arquivoPFX);
    QTest::keyClicks(f.EditSenhaCertificado, QString::fromLatin1(valido.senha));
    f.VerificarCertificado();
    EXPECT_EQ(respostas.Ultimo().Cabecalho, "Certificado Digital Validado") << respostas.Ultimo().Texto.toStdString();
}

TEST_F(ConfigEmpresa, SerieA3PedeOutraBibliotecaOuDizPorQueNaoHa)
{
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    f.btnNumSerie->click(); // OPENSSL reads no serial
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Texto, "[Tipo de SSL] Para ler número de série de certificado digital,\rutilize WinCrypt ou Capicom.");
    Escolher(f.CbxSSL, "WINCRYPT");
    f.btnNumSerie->click(); // no certificate store here: a clear error, nothing written
    ASSERT_EQ(respostas.Quantidade(), 2);
    EXPECT_TRUE(respostas.Ultimo().Texto.contains("\"SelecionarCertificado\" não suportado")) << respostas.Ultimo().Texto.toStdString();
    EXPECT_TRUE(f.EditNumSerie->text().isEmpty());
}

// "Cadastrar Empresa" asks the new company's own name, CNPJ, registrations and address in the
// company window (nothing of the current one's identity shown or kept) and copies the rest of its
// settings with the defaults of a new row; the person who made it keeps his rights there.
TEST_F(ConfigEmpresa, CadastrarEmpresaComDadosPropriosECopiaDoResto)
{
    Exec("UPDATE CONFIG_EMPRESAS SET PLA_CONTAS_COMISSAO = 999, CONF_ESTOQUENEGATIVO = 'NAO', INSC_ESTADUAL = '1234567850', "
         "END_ENDERECO = 'RUA DO MERCADO', END_NUMERO = '10', EMD_BAIRRO = 'CENTRO', PIX_IDBANCO = 3, "
         "NFE_CERTIFICADO_LOCAL = '/certificados/farmacia.pfx', NFE_CERTIFICADO_NUMSERIE = 'ABC123', "
         "NFE_CERTIFICADO_SENHA = 'cifrada', NFCE_CSC = 'CSC-DA-FARMACIA', NFCE_IDCSC = '000001', NFCE_SEQUENCIA = 10, "
         "NFE_SEQUENCIA = 250, NFE_SERIE = 3, NFE_ULTNSU = '000000000000123', PIX_CHAVE = 'pix@farmacia', "
         "API_PIX_BANCO = 1, API_PIX_AMBIENTE = 1, API_PIX_TIPO_CHAVE_PIX = 2, USAAPIPIX_BB = 'SIM', CHAVE_PIX_BB = 'chave-bb', "
         "BASICTOKEN_BB = 'basic', APPKEY_BB = 'app', CLIENTID_BB = 'cliente', CLIENTSECRET_BB = 'segredo', "
         "USAAPIPIX_MERCADOPAGO = 'SIM', ACCESSTOKEN_MERCADOPAGO = 'token-mp'");
    const int usuario = Usuario->ID();
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    respostas.Responder(false);
    f.btnCadastrarEmpresa->click();
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM CONFIG_EMPRESAS").toInt(), 1);
    respostas.Limpar();
    respostas.Responder(true);
    QStringList mostrado;
    bool abriu = false;
    VigiaModal vigia;
    vigia.QuandoAbrir<TFrmNovaEmpresa>([&](TFrmNovaEmpresa* d) {
        abriu = true;
        for (QLineEdit* e : {d->EditRAZAO_SOCIAL, d->EditCNPJ, d->EditINSC_ESTADUAL, d->EditEND_ENDERECO, d->EditEMD_BAIRRO})
            mostrado << e->text();
        Digitar(d->EditRAZAO_SOCIAL, "Bela Cosméticos Ltda");
        Digitar(d->EditNOME_FANTASIA, "Bela");
        Digitar(d->EditCNPJ, "60701190000104");
        Digitar(d->EditEND_ENDERECO, "AV BRASIL");
        Digitar(d->EditEND_NUMERO, "200");
        Digitar(d->EditEMD_BAIRRO, "JARDIM");
        d->btnGravar->click();
        if (d->isVisible()) { // never leave the test waiting on the window
            ADD_FAILURE() << "the new company's window stayed: " << respostas.Ultimo().Texto.toStdString();
            d->reject();
        }
    });
    f.btnCadastrarEmpresa->click();
    ASSERT_TRUE(abriu) << "no window to type the new company in";
    EXPECT_EQ(mostrado, QStringList(5, QString()));
    ASSERT_EQ(respostas.Quantidade(), 2);
    EXPECT_EQ(respostas.Dialogos()[0].Titulo, "CONFIRMAÇÃO");
    EXPECT_EQ(respostas.Dialogos()[0].Texto, "Tem certeza que deseja\rcadastrar outra empresa?");
    EXPECT_EQ(respostas.Dialogos()[1].Titulo, "AVISO") << respostas.Dialogos()[1].Texto.toStdString();
    EXPECT_TRUE(respostas.Dialogos()[1].Texto.startsWith("Cadastro foi realizado com sucesso."));
    ASSERT_EQ(Valor("SELECT COUNT(*) FROM CONFIG_EMPRESAS").toInt(), 2);
    const int nova = Valor("SELECT MAX(EMPRESA) FROM CONFIG_EMPRESAS").toInt();
    const QString sql = "SELECT %1 FROM CONFIG_EMPRESAS WHERE EMPRESA = " + QString::number(nova);
    auto coluna = [&sql](const char* c) { return Valor(sql.arg(c)).toString().trimmed(); };
    EXPECT_EQ(coluna("RAZAO_SOCIAL"), "Bela Cosméticos Ltda");
    EXPECT_EQ(coluna("NOME_FANTASIA"), "Bela");
    EXPECT_EQ(coluna("CNPJ"), "60.701.190/0001-04");
    EXPECT_EQ(coluna("END_ENDERECO"), "AV BRASIL");
    EXPECT_EQ(coluna("EMD_BAIRRO"), "JARDIM");
    EXPECT_EQ(coluna("INSC_ESTADUAL"), "");
    EXPECT_EQ(coluna("PIX_IDBANCO"), ""); // the current company's bank account is not the new one's
    EXPECT_EQ(coluna("PLA_CONTAS_COMISSAO"), "283"); // the defaults, not the copy
    EXPECT_EQ(coluna("CONF_ESTOQUENEGATIVO"), "SIM");
    for (const char* igual : {"EMAIL_SENHA", "EMAIL_SMTPHOST", "EMAIL_ENVIA_XML_EMAIL", "NFE_SSL_TIPO", "NFE_AMBIENTE"})
        EXPECT_EQ(Valor(sql.arg(igual)), Valor(QString("SELECT %1 FROM CONFIG_EMPRESAS WHERE EMPRESA = %2").arg(igual).arg(s_empresa)))
            << igual;
    // the certificate that signs, the CSC and the numbering are the company's own: asked, never
    // copied; left untouched in the window, the numbering is a company's that never issued; the PIX
    // account and credentials are the other company's bank's
    for (const char* proprio : {"NFE_CERTIFICADO_LOCAL", "NFE_CERTIFICADO_NUMSERIE", "NFE_CERTIFICADO_SENHA", "NFCE_CSC",
                                "NFCE_IDCSC", "NFE_ULTNSU", "PIX_CHAVE", "API_PIX_BANCO", "API_PIX_AMBIENTE",
                                "API_PIX_TIPO_CHAVE_PIX", "USAAPIPIX_BB", "CHAVE_PIX_BB", "BASICTOKEN_BB", "APPKEY_BB",
                                "CLIENTID_BB", "CLIENTSECRET_BB", "USAAPIPIX_MERCADOPAGO", "ACCESSTOKEN_MERCADOPAGO"}) {
        EXPECT_FALSE(Valor(QString("SELECT %1 FROM CONFIG_EMPRESAS WHERE EMPRESA = %2").arg(proprio).arg(s_empresa)).isNull())
            << proprio << ": the set-up gives the current company one";
        EXPECT_TRUE(Valor(sql.arg(proprio)).isNull()) << proprio << ": " << coluna(proprio).toStdString();
    }
    EXPECT_EQ(coluna("NFE_SERIE") + "|" + coluna("NFE_SEQUENCIA") + "|" + coluna("NFCE_SEQUENCIA"), "1|0|0");
    EXPECT_TRUE(respostas.Dialogos()[1].Texto.contains(QString::fromUtf8("Ficaram em branco: o certificado digital, o CSC.")))
        << respostas.Dialogos()[1].Texto.toStdString();
    EXPECT_TRUE(respostas.Dialogos()[1].Texto.contains(QString::fromUtf8("a conta PIX ficou em branco")))
        << respostas.Dialogos()[1].Texto.toStdString();
    const QString direitos = "SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = %1 AND IDEMPRESA = %2 "
                             "AND PERMISSAO_INCLUIR = 'SIM' AND PERMISSAO_VISUALIZAR = 'SIM'";
    EXPECT_EQ(Valor(direitos.arg(usuario).arg(nova)).toInt(), Valor(direitos.arg(usuario).arg(s_empresa)).toInt());
    EXPECT_GT(Valor(direitos.arg(usuario).arg(nova)).toInt(), 0);
}

// The act that makes a company names it: what it writes is held to that company's rows, and a
// rights row of another company is refused by the database.
TEST_F(ConfigEmpresa, CadastrarEmpresaSoGravaAsLinhasDaEmpresaQueFaz)
{
    Exec("INSERT INTO CONFIG_EMPRESAS (RAZAO_SOCIAL, TIPO, CNPJ) VALUES ('Outra Loja', 'JURIDICA', '06.990.590/0001-23')");
    const int outra = Valor("SELECT MAX(EMPRESA) FROM CONFIG_EMPRESAS").toInt();
    const int usuario = Usuario->ID();
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    respostas.Responder(true);
    std::optional<int> empresaDoAto;
    QString recusa = QStringLiteral("(gravou)");
    VigiaModal vigia;
    vigia.QuandoAbrir<TFrmNovaEmpresa>([&](TFrmNovaEmpresa* d) {
        d->QryEmpresa->AfterPost = [&](TCrvQuery& q) {
            empresaDoAto = EmpresaDoAtoEmCurso(*q.Connection());
            try {
                q.Connection()->ExecSQL(QStringLiteral("INSERT INTO PERMISSAO_USUARIO (IDEMPRESA, IDFORMULARIO, IDUSUARIO, "
                                                       "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR, PERMISSAO_INCLUIR, PERMISSAO_VISUALIZAR) "
                                                       "SELECT :E, IDFORMULARIO, :U, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO"),
                                        {{QStringLiteral("E"), outra}, {QStringLiteral("U"), usuario}});
            } catch (const EDatabaseError& e) {
                recusa = e.Mensagem();
            }
        };
        Digitar(d->EditRAZAO_SOCIAL, "Bela Cosméticos Ltda");
        Digitar(d->EditCNPJ, "60701190000104");
        d->btnGravar->click();
        if (d->isVisible()) {
            ADD_FAILURE() << "the new company's window stayed: " << respostas.Ultimo().Texto.toStdString();
            d->reject();
        }
    });
    f.btnCadastrarEmpresa->click();
    const int nova = Valor("SELECT EMPRESA FROM CONFIG_EMPRESAS WHERE RAZAO_SOCIAL = 'Bela Cosméticos Ltda'").toInt();
    ASSERT_GT(nova, outra) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(empresaDoAto, std::optional<int>(nova));
    EXPECT_TRUE(recusa.contains(QStringLiteral("é da empresa %1 e o registro é da empresa %2").arg(nova).arg(outra)))
        << recusa.toStdString();
    const QString direitos = QStringLiteral("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = %1 AND IDEMPRESA = %2");
    EXPECT_EQ(Valor(direitos.arg(usuario).arg(outra)).toInt(), 0);
    EXPECT_GT(Valor(direitos.arg(usuario).arg(nova)).toInt(), 0);
}

// The new company's window asks what it signs and numbers its documents with: a certificate file
// needs the password that opens it and must be in date, the CSC needs both its parts, the numbering
// its range; each refusal keeps the window and writes nothing. Given, they are the new company's,
// and the current company's stay as they were.
TEST_F(ConfigEmpresa, CadastrarEmpresaPedeCertificadoCSCENumeracao)
{
    Exec("UPDATE CONFIG_EMPRESAS SET NFE_CERTIFICADO_LOCAL = '/certificados/farmacia.pfx', NFCE_CSC = 'CSC-DA-FARMACIA', "
         "NFCE_IDCSC = '000001', NFE_SERIE = 3");
    const QString antes = Valor(QString("SELECT NFE_CERTIFICADO_LOCAL || '|' || NFE_CERTIFICADO_SENHA || '|' || NFCE_CSC || '|' || "
                                        "NFCE_IDCSC || '|' || NFE_SERIE || '|' || NFE_SEQUENCIA || '|' || NFCE_SEQUENCIA FROM "
                                        "CONFIG_EMPRESAS WHERE EMPRESA = %1").arg(s_empresa)).toString();
    const CertificadoTeste valido = CertificadoEmpresaTeste();
    OpcoesCertificadoTeste opcoes;
    opcoes.diasInicio = -60;
    opcoes.diasFim = -2;
    const CertificadoTeste vencido = CriarCertificadoTeste(opcoes);
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    QString arquivo;
    f.EscolherCertificado = [&arquivo] { return arquivo; };
    respostas.Responder(true);
    struct Caso
    {
        const char* oque;
        std::function<void(TFrmNovaEmpresa*)> digitar;
        QString mensagem; // the start of what the window says
    };
    const QString vence = QDate::currentDate().addDays(-2).toString("dd/MM/yyyy");
    const std::vector<Caso> casos = {
        {"file without password", [&](TFrmNovaEmpresa*) { arquivo = valido.arquivoPFX; },
         "Informe a senha do certificado digital da nova empresa."},
        {"password without file", [&](TFrmNovaEmpresa* d) { arquivo.clear(); TDBVinculo::De(d->EditCertificadoLocal)->Gravar(QString());
                                                             Digitar(d->EditSenhaCertificado, "1234"); },
         "Informe o arquivo do certificado digital (A1) da nova empresa."},
        {"wrong password", [&](TFrmNovaEmpresa* d) { arquivo = valido.arquivoPFX; Digitar(d->EditSenhaCertificado, "errada"); },
         "Erro ao carregar o certificado: "},
        {"expired", [&](TFrmNovaEmpresa* d) { arquivo = vencido.arquivoPFX; Digitar(d->EditSenhaCertificado, QString::fromLatin1(vencido.senha)); },
         "ATENÇÃO: Certificado vencido desde " + vence + "!"},
        {"CSC without its id", [&](TFrmNovaEmpresa* d) { arquivo = valido.arquivoPFX; Digitar(d->EditSenhaCertificado, QString::fromLatin1(valido.senha));
                                                        Digitar(d->EditCSC, "CSC-DO-CAFE"); },
         "Informe o ID Token (IDCSC) e o Token CSC da nova empresa: um não vale sem o outro."},
        {"series out of range", [&](TFrmNovaEmpresa* d) { Digitar(d->EditIdCSC, "000002"); Digitar(d->EditSerie, "900"); },
         "A Série NF-e da nova empresa vai de 0 a 889."},
        {"negative number", [&](TFrmNovaEmpresa* d) { Digitar(d->EditSerie, "1"); Digitar(d->EditNFCeSequencia, "-1"); },
         "O Nº da Última NFC-e da nova empresa vai de 0 a 999999999."},
    };
    QStringList problemas;
    bool salvou = false;
    VigiaModal vigia;
    vigia.QuandoAbrir<TFrmNovaEmpresa>([&](TFrmNovaEmpresa* d) {
        Digitar(d->EditRAZAO_SOCIAL, "Cafe da Praca Ltda");
        Digitar(d->EditCNPJ, "60701190000104");
        for (const Caso& c : casos) {
            c.digitar(d);
            if (!arquivo.isEmpty())
                d->btnCertificadoLocal->click();
            respostas.Limpar();
            d->btnGravar->click();
            const QString dito = respostas.Quantidade() ? respostas.Ultimo().Texto : QString();
            if (!d->isVisible() || !dito.startsWith(c.mensagem))
                problemas << QString("%1: %2 (%3)").arg(c.oque, dito, d->isVisible() ? "stayed" : "closed");
            if (!d->isVisible())
                return;
        }
        Digitar(d->EditSequencia, "120");
        Digitar(d->EditNFCeSequencia, "0");
        Digitar(d->EditSerie, "2");
        respostas.Limpar();
        d->btnGravar->click();
        salvou = !d->isVisible();
        if (d->isVisible()) {
            problemas << "saved nothing: " + respostas.Ultimo().Texto;
            d->reject();
        }
    });
    f.btnCadastrarEmpresa->click();
    EXPECT_TRUE(problemas.isEmpty()) << problemas.join("\n").toStdString();
    ASSERT_TRUE(salvou);
    const int nova = Valor("SELECT MAX(EMPRESA) FROM CONFIG_EMPRESAS").toInt();
    ASSERT_NE(nova, s_empresa);
    const QString sql = "SELECT %1 FROM CONFIG_EMPRESAS WHERE EMPRESA = " + QString::number(nova);
    EXPECT_EQ(Valor(sql.arg("NFE_CERTIFICADO_LOCAL")).toString(), valido.arquivoPFX);
    EXPECT_EQ(TCriptografia::Descriptografar(Valor(sql.arg("NFE_CERTIFICADO_SENHA")).toString()), QString::fromLatin1(valido.senha));
    EXPECT_EQ(Valor(sql.arg("NFCE_IDCSC || '|' || NFCE_CSC || '|' || NFE_SERIE || '|' || NFE_SEQUENCIA || '|' || NFCE_SEQUENCIA")).toString(),
              "000002|CSC-DO-CAFE|2|120|0");
    EXPECT_EQ(Valor(QString("SELECT NFE_CERTIFICADO_LOCAL || '|' || NFE_CERTIFICADO_SENHA || '|' || NFCE_CSC || '|' || "
                            "NFCE_IDCSC || '|' || NFE_SERIE || '|' || NFE_SEQUENCIA || '|' || NFCE_SEQUENCIA FROM "
                            "CONFIG_EMPRESAS WHERE EMPRESA = %1").arg(s_empresa)).toString(),
              antes);
    ASSERT_GE(respostas.Quantidade(), 1);
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith("Cadastro foi realizado com sucesso.")) << respostas.Ultimo().Texto.toStdString();
    EXPECT_FALSE(respostas.Ultimo().Texto.contains("Ficaram em branco")) << respostas.Ultimo().Texto.toStdString();
}

// The new company needs a CNPJ of its own (an invalid one, or the current company's, is refused in
// its window, which stays); once it is saved and the settings window closed, the person who made
// it is in it at once, with his rights and without a login, the top bar naming it; "Trocar usuário"
// then offers the company in use, and a rename shows on the top bar when saved.
TEST_F(ConfigEmpresa, CadastrarEmpresaPedeOCNPJDelaEEntraNela)
{
    TFrmPrincipal principal(nullptr, false);
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    respostas.Responder(true);
    QStringList recusas;
    VigiaModal vigia;
    vigia.QuandoAbrir<TFrmNovaEmpresa>([&](TFrmNovaEmpresa* d) {
        Digitar(d->EditRAZAO_SOCIAL, "Bela Cosméticos Ltda");
        for (const char* cnpj : {"60701190000105", "11222333000181"}) {
            d->EditCNPJ->clear();
            Digitar(d->EditCNPJ, cnpj);
            d->btnGravar->click();
            recusas << (d->isVisible() ? respostas.Ultimo().Texto : QStringLiteral("saved"));
        }
        d->EditCNPJ->clear();
        Digitar(d->EditCNPJ, "60.701.190/0001-04");
        d->btnGravar->click();
        if (d->isVisible()) {
            ADD_FAILURE() << "the new company's window stayed: " << respostas.Ultimo().Texto.toStdString();
            d->reject();
        }
    });
    f.btnCadastrarEmpresa->click();
    ASSERT_EQ(recusas.size(), 2);
    EXPECT_TRUE(recusas[0].endsWith("CNPJ inválido ou não informado!")) << recusas[0].toStdString();
    EXPECT_TRUE(recusas[1].endsWith(QStringLiteral("O CNPJ 11.222.333/0001-81 já é da empresa %1 - Mercado Bom Preço.\r\n"
                                                   "Cada empresa tem o seu próprio CNPJ.")
                                        .arg(s_empresa)))
        << recusas[1].toStdString();
    const int nova = Valor("SELECT MAX(EMPRESA) FROM CONFIG_EMPRESAS").toInt();
    ASSERT_NE(nova, s_empresa) << respostas.Ultimo().Texto.toStdString();

    bool login = false;
    {
        VigiaModal semLogin;
        semLogin.QuandoAbrir<TFrmAcesso>([&login](TFrmAcesso* l) {
            login = true;
            l->hide();
            l->done(QDialog::Rejected);
        });
        f.btnCancelar->click();
        form.reset(); // the window goes, as the menu frees it
        for (int i = 0; i < 200 && Sistema->Empresa() != nova; ++i)
            QTest::qWait(10);
    }
    EXPECT_FALSE(login);
    EXPECT_EQ(Sistema->Empresa(), nova);
    EXPECT_TRUE(principal.LblEmpresa->text().contains("Bela Cosméticos Ltda")) << principal.LblEmpresa->text().toStdString();
    // his rights in the new company are those he had: the settings open and save there
    {
        TFrmConfigEmpresa& g = Abrir();
        EXPECT_EQ(g.EditRAZAO_SOCIAL->text(), "Bela Cosméticos Ltda");
        g.EditRAZAO_SOCIAL->setFocus();
        g.EditRAZAO_SOCIAL->end(false);
        QTest::keyClicks(g.EditRAZAO_SOCIAL, " ME");
        respostas.Limpar();
        g.btnGravar->click();
        EXPECT_FALSE(g.isVisible()) << respostas.Ultimo().Texto.toStdString();
        form.reset();
    }
    EXPECT_EQ(Valor(QString("SELECT RAZAO_SOCIAL FROM CONFIG_EMPRESAS WHERE EMPRESA = %1").arg(nova)).toString().trimmed(),
              "Bela Cosméticos Ltda ME");
    EXPECT_TRUE(principal.LblEmpresa->text().contains("Bela Cosméticos Ltda ME")) << principal.LblEmpresa->text().toStdString();

    // another window saved another company as the last one: the login still offers the one in use
    InfFile->GravarItemINI(QStringLiteral("PARAMETROS"), QStringLiteral("Empresa"), s_empresa);
    int escolhida = 0;
    Usuario->SetMaster(true);
    VigiaModal relogin;
    relogin.QuandoAbrir<TFrmAcesso>([&escolhida](TFrmAcesso* l) {
        escolhida = l->cbxEmpresa->currentData().toInt();
        Digitar(l->EditUsuario, "MASTER");
        Digitar(l->EditSenha, "TRAVE@5317");
        l->btnConfirma->click();
    });
    respostas.Limpar();
    principal.btnRelogin->click();
    EXPECT_EQ(escolhida, nova) << respostas.Ultimo().Texto.toStdString();
    Sistema->SetEmpresa(s_empresa);
}

// Lowering the last number below one already used would give the next sales numbers SEFAZ may
// hold: refused, with the number; lowering it down to the last one used (a sequence raised by
// mistake) is allowed. The NF-e counts its series' keys, also a key whose row went.
TEST_F(ConfigEmpresa, SequenciaNaoDesceAbaixoDeNumeroUsado)
{
    Usuario->SetMaster(true);
    Exec("UPDATE CONFIG_EMPRESAS SET NFE_SERIE = 1");
    Exec("DELETE FROM VENDAS");
    Exec("DELETE FROM NFE_CHAVES");
    Exec("INSERT INTO VENDAS (EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, TIPO_NF) VALUES (:E, '65', '1', 70, 'NFCE')",
         {{"E", s_empresa}});
    Exec("INSERT INTO VENDAS (EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, TIPO_NF) VALUES (:E, '65', '2', 76, 'NFCE')",
         {{"E", s_empresa}});
    Exec("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ESTADO) VALUES "
         "('41260311222333000181550010000000391000000390', :E, '55', 1, 39, 'DESCONHECIDA')",
         {{"E", s_empresa}});
    auto outra = Banco().NovaConexao(); // read apart from the program's connection
    const auto guardado = [&outra](const char* coluna) {
        TCrvQuery q(outra.get());
        q.SetSQL(QStringLiteral("SELECT %1 FROM CONFIG_EMPRESAS WHERE EMPRESA = %2").arg(QString::fromLatin1(coluna)).arg(s_empresa));
        q.Open();
        return q.Fields(0).AsInteger();
    };
    const struct { const char* coluna; const char* valor; int usado; bool aceito; } casos[] = {
        {"NFCE_SEQUENCIA", "5", 70, false},
        {"NFCE_SEQUENCIA", "69", 70, false},
        {"NFCE_SEQUENCIA", "72", 70, true},
        {"NFE_SEQUENCIA", "38", 39, false},
        {"NFE_SEQUENCIA", "39", 39, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.coluna) + " = " + c.valor);
        const int antes = guardado(c.coluna);
        DialogAnswerer respostas;
        TFrmConfigEmpresa& f = Abrir();
        QLineEdit* edit = QString(c.coluna) == u"NFCE_SEQUENCIA" ? f.EditNFCeSequencia : f.EditSequencia;
        edit->selectAll();
        QTest::keyClicks(edit, c.valor);
        f.btnGravar->click();
        if (c.aceito) {
            EXPECT_EQ(f.result(), QDialog::Accepted) << respostas.Ultimo().Texto.toStdString();
            EXPECT_EQ(guardado(c.coluna), QString(c.valor).toInt());
        } else {
            ASSERT_EQ(respostas.Quantidade(), 1);
            EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("não pode ser menor que %1").arg(c.usado)))
                << respostas.Ultimo().Texto.toStdString();
            EXPECT_NE(f.result(), QDialog::Accepted);
            EXPECT_EQ(guardado(c.coluna), antes);
        }
        form.reset();
    }
    Exec("DELETE FROM VENDAS");
    Exec("DELETE FROM NFE_CHAVES");
}

// The DANFCe format, like every setting of the terminal, is saved for good: another terminal (and
// the next start) reads it.
TEST_F(ConfigEmpresa, FormatoDoDANFCeGravadoParaOsOutros)
{
    Usuario->SetMaster(true);
    BaseDados->NomeTerminal = QStringLiteral("CAIXA1");
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    ASSERT_EQ(f.QryTerminal->FieldByName("NOME").AsString().trimmed(), "CAIXA1");
    f.PageControl->setCurrentIndex(3);
    Escolher(f.CbxFormatoDANFCe, "PDV");
    f.btnGravar->click();
    EXPECT_EQ(f.result(), QDialog::Accepted) << respostas.Ultimo().Texto.toStdString();
    auto outra = Banco().NovaConexao();
    const auto formato = [&outra] {
        TCrvQuery q(outra.get());
        q.SetSQL("SELECT NFCE_DANFE FROM CONFIG_TERMINAIS WHERE NOME = 'CAIXA1'");
        q.Open();
        return q.Fields(0).AsString().trimmed();
    };
    EXPECT_EQ(formato(), "PDV");

    // reading the settings again after the save fails (a stored password that no longer
    // deciphers): the terminal's choice is saved all the same
    Exec("UPDATE CONFIG_EMPRESAS SET NFE_CERTIFICADO_SENHA = 'nao-se-decifra'");
    form.reset();
    TFrmConfigEmpresa& g = Abrir();
    g.PageControl->setCurrentIndex(3);
    Escolher(g.CbxFormatoDANFCe, "TELA");
    QTest::keyClicks(g.EditNOME_FANTASIA, " Centro");
    try {
        g.GravarESair();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(formato(), "TELA");
}

// A number is never handed out to a company whose CNPJ another company holds: SEFAZ would see two
// shops issuing under one CNPJ. The sequence stays where it was.
TEST_F(ConfigEmpresa, NenhumNumeroFiscalParaCNPJDeOutraEmpresa)
{
    Exec("INSERT INTO CONFIG_EMPRESAS (RAZAO_SOCIAL, CNPJ) VALUES ('Copia Antiga', '11222333000181')");
    Usuario->SetMaster(true); // the issuing's right is not what this is about
    for (const bool nfe : {false, true}) {
        SCOPED_TRACE(nfe ? "NF-e" : "NFC-e");
        QString erro;
        // numbering is part of issuing: asked inside the issuing's act
        const TAtoEmCurso ato = nfe ? IniciarAto(TAto::EmissaoNFe) : IniciarAtoSemDireito("EmissaoNFCe");
        ASSERT_TRUE(ato);
        try {
            nfe ? ProximaSequenciaNFe() : ProximaSequenciaNFCe();
        } catch (const std::exception& e) {
            erro = TextoDaExcecao(e);
        }
        EXPECT_TRUE(erro.startsWith("O CNPJ desta empresa (11.222.333/0001-81) é o mesmo da empresa ")) << erro.toStdString();
    }
    EXPECT_EQ(Empresa("NFCE_SEQUENCIA"), "77");
    EXPECT_EQ(Empresa("NFE_SEQUENCIA"), "41");
    Exec("UPDATE CONFIG_EMPRESAS SET CNPJ = '60.701.190/0001-04' WHERE RAZAO_SOCIAL = 'Copia Antiga'");
    const TAtoEmCurso ato = IniciarAtoSemDireito("EmissaoNFCe");
    EXPECT_EQ(ProximaSequenciaNFCe(), 78);
}

TEST_F(ConfigEmpresa, ControlesDoMasterSoParaOLoginMaster)
{
    Usuario->SetNome("MASTER"); // a user row named so is not the master
    TFrmConfigEmpresa& f = Abrir();
    EXPECT_TRUE(f.rbJuridica->parentWidget()->isHidden());
    EXPECT_TRUE(f.CbxTipoFiscal->isHidden());
    form.reset();
    Usuario->SetMaster(true);
    TFrmConfigEmpresa& g = Abrir();
    EXPECT_FALSE(g.rbJuridica->parentWidget()->isHidden());
    EXPECT_FALSE(g.CbxTipoFiscal->isHidden());
}

// A terminal that joined after this copy started is listed when the screen opens and is set up
// from here; afterwards the program stands on its own terminal's row again.
TEST_F(ConfigEmpresa, TerminalQueEntrouDepoisEConfiguradoDaqui)
{
    Usuario->SetMaster(true);
    BaseDados->NomeTerminal = QStringLiteral("CAIXA1");
    ASSERT_TRUE(BaseDados->QryTerminal->Locate("NOME", {"CAIXA1"}));
    // the third computer's first start, on another copy of the program
    Exec("INSERT INTO CONFIG_TERMINAIS (NOME, PDVTIPOFISCAL) VALUES ('CAIXA3', 'FISCAL')");
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    f.PageControl->setCurrentIndex(3);
    const QAbstractItemModel* m = f.GradeTerminais->model();
    int coluna = 0;
    while (coluna < m->columnCount() && m->headerData(coluna, Qt::Horizontal).toString() != u"Nome")
        ++coluna;
    QStringList nomes;
    for (int l = 0; l < m->rowCount(); ++l)
        nomes << m->data(m->index(l, coluna)).toString().trimmed();
    EXPECT_EQ(nomes, (QStringList{"CAIXA1", "CAIXA2", "CAIXA3"}));
    f.GradeTerminais->setFocus();
    QTest::keyClick(f.GradeTerminais, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(f.QryTerminal->FieldByName("NOME").AsString().trimmed(), "CAIXA3");
    Escolher(f.CbxTipoFiscal, "NAOFISCAL");
    f.btnGravar->click();
    EXPECT_EQ(f.result(), QDialog::Accepted) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Terminal("CAIXA3", "PDVTIPOFISCAL"), "NAOFISCAL");
    EXPECT_EQ(Terminal("CAIXA1", "PDVTIPOFISCAL"), "FISCAL");
    EXPECT_EQ(BaseDados->QryTerminal->FieldByName("NOME").AsString().trimmed(), "CAIXA1");
}

// The states' internal and FCP rates and the company's simple-national credit rate are the shop's
// to correct: typed in the settings screen, saved by its act (only the states changed), read back
// by the screen and by what the documents' calculation takes from the company.
// The states' rates the program ships (and its upgrades mend) are the ones each state's law sets,
// for all 27: the calculator's table names the law of each rate.
TEST_F(ConfigEmpresa, AliquotasDosEstadosComoAsLeisDosEstados)
{
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM ALIQUOTAS_UF")).toInt(), 27);
    ASSERT_EQ(AliquotasDosEstados().size(), 27);
    for (const AliquotasDoEstado& a : AliquotasDosEstados()) {
        SCOPED_TRACE((a.uf + u' ' + a.fonte).toStdString());
        EXPECT_EQ(Aliquotas(("'" + a.uf + "'").toLatin1().constData()), QStringLiteral("%1:%2/%3").arg(a.uf, a.interna.ToXml(2), a.fcp.ToXml(2)));
    }
}

TEST_F(ConfigEmpresa, AliquotasDosEstadosECreditoDoSimplesEditadosNaTela)
{
    const DevolverAliquotas devolver;
    {
        DialogAnswerer respostas;
        TFrmConfigEmpresa& f = Abrir();
        EXPECT_EQ(f.GradeAliquotasUF->rowCount(), 27);
        EXPECT_TRUE(f.EditAliqCreditoSN->text().isEmpty());
        Aliquota(f, "RJ", 1, "19");
        Aliquota(f, "RJ", 2, "1,5");
        Aliquota(f, "MG", 1, "18.25");
        Digitar(f.EditAliqCreditoSN, "3,1");
        f.btnGravar->click();
        EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Aliquotas("'MG', 'RJ', 'SP'"), "MG:18.25/0.00 RJ:19.00/1.50 SP:18.00/0.00");
    EXPECT_EQ(Empresa("CAST(SN_ALIQ_CREDITO AS VARCHAR(10))"), "3.10");
    EXPECT_EQ(OperacaoDaEmpresa().AliqCreditoSN, Currency::ParseXml(u"3.1"));

    // shown again as saved; a credit rate cleared is no credit
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    const int rj = f.GradeAliquotasUF->findItems("RJ", Qt::MatchExactly).value(0)->row();
    EXPECT_EQ(f.GradeAliquotasUF->item(rj, 1)->text() + ' ' + f.GradeAliquotasUF->item(rj, 2)->text(), "19,00 1,50");
    EXPECT_EQ(f.EditAliqCreditoSN->text(), "3,10");
    f.EditAliqCreditoSN->clear();
    f.btnGravar->click();
    EXPECT_EQ(f.result(), QDialog::Accepted) << respostas.Ultimo().Texto.toStdString();
    EXPECT_TRUE(Valor(QStringLiteral("SELECT SN_ALIQ_CREDITO FROM CONFIG_EMPRESAS WHERE EMPRESA = %1").arg(s_empresa)).isNull());
    EXPECT_EQ(OperacaoDaEmpresa().AliqCreditoSN, Currency());
}

// The states whose law takes the DIFAL's double base (LC 87/1996 art. 13 §1º I and X, as LC
// 190/2022 wrote them) are the company's setting: none by default (the single base of Conv. ICMS
// 236/2021); typed as their abbreviations, saved once each in capitals, read back by what the
// documents' calculation takes from the company; a name that is no state is refused, nothing saved.
TEST_F(ConfigEmpresa, EstadosDoDifalEmBaseDuplaEditadosNaTela)
{
    EXPECT_EQ(Empresa("DIFAL_BASE_DUPLA"), "");
    {
        DialogAnswerer respostas;
        TFrmConfigEmpresa& f = Abrir();
        EXPECT_TRUE(f.EditDifalBaseDupla->text().isEmpty());
        Digitar(f.EditDifalBaseDupla, "pr mg  PR");
        f.btnGravar->click();
        EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Empresa("DIFAL_BASE_DUPLA"), "PR MG");
    EXPECT_EQ(Parametros->Empresa.DifalBaseDupla, (QStringList{"PR", "MG"}));

    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    EXPECT_EQ(f.EditDifalBaseDupla->text(), "PR MG");
    QTest::keyClicks(f.EditNOME_FANTASIA, " Centro");
    Digitar(f.EditDifalBaseDupla, "PR XX");
    respostas.Limpar();
    f.btnGravar->click();
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Texto.toStdString(),
              "Estados com DIFAL em base dupla: \"XX\" não é a sigla de um estado. Nada foi gravado.");
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_EQ(Empresa("DIFAL_BASE_DUPLA"), "PR MG");
    EXPECT_EQ(Empresa("NOME_FANTASIA"), "Bom Preço");
}

// A rate that is not a percentage from 0 to 99,99 stops the save with the field named and why;
// nothing of the window is written, the company's own fields included.
TEST_F(ConfigEmpresa, AliquotaInvalidaRecusadaSemGravarNada)
{
    const DevolverAliquotas devolver;
    const QString antes = Aliquotas("'RJ', 'SP'");
    struct Caso
    {
        const char* uf; // empty: the credit rate
        int coluna;
        const char* texto;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"", 0, "abc", "Alíquota de crédito do ICMS no Simples Nacional: \"abc\" não é um número (informe o percentual, "
                       "por exemplo 18 ou 20,5). Nada foi gravado."},
        {"", 0, "-1", "Alíquota de crédito do ICMS no Simples Nacional: -1 não pode ser negativa. Nada foi gravado."},
        {"", 0, "100", "Alíquota de crédito do ICMS no Simples Nacional: 100 deve ser menor que 100. Nada foi gravado."},
        {"SP", 1, "100,00", "ICMS interno (%) de SP: 100,00 deve ser menor que 100. Nada foi gravado."},
        {"SP", 1, "", "ICMS interno (%) de SP: não foi informada. Nada foi gravado."},
        {"SP", 1, "1.000,00", "ICMS interno (%) de SP: 1.000,00 deve ser menor que 100. Nada foi gravado."},
        {"SP", 1, "1.500", "ICMS interno (%) de SP: O valor '1.500' digitado pode ser lido de duas formas. Use a vírgula "
                           "para os decimais (ex.: 1,5) e escreva milhares sem ponto (1500) ou com a vírgula (1.500,00). "
                           "Nada foi gravado."},
        {"SP", 2, "-0,5", "FCP (%) de SP: -0,5 não pode ser negativa. Nada foi gravado."},
        {"SP", 2, "2,555", "FCP (%) de SP: 2,555 tem mais de duas casas decimais. Nada foi gravado."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        DialogAnswerer respostas;
        TFrmConfigEmpresa& f = Abrir();
        // good changes beside the bad one
        QTest::keyClicks(f.EditNOME_FANTASIA, " Centro");
        Aliquota(f, "RJ", 1, "19");
        if (*c.uf)
            Aliquota(f, c.uf, c.coluna, QString::fromUtf8(c.texto));
        else
            Digitar(f.EditAliqCreditoSN, QString::fromUtf8(c.texto));
        respostas.Limpar();
        f.btnGravar->click();
        ASSERT_EQ(respostas.Quantidade(), 1);
        EXPECT_EQ(respostas.Ultimo().Texto.toStdString(), c.mensagem);
        EXPECT_NE(f.result(), QDialog::Accepted);
        EXPECT_EQ(f.PageControl->currentWidget(), f.EditAliqCreditoSN->parentWidget());
        EXPECT_EQ(Aliquotas("'RJ', 'SP'"), antes);
        EXPECT_EQ(Empresa("NOME_FANTASIA"), "Bom Preço");
        EXPECT_EQ(Empresa("CAST(SN_ALIQ_CREDITO AS VARCHAR(10))"), "");
    }
    // and the database holds the credit rate to a percentage whatever writes it
    EXPECT_ANY_THROW(Exec("UPDATE CONFIG_EMPRESAS SET SN_ALIQ_CREDITO = 100"));
    EXPECT_EQ(Empresa("CAST(SN_ALIQ_CREDITO AS VARCHAR(10))"), "");
}

// Whoever may not edit the settings sees the rates and cannot change them: the controls take no
// typing, and a change saved after the right was taken away (on another terminal) is refused by the
// save's act with nothing written.
TEST_F(ConfigEmpresa, AliquotasSoComODireitoDeEditarAsConfiguracoes)
{
    const DevolverAliquotas devolver;
    const QString editar = QStringLiteral("UPDATE PERMISSAO_USUARIO SET PERMISSAO_EDITAR = :E WHERE IDUSUARIO = :U AND "
                                          "IDFORMULARIO = (SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = "
                                          "'TFrmConfigEmpresa')");
    const QString antes = Aliquotas("'RJ'");
    Exec(editar, {{"E", "NAO"}, {"U", Usuario->ID()}});
    {
        DialogAnswerer respostas;
        TFrmConfigEmpresa& f = Abrir();
        EXPECT_TRUE(f.EditAliqCreditoSN->isReadOnly());
        f.PageControl->setCurrentWidget(f.EditAliqCreditoSN->parentWidget());
        const int rj = f.GradeAliquotasUF->findItems("RJ", Qt::MatchExactly).value(0)->row();
        EXPECT_FALSE(EditarCelula(f.GradeAliquotasUF, rj, 1, "12"));
        EXPECT_EQ(f.GradeAliquotasUF->item(rj, 1)->text(), "20,00");
    }
    Exec(editar, {{"E", "SIM"}, {"U", Usuario->ID()}});
    DialogAnswerer respostas;
    TFrmConfigEmpresa& f = Abrir();
    Aliquota(f, "RJ", 1, "12");
    Digitar(f.EditAliqCreditoSN, "2");
    Exec(editar, {{"E", "NAO"}, {"U", Usuario->ID()}});
    respostas.Limpar();
    f.btnGravar->click();
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith(QStringLiteral("Você não tem permissão para alterar as configurações da empresa")))
        << respostas.Ultimo().Texto.toStdString();
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_EQ(Aliquotas("'RJ'"), antes);
    EXPECT_EQ(Empresa("CAST(SN_ALIQ_CREDITO AS VARCHAR(10))"), "");
}
