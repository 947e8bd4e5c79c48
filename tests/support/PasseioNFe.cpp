#include "support/PasseioNFe.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>
#include <random>
#include <vector>

#include "App.SQL.h"
#include "Classe.Criptografia.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "RLPDFFilter.h"
#include "component/CrvNFe.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/AutoridadeSefaz.h"
#include "support/CertificadosTeste.h"
#include "support/DialogAnswerer.h"
#include "support/InvariantesFiscais.h"
#include "support/ModuloNFeNaSefaz.h"
#include "support/VigiaModal.h"
#include "uBaseDados.h"
#include "uCadNFe.h"
#include "uModuloNFe.h"
#include "uNFe.h"
#include "uNFeDialogos.h"
#include "uNotaFiscalSituacaoSEFAZ.h"
#include "uTransmitirNFe.h"
#include "webservices/CrvWebServicesNFe.h"

namespace caravo::test {
namespace {

// Set-up statements, written as the owner writes the document rows.
void Exec(const QString& sql, const QVariantHash& p = {}) { ExecComoDono(sql, p); }

// Faults of other roads being fixed now. Each line goes with its fix.
const std::vector<const char*> kConhecidas = {};

} // namespace

struct PasseioNFe::Estado
{
    std::shared_ptr<MemoriaInvariantes> memoria = std::make_shared<MemoriaInvariantes>(); // across the steps
    std::mt19937 rng;
    QStringList diario;
    int passos = 0;
    int proximaNota = 100;

    FakeSefaz sefaz;
    DialogAnswerer respostas;
    AutoridadeSefaz autoridade{sefaz, rng, [this](const QString& t) { Anotar(t); }};
    QTcpServer internet;
    quint16 portaInternet = 0;
    std::unique_ptr<TdmNFe> dm;
    QMap<int, Currency> estoqueInicial;

    int Sorteio(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool Chance(int porcento) { return Sorteio(100) < porcento; }
    void Anotar(const QString& t) { diario << QStringLiteral("  ") + t; }

    void Preparar()
    {
        for (const char* t : {"VENDAS_ITENS", "VENDAS", "NFE_CHAVES", "NFE_INUTILIZACOES", "FIN_CTARECEBER", "CAD_PRODUTOS", "CAD_CLIENTES", "CAD_CFOP",
                              "CAD_FORMAPAGTO", "CONFIG_EMPRESAS", "CONFIG_TERMINAIS", "CAIXA", "CAIXA_MOVIMENTO",
                              "CONTA_CORRENTE_MOVIMENTO"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        const CertificadoTeste& cert = CertificadoEmpresaTeste();
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, "
             "END_NUMERO, EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, END_IDPAIS, END_NOMEPAIS, "
             "REGIME_TRIB, NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, NFE_SEQUENCIA, FK_CONTADOR, "
             "INSC_MUNICIPAL, NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO, PIX_IDBANCO, "
             "PLA_CONTAS_VENDACANCELADA) VALUES (1, 'LOJA EXEMPLO LTDA', 'Loja Exemplo', '11222333000181', "
             "'110042490114', 'RUA DAS FLORES', '100', 'CENTRO', '01001-000', '1133334444', 3550308, 'SAO PAULO', 'SP', "
             "1058, 'BRASIL', 3, '1', '1', '55', '1', 0, 0, '', :A, :S, 'openssl', 9, 77)",
             {{"A", cert.arquivoPFX}, {"S", TCriptografia::Criptografar(QString::fromLatin1(cert.senha))}});
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA) VALUES ('TERMINAL-NFE', 1)");
        Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (5102, 'Venda de mercadoria')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, FONE, END_ENDERECO, "
             "END_NUMERO, END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE, ATIVO) VALUES (7, 'Comercial Cliente Ltda', "
             "'11.444.777/0001-61', '1', '110.042.490.114', '32221111', 'Avenida Brasil', '200', 'Jardim', "
             "'01310-100', 'Sao Paulo', 'SP', 3550308, 'SIM')");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, "
             "ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO) "
             "VALUES (1, 1, 'P100', '7891000315507', 'AGUA MINERAL', 'UN', 0, 0, 102, 99, 1, 1, 500)");
        for (auto [codigo, nome, tipo] : {std::tuple{1, "DINHEIRO", "FPDINHEIRO"}, {2, "PIX", "FPINSTANTANEO"},
                                          {3, "DEBITO", "FPCARTAODEBITO"}, {4, "CREDITO", "FPCARTAOCREDITO"},
                                          {5, "CREDIARIO", "FPCREDITOLOJA"}})
            Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (:C, :N, :T)",
                 {{"C", codigo}, {"N", nome}, {"T", tipo}});
        BaseDados->NomeTerminal = QStringLiteral("TERMINAL-NFE");
        Usuario->SetID(3);
        Usuario->SetNome(QStringLiteral("NFE"));
        Sistema->SetEmpresa(1);
        Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
             "VALUES (1, 3, 'TERMINAL-NFE', 'ABERTO', CURRENT_TIMESTAMP)");
        CarregarParametros();
        dm = ModuloNFeNaSefaz(sefaz);
        GanchosRelatorio().Previsualizar = [](TRLReport&, const std::vector<TRLPagina>&) {}; // the DANFE shown
        internet.setMaxPendingConnections(1000);
        internet.listen(QHostAddress::LocalHost);
        portaInternet = internet.serverPort();
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(portaInternet));
    }

    void Encerrar()
    {
        dm.reset();
        RestaurarGanchosRelatorio();
        Usuario->SetID(0);
        Usuario->SetLogado(true); // the suite's terminal, as before the walk
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
    }

    // A note saved and not numbered, paid in cash, PIX, a debit or credit card (its data typed) or
    // store credit (its instalments made): the entry form's work, set up as a row (the road is its
    // transmission).
    int NovaNota()
    {
        const int codigo = proximaNota++;
        const int q = 1 + Sorteio(3);
        const int forma = 1 + Sorteio(5);
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, ID_CLIENTE, ID_FORMAPAGTO, ID_TRANSPORTADORA, NUMERO_NOTAFISCAL, "
             "SERIE, CFOP, OPERACAO, DATA_ENTRADASAIDA, FINALIDADE, FRETE, ICMS_BASECALCULO, ICMS_VALOR, VALOR_PRODUTOS, "
             "TOTAL_NF, STATUS, NFE_SITUACAOCODIGO, TIPO_NF, MODELO, CARTAO_TPBANDEIRA, CARTAO_NUMERO_AUTORIZACAO, "
             "CARTAO_TPINTEGRA, CARTAO_CNPJ) VALUES (:C, 1, CURRENT_DATE, 7, :F, 0, 0, :S, 5102, "
             "'SAIDA', CURRENT_TIMESTAMP, '0', '9', :T, :I, :T, :T, 'NAO', '1', 'NFE', '55', :B, :A, :TI, :CNPJ)",
             {{"C", codigo},
              {"F", forma},
              {"S", Parametros->NFE.Serie},
              {"T", 12.5 * q},
              {"I", 2.25 * q},
              {"B", forma == 3 || forma == 4 ? QVariant(1) : QVariant()},
              {"A", forma == 3 || forma == 4 ? QVariant(QStringLiteral("AUT%1").arg(codigo)) : QVariant()},
              {"TI", forma == 3 || forma == 4 ? QVariant(QStringLiteral("2")) : QVariant()},
              {"CNPJ", forma == 3 || forma == 4 ? QVariant(QStringLiteral("01425787000104")) : QVariant()}});
        if (forma == 5)
            Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, NOTAFISCAL, CLIENTE, DATA, VALOR, FORMA_PAGTO, PARCELA, "
                 "VENCIMENTO, QUITADO, ESPECIE) VALUES (1, :C, :C, 7, CURRENT_DATE, :T, 5, 1, CURRENT_DATE + 30, 'NAO', "
                 "'CREDITOLOJA')",
                 {{"C", codigo}, {"T", 12.5 * q}});
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, "
             "VLR_DESCONTO, VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (:C, 1, 1, 1, "
             "'AGUA MINERAL', 'UN', :Q, 12.5, 0, 0, :T, '22021000', '5102', 18, :T, :I)",
             {{"C", codigo}, {"Q", q}, {"T", 12.5 * q}, {"I", 2.25 * q}});
        return codigo;
    }

    int NotaAoAcaso(const QString& onde)
    {
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO FROM VENDAS WHERE TIPO_NF='NFE' AND ") + onde +
                                 QStringLiteral(" ORDER BY CODIGO"));
        QList<int> c;
        for (q->First(); !q->Eof(); q->Next())
            c << q->Fields(0).AsInteger();
        return c.isEmpty() ? 0 : c.at(Sorteio(c.size()));
    }

    // The manager on the tab of transmitted notes with `codigo` selected.
    std::unique_ptr<TFrmNotaFiscal> Gerenciador(int codigo)
    {
        auto t = std::make_unique<TFrmNotaFiscal>();
        t->ExibirCadastro = [](TFrmCadNFe& f) { f.close(); };
        t->show();
        PrepararComponenteNaSefaz(*dmNFe->CrvNFe1, sefaz);
        t->TabSet1->setCurrentIndex(1);
        t->AjustarBotoes();
        t->Pesquisar();
        t->QryVenda->Locate(QStringLiteral("CODIGO"), {codigo});
        return t;
    }
    static void Responder(VigiaModal& v, const QString& texto)
    {
        auto justificar = [texto](TFrmNFeJustificativa* d) {
            d->dbMemoJustificar->setPlainText(texto);
            d->BtnOk->click();
            if (d->isVisible())
                d->BtnSair->click();
        };
        v.QuandoAbrir<TFrmNFeCancelar>(justificar);
        v.QuandoAbrir<TFrmNFeInutilizar>(justificar);
        v.QuandoAbrir<TFrmNotaFiscalSituacaoSEFAZ>([](TFrmNotaFiscalSituacaoSEFAZ* j) { j->BtnSair->click(); });
    }

    void Transmitir(TFrmCadNFe& form)
    {
        TTransmissaoNFe t(form, *dm);
        t.Esperar = [](int) {};
        respostas.Responder(true);
        t.Executar();
    }

    QString Acao()
    {
        const int sorteio = Sorteio(100);
        if (sorteio < 16) {
            return QStringLiteral("new note %1").arg(NovaNota());
        }
        if (sorteio < 46) {
            int codigo = NotaAoAcaso(QStringLiteral("COALESCE(NFE_TRANSMITIDO, '') <> 'SIM' AND "
                                                    "COALESCE(OPERACAO, '') <> 'CANCELADA' AND "
                                                    "COALESCE(NFE_SITUACAOCODIGO, '') NOT IN "
                                                    "('5', '3', '110', '205', '301', '302', '303')"));
            if (!codigo)
                codigo = NovaNota();
            TFrmCadNFe form;
            form.EditarNota(codigo);
            // a second entry form open on the same note before the first transmits, pressed after
            std::unique_ptr<TFrmCadNFe> outra;
            if (Chance(25)) {
                outra = std::make_unique<TFrmCadNFe>();
                outra->EditarNota(codigo);
            }
            Transmitir(form);
            if (!outra)
                return QStringLiteral("transmit note %1").arg(codigo);
            Transmitir(*outra);
            return QStringLiteral("transmit note %1 from two entry forms").arg(codigo);
        }
        if (sorteio < 54) {
            if (internet.isListening())
                internet.close();
            else
                internet.listen(QHostAddress::LocalHost, portaInternet);
            return internet.isListening() ? QStringLiteral("internet on") : QStringLiteral("internet off");
        }
        if (sorteio < 62) {
            const int codigo = NotaAoAcaso(QStringLiteral("NFE_SITUACAOCODIGO IN ('100', '150') AND "
                                                          "COALESCE(OPERACAO, '') <> 'CANCELADA'"));
            if (!codigo)
                return QStringLiteral("correction letter: no authorised note");
            auto t = Gerenciador(codigo);
            VigiaModal v;
            v.QuandoAbrir<TFrmNFeCC>([](TFrmNFeCC* d) {
                d->dbMemoJustificar->setPlainText(QStringLiteral("endereco de entrega corrigido"));
                d->BtnOk->click();
                if (d->isVisible())
                    d->BtnSair->click();
            });
            respostas.Responder(true);
            QTest::keyClick(t->edtLoc, Qt::Key_F8);
            return QStringLiteral("correction letter for note %1").arg(codigo);
        }
        if (sorteio < 66) {
            // the company's series changes: notes already signed keep theirs
            const QString serie = Parametros->NFE.Serie.trimmed() == u"1" ? QStringLiteral("2") : QStringLiteral("1");
            Exec("UPDATE CONFIG_EMPRESAS SET NFE_SERIE = :S WHERE EMPRESA = 1", {{"S", serie}});
            CarregarParametros();
            return QStringLiteral("company series %1").arg(serie);
        }
        if (sorteio < 85) {
            const int codigo = NotaAoAcaso(QStringLiteral("NFE_SITUACAOCODIGO IN ('100', '150')"));
            if (!codigo)
                return QStringLiteral("cancel: no note to cancel");
            const bool dois = Chance(40);
            auto a = Gerenciador(codigo);
            auto b = dois ? Gerenciador(codigo) : nullptr; // the second terminal's list, read now
            for (TFrmNotaFiscal* t : {a.get(), b.get()}) {
                if (!t)
                    continue;
                VigiaModal v;
                Responder(v, QStringLiteral("Venda desfeita pelo cliente"));
                respostas.Responder(true);
                QTest::keyClick(t->edtLoc, Qt::Key_F4);
            }
            return QStringLiteral("cancel note %1%2").arg(codigo).arg(dois ? QStringLiteral(" from two terminals") : QString());
        }
        if (sorteio < 89) {
            // what waits at SEFAZ (keys, cancellations and voidings whose answer was lost) settled by hand
            auto t = Gerenciador(0);
            respostas.Responder(true);
            t->btnPendentes->click();
            return QStringLiteral("settle what waits at SEFAZ by hand (%1)").arg(t->btnPendentes->text());
        }
        // the manager voids numbers of the company's series
        const int codigo = NotaAoAcaso(QStringLiteral("NUMERO_NOTAFISCAL > 0 AND TRIM(SERIE) = '") +
                                       Parametros->NFE.Serie.trimmed() + QStringLiteral("'"));
        if (!codigo)
            return QStringLiteral("void: no number handed out");
        auto t = Gerenciador(codigo);
        VigiaModal v;
        Responder(v, QStringLiteral("numeracao pulada no sistema"));
        respostas.Responder(true);
        QTest::keyClick(t->edtLoc, Qt::Key_F5);
        return QStringLiteral("void the number of note %1").arg(codigo);
    }
};

PasseioNFe::PasseioNFe(unsigned semente) : m(std::make_unique<Estado>())
{
    m->rng.seed(semente);
    m->diario << QStringLiteral("seed %1").arg(semente);
    m->Preparar();
}

PasseioNFe::~PasseioNFe() { m->Encerrar(); }

QStringList PasseioNFe::Passo()
{
    ++m->passos;
    const int inicio = m->diario.size();
    m->diario << QString();
    m->respostas.Limpar();
    QString feita;
    try {
        feita = m->Acao();
    } catch (const std::exception& e) {
        feita = QStringLiteral("(failed: %1)").arg(QString::fromUtf8(e.what()));
    }
    m->diario[inicio] = QStringLiteral("%1. %2").arg(m->passos).arg(feita);
    if (m->respostas.Quantidade() > 0)
        m->Anotar(QStringLiteral("screen: \"%1\"").arg(m->respostas.Ultimo().Texto.left(90).replace(QLatin1Char('\n'), u' ')));
    ContextoInvariantes ctx;
    ctx.chavesNaSefaz = m->autoridade.Guardadas();
    ctx.memoria = m->memoria;
    return VerificarInvariantesFiscais(*ConexaoPrincipal(), ctx);
}

QStringList PasseioNFe::Andar(int passos)
{
    for (int i = 0; i < passos; ++i) {
        const QStringList v = Passo();
        if (!v.isEmpty())
            return v;
    }
    return {};
}

bool PasseioNFe::FalhaConhecida(const QString& violacao)
{
    for (const char* trecho : kConhecidas)
        if (violacao.contains(QLatin1String(trecho)))
            return true;
    return false;
}

int PasseioNFe::PassosDados() const { return m->passos; }

QStringList PasseioNFe::Diario() const { return m->diario; }

} // namespace caravo::test
