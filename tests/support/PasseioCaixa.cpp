#include "support/PasseioCaixa.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QUrlQuery>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>
#include <cstdio>
#include <functional>
#include <random>

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CaravoRoot.h"
#include "IniFile.h"
#include "support/BalcaoNaSefaz.h"
#include "support/CertificadosTeste.h"
#include "NFCeAcoes.h"
#include "NFCeManutencao.h"
#include "component/CrvNFe.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/AutoridadeSefaz.h"
#include "support/DialogAnswerer.h"
#include "support/FakeBalanca.h"
#include "support/FakeSefaz.h"
#include "support/InvariantesFiscais.h"
#include "support/TelaTeste.h"
#include "support/TestEnv.h"
#include "support/VigiaModal.h"
#include "DestinoDocumento.h"
#include "IDBEdit.h"
#include "component/CrvNFeNotasFiscais.h"
#include "pcnNFe.h"
#include "uBaseDados.h"
#include "uGeraCartaoCredito.h"
#include "uGeraParcelasPDV.h"
#include "uManutencaoNFCePDV.h"
#include "uNFCe.h"
#include "uNFCeDialogos.h"
#include "uPDV.h"
#include "uPDVDialogos.h"
#include "uPDVPrint.h"
#include "uPgtoPDV.h"
#include "uUsuarios.h"
#include "uBaseHeranca.h"
#include "uCaixa.h"

namespace caravo::test {
namespace {

// Set-up statements, written as the owner writes the document rows.
void Exec(const QString& sql, const QVariantHash& p = {}) { ExecComoDono(sql, p); }

QVariant Valor(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = AbrirQuery(sql, p);
    return q->IsEmpty() ? QVariant() : q->Fields(0).Value();
}

// Every row of a statement, read apart, as one text (what an act left, to compare).
QString Linhas(const QString& sql)
{
    TQueryPtr q = AbrirQuery(sql);
    QStringList l;
    for (q->First(); !q->Eof(); q->Next()) {
        QStringList campos;
        for (int i = 0; i < q->FieldCount(); ++i)
            campos << q->Fields(i).AsString();
        l << campos.join(u'|');
    }
    return l.join(u'\n');
}

// Faults of other roads being fixed now. Each line goes with its fix.
struct FalhaConhecida
{
    const char* trecho; // of the violation's text
    const char* falha;
};
const std::vector<FalhaConhecida> kConhecidas = {};

QMap<QString, int>& ContagemDasEstradas()
{
    static QMap<QString, int> m;
    return m;
}

bool Conhecida(const QString& violacao)
{
    for (const FalhaConhecida& f : kConhecidas)
        if (violacao.contains(QLatin1String(f.trecho)))
            return true;
    return false;
}

// The voiding window filled for one number of this year's counter series.
void DigitarInutilizacao(TFrmInutilizarNFCe& d, int numero)
{
    d.edtAno->setText(QString::number(QDate::currentDate().year()));
    d.edtModelo->setText(QStringLiteral("65"));
    d.edtSerie->setText(QStringLiteral("1"));
    d.edtJustificativa->setText(QStringLiteral("QUEBRA DE SEQUENCIA NO CAIXA"));
    d.edtInicial->setText(QString::number(numero));
    d.edtFinal->setText(QString::number(numero));
}

} // namespace

struct PasseioCaixa::Estado
{
    std::shared_ptr<MemoriaInvariantes> memoria = std::make_shared<MemoriaInvariantes>(); // across the steps
    std::mt19937 rng;
    QStringList diario;
    int passos = 0;

    FakeSefaz sefaz;
    QTcpServer internet;
    FakeBalanca balanca;
    DialogAnswerer respostas;
    AutoridadeSefaz autoridade{sefaz, rng, [this](const QString& t) { Anotar(t); }};
    std::unique_ptr<BalcaoNaSefaz> balcao; // the counter's components at the fake SEFAZ
    std::unique_ptr<TFrmPDV> tela;
    QString porta;
    bool impressoraLigada = true;
    QMap<int, Currency> estoqueInicial;
    int ultimoPedido = 0;
    bool segundaEmpresa = true;
    bool direitos = true;
    bool operadores = true;
    bool usuarios = true;
    bool ajustes = true;
    bool acessos = true;
    QMap<int, QString> donoDaVenda; // sale -> "operator|register", as first seen
    QStringList violacoesDoPasso; // found by the step itself (an act done without its right)
    QStringList catalogoProprio;   // the screens the walk put in the rights catalogue
    // the first company's settings as the office last wrote them (the next document must state them)
    struct Vigentes
    {
        QString ambiente = QStringLiteral("1"); // NFE_AMBIENTE: 1 homologation, 0 production
        QString idCsc = QStringLiteral("000001");
        QString csc = QStringLiteral("CSCTESTE0123456789");
        int contaPix = 7;
        bool terminalFiscal = true;
        int vendaDaTroca = 0; // the last sale code when the terminal's fiscal kind was switched
    } vigentes;
    QSet<QString> chavesConferidas;    // keys whose document was checked against the settings
    int ultimoMovimentoCaixa = 0;      // register movements seen
    int ultimoMovimentoConta = 0;      // bank movements seen

    int Sorteio(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool Chance(int porcento) { return Sorteio(100) < porcento; }
    void Anotar(const QString& t) { diario << QStringLiteral("  ") + t; }

    // ---- the shop

    void Preparar()
    {
        porta = NovaPastaTemporaria(QStringLiteral("passeio")) + QStringLiteral("/pdv.prn");
        Exec("DELETE FROM CONFIG_EMPRESAS");
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, END_NUMERO, "
             "EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, REGIME_TRIB, NFE_AMBIENTE, NFCE_SEQUENCIA, "
             "NFCE_IDCSC, NFCE_CSC, NFE_SSL_TIPO, NFE_CFOP_DENTRO_ET, SATNFCE, CONF_ESTOQUENEGATIVO) VALUES (1, 'LOJA', 'LOJA', "
             ":C, '9012345678', 'RUA A', '10', 'CENTRO', '80000-000', '4133334444', 4106902, 'CURITIBA', 'PR', 1, '1', 0, "
             "'000001', 'CSCTESTE0123456789', 'OPENSSL', 5102, 'NFCE', 'SIM')",
             {{"C", CNPJ_TESTE}});
        Exec("DELETE FROM CONFIG_TERMINAIS");
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL, ABRIRGAVETA, NFCE_DANFE, MODELOESCPOS, PORTAESCPOS) "
             "VALUES ('PDV01', 1, 'FISCAL', 'SIM', 'PDV', 'ppEscPosEpson', :P)",
             {{"P", porta}});
        for (const char* t : {"FIN_CARTAO", "FIN_CTARECEBER", "VENDAS_ITENS", "VENDAS", "NFE_CHAVES", "NFE_INUTILIZACOES", "CAIXA_MOVIMENTO", "CAIXA",
                              "CAD_PRODUTOS_CODBARRAS", "CAD_PRODUTOS", "CAD_IBPT", "CAD_NCM"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        for (const char* t : {"PEDIDOS_ITENS", "PEDIDOS", "CAD_FORMAPAGTODIAS", "CAD_FORMAPAGTO"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        Exec("UPDATE OR INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (1, 'CONSUMIDOR', '') MATCHING (CODIGO)");
        Exec("UPDATE OR INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, ATIVO) VALUES (2, 'MARIA', '529.982.247-25', 'SIM') "
             "MATCHING (CODIGO)");
        // card forms (debit, credit in one or three instalments, three with a surcharge) and store credit
        struct Forma { int codigo; const char* nome; const char* tipo; const char* acrescimo; QList<int> dias; };
        const Forma formas[] = {{10, "DEBITO", "FPCARTAODEBITO", "0", {1}},
                                {11, "CREDITO 1X", "FPCARTAOCREDITO", "0", {30}},
                                {12, "CREDITO 3X", "FPCARTAOCREDITO", "0", {30, 60, 90}},
                                {13, "CREDITO 3X JUROS", "FPCARTAOCREDITO", "10", {30, 60, 90}},
                                {20, "CREDIARIO", "FPCREDITOLOJA", "0", {30, 60}},
                                {21, "BOLETO", "FBOLETO", "0", {30}}};
        for (const Forma& f : formas) {
            Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO, ACRESCIMO, DESCONTO, PARCELAMINIMA) "
                 "VALUES (:C, :N, :T, :A, 0, 0)",
                 {{"C", f.codigo}, {"N", f.nome}, {"T", f.tipo}, {"A", f.acrescimo}});
            for (int d : f.dias)
                Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (:C, :D)", {{"C", f.codigo}, {"D", d}});
        }
        // one brand with its acquirer's CNPJ, one without
        Exec("UPDATE CAD_BANDEIRACARTAO SET CNPJ=IIF(IDFISCAL=0, '01425787000104', NULL)");
        Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
             "VALUES ('22021000', '', 10, 20, 18, 2)");
        Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'Bebidas')");
        struct Prod { int codigo; const char* ref; const char* preco; const char* estoque; const char* balanca; };
        const Prod prods[] = {{1, "1", "3.50", "100", "NAO"}, {2, "10", "2.00", "100", "NAO"},
                              {3, "CAFE", "12.90", "50", "NAO"}, {4, "QUEIJO", "40.00", "20", "SIM"}};
        for (const Prod& p : prods) {
            Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
                 "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO, ID_CSOSN_ICMS, ID_CST_PIS, ID_CST_COFINS, CODIGO_BARRA) "
                 "VALUES (:C, 1, :R, :R, 'UN', :P, 1, :E, '22021000', '', 0, :B, 'SIM', 102, 49, 49, '')",
                 {{"C", p.codigo}, {"R", p.ref}, {"P", p.preco}, {"E", p.estoque}, {"B", p.balanca}});
            estoqueInicial[p.codigo] = Currency::ParseXml(QString::fromLatin1(p.estoque));
        }
        Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (3, '7891000100103')");
        // the owner's second company: its own CNPJ, a product under a reference the first one uses
        // too, and a register of its own on this terminal
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, END_NUMERO, "
             "EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, REGIME_TRIB, NFE_AMBIENTE, NFCE_SEQUENCIA, "
             "NFCE_IDCSC, NFCE_CSC, NFE_SSL_TIPO, NFE_CFOP_DENTRO_ET, SATNFCE, CONF_ESTOQUENEGATIVO) VALUES (2, 'LOJA DOIS', "
             "'LOJA DOIS', '11444777000161', '9012345679', 'RUA B', '20', 'CENTRO', '80000-000', '4133334445', 4106902, "
             "'CURITIBA', 'PR', 1, '1', 0, '000001', 'CSCTESTE0123456789', 'OPENSSL', 5102, 'NFCE', 'SIM')");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
             "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO, ID_CSOSN_ICMS, ID_CST_PIS, ID_CST_COFINS, CODIGO_BARRA) "
             "VALUES (5, 2, '1', 'OUTRA LOJA', 'UN', 9.90, 1, 100, '22021000', '', 0, 'NAO', 'SIM', 102, 49, 49, '')");
        estoqueInicial[5] = Currency(100);
        // the counter's screens in the rights catalogue (a screen no row names grants nothing), and
        // both operators granted every catalogued screen in both companies, as the owner's "Liberar
        // Tudo" writes them (the "revoke" step takes one away in the middle of an act)
        for (const char* tela : {"TFrmPDV|PDV", "TFrmCaixa|Caixa", "TFrmConsultaNFCe|Consulta NFC-e", "TFrmUsuarios|Usuários"}) {
            const QStringList t = QString::fromUtf8(tela).split(u'|');
            if (Valor(QStringLiteral("SELECT COUNT(*) FROM FORMULARIO WHERE NOME_FORMULARIO=:N"), {{"N", t[0]}}).toInt() > 0)
                continue;
            Exec("INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES (:N, :T)", {{"N", t[0]}, {"T", t[1]}});
            catalogoProprio << t[0];
        }
        Exec("UPDATE CAD_USUARIO SET ATIVO='SIM' WHERE CODIGO=1");
        Exec("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (2, 'CAIXA DOIS', 'CAIXA2', 'SIM') "
             "MATCHING (CODIGO)");
        Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO IN (1, 2)");
        Exec("INSERT INTO PERMISSAO_USUARIO (IDEMPRESA, IDFORMULARIO, IDUSUARIO, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR, "
             "PERMISSAO_INCLUIR, PERMISSAO_VISUALIZAR) SELECT E.EMPRESA, F.IDFORMULARIO, U.CODIGO, 'SIM', 'SIM', 'SIM', 'SIM' "
             "FROM FORMULARIO F CROSS JOIN CONFIG_EMPRESAS E CROSS JOIN CAD_USUARIO U WHERE U.CODIGO IN (1, 2)");
        // a manager of the first company (its users screen only), a clerk of the first company and a
        // manager of the second
        for (const char* u : {"3|GERENTE UM|GERENTE1", "4|ESTOQUE UM|ESTOQUE1", "5|GERENTE DOIS|GERENTE2"}) {
            const QStringList c = QString::fromLatin1(u).split(u'|');
            Exec("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (:C, :N, :U, 'SIM') MATCHING (CODIGO)",
                 {{"C", c[0].toInt()}, {"N", c[1]}, {"U", c[2]}});
        }
        Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO IN (3, 4, 5)");
        for (const char* d : {"3|1|TFrmUsuarios", "4|1|TFrmPDV", "5|2|TFrmUsuarios"}) {
            const QStringList c = QString::fromLatin1(d).split(u'|');
            Exec("INSERT INTO PERMISSAO_USUARIO (IDEMPRESA, IDFORMULARIO, IDUSUARIO, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR, "
                 "PERMISSAO_INCLUIR, PERMISSAO_VISUALIZAR) SELECT :E, IDFORMULARIO, :U, 'SIM', 'SIM', 'SIM', 'SIM' FROM "
                 "FORMULARIO WHERE NOME_FORMULARIO = :F",
                 {{"U", c[0].toInt()}, {"E", c[1].toInt()}, {"F", c[2]}});
        }
        // two bank accounts of the first company, its PIX going to the first
        Exec("DELETE FROM CONTA_CORRENTE_MOVIMENTO");
        for (const int conta : {7, 9})
            Exec("UPDATE OR INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, AGENCIA, CTA_CORRENTE, NOME_CORRENTISTA) "
                 "VALUES (:C, 1, '237', '1', :C, 'LOJA') MATCHING (CODIGO)",
                 {{"C", conta}});
        Exec("UPDATE CONFIG_EMPRESAS SET PIX_IDBANCO = 7, PIX_CHAVE = 'pix@loja.com.br' WHERE EMPRESA = 1");
        BaseDados->NomeTerminal = QStringLiteral("PDV01");
        BaseDados->QryTerminal->Close();
        BaseDados->QryTerminal->Open();
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("CAIXA UM"));
        Usuario->UsuarioOnline(QStringLiteral("SIM")); // logged in on this terminal
        // both companies' registers opened as a set-up (the opening's act is not what the walk drives)
        TCrvConexao& c = *ConexaoPrincipal();
        c.StartTransaction();
        c.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                 "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END"));
        GravarAberturaCaixa(1, 0, QStringLiteral("PDV01"), Currency(), 2);
        GravarAberturaCaixa(1, 0, QStringLiteral("PDV01"), Currency(), 1);
        GravarAberturaCaixa(2, 0, QStringLiteral("PDV01"), Currency(), 1); // the second operator's, on the same terminal
        c.Commit();
        Sistema->SetEmpresa(1);
        CarregarParametros();
        const QString pfx = NovaPastaTemporaria(QStringLiteral("certificado")) + QStringLiteral("/empresa.pfx");
        QFile f(pfx);
        if (f.open(QIODevice::WriteOnly))
            f.write(CertificadoEmpresaTeste().pfx);
        f.close();
        GravarCertificadoEmpresa(pfx, QString::fromUtf8(SENHA_PFX_TESTE));

        balcao = std::make_unique<BalcaoNaSefaz>(sefaz);


        internet.listen(QHostAddress::LocalHost);
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
        {
            TIniFile ini(CaminhoArquivoINI());
            ini.WriteString(QStringLiteral("BALANCA"), QStringLiteral("Modelo"), QStringLiteral("balPadrao"));
            ini.WriteString(QStringLiteral("BALANCA"), QStringLiteral("Porta"), balanca.PortaEscrava());
            ini.WriteInteger(QStringLiteral("BALANCA"), QStringLiteral("Baudrate"), 9600);
        }
        TFrmPDV::TempoLeituraPeso = 300;
    }

    void Encerrar()
    {
        FecharTela();
        try {
            Usuario->UsuarioOnline(QStringLiteral("NAO"));
            for (const QString& tela : std::as_const(catalogoProprio)) {
                Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDFORMULARIO IN (SELECT IDFORMULARIO FROM FORMULARIO WHERE "
                     "NOME_FORMULARIO=:N)",
                     {{"N", tela}});
                Exec("DELETE FROM FORMULARIO WHERE NOME_FORMULARIO=:N", {{"N", tela}});
            }
        } catch (const std::exception&) {
        }
        balcao.reset();
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
    }

    // ---- the counter

    TFrmPDV& Tela()
    {
        if (!tela) {
            tela = std::make_unique<TFrmPDV>();
            tela->show();
            tela->activateWindow();
            QApplication::processEvents();
        }
        return *tela;
    }
    void FecharTela()
    {
        if (tela) {
            tela->hide();
            tela.reset();
        }
    }
    void Tecla(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(Tela().EdtProdutoP, Qt::Key(tecla), mods);
    }
    void Digitar(const QString& texto)
    {
        Tela().EdtProdutoP->setFocus();
        QTest::keyClicks(tela->EdtProdutoP, texto);
    }
    void Vender(const QString& texto)
    {
        Digitar(texto);
        QTest::keyClick(tela->EdtProdutoP, Qt::Key_Return);
    }
    // The next question answered as drawn (the rest with their first button).
    bool ResponderSorteado()
    {
        const bool sim = Chance(70);
        respostas.Responder(sim);
        return sim;
    }
    QString UltimaMensagem() const { return respostas.Ultimo().Texto.left(90).replace(QLatin1Char('\n'), u' '); }

    int VendaAberta()
    {
        return Valor(QStringLiteral("SELECT FIRST 1 CODIGO FROM VENDAS WHERE NOME_TERMINAL='PDV01' AND STATUS='ABERTO' "
                                    "AND EMPRESA=1 AND ID_USUARIO=:U"),
                     {{"U", Usuario->ID()}})
            .toInt();
    }

    // A key to a dialog's focused control (the dialog previews it).
    static void TeclaEm(QWidget* janela, int tecla)
    {
        QWidget* alvo = janela->focusWidget();
        QTest::keyClick(alvo ? alvo : janela, Qt::Key(tecla));
    }
    // The amount prompt of the payment screen, when it opens, answered with `valor`.
    static void ValorNoPrompt(VigiaModal& v, const QString& valor)
    {
        v.QuandoAbrir<TFrmRecebimento>([valor](TFrmRecebimento* d) {
            d->EditValor->setFocus();
            d->EditValor->selectAll();
            QTest::keyClicks(d->EditValor, valor);
            QTest::keyClick(d->EditValor, Qt::Key_Return);
            if (d->isVisible()) // refused: never leave the walk waiting on it
                QTest::keyClick(d->EditValor, Qt::Key_Escape);
        });
    }
    static void Dinheiro(TFrmPgtoPDV& p, const QString& valor)
    {
        VigiaModal d;
        ValorNoPrompt(d, valor);
        TeclaEm(&p, Qt::Key_F1);
    }
    // F5: the payment screen, its payments taken by `receber` (none: 5000,00 in cash), what is
    // left paid in cash and F5 to conclude, unless `receber` left the screen.
    void Pagar(const std::function<void(TFrmPgtoPDV&)>& receber = {})
    {
        VigiaModal m;
        // a non-fiscal terminal's receipt comes up in its preview: closed, as a cashier would
        m.QuandoAbrir<TFrmPDVPrint>([](TFrmPDVPrint* d) { d->reject(); });
        m.QuandoAbrir<TFrmPgtoPDV>([receber](TFrmPgtoPDV* p) {
            if (receber) {
                receber(*p);
                if (!p->isVisible())
                    return;
                if (p->mReceber > Currency())
                    Dinheiro(*p, QStringLiteral("5000"));
            } else {
                Dinheiro(*p, QStringLiteral("5000"));
            }
            TeclaEm(p, Qt::Key_F5);
        });
        Tecla(Qt::Key_F5);
    }
    // An amount for a payment: what is due, a part of it, or more than is due (refused).
    QString ValorSorteado(const TFrmPgtoPDV& p)
    {
        const Currency falta = p.mReceber;
        switch (Sorteio(6)) {
        case 0: return (falta / 2).ToBR(2);
        case 1: return (falta + Currency(1)).ToBR(2);
        default: return falta.ToBR(2);
        }
    }
    // F2 or F3 on the payment screen: an amount, then the card's form, brand and NSU, its
    // instalments made (F3) and recorded (F5).
    QString Cartao(TFrmPgtoPDV& p)
    {
        const bool debito = Chance(40);
        static const int creditos[] = {11, 12, 13};
        const int forma = debito ? 10 : creditos[Sorteio(3)];
        const QString valor = ValorSorteado(p);
        const QString nsu = QString::number(100000 + Sorteio(900000));
        const int bandeira = Sorteio(2);
        VigiaModal d;
        ValorNoPrompt(d, valor);
        d.QuandoAbrir<TFrmGerarParcelaCartao>([=](TFrmGerarParcelaCartao* c) {
            c->LbFormaPagamento->setCurrentIndex(c->LbFormaPagamento->findData(forma));
            c->LbBandeira->setCurrentIndex(std::min(bandeira, c->LbBandeira->count() - 1));
            c->EditNSU->setText(nsu);
            TeclaEm(c, Qt::Key_F3);
            TeclaEm(c, Qt::Key_F5);
            if (c->isVisible())
                TeclaEm(c, Qt::Key_Escape);
            if (c->isVisible())
                c->reject();
        });
        TeclaEm(&p, debito ? Qt::Key_F2 : Qt::Key_F3);
        return QStringLiteral("%1 card %2 (form %3, NSU %4)").arg(QLatin1String(debito ? "debit" : "credit"), valor).arg(forma).arg(nsu);
    }
    // F4 on the payment screen: store credit (or a boleto) for what is due, the client typed or
    // left as the sale has it, the instalments made (F3) and recorded (F5).
    QString Crediario(TFrmPgtoPDV& p)
    {
        const int cliente = Sorteio(3); // 0: the sale's own, 1: the consumer, 2: a client with a CPF
        const int forma = Chance(75) ? 20 : 21;
        VigiaModal d;
        d.QuandoAbrir<TFrmGeraParcelasPDV>([=](TFrmGeraParcelasPDV* g) {
            auto codigo = [](TIDBEditDialog* e, int c) {
                e->Edit->setFocus();
                e->Edit->selectAll();
                QTest::keyClicks(e->Edit, QString::number(c));
            };
            if (cliente)
                codigo(g->EditCliente, cliente);
            codigo(g->EditPagamento, forma);
            TeclaEm(g, Qt::Key_F3);
            TeclaEm(g, Qt::Key_F5);
            if (g->isVisible())
                TeclaEm(g, Qt::Key_Escape);
            if (g->isVisible())
                g->reject();
        });
        TeclaEm(&p, Qt::Key_F4);
        return QStringLiteral("store credit %1 (form %2, client %3)").arg(p.FParcelas.ToBR(2)).arg(forma).arg(cliente);
    }

    void Impressora(bool ligada)
    {
        impressoraLigada = ligada;
        Exec("UPDATE CONFIG_TERMINAIS SET PORTAESCPOS=:P",
             {{"P", ligada ? porta : QStringLiteral("/caminho/que/nao/existe/pdv.prn")}});
        BaseDados->QryTerminal->Close();
        BaseDados->QryTerminal->Open();
    }

    // A sale of the walk's own, chosen at random among those of a state.
    int VendaAoAcaso(const QString& onde)
    {
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO FROM VENDAS WHERE MODELO='65' AND ") + onde +
                                 QStringLiteral(" ORDER BY CODIGO"));
        QList<int> c;
        for (q->First(); !q->Eof(); q->Next())
            c << q->Fields(0).AsInteger();
        return c.isEmpty() ? 0 : c.at(Sorteio(c.size()));
    }

    static QString PagamentoFeito(const QStringList& feito, bool imprimir)
    {
        return QStringLiteral("F5 %1 (print: %2)")
            .arg(feito.isEmpty() ? QStringLiteral("(no payment screen)") : feito.join(QStringLiteral(", ")),
                 QLatin1String(imprimir ? "yes" : "no"));
    }

    // An order taken at the back office, open for the counter (rows: the road is its import): a
    // line or two at the shop's prices or the order's own, maybe weighed, maybe a product the shop
    // no longer has; for the consumer, a client with a CPF, or nobody.
    int NovoPedido()
    {
        const int codigo = ++ultimoPedido;
        const int cliente = Sorteio(3);
        static const int formas[] = {0, 10, 20};
        const int forma = formas[Sorteio(3)];
        Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO, STATUS, CLIENTE, FORMAPAGTO, DATA) "
             "VALUES (:C, 1, 'ABERTO', 'NAO', :K, :F, CURRENT_TIMESTAMP)",
             {{"C", codigo}, {"K", cliente ? QVariant(cliente) : QVariant()}, {"F", forma ? QVariant(forma) : QVariant()}});
        struct Linha { const char* ref; const char* qtd; const char* preco; };
        static const Linha linhas[] = {{"1", "2", "3.50"},  {"10", "1", "2.00"},     {"CAFE", "3", "12.90"},
                                       {"CAFE", "1", "11.50"}, {"QUEIJO", "0.735", "40.00"}, {"SUMIU", "1", "5.00"}};
        const int n = 1 + Sorteio(2);
        Currency total;
        for (int i = 0; i < n; ++i) {
            const Linha& l = linhas[Chance(95) ? Sorteio(5) : 5];
            const QString desconto = Chance(20) ? QStringLiteral("0.50") : QStringLiteral("0");
            Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT, DESCONTO) "
                 "VALUES (:C, 1, :R, :R, :Q, :P, :D)",
                 {{"C", codigo}, {"R", QString::fromLatin1(l.ref)}, {"Q", QString::fromLatin1(l.qtd)},
                  {"P", QString::fromLatin1(l.preco)}, {"D", desconto}});
            total += Currency::ParseXml(QString::fromLatin1(l.qtd)) * Currency::ParseXml(QString::fromLatin1(l.preco));
        }
        Exec("UPDATE PEDIDOS SET VLR_TOTAL=:T WHERE CODIGO=:C", {{"T", total.ToXml(2)}, {"C", codigo}});
        return codigo;
    }

    void Justificar(VigiaModal& v)
    {
        v.QuandoAbrir<TFrmNFCeCancelar>([](TFrmNFCeCancelar* d) {
            d->dbMemoJustificar->setPlainText(QStringLiteral("CANCELAMENTO PEDIDO PELO CLIENTE NO CAIXA"));
            d->btnOk->click();
        });
        v.QuandoAbrir<TFrmInformacaoNFCe>([](TFrmInformacaoNFCe* d) { d->BitBtn1->click(); });
    }


    // ---- a right taken away in the middle of an act

    // The cashier's right to `ato` in the session's company set to `pode`; or the cashier's row
    // made inactive (`inativo`) and active again.
    void Direito(TAto ato, bool inativo, bool pode)
    {
        if (inativo) {
            Exec("UPDATE CAD_USUARIO SET ATIVO=:A WHERE CODIGO=:U", {{"A", pode ? "SIM" : "NAO"}, {"U", Usuario->ID()}});
            return;
        }
        const TAtoCatalogo& a = AtoDoCatalogo(ato);
        const char* coluna = a.Direito == TDireito::Incluir  ? "PERMISSAO_INCLUIR"
                             : a.Direito == TDireito::Editar ? "PERMISSAO_EDITAR"
                                                             : "PERMISSAO_EXCLUIR";
        Exec(QStringLiteral("UPDATE PERMISSAO_USUARIO SET %1=:V WHERE IDUSUARIO=:U AND IDEMPRESA=:E AND IDFORMULARIO IN "
                            "(SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO=:N)")
                 .arg(QLatin1String(coluna)),
             {{"V", pode ? "SIM" : "NAO"}, {"U", Usuario->ID()}, {"E", Sistema->Empresa()}, {"N", QString::fromLatin1(a.Classe)}});
    }

    // The money, stock and document rows an act of the counter writes, read apart.
    static QString Retrato()
    {
        QStringList r;
        for (const char* sql : {"SELECT * FROM VENDAS ORDER BY CODIGO", "SELECT * FROM VENDAS_ITENS ORDER BY 1, 2",
                                "SELECT CODIGO, EMPRESA, ESTOQUESALDO FROM CAD_PRODUTOS ORDER BY CODIGO",
                                "SELECT * FROM CAIXA_MOVIMENTO ORDER BY CODIGO", "SELECT * FROM FIN_CTARECEBER ORDER BY 1",
                                "SELECT * FROM FIN_CARTAO ORDER BY 1", "SELECT * FROM NFE_CHAVES ORDER BY 1",
                                "SELECT EMPRESA, NFCE_SEQUENCIA FROM CONFIG_EMPRESAS ORDER BY EMPRESA"})
            r << Linhas(QString::fromLatin1(sql));
        r << Inutilizacoes();
        return r.join(QStringLiteral("\n--\n"));
    }
    static QString Inutilizacoes() { return Linhas(QStringLiteral("SELECT * FROM NFE_INUTILIZACOES ORDER BY 1")); }

    // The owner, on another terminal, deletes the cashier from the users screen: he is logged in
    // and holds an open register, so it is refused and the owner takes the offer to make him
    // inactive instead. A deletion that went through is a violation.
    void ExcluirPeloDono()
    {
        const int caixa = Usuario->ID();
        const QString nome = Usuario->Nome();
        // the owner's session is the master's, as his login marks it
        const QString sessao = QString::fromLatin1(kVariavelUsuarioOnline);
        const QString online = Valor(QStringLiteral("SELECT RDB$GET_CONTEXT('USER_SESSION', '%1') FROM RDB$DATABASE").arg(sessao)).toString();
        const auto voltar = qScopeGuard([&] {
            ConexaoPrincipal()->DefinirVariavelSessao(sessao, online);
            Usuario->SetMaster(false);
            Usuario->SetID(caixa);
            Usuario->SetNome(nome);
        });
        ConexaoPrincipal()->DefinirVariavelSessao(sessao, QString::number(kCodigoUsuarioMaster));
        Usuario->SetID(kCodigoUsuarioMaster);
        Usuario->SetNome(QStringLiteral("MASTER"));
        Usuario->SetMaster(true);
        DialogAnswerer dono;
        dono.Responder(true); // "Tem certeza que deseja excluir este registro?"
        dono.Responder(true); // "Deseja torná-lo inativo?"
        {
            TFrmUsuarios f;
            f.show();
            f.Pesquisar();
            if (f.QryCadastro->Locate(QStringLiteral("CODIGO"), {caixa}))
                f.btnExcluirClick();
            else
                Anotar(QStringLiteral("owner's users screen: the cashier is not listed"));
        }
        for (const TDialogo& d : dono.Dialogos())
            Anotar(QStringLiteral("owner's screen: \"%1\"").arg(d.Texto.left(90).replace(QLatin1Char('\n'), u' ')));
        if (Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_USUARIO WHERE CODIGO=:U"), {{"U", caixa}}).toInt() == 0)
            violacoesDoPasso << QStringLiteral("user %1 was deleted while logged in and holding an open register").arg(caixa);
    }

    // A dialog of an act opened while the cashier may, the right taken away (or the cashier made
    // inactive on another terminal, or `peloDono`: the owner deleting him from the users screen)
    // before the act's button or key, the act tried: refused with the program's message and
    // nothing written; then the right given back. Giving up a sale (F6) needs the right only when
    // its number cannot go back to the sequence: given up without the message, nothing may have
    // been voided or listed.
    QString RetirarNoMeio(bool peloDono = false)
    {
        const int tipo = Sorteio(3);
        const bool inativo = Chance(30) || peloDono;
        const TAto ato = tipo == 0 ? TAto::CancelamentoNFCe : TAto::InutilizacaoNFCe;
        bool retirado = false;
        QString antes;
        const auto retirar = [&] {
            antes = Retrato();
            if (peloDono)
                ExcluirPeloDono();
            else
                Direito(ato, inativo, false);
            retirado = true;
        };
        struct Devolver
        {
            Estado* e;
            TAto ato;
            bool inativo;
            const bool& retirado;
            ~Devolver()
            {
                if (retirado)
                    e->Direito(ato, inativo, true);
            }
        } devolver{this, ato, inativo, retirado};
        // answers of this act only (not what an earlier step left queued)
        DialogAnswerer doAto;
        QString feito;
        if (tipo == 0) {
            const int v = VendaAoAcaso(QStringLiteral("NFE_TRANSMITIDO='SIM' AND COALESCE(OPERACAO,'')<>'CANCELADA'"));
            if (!v)
                return QStringLiteral("revoke: no sale to cancel");
            const TVendaNFCe copia = TVendaNFCe::Ler(v);
            VigiaModal j;
            j.QuandoAbrir<TFrmNFCeCancelar>([&](TFrmNFCeCancelar* d) {
                d->dbMemoJustificar->setPlainText(QStringLiteral("CANCELAMENTO PEDIDO PELO CLIENTE NO CAIXA"));
                retirar();
                doAto.Responder(true); // "Tem certeza que deseja CANCELAR?"
                d->btnOk->click();
                if (d->isVisible())
                    d->reject();
            });
            j.QuandoAbrir<TFrmInformacaoNFCe>([](TFrmInformacaoNFCe* d) { d->BitBtn1->click(); });
            ExecutarAcaoNFCe([&] { TAcoesNFCe(nullptr, copia, TAcoesNFCe::Retaguarda).CancelarNFCe(balcao->retaguarda, QStringLiteral("NFCE")); });
            feito = QStringLiteral("cancel sale %1, justification typed").arg(v);
        } else if (tipo == 1) {
            const int sequencia = Valor(QStringLiteral("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA=1")).toInt();
            const int numero = std::max(1, sequencia + 1 - Sorteio(4));
            TFrmInutilizarNFCe d;
            d.show();
            DigitarInutilizacao(d, numero);
            retirar();
            d.BtnOk->click();
            feito = QStringLiteral("void number %1, the range typed").arg(numero);
        } else {
            if (!VendaAberta() || !tela)
                return QStringLiteral("revoke: no sale open on the screen for F6");
            doAto.Responder(true); // "Deseja cancelar venda atual?"
            TRespondedorDialogo anterior;
            anterior = TDialogService::InstalarRespondedor([&](const TDialogo& d) {
                if (!retirado && d.Texto.contains(QStringLiteral("Deseja cancelar venda atual")))
                    retirar();
                return anterior(d);
            });
            try {
                Tecla(Qt::Key_F6);
            } catch (...) {
                TDialogService::InstalarRespondedor(anterior);
                throw;
            }
            TDialogService::InstalarRespondedor(anterior);
            feito = QStringLiteral("F6, its question answered yes");
        }
        feito = QStringLiteral("revoke (%1) in the middle: %2")
                    .arg(peloDono ? u"the owner deletes the cashier" : inativo ? u"cashier made inactive" : u"right taken", feito);
        if (!retirado)
            return feito + QStringLiteral(" (the act's window did not open)");
        bool recusado = false;
        for (const TDialogo& d : doAto.Dialogos())
            recusado = recusado || d.Texto.startsWith(QStringLiteral("Você não tem permissão para")) ||
                       d.Texto.contains(QStringLiteral("está inativo: nenhuma operação é permitida"));
        if (doAto.Quantidade() > 0)
            Anotar(QStringLiteral("screen: \"%1\"").arg(doAto.Ultimo().Texto.left(90).replace(QLatin1Char('\n'), u' ')));
        const QString depois = Retrato();
        if (tipo == 2 && !recusado) {
            // a number that went back to the sequence needs no right, but giving the sale up is an
            // act: a cashier made inactive gives up nothing
            if (Inutilizacoes() != antes.section(QStringLiteral("\n--\n"), -1))
                violacoesDoPasso << QStringLiteral("F6 without the right to void gave up the sale and voided or listed its number");
            if (inativo && depois != antes)
                violacoesDoPasso << QStringLiteral("F6 by a cashier made inactive gave up the sale");
        } else {
            if (!recusado)
                violacoesDoPasso << QStringLiteral("%1 was not refused after the right was taken away").arg(feito);
            if (depois != antes)
                violacoesDoPasso << QStringLiteral("%1 changed money, stock or document rows without the right").arg(feito);
        }
        return feito + (recusado ? QStringLiteral(" (refused)") : QStringLiteral(" (not refused)"));
    }

    // ---- two operators on one terminal, a cashier made inactive at SEFAZ's answer

    // Every register credit of a sale's conclusion is in the register of the sale's operator.
    void ConferirCaixaDoOperador()
    {
        const QString fora = Linhas(QStringLiteral(
            "SELECT M.CODIGO, M.ID_VENDA, M.ID_CAIXA, V.ID_USUARIO FROM CAIXA_MOVIMENTO M JOIN VENDAS V ON V.CODIGO = M.ID_VENDA "
            "JOIN CAIXA C ON C.ID = M.ID_CAIXA WHERE M.VLR_CREDITO > 0 AND C.ID_USUARIO <> V.ID_USUARIO ORDER BY 1"));
        if (!fora.isEmpty())
            violacoesDoPasso << QStringLiteral("a sale's money went to another operator's register: %1").arg(fora);
    }

    // Read apart after every step: every sale's money in its operator's register; a sale keeps the
    // operator and register it was opened with; no open register or sale, nor the user logged in
    // here, is left without its user.
    void ConferirOperadores()
    {
        ConferirCaixaDoOperador();
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO, ID_USUARIO, ID_CAIXA FROM VENDAS ORDER BY CODIGO"));
        for (q->First(); !q->Eof(); q->Next()) {
            const int venda = q->Fields(0).AsInteger();
            const QString agora = q->Fields(1).AsString().trimmed() + u'|' + q->Fields(2).AsString().trimmed();
            const QString antes = donoDaVenda.value(venda);
            if (antes.isEmpty() || antes.endsWith(u'|'))
                donoDaVenda[venda] = agora;
            else if (antes != agora) {
                // a sale whose register was closed goes to an open register of its own operator
                const QString operador = antes.section(u'|', 0, 0);
                const bool mudouBem =
                    agora.section(u'|', 0, 0) == operador &&
                    Valor(QStringLiteral("SELECT COUNT(*) FROM CAIXA A, CAIXA N WHERE A.ID = :A AND A.STATUS = 'FECHADO' AND "
                                         "N.ID = :N AND N.STATUS = 'ABERTO' AND N.ID_USUARIO = :U"),
                          {{"A", antes.section(u'|', 1).toInt()}, {"N", agora.section(u'|', 1).toInt()}, {"U", operador.toInt()}})
                            .toInt() == 1;
                if (mudouBem)
                    donoDaVenda[venda] = agora;
                else
                    violacoesDoPasso << QStringLiteral("sale %1 moved from operator|register %2 to %3").arg(venda).arg(antes, agora);
            }
        }
        // a sale's money lands in an open register (of its operator: ConferirCaixaDoOperador)
        const QString fechado = Linhas(QStringLiteral("SELECT M.CODIGO, M.ID_VENDA, M.ID_CAIXA FROM CAIXA_MOVIMENTO M JOIN CAIXA C ON "
                                                      "C.ID = M.ID_CAIXA WHERE M.CODIGO > %1 AND M.ID_VENDA IS NOT NULL AND "
                                                      "M.VLR_CREDITO > 0 AND C.STATUS <> 'ABERTO' ORDER BY 1")
                                           .arg(ultimoMovimentoCaixa));
        if (!fechado.isEmpty())
            violacoesDoPasso << QStringLiteral("a sale's money went to a closed register: %1").arg(fechado);
        ultimoMovimentoCaixa = Valor(QStringLiteral("SELECT COALESCE(MAX(CODIGO), 0) FROM CAIXA_MOVIMENTO")).toInt();
        if (ajustes)
            ConferirAjustes();
        const QString semUsuario = Linhas(QStringLiteral(
            "SELECT 'register', C.ID, C.ID_USUARIO FROM CAIXA C WHERE C.STATUS = 'ABERTO' AND NOT EXISTS (SELECT 1 FROM "
            "CAD_USUARIO U WHERE U.CODIGO = C.ID_USUARIO) UNION ALL SELECT 'sale', V.CODIGO, V.ID_USUARIO FROM VENDAS V "
            "WHERE V.STATUS = 'ABERTO' AND NOT EXISTS (SELECT 1 FROM CAD_USUARIO U WHERE U.CODIGO = V.ID_USUARIO)"));
        if (!semUsuario.isEmpty())
            violacoesDoPasso << QStringLiteral("an open register or sale lost its user: %1").arg(semUsuario);
        if (Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_USUARIO WHERE CODIGO=:U"), {{"U", Usuario->ID()}}).toInt() == 0)
            violacoesDoPasso << QStringLiteral("the user logged in here (%1) was deleted").arg(Usuario->ID());
    }

    // The second operator takes the terminal over with the first one's sale maybe open (a shift
    // change): her F3 ("Deseja restaurar?" answered yes when asked) takes up only her own sale, she
    // sells and pays, and the first one comes back. The other operator's open sale is never shown or
    // sold into; it is concluded only when SEFAZ holds its NFC-e authorised or denied (the settling road's
    // conclusion, into his own register).
    QString TrocaDeTurno()
    {
        const auto abertasDoUm = [] {
            return Linhas(QStringLiteral("SELECT V.CODIGO, V.ID_CAIXA, COALESCE(CAST(V.TOTAL_NF AS VARCHAR(30)), ''), (SELECT COUNT(*) FROM VENDAS_ITENS I WHERE "
                                         "I.CODIGO = V.CODIGO) FROM VENDAS V WHERE V.ID_USUARIO = 1 AND V.STATUS = 'ABERTO' ORDER BY 1"));
        };
        const QString antes = abertasDoUm();
        const auto operador = [this](int id, const char* nome) {
            FecharTela();
            Usuario->UsuarioOnline(QStringLiteral("NAO")); // logs out, her sale left as it is
            Usuario->SetID(id);
            Usuario->SetNome(QString::fromLatin1(nome));
            Usuario->UsuarioOnline(QStringLiteral("SIM"));
        };
        operador(2, "CAIXA DOIS");
        QString feito;
        try {
            respostas.Responder(true); // "Deseja restaurar?", when asked
            Tecla(Qt::Key_F3);
            const int naTela = tela->FVendaIniciada ? tela->CodigoVenda() : 0;
            const int dono = Valor(QStringLiteral("SELECT ID_USUARIO FROM VENDAS WHERE CODIGO=:V"), {{"V", naTela}}).toInt();
            if (naTela > 0 && dono != 2)
                violacoesDoPasso << QStringLiteral("the second operator's F3 took up sale %1 of operator %2").arg(naTela).arg(dono);
            Vender(QStringLiteral("CAFE"));
            feito = QStringLiteral("shift change: the second operator's F3 (sale %1), CAFE sold").arg(naTela);
            if (Chance(60)) {
                const bool imprimir = ResponderSorteado();
                Pagar();
                feito += QStringLiteral(", F5 cash (print: %1)").arg(imprimir ? u"yes" : u"no");
            } else {
                feito += QStringLiteral(", her sale left open");
            }
        } catch (...) {
            operador(1, "CAIXA UM");
            throw;
        }
        operador(1, "CAIXA UM");
        // the one change allowed: a sale of his whose NFC-e SEFAZ holds authorised or denied, concluded
        // by the settling road as if its answer had come (SEFAZ's last word on the key), any money in
        // his own register
        const QStringList agora = abertasDoUm().split(u'\n', Qt::SkipEmptyParts);
        for (const QString& linha : antes.split(u'\n', Qt::SkipEmptyParts)) {
            if (agora.contains(linha))
                continue;
            const QStringList c = linha.split(u'|');
            const QString concluida = Linhas(QStringLiteral(
                "SELECT V.CODIGO FROM VENDAS V JOIN NFE_CHAVES K ON K.CHAVE = V.NFE_CHAVEACESSO AND K.ID_VENDA = V.CODIGO "
                "WHERE V.CODIGO = %1 AND V.ID_USUARIO = 1 AND ((V.STATUS = 'SIM' AND TRIM(V.NFE_SITUACAOCODIGO) IN ('100', '150') "
                "AND K.ESTADO = 'AUTORIZADA' AND EXISTS (SELECT 1 FROM CAIXA_MOVIMENTO M WHERE M.ID_VENDA = V.CODIGO AND "
                "M.VLR_CREDITO > 0)) OR (V.STATUS = 'NAO' AND TRIM(V.NFE_SITUACAOCODIGO) IN ('110', '205', '301', '302', '303') "
                "AND K.ESTADO = 'DENEGADA')) AND COALESCE(CAST(V.TOTAL_NF AS VARCHAR(30)), '') = '%2' AND (SELECT COUNT(*) FROM VENDAS_ITENS I WHERE I.CODIGO = "
                "V.CODIGO) = %3 AND NOT EXISTS (SELECT 1 FROM CAIXA_MOVIMENTO M JOIN CAIXA X ON X.ID = M.ID_CAIXA WHERE M.ID_VENDA = V.CODIGO "
                "AND M.VLR_CREDITO > 0 AND X.ID_USUARIO <> 1)")
                                               .arg(c.value(0).toInt())
                                               .arg(c.value(2))
                                               .arg(c.value(3).toInt()));
            if (concluida.isEmpty())
                violacoesDoPasso << QStringLiteral("the second operator's turn changed the first one's open sale %1: %2")
                                        .arg(c.value(0),
                                             Linhas(QStringLiteral("SELECT V.STATUS, V.ID_CAIXA, V.NFE_SITUACAOCODIGO, V.NFE_TRANSMITIDO, "
                                                                   "V.TOTAL_NF, (SELECT LIST(K.ESTADO) FROM NFE_CHAVES K WHERE "
                                                                   "K.ID_VENDA = V.CODIGO) FROM VENDAS V WHERE V.CODIGO = %1")
                                                        .arg(c.value(0).toInt())));
            else
                Anotar(Valor(QStringLiteral("SELECT STATUS FROM VENDAS WHERE CODIGO=:V"), {{"V", c.value(0).toInt()}}).toString().trimmed() ==
                               u"NAO"
                           ? QStringLiteral("the first operator's sale %1, denied at SEFAZ, closed as not authorised").arg(c.value(0))
                           : QStringLiteral("the first operator's sale %1, authorised at SEFAZ, concluded into his register").arg(c.value(0)));
        }
        QSet<QString> codigosAntes;
        for (const QString& linha : antes.split(u'\n', Qt::SkipEmptyParts))
            codigosAntes << linha.section(u'|', 0, 0);
        for (const QString& linha : agora)
            if (!codigosAntes.contains(linha.section(u'|', 0, 0)))
                violacoesDoPasso << QStringLiteral("the second operator's turn opened a sale for the first one: %1").arg(linha);
        return feito;
    }

    // F5 with the cashier made inactive while SEFAZ answers: what SEFAZ then holds is concluded,
    // its cash in the register, all the same.
    QString InativoNaResposta()
    {
        const int v = VendaAberta();
        if (!v || !tela)
            return QStringLiteral("inactive at SEFAZ's answer: no sale open on the screen");
        bool inativado = false;
        TFrmPDV::AoEmitirNFCe = [this, &inativado](TFrmPDV& t, TRetornoNFCe& r) {
            const bool emitida = t.EmitirNFCe(r);
            Direito(TAto::CancelamentoNFCe, true, false);
            inativado = true;
            return emitida;
        };
        const auto desfazer = qScopeGuard([&] {
            TFrmPDV::AoEmitirNFCe = nullptr;
            if (inativado)
                Direito(TAto::CancelamentoNFCe, true, true);
        });
        const bool imprimir = ResponderSorteado();
        Pagar();
        const QStringList l = Linhas(QStringLiteral("SELECT STATUS, TRIM(NFE_SITUACAOCODIGO), (SELECT COUNT(*) FROM "
                                                    "CAIXA_MOVIMENTO M WHERE M.ID_VENDA = V.CODIGO AND M.VLR_CREDITO > 0) "
                                                    "FROM VENDAS V WHERE CODIGO = %1").arg(v))
                                  .split(u'|');
        const bool autorizada = l.value(1).trimmed() == u"100" || l.value(1).trimmed() == u"150";
        if (autorizada && (l.value(0).trimmed() != u"SIM" || l.value(2).trimmed().toInt() == 0))
            violacoesDoPasso << QStringLiteral("sale %1 authorised by SEFAZ was left unconcluded (status %2, %3 register credits) "
                                               "when its cashier was made inactive at the answer")
                                    .arg(v)
                                    .arg(l.value(0).trimmed(), l.value(2).trimmed());
        return QStringLiteral("F5 cash, the cashier made inactive at SEFAZ's answer%1 (print: %2)")
            .arg(inativado ? QString() : QStringLiteral(" (no document sent)"))
            .arg(imprimir ? u"yes" : u"no");
    }

    // ---- registers closed with sales open, settings changed elsewhere, users across companies

    int CaixaDoCaixaUm()
    {
        return Valor(QStringLiteral("SELECT FIRST 1 ID FROM CAIXA WHERE STATUS='ABERTO' AND ID_USUARIO=1 AND EMPRESA=1 "
                                    "AND NOME_TERMINAL='PDV01' ORDER BY ID DESC"))
            .toInt();
    }
    // A register opened for the cashier as a set-up (the opening's act is not what the walk drives).
    static void AbrirCaixaComoPreparo(int operador, int empresa)
    {
        TCrvConexao& c = *ConexaoPrincipal();
        c.StartTransaction();
        try {
            c.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                     "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END"));
            GravarAberturaCaixa(operador, 0, QStringLiteral("PDV01"), Currency(), empresa);
            c.Commit();
        } catch (...) {
            c.Rollback();
            throw;
        }
    }

    // The cashier closes her register from the register's closing window (another computer, or the
    // counter's own menu): refused, naming the sale and the terminal, while a sale with lines is
    // open in it; closed otherwise, and opened again now or at a later draw. A sale left open and
    // empty in it then goes to her new register when F3 takes it up or F5 concludes it.
    QString FecharCaixaComVendaAberta()
    {
        const int caixa = CaixaDoCaixaUm();
        if (!caixa) {
            AbrirCaixaComoPreparo(1, 1);
            return QStringLiteral("close: the cashier's register was closed; a new one opened");
        }
        const int aberta = Valor(QStringLiteral("SELECT FIRST 1 V.CODIGO FROM VENDAS V WHERE V.ID_CAIXA=:C AND V.STATUS='ABERTO' "
                                                "AND EXISTS (SELECT 1 FROM VENDAS_ITENS I WHERE I.CODIGO=V.CODIGO) ORDER BY 1"),
                                 {{"C", caixa}})
                               .toInt();
        DialogAnswerer doAto;
        {
            TFrmFecharCaixa d;
            d.EditNumeroCaixa->setText(QString::number(caixa));
            d.show();
            QTest::keyClick(&d, Qt::Key_F5);
        }
        const QString status = Valor(QStringLiteral("SELECT STATUS FROM CAIXA WHERE ID=:C"), {{"C", caixa}}).toString().trimmed();
        const QString msg = doAto.Quantidade() > 0 ? doAto.Ultimo().Texto : QString();
        if (!msg.isEmpty())
            Anotar(QStringLiteral("close: \"%1\"").arg(msg.left(120).replace(QLatin1Char('\n'), u' ').replace(QLatin1Char('\r'), u' ')));
        if (aberta) {
            if (status != u"ABERTO")
                violacoesDoPasso << QStringLiteral("register %1 was closed with sale %2 open in it").arg(caixa).arg(aberta);
            else if (!msg.contains(QStringLiteral("a venda %1 está aberta no terminal PDV01").arg(aberta)))
                violacoesDoPasso << QStringLiteral("the refused close of register %1 does not name sale %2 and its terminal: %3")
                                        .arg(caixa)
                                        .arg(aberta)
                                        .arg(msg);
            return QStringLiteral("close register %1 with sale %2 open (refused)").arg(caixa).arg(aberta);
        }
        if (status != u"FECHADO") {
            violacoesDoPasso << QStringLiteral("register %1 with no sale open was not closed: %2").arg(caixa).arg(msg);
            return QStringLiteral("close register %1 (not closed)").arg(caixa);
        }
        const bool reabrir = Chance(75);
        if (reabrir)
            AbrirCaixaComoPreparo(1, 1);
        return QStringLiteral("close register %1 (closed%2)").arg(caixa).arg(reabrir ? QStringLiteral(", a new one opened") : QString());
    }

    // The office changes, on another computer, one of the settings the counter issues, signs or
    // collects with: the environment, the CSC, the PIX account, or this terminal's fiscal kind (with
    // no sale open). The next document must state the new ones (checked after every step).
    QString AjusteNoEscritorio()
    {
        switch (Sorteio(4)) {
        case 0:
            vigentes.ambiente = vigentes.ambiente == u"1" ? QStringLiteral("0") : QStringLiteral("1");
            Exec("UPDATE CONFIG_EMPRESAS SET NFE_AMBIENTE=:A WHERE EMPRESA=1", {{"A", vigentes.ambiente}});
            return QStringLiteral("office: environment %1").arg(vigentes.ambiente == u"0" ? u"production" : u"homologation");
        case 1:
            vigentes.idCsc = vigentes.idCsc == u"000001" ? QStringLiteral("000002") : QStringLiteral("000001");
            vigentes.csc = vigentes.idCsc == u"000001" ? QStringLiteral("CSCTESTE0123456789") : QStringLiteral("CSCNOVO9876543210");
            Exec("UPDATE CONFIG_EMPRESAS SET NFCE_IDCSC=:I, NFCE_CSC=:C WHERE EMPRESA=1", {{"I", vigentes.idCsc}, {"C", vigentes.csc}});
            return QStringLiteral("office: CSC %1").arg(vigentes.idCsc);
        case 2:
            vigentes.contaPix = vigentes.contaPix == 7 ? 9 : 7;
            Exec("UPDATE CONFIG_EMPRESAS SET PIX_IDBANCO=:B WHERE EMPRESA=1", {{"B", vigentes.contaPix}});
            return QStringLiteral("office: PIX account %1").arg(vigentes.contaPix);
        default:
            if (VendaAberta())
                return QStringLiteral("office: terminal's fiscal kind, a sale is open");
            vigentes.terminalFiscal = !vigentes.terminalFiscal;
            vigentes.vendaDaTroca = Valor(QStringLiteral("SELECT COALESCE(MAX(CODIGO), 0) FROM VENDAS")).toInt();
            Exec("UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL=:T WHERE NOME='PDV01'",
                 {{"T", vigentes.terminalFiscal ? QStringLiteral("FISCAL") : QStringLiteral("NAOFISCAL")}});
            return QStringLiteral("office: terminal %1").arg(vigentes.terminalFiscal ? u"FISCAL" : u"NAOFISCAL");
        }
    }

    // F7: the sale paid by PIX (what is due), its print question answered as drawn.
    QString PagarPix()
    {
        const bool imprimir = ResponderSorteado();
        Pagar([](TFrmPgtoPDV& p) {
            VigiaModal d;
            ValorNoPrompt(d, p.mReceber.ToBR(2));
            TeclaEm(&p, Qt::Key_F7);
        });
        return QStringLiteral("F5 PIX (print: %1)").arg(imprimir ? u"yes" : u"no");
    }

    // Read apart after every step: each new key of the first company states the environment and
    // the CSC (its QR code's token and hash) set last; each new PIX credit of a sale went to the
    // PIX account set last; a sale begun after the terminal's fiscal kind was switched follows it.
    void ConferirAjustes()
    {
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT K.CHAVE, COALESCE(K.ARQUIVO, V.NFE_ARQUIVO) FROM NFE_CHAVES K LEFT JOIN "
                                                "VENDAS V ON V.CODIGO = K.ID_VENDA WHERE K.EMPRESA = 1 AND K.MODELO = '65'"));
        const QString tpAmb = vigentes.ambiente == u"0" ? QStringLiteral("1") : QStringLiteral("2");
        for (q->First(); !q->Eof(); q->Next()) {
            const QString chave = q->Fields(0).AsString().trimmed();
            if (chavesConferidas.contains(chave))
                continue;
            chavesConferidas << chave;
            QFile f(q->Fields(1).AsString().trimmed());
            if (!f.open(QIODevice::ReadOnly))
                continue; // a file that cannot be read is the fiscal invariants' business
            const QString xml = QString::fromUtf8(f.readAll());
            static const QRegularExpression reAmb(QStringLiteral("<ide>.*?<tpAmb>(\\d)</tpAmb>"),
                                                  QRegularExpression::DotMatchesEverythingOption);
            const QString amb = reAmb.match(xml).captured(1);
            if (!amb.isEmpty() && amb != tpAmb)
                violacoesDoPasso << QStringLiteral("key %1 was issued in environment %2 after the office set %3").arg(chave, amb, tpAmb);
            static const QRegularExpression reQr(QStringLiteral("<qrCode>(?:<!\\[CDATA\\[)?(.*?)(?:\\]\\]>)?</qrCode>"),
                                                 QRegularExpression::DotMatchesEverythingOption);
            const QString qr = reQr.match(xml).captured(1).trimmed().replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            const qsizetype p = qr.indexOf(QStringLiteral("?p="));
            if (p < 0)
                continue;
            const QStringList partes = qr.mid(p + 3).split(u'|');
            if (partes.value(1) != u"2" || partes.size() < 5)
                continue; // a form with no CSC in it
            const QString token = partes.at(partes.size() - 2);
            const QString semHash = partes.mid(0, partes.size() - 1).join(u'|');
            const QString hash = QString::fromLatin1(
                QCryptographicHash::hash((semHash + vigentes.csc).toUtf8(), QCryptographicHash::Sha1).toHex());
            if (token != QString::number(vigentes.idCsc.toInt()) || partes.last().compare(hash, Qt::CaseInsensitive) != 0 ||
                partes.value(2) != tpAmb)
                violacoesDoPasso << QStringLiteral("key %1's QR code (%2) does not state the CSC %3 and environment %4 set last")
                                        .arg(chave, qr.mid(p + 3), vigentes.idCsc, tpAmb);
        }
        const QString pix = Linhas(QStringLiteral("SELECT CODIGO, CTA_CORRENTE, DOCUMENTO FROM CONTA_CORRENTE_MOVIMENTO WHERE CODIGO > %1 "
                                                  "AND VLR_CREDITO > 0 AND HISTORICO STARTING WITH 'RECEBIMENTO PIX' AND "
                                                  "CTA_CORRENTE <> %2 ORDER BY 1")
                                       .arg(ultimoMovimentoConta)
                                       .arg(vigentes.contaPix));
        if (!pix.isEmpty())
            violacoesDoPasso << QStringLiteral("a PIX went to another account than %1 set last: %2").arg(vigentes.contaPix).arg(pix);
        ultimoMovimentoConta = Valor(QStringLiteral("SELECT COALESCE(MAX(CODIGO), 0) FROM CONTA_CORRENTE_MOVIMENTO")).toInt();
        const QString tipo = Linhas(
            QStringLiteral("SELECT CODIGO, TIPO_NF, MODELO FROM VENDAS WHERE CODIGO > %1 AND EMPRESA = 1 AND NOME_TERMINAL = 'PDV01' "
                           "AND STATUS = 'SIM' AND (TIPO_NF = 'PDV') = %2 ORDER BY 1")
                .arg(vigentes.vendaDaTroca)
                .arg(vigentes.terminalFiscal ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
        if (!tipo.isEmpty())
            violacoesDoPasso << QStringLiteral("a sale begun after the terminal was set %1 was concluded as another kind: %2")
                                    .arg(vigentes.terminalFiscal ? u"FISCAL" : u"NAOFISCAL", tipo);
    }

    // A manager of the first company (the users screen there only) on another computer: the screen
    // lists only users whose rights all lie where he holds it, and editing one while the owner gives
    // that user a right in the second company is refused. Read apart: the users out of his reach
    // (their row and rights) are as they were.
    QString GerenteEditaUsuarios()
    {
        const QString foraDoAlcance = QStringLiteral(
            "SELECT U.CODIGO FROM CAD_USUARIO U WHERE EXISTS (SELECT 1 FROM PERMISSAO_USUARIO P WHERE P.IDUSUARIO = U.CODIGO AND "
            "NOT EXISTS (SELECT 1 FROM PERMISSAO_USUARIO M JOIN FORMULARIO F ON F.IDFORMULARIO = M.IDFORMULARIO WHERE "
            "M.IDUSUARIO = 3 AND M.IDEMPRESA = P.IDEMPRESA AND F.NOME_FORMULARIO = 'TFrmUsuarios' AND M.PERMISSAO_VISUALIZAR = 'SIM'))");
        const auto retrato = [&] {
            return Linhas(QStringLiteral("SELECT CODIGO, NOME, USERNAME, SENHA, ATIVO FROM CAD_USUARIO WHERE CODIGO IN (") +
                          foraDoAlcance + QStringLiteral(") ORDER BY 1")) +
                   u'\n' +
                   Linhas(QStringLiteral("SELECT IDUSUARIO, IDEMPRESA, IDFORMULARIO, PERMISSAO_INCLUIR, PERMISSAO_EXCLUIR, "
                                         "PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR FROM PERMISSAO_USUARIO WHERE IDUSUARIO IN (") +
                          foraDoAlcance + QStringLiteral(") ORDER BY 1, 2, 3"));
        };
        const bool corrida = Chance(40);
        const int caixa = Usuario->ID();
        const QString nome = Usuario->Nome();
        const auto voltar = qScopeGuard([&] {
            Usuario->SetID(caixa);
            Usuario->SetNome(nome);
            Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 4 AND IDEMPRESA = 2");
        });
        Usuario->SetID(3);
        Usuario->SetNome(QStringLiteral("GERENTE UM"));
        DialogAnswerer doAto;
        QString antes;
        QString feito = QStringLiteral("a manager of the first company edits users");
        {
            TFrmUsuarios f;
            f.show();
            f.TabSet1->setCurrentIndex(2);
            f.Pesquisar();
            QStringList listados;
            for (f.QryCadastro->First(); !f.QryCadastro->Eof(); f.QryCadastro->Next())
                listados << f.QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsString().trimmed();
            const QStringList fora = Linhas(foraDoAlcance + QStringLiteral(" ORDER BY 1")).split(u'\n', Qt::SkipEmptyParts);
            for (const QString& u : fora)
                if (listados.contains(u))
                    violacoesDoPasso << QStringLiteral("the first company's manager is shown user %1, who has rights elsewhere").arg(u);
            if (f.QryCadastro->Locate(QStringLiteral("CODIGO"), {4})) {
                QTest::keyClick(f.EditPesq, Qt::Key_F3); // the keys reach the screen through its own fields
                if (f.PagePrincipal->currentWidget() != f.TabCadastro)
                    violacoesDoPasso << QStringLiteral("the first company's manager could not open user 4 for editing");
                if (corrida) // the owner, on another computer, gives the user a right in the second company
                    Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR) SELECT "
                         "IDFORMULARIO, 4, 2, 'SIM' FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmPDV'");
                antes = retrato();
                const QString senha = QStringLiteral("S%1").arg(Sorteio(100000));
                f.EditSenha->setText(senha);
                f.EditConfirma->setText(senha);
                QTest::keyClick(f.EditConfirma, Qt::Key_F5);
                if (f.PagePrincipal->currentWidget() == f.TabCadastro)
                    QTest::keyClick(f.EditConfirma, Qt::Key_F4);
                feito += corrida ? QStringLiteral(": user 4's password, the owner giving him a right in the second company meanwhile")
                                 : QStringLiteral(": user 4's password");
            } else {
                antes = retrato();
                feito += QStringLiteral(": user 4 is not listed");
            }
        }
        for (const TDialogo& d : doAto.Dialogos())
            Anotar(QStringLiteral("manager's screen: \"%1\"").arg(d.Texto.left(90).replace(QLatin1Char('\n'), u' ').replace(QLatin1Char('\r'), u' ')));
        if (retrato() != antes)
            violacoesDoPasso << QStringLiteral("the first company's manager changed a user with rights in the second company");
        return feito;
    }

    // That manager, on another computer, creates a user through the users screen; the new user's
    // first login picks either company. Read apart: the first access grants every screen in the
    // first company (whose screen created him) when he enters it, and nothing anywhere else.
    QString PrimeiroAcesso()
    {
        const int caixa = Usuario->ID();
        const QString nome = Usuario->Nome();
        const int empresa = Sistema->Empresa();
        const int destino = 1 + Sorteio(2);
        // the walks of one process share the database: a name none made before
        const QString login =
            QStringLiteral("NOVO%1").arg(Valor(QStringLiteral("SELECT COUNT(*) + 1 FROM CAD_USUARIO WHERE USERNAME STARTING WITH 'NOVO'")).toInt());
        const auto voltar = qScopeGuard([&] {
            Usuario->SetID(caixa);
            Usuario->SetNome(nome);
            Sistema->SetEmpresa(empresa);
            BaseDados->GravarPermissoesPadrao(); // the cashier's rights read again; he has his rows
        });
        Usuario->SetID(3);
        Usuario->SetNome(QStringLiteral("GERENTE UM"));
        Sistema->SetEmpresa(1);
        DialogAnswerer doAto;
        {
            TFrmUsuarios f;
            f.show();
            f.TabSet1->setCurrentIndex(2);
            f.Pesquisar();
            QTest::keyClick(f.EditPesq, Qt::Key_F2);
            QTest::keyClicks(f.EditNome, QStringLiteral("USUARIO ") + login);
            QTest::keyClicks(f.EditUsuario, login);
            f.EditSenha->setText(QStringLiteral("N1"));
            f.EditConfirma->setText(QStringLiteral("N1"));
            f.btnSalvar->click();
            if (f.PagePrincipal->currentWidget() == f.TabCadastro)
                f.btnCancelar->click();
        }
        for (const TDialogo& d : doAto.Dialogos())
            Anotar(QStringLiteral("manager's screen: \"%1\"").arg(d.Texto.left(90).replace(QLatin1Char('\n'), u' ').replace(QLatin1Char('\r'), u' ')));
        const int novo = Valor(QStringLiteral("SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME = :U"), {{"U", login}}).toInt();
        if (novo == 0) {
            violacoesDoPasso << QStringLiteral("the first company's manager could not create user %1").arg(login);
            return QStringLiteral("first access: user %1 not created").arg(login);
        }
        Usuario->SetID(novo);
        Usuario->SetNome(QStringLiteral("USUARIO ") + login);
        Sistema->SetEmpresa(destino);
        BaseDados->GravarPermissoesPadrao();
        const int telas = Valor(QStringLiteral("SELECT COUNT(*) FROM FORMULARIO")).toInt();
        const QString direitos = Linhas(QStringLiteral("SELECT IDEMPRESA, COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = %1 "
                                                       "GROUP BY IDEMPRESA ORDER BY 1")
                                            .arg(novo));
        const QString esperado = destino == 1 ? QStringLiteral("1|%1").arg(telas) : QString();
        if (direitos != esperado)
            violacoesDoPasso << QStringLiteral("user %1, created in the first company, has rights [%2] after his first login "
                                               "into company %3 (expected [%4])")
                                    .arg(login, direitos)
                                    .arg(destino)
                                    .arg(esperado);
        return QStringLiteral("first access: the manager creates user %1, his first login into company %2").arg(login).arg(destino);
    }

    // ---- the steps

    // `nome` empty: one drawn; else that one ("F3", "sell", "weigh", "discount", "F9", "F5", "F6",
    // "restart", "printer", "internet", "cancel", "resend", "void", "barcode", "pending",
    // "maintenance", "kill-pending", "sat", "card", "credit", "company", "F12").
    QString Acao(const QString& nome = {})
    {
        const int venda = VendaAberta();
        const int sorteio =
            nome.isEmpty()
                ? Sorteio(segundaEmpresa ? (direitos ? (operadores ? (usuarios ? (ajustes ? (acessos ? 155 : 152) : 142) : 139) : 133) : 127) : 124)
                : -1;
        auto e = [&](const char* n, bool sorteada) { return nome.isEmpty() ? sorteada : nome == QLatin1String(n); };
        if (e("F3", !venda && sorteio < 40)) {
            Tecla(Qt::Key_F3);
            return QStringLiteral("F3");
        }
        if (e("sell", sorteio < 30)) {
            static const char* refs[] = {"1", "10", "CAFE"};
            const QString ref = QString::fromLatin1(refs[Sorteio(3)]);
            const int qtd = 1 + Sorteio(3);
            Vender(qtd > 1 ? QStringLiteral("%1*%2").arg(qtd).arg(ref) : ref);
            return QStringLiteral("sell %1 x %2").arg(ref).arg(qtd);
        }
        if (e("weigh", sorteio < 36)) {
            const int gramas = 100 + Sorteio(1900);
            if (Chance(50))
                Vender(QStringLiteral("QUEIJO"));
            balanca.Pesar(gramas);
            Digitar(QStringLiteral("/"));
            return QStringLiteral("weigh %1 g ('/')").arg(gramas);
        }
        if (e("discount", sorteio < 40)) {
            VigiaModal m;
            m.QuandoAbrir<TFrmDescontoVenda>([](TFrmDescontoVenda* d) {
                d->EditDesconto->setFocus();
                d->EditDesconto->selectAll();
                QTest::keyClicks(d->EditDesconto, QStringLiteral("10"));
                QTest::keyClick(d->EditDesconto, Qt::Key_Return);
                QTest::keyClick(d->EditDescontoValor, Qt::Key_F5);
            });
            tela ? tela->EdtProdutoP->clear() : void();
            // the menu's "Desc. Item" (Shift+D in the product field is a letter of the text)
            Tela().findChild<QPushButton*>(QStringLiteral("btnDescItem"))->click();
            return QStringLiteral("Desc. Item 10 %");
        }
        if (e("F9", sorteio < 44)) {
            static const char* cpfs[] = {"52998224725", "11144477735"};
            const QString cpf = QString::fromLatin1(cpfs[Sorteio(2)]);
            VigiaModal m;
            m.QuandoAbrir<TFrmCPFCNPJ>([cpf](TFrmCPFCNPJ* d) {
                QTest::keyClicks(d->EditDocumento, cpf);
                QTest::keyClick(d->EditDocumento, Qt::Key_Return);
            });
            Tecla(Qt::Key_F9);
            return QStringLiteral("F9 %1").arg(cpf);
        }
        if (e("F5", sorteio < 62)) {
            const bool imprimir = ResponderSorteado();
            Pagar();
            return QStringLiteral("F5 cash (print: %1)").arg(imprimir ? u"yes" : u"no");
        }
        if (e("F6", sorteio < 67)) {
            const bool sim = ResponderSorteado();
            Tecla(Qt::Key_F6);
            return QStringLiteral("F6 (give up: %1)").arg(sim ? u"yes" : u"no");
        }
        if (e("restart", sorteio < 72)) {
            FecharTela();
            respostas.Responder(true); // "Deseja restaurar?"
            Tecla(Qt::Key_F3);
            return QStringLiteral("restart the screen, F3 restores");
        }
        if (e("printer", sorteio < 76)) {
            Impressora(!impressoraLigada);
            return impressoraLigada ? QStringLiteral("printer on") : QStringLiteral("printer off");
        }
        if (e("internet", sorteio < 80)) {
            if (internet.isListening())
                internet.close();
            else
                internet.listen(QHostAddress::LocalHost, quint16(qEnvironmentVariableIntValue("CARAVO_INTERNET_PORTA")));
            return internet.isListening() ? QStringLiteral("internet on") : QStringLiteral("internet off");
        }
        if (e("cancel", sorteio < 87)) {
            const int v = VendaAoAcaso(QStringLiteral("NFE_TRANSMITIDO='SIM' AND COALESCE(OPERACAO,'')<>'CANCELADA'"));
            if (!v)
                return QStringLiteral("cancel: no sale to cancel");
            const bool dois = Chance(40);
            const TVendaNFCe a = TVendaNFCe::Ler(v), b = TVendaNFCe::Ler(v); // each terminal's copy
            for (const TVendaNFCe& copia : dois ? QList<TVendaNFCe>{a, b} : QList<TVendaNFCe>{a}) {
                VigiaModal j;
                Justificar(j);
                respostas.Responder(true);
                ExecutarAcaoNFCe([&] { TAcoesNFCe(nullptr, copia, TAcoesNFCe::Retaguarda).CancelarNFCe(balcao->retaguarda, QStringLiteral("NFCE")); });
            }
            return QStringLiteral("cancel sale %1%2").arg(v).arg(dois ? QStringLiteral(" from two terminals") : QString());
        }
        if (e("resend", sorteio < 92)) {
            const int v = VendaAoAcaso(QStringLiteral("NFE_TRANSMITIDO='OFFLINE'"));
            if (!v)
                return QStringLiteral("resend: no offline sale");
            const TVendaNFCe copia = TVendaNFCe::Ler(v);
            ExecutarAcaoNFCe([&] {
                TAcoesNFCe acoes(nullptr, copia, TAcoesNFCe::Retaguarda);
                if (acoes.PodeReenviar())
                    acoes.ReenviarNFCe(balcao->retaguarda);
            });
            return QStringLiteral("resend sale %1").arg(v);
        }
        if (e("void", sorteio < 97)) {
            const int sequencia = Valor(QStringLiteral("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA=1")).toInt();
            if (sequencia < 1)
                return QStringLiteral("void: no number handed out");
            const int numero = std::max(1, sequencia - Sorteio(4)); // one handed out, maybe in use
            TFrmInutilizarNFCe d;
            DigitarInutilizacao(d, numero);
            respostas.Responder(true);
            d.BtnOk->click();
            return QStringLiteral("void number %1 from another terminal").arg(numero);
        }
        if (e("barcode", sorteio < 100)) {
            Vender(QStringLiteral("7891000100103"));
            return QStringLiteral("sell CAFE by its barcode");
        }
        if (e("pending", sorteio < 103)) {
            // by hand from the back office's list: every key waiting at SEFAZ asked about
            ExecutarAcaoNFCe([&] { ResolverPendentesNFCe(balcao->retaguarda, true); });
            return QStringLiteral("keys pending at SEFAZ, by hand from the list");
        }
        if (e("maintenance", sorteio < 106)) {
            // Shift+I: its opening asks about the keys waiting; sometimes its button too
            const bool botao = Chance(50);
            VigiaModal m;
            m.QuandoAbrir<TFrmManutencaoNFCePDV>([botao](TFrmManutencaoNFCePDV* l) {
                if (botao)
                    l->btnPendentes->click();
                l->reject();
            });
            TFrmManutencaoNFCePDV l(&Tela());
            l.exec();
            return QStringLiteral("Shift+I opened%1").arg(botao ? QStringLiteral(", its pending button") : QString());
        }
        if (e("kill-pending", sorteio < 108)) {
            // paid, signed, its key made pending, and the terminal dies before the offline signing
            if (!venda || !Alteravel(LerEstadoDocumento(venda)) ||
                Valor(QStringLiteral("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO=:V"), {{"V", venda}}).toInt() == 0)
                return QStringLiteral("kill after the pending step: no open sale to sign");
            // or killed once the signed document went to SEFAZ, before its answer was read: the
            // screen's next opening asks SEFAZ about the key
            const bool depoisDoEnvio = ajustes && Chance(50);
            TFrmPDV::AoEmitirNFCe = [depoisDoEnvio](TFrmPDV& t, TRetornoNFCe&) {
                t.SetCertificado();
                t.GerarNFCe(t.QryVenda->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger());
                NotaFiscal& n = t.ComponenteNFCe().NotasFiscais().Items(0);
                t.ComponenteNFCe().NotasFiscais().Assinar();
                t.ComponenteNFCe().NotasFiscais().GravarXML();
                t.MarcarNFCeAssinada(n.CalcularNomeArquivoCompleto(), n.NumID());
                if (depoisDoEnvio) {
                    // recorded as sent before it goes, as the program's own send is
                    t.MarcarNFCeEnviada(n.NumID());
                    try {
                        t.ComponenteNFCe().EnviarAssinadas(GerarLoteNFCe(), false, true, false);
                    } catch (const std::exception&) {
                    }
                    throw std::runtime_error("terminal desligado antes da resposta da SEFAZ");
                }
                PendenteComProximoNumero(t.CodigoVenda());
                return false;
            };
            try {
                Pagar();
            } catch (...) {
                TFrmPDV::AoEmitirNFCe = nullptr;
                throw;
            }
            TFrmPDV::AoEmitirNFCe = nullptr;
            FecharTela();
            return depoisDoEnvio ? QStringLiteral("F5, killed after the send, before SEFAZ's answer was read")
                                 : QStringLiteral("F5, killed between the pending step and the offline signing");
        }
        if (e("sat", sorteio < 110)) {
            // the company's fiscal kind switched between NFC-e and SAT, with no sale open
            if (venda)
                return QStringLiteral("fiscal kind: a sale is open");
            const bool sat = Valor(QStringLiteral("SELECT SATNFCE FROM CONFIG_EMPRESAS WHERE EMPRESA=1")).toString().trimmed() != u"SAT";
            Exec(QStringLiteral("UPDATE CONFIG_EMPRESAS SET SATNFCE=:S WHERE EMPRESA=1"),
                 {{"S", sat ? QStringLiteral("SAT") : QStringLiteral("NFCE")}});
            FecharTela();
            Tela();
            return QStringLiteral("fiscal kind %1").arg(sat ? u"SAT" : u"NFC-e");
        }
        if (e("card", sorteio < 116)) {
            // paid by one or two cards (maybe part in cash first), or the screen left with Esc
            const bool imprimir = ResponderSorteado();
            QStringList feito;
            Pagar([&](TFrmPgtoPDV& p) {
                if (Chance(25)) {
                    const QString parte = ValorSorteado(p);
                    Dinheiro(p, parte);
                    feito << QStringLiteral("cash %1").arg(parte);
                }
                feito << Cartao(p);
                if (Chance(25))
                    feito << Cartao(p);
                if (Chance(10)) {
                    respostas.Responder(true);
                    TeclaEm(&p, Qt::Key_Escape);
                    feito << QStringLiteral("Esc");
                }
            });
            return PagamentoFeito(feito, imprimir);
        }
        if (e("credit", sorteio < 120)) {
            // store credit for what is left, maybe after a part in cash or by card
            const bool imprimir = ResponderSorteado();
            QStringList feito;
            Pagar([&](TFrmPgtoPDV& p) {
                if (Chance(20)) {
                    const QString parte = ValorSorteado(p);
                    Dinheiro(p, parte);
                    feito << QStringLiteral("cash %1").arg(parte);
                } else if (Chance(15)) {
                    feito << Cartao(p);
                }
                feito << Crediario(p);
            });
            return PagamentoFeito(feito, imprimir);
        }
        const auto contar = [](const char* n) { ++ContagemDasEstradas()[QString::fromLatin1(n)]; };
        if (e("close", sorteio >= 142 && sorteio < 145)) {
            contar("close");
            return FecharCaixaComVendaAberta();
        }
        if (e("office", sorteio >= 145 && sorteio < 148)) {
            contar("office");
            return AjusteNoEscritorio();
        }
        if (e("manager", sorteio >= 148 && sorteio < 150)) {
            contar("manager");
            return GerenteEditaUsuarios();
        }
        if (e("first-access", sorteio >= 152)) {
            contar("first-access");
            return PrimeiroAcesso();
        }
        if (e("pix", sorteio >= 150)) {
            contar("pix");
            return PagarPix();
        }
        if (e("shift", sorteio >= 133 && sorteio < 136)) {
            contar("shift");
            return TrocaDeTurno();
        }
        if (e("delete-user", sorteio >= 139 && sorteio < 142)) {
            contar("delete-user");
            return RetirarNoMeio(true);
        }
        if (e("inactive-F5", sorteio >= 136)) {
            contar("inactive-F5");
            return InativoNaResposta();
        }
        if (e("revoke", sorteio >= 127)) {
            contar("revoke");
            return RetirarNoMeio();
        }
        if (e("company", sorteio >= 124)) {
            // the cashier logs into the second company with this sale open (a restore offered
            // there is taken), sells its product, leaves and comes back: nothing crosses
            FecharTela();
            Sistema->SetEmpresa(2);
            CarregarParametros();
            respostas.Responder(true);
            try {
                Tecla(Qt::Key_F3); // "Deseja restaurar?" taken, if asked
                if (respostas.Quantidade() > 0)
                    Anotar(QStringLiteral("second company's F3: \"%1\"").arg(UltimaMensagem()));
                respostas.Limpar();
                Vender(QStringLiteral("1"));
            } catch (...) {
                FecharTela();
                Sistema->SetEmpresa(1);
                CarregarParametros();
                throw;
            }
            const int daSegunda = Valor(QStringLiteral("SELECT FIRST 1 CODIGO FROM VENDAS WHERE NOME_TERMINAL='PDV01' "
                                                       "AND STATUS='ABERTO' AND EMPRESA=2")).toInt();
            FecharTela();
            Sistema->SetEmpresa(1);
            CarregarParametros();
            return QStringLiteral("second company (sale %1 open here), its product sold there in sale %2").arg(venda).arg(daSegunda);
        }
        if (e("F12", true)) {
            // an order imported: a new one, or one already taken or invoiced
            int pedido = 0;
            if (ultimoPedido > 0 && Chance(25))
                pedido = 1 + Sorteio(ultimoPedido);
            else
                pedido = NovoPedido();
            const bool sim = Chance(85);
            respostas.Responder(sim);
            {
                TEscolhaNaPesquisa escolha(QStringLiteral("PEDIDO:"), QString::number(pedido));
                Tecla(Qt::Key_F12);
            }
            return QStringLiteral("F12 order %1 (import: %2)").arg(pedido).arg(sim ? u"yes" : u"no");
        }
        return QStringLiteral("(no action %1)").arg(nome);
    }
};

PasseioCaixa::PasseioCaixa(unsigned semente, bool segundaEmpresa, bool direitos, bool operadores, bool usuarios, bool ajustes,
                           bool acessos)
    : m(std::make_unique<Estado>())
{
    m->ajustes = ajustes;
    m->acessos = acessos;
    m->segundaEmpresa = segundaEmpresa;
    m->direitos = direitos;
    m->operadores = operadores;
    m->usuarios = usuarios;
    m->rng.seed(semente);
    m->diario << QStringLiteral("seed %1").arg(semente);
    m->Preparar();
}

PasseioCaixa::~PasseioCaixa() { m->Encerrar(); }

QStringList PasseioCaixa::Passo(const QString& acao)
{
    ++m->passos;
    static const bool eco = qEnvironmentVariableIsSet("CARAVO_PASSEIO_ECO"); // each step as it starts (a hang shows where)
    if (eco)
        std::fprintf(stderr, "step %d: %s\n", m->passos, qPrintable(m->diario.mid(std::max<qsizetype>(0, m->diario.size() - 3)).join(QStringLiteral(" | "))));
    const int inicio = m->diario.size();
    m->diario << QString();
    m->respostas.Limpar();
    m->violacoesDoPasso.clear();
    QString feita;
    try {
        feita = m->Acao(acao);
    } catch (const std::exception& e) {
        feita = QStringLiteral("(failed: %1)").arg(QString::fromUtf8(e.what()));
    }
    m->diario[inicio] = QStringLiteral("%1. %2").arg(m->passos).arg(feita);
    if (m->respostas.Quantidade() > 0)
        m->Anotar(QStringLiteral("screen: \"%1\"").arg(m->UltimaMensagem()));
    m->ConferirOperadores();
    ContextoInvariantes ctx;
    ctx.chavesNaSefaz = m->autoridade.Guardadas();
    ctx.memoria = m->memoria;
    ctx.estoqueInicial = m->estoqueInicial;
    return m->violacoesDoPasso + VerificarInvariantesFiscais(*ConexaoPrincipal(), ctx);
}

QStringList PasseioCaixa::Percorrer(const QStringList& acoes)
{
    for (const QString& a : acoes) {
        const QStringList v = Passo(a);
        if (!v.isEmpty())
            return v;
    }
    return {};
}

QStringList PasseioCaixa::Andar(int passos)
{
    for (int i = 0; i < passos; ++i) {
        const QStringList v = Passo();
        if (!v.isEmpty())
            return v;
    }
    return {};
}

bool PasseioCaixa::FalhaConhecida(const QString& violacao) { return Conhecida(violacao); }

int PasseioCaixa::PassosDados() const { return m->passos; }

QString PasseioCaixa::Sorteadas()
{
    QStringList l;
    const QMap<QString, int>& c = ContagemDasEstradas();
    for (auto it = c.begin(); it != c.end(); ++it)
        l << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    return l.join(QStringLiteral(", "));
}

QStringList PasseioCaixa::Diario() const { return m->diario; }

} // namespace caravo::test
