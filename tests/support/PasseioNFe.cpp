#include "support/PasseioNFe.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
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

int Inteiro(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = AbrirQuery(sql, p);
    return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
}

// Faults of other roads being fixed now. Each line goes with its fix.
const std::vector<const char*> kConhecidas = {};

} // namespace

struct PasseioNFe::Estado
{
    std::shared_ptr<MemoriaInvariantes> memoria = std::make_shared<MemoriaInvariantes>(); // across the steps
    std::mt19937 rng;
    // draws whether a step takes one of the roads of two companies, returns and orders: apart, so
    // that a walk without them draws the same steps as before they came
    std::mt19937 rngEstradas;
    bool estradasNovas = true;
    int proximoPedido = 1;
    QStringList diario;
    int passos = 0;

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
        for (const char* t : {"VENDAS_ITENS", "VENDAS", "NFE_CHAVES", "NFE_INUTILIZACOES", "FIN_CTARECEBER", "PEDIDOS_ITENS", "PEDIDOS",
                              "CAD_PRODUTOS", "CAD_CLIENTES", "CAD_CFOP", "CAD_FORMAPAGTO", "CONFIG_EMPRESAS", "CONFIG_TERMINAIS",
                              "CAIXA", "CAIXA_MOVIMENTO", "CONTA_CORRENTE_MOVIMENTO"})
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
        // the owner's second company: its own CNPJ and certificate, same state, its own numbering
        const CertificadoTeste& outro = CertificadoOutraEmpresaTeste();
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, "
             "END_NUMERO, EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, END_IDPAIS, END_NOMEPAIS, "
             "REGIME_TRIB, NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, NFE_SEQUENCIA, FK_CONTADOR, "
             "INSC_MUNICIPAL, NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO, PIX_IDBANCO, "
             "PLA_CONTAS_VENDACANCELADA) VALUES (2, 'OUTRA EMPRESA SA', 'Loja Dois', :CNPJ, "
             "'110042490114', 'RUA B', '20', 'CENTRO', '01002-000', '1133334445', 3550308, 'SAO PAULO', 'SP', "
             "1058, 'BRASIL', 3, '1', '1', '55', '1', 0, 0, '', :A, :S, 'openssl', 9, 77)",
             {{"CNPJ", QString::fromLatin1(CNPJ_OUTRA_EMPRESA)},
              {"A", outro.arquivoPFX},
              {"S", TCriptografia::Criptografar(QString::fromLatin1(outro.senha))}});
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA) VALUES ('TERMINAL-NFE', 1)");
        Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (5102, 'Venda de mercadoria')");
        Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (1202, 'Devolucao de venda de mercadoria')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, FONE, END_ENDERECO, "
             "END_NUMERO, END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE, ATIVO, CFOP) VALUES (7, 'Comercial Cliente Ltda', "
             "'11.444.777/0001-61', '1', '110.042.490.114', '32221111', 'Avenida Brasil', '200', 'Jardim', "
             "'01310-100', 'Sao Paulo', 'SP', 3550308, 'SIM', 5102)");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, "
             "ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ID_NCM, CFOP_DENTRO_ESTADO) "
             "VALUES (1, 1, 'P100', '7891000315507', 'AGUA MINERAL', 'UN', 0, 0, 102, 99, 1, 1, 500, '22021000', 5102)");
        Exec("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'AGUAS') MATCHING (CODIGO)");
        // the second company's water, under the reference the first one uses too
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, "
             "ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ID_NCM, CFOP_DENTRO_ESTADO) "
             "VALUES (2, 2, 'P100', '7891000100103', 'AGUA MINERAL', 'UN', 0, 0, 102, 99, 1, 1, 500, '22021000', 5102)");
        for (auto [codigo, nome, tipo] : {std::tuple{1, "DINHEIRO", "FPDINHEIRO"}, {2, "PIX", "FPINSTANTANEO"},
                                          {3, "DEBITO", "FPCARTAODEBITO"}, {4, "CREDITO", "FPCARTAOCREDITO"},
                                          {5, "CREDIARIO", "FPCREDITOLOJA"}})
            Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (:C, :N, :T)",
                 {{"C", codigo}, {"N", nome}, {"T", tipo}});
        BaseDados->NomeTerminal = QStringLiteral("TERMINAL-NFE");
        Usuario->SetID(3);
        Usuario->SetNome(QStringLiteral("NFE"));
        Sistema->SetEmpresa(1);
        for (int empresa : {1, 2})
            Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
                 "VALUES (:E, 3, 'TERMINAL-NFE', 'ABERTO', CURRENT_TIMESTAMP)",
                 {{"E", empresa}});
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
        Sistema->SetEmpresa(1);
        CarregarParametros();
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
        const int q = 1 + Sorteio(3);
        const int forma = 1 + Sorteio(5);
        return Nota(q, forma);
    }
    // A customer's return of `q` waters referencing `chave`: entry, CFOP 1202, no payment asked.
    int NovaDevolucao(const QString& chave, int q) { return Nota(q, 1, chave); }

    static int Empresa() { return Sistema->Empresa(); }
    static int Produto(int empresa) { return empresa == 2 ? 2 : 1; }

    // The note's rows in the session's company (its product, its receivables).
    int Nota(int q, int forma, const QString& referenciada = {})
    {
        const bool devolucao = !referenciada.isEmpty();
        const int empresa = Empresa();
        Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, ID_CLIENTE, ID_FORMAPAGTO, ID_TRANSPORTADORA, NUMERO_NOTAFISCAL, "
             "SERIE, CFOP, OPERACAO, DATA_ENTRADASAIDA, FINALIDADE, FRETE, ICMS_BASECALCULO, ICMS_VALOR, VALOR_PRODUTOS, "
             "TOTAL_NF, STATUS, NFE_SITUACAOCODIGO, TIPO_NF, MODELO, CARTAO_TPBANDEIRA, "
             "CARTAO_TPINTEGRA, CARTAO_CNPJ, CHAVE_NFE_REFERENCIADA) VALUES (:E, CURRENT_DATE, 7, :F, 0, 0, :S, :CFOP, "
             ":OP, CURRENT_TIMESTAMP, :FIN, '9', :T, :I, :T, :T, 'NAO', '1', 'NFE', '55', :B, :TI, :CNPJ, :REF)",
             {{"E", empresa},
              {"CFOP", devolucao ? 1202 : 5102},
              {"OP", devolucao ? QStringLiteral("ENTRADA") : QStringLiteral("SAIDA")},
              {"FIN", devolucao ? QStringLiteral("3") : QStringLiteral("0")},
              {"REF", devolucao ? QVariant(referenciada) : QVariant()},
              {"F", forma},
              {"S", Parametros->NFE.Serie},
              {"T", 12.5 * q},
              {"I", 2.25 * q},
              {"B", forma == 3 || forma == 4 ? QVariant(1) : QVariant()},
              {"TI", forma == 3 || forma == 4 ? QVariant(QStringLiteral("2")) : QVariant()},
              {"CNPJ", forma == 3 || forma == 4 ? QVariant(QStringLiteral("01425787000104")) : QVariant()}});
        // the code the entry form's notes take too: no note of the walk meets one the form saves
        const int codigo = Inteiro(QStringLiteral("SELECT MAX(CODIGO) FROM VENDAS"));
        if (forma == 3 || forma == 4)
            Exec("UPDATE VENDAS SET CARTAO_NUMERO_AUTORIZACAO = 'AUT' || CODIGO WHERE CODIGO = :C", {{"C", codigo}});
        if (forma == 5)
            Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, NOTAFISCAL, CLIENTE, DATA, VALOR, FORMA_PAGTO, PARCELA, "
                 "VENCIMENTO, QUITADO, ESPECIE) VALUES (:E, :C, :C, 7, CURRENT_DATE, :T, 5, 1, CURRENT_DATE + 30, 'NAO', "
                 "'CREDITOLOJA')",
                 {{"E", empresa}, {"C", codigo}, {"T", 12.5 * q}});
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, "
             "VLR_DESCONTO, VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (:C, 1, :E, :P, "
             "'AGUA MINERAL', 'UN', :Q, 12.5, 0, 0, :T, '22021000', :CFOP, 18, :T, :I)",
             {{"C", codigo},
              {"E", empresa},
              {"P", Produto(empresa)},
              {"CFOP", devolucao ? QStringLiteral("1202") : QStringLiteral("5102")},
              {"Q", q},
              {"T", 12.5 * q},
              {"I", 2.25 * q}});
        return codigo;
    }

    // One of the notes of `empresa` (the session's by default) that `onde` takes.
    int NotaAoAcaso(const QString& onde, int empresa = 0)
    {
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO FROM VENDAS WHERE TIPO_NF='NFE' AND EMPRESA = %1 AND ")
                                     .arg(empresa ? empresa : Empresa()) +
                                 onde + QStringLiteral(" ORDER BY CODIGO"));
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

    static QString Chave(int codigo)
    {
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT TRIM(NFE_CHAVEACESSO) FROM VENDAS WHERE CODIGO = :C"), {{QStringLiteral("C"), codigo}});
        return q->IsEmpty() ? QString() : q->Fields(0).AsString();
    }
    static inline const QString kATransmitir = QStringLiteral("COALESCE(NFE_TRANSMITIDO, '') <> 'SIM' AND "
                                                              "COALESCE(OPERACAO, '') <> 'CANCELADA' AND "
                                                              "COALESCE(NFE_SITUACAOCODIGO, '') NOT IN "
                                                              "('5', '3', '110', '205', '301', '302', '303')");
    static inline const QString kVendaViva = QStringLiteral("FINALIDADE = '0' AND NFE_SITUACAOCODIGO IN ('100', '150') AND "
                                                            "COALESCE(OPERACAO, '') <> 'CANCELADA'");

    // The session moves to the other company, sometimes while an entry form holds a note of this one
    // (transmitted after the move: refused or kept under its own company).
    QString TrocarEmpresa()
    {
        const int antes = Empresa();
        const int outra = antes == 1 ? 2 : 1;
        std::unique_ptr<TFrmCadNFe> form;
        int codigo = 0;
        if (Chance(50)) {
            codigo = NotaAoAcaso(kATransmitir);
            if (!codigo)
                codigo = NovaNota();
            form = std::make_unique<TFrmCadNFe>();
            form->EditarNota(codigo);
        }
        Sistema->SetEmpresa(outra);
        CarregarParametros();
        if (!form)
            return QStringLiteral("switch to company %1").arg(outra);
        TransmitirAnotando(*form);
        return QStringLiteral("switch to company %1 with the entry form of note %2 (company %3) open, transmitted after")
            .arg(outra)
            .arg(codigo)
            .arg(antes);
    }

    // A customer's return, transmitted from the entry form: of a live sale of the company (within
    // what is left, more than was sold, or two returns from two forms), or referencing a cancelled
    // note, a note of the other company or a key that is no sale of the shop.
    QString Devolucao()
    {
        const int tipo = Sorteio(100);
        QString chave, de;
        int q = 1 + Sorteio(2);
        if (tipo < 60) {
            const int venda = NotaAoAcaso(kVendaViva);
            if (!venda)
                return QStringLiteral("return: no authorised sale");
            chave = Chave(venda);
            const int vendido = Inteiro(QStringLiteral("SELECT CAST(SUM(QUANTIDADE) AS INTEGER) FROM VENDAS_ITENS WHERE CODIGO = :C"),
                                        {{QStringLiteral("C"), venda}});
            // the returns standing: keyed (sent, authorised or in contingency), neither cancelled nor denied
            const int devolvido = Inteiro(QStringLiteral("SELECT CAST(SUM(I.QUANTIDADE) AS INTEGER) FROM VENDAS_ITENS I JOIN VENDAS V "
                                                         "ON V.CODIGO = I.CODIGO WHERE V.FINALIDADE = '3' AND "
                                                         "TRIM(V.CHAVE_NFE_REFERENCIADA) = :K AND COALESCE(TRIM(V.NFE_CHAVEACESSO), '') <> '' "
                                                         "AND COALESCE(V.OPERACAO, '') <> 'CANCELADA' AND COALESCE(TRIM(V.NFE_SITUACAOCODIGO), '') "
                                                         "NOT IN ('110', '205', '301', '302', '303')"),
                                          {{QStringLiteral("K"), chave}});
            const int resta = vendido - devolvido;
            const int modo = Sorteio(3);
            if (modo == 0 && resta > 0) {
                q = 1 + Sorteio(resta);
                de = QStringLiteral("%1 of the %2 left of sale %3").arg(q).arg(resta).arg(venda);
            } else if (modo == 1) {
                q = vendido + 1;
                de = QStringLiteral("%1, more than the %2 sold by sale %3").arg(q).arg(vendido).arg(venda);
            } else {
                // two returns of the sale, each form opened before either transmits
                const int q2 = 1 + Sorteio(2);
                const int a = NovaDevolucao(chave, q);
                const int b = NovaDevolucao(chave, q2);
                {
                    TFrmCadNFe fa, fb;
                    fa.EditarNota(a);
                    fb.EditarNota(b);
                    TransmitirAnotando(fa);
                    TransmitirAnotando(fb);
                }
                Descartar(a);
                Descartar(b);
                return QStringLiteral("returns %1 and %2 (%3 and %4 of sale %5's %6, %7 returned before) from two entry forms")
                    .arg(a)
                    .arg(b)
                    .arg(q)
                    .arg(q2)
                    .arg(venda)
                    .arg(vendido)
                    .arg(devolvido);
            }
        } else if (tipo < 72) {
            const int cancelada = NotaAoAcaso(QStringLiteral("FINALIDADE = '0' AND OPERACAO = 'CANCELADA' AND "
                                                             "CHAR_LENGTH(TRIM(NFE_CHAVEACESSO)) = 44"));
            if (!cancelada)
                return QStringLiteral("return: no cancelled sale");
            chave = Chave(cancelada);
            de = QStringLiteral("%1 of cancelled note %2").arg(q).arg(cancelada);
        } else if (tipo < 86) {
            const int outra = Empresa() == 1 ? 2 : 1;
            const int venda = NotaAoAcaso(kVendaViva, outra);
            if (!venda)
                return QStringLiteral("return: no authorised sale of company %1").arg(outra);
            chave = Chave(venda);
            de = QStringLiteral("%1 of note %2 of company %3").arg(q).arg(venda).arg(outra);
        } else {
            chave = QStringLiteral("352601") + SoDigitosCNPJ() + QStringLiteral("55001") +
                    QString::number(100000000 + Sorteio(800000000)) + QStringLiteral("1") +
                    QString::number(10000000 + Sorteio(80000000)) + QString::number(Sorteio(10));
            de = QStringLiteral("%1 of key %2, no sale of the shop").arg(q).arg(chave);
        }
        const int codigo = NovaDevolucao(chave, q);
        {
            TFrmCadNFe form;
            form.EditarNota(codigo);
            TransmitirAnotando(form);
        }
        Descartar(codigo);
        return QStringLiteral("return %1: %2").arg(codigo).arg(de);
    }
    // A return refused before it took a number is a draft the person throws away (left, the other
    // roads would keep sending it to the same refusal).
    void Descartar(int codigo)
    {
        if (Inteiro(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE CODIGO = :C AND COALESCE(NUMERO_NOTAFISCAL, 0) = 0 AND "
                                   "COALESCE(TRIM(NFE_CHAVEACESSO), '') = '' AND COALESCE(NFE_ASSINADO, '') <> 'SIM'"),
                    {{QStringLiteral("C"), codigo}}) == 0)
            return;
        Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO = :C", {{"C", codigo}});
        Exec("DELETE FROM VENDAS WHERE CODIGO = :C", {{"C", codigo}});
        Anotar(QStringLiteral("draft %1 thrown away").arg(codigo));
    }
    static QString SoDigitosCNPJ()
    {
        QString c = Parametros->Empresa.CNPJ;
        c.remove(QRegularExpression(QStringLiteral("\\D")));
        return c;
    }

    // A sales order imported in the entry form, sometimes into two forms at once (each a new note),
    // each saved and transmitted in turn, or once more after its note was cancelled; or an order the
    // walk imported before, imported again.
    QString Pedido()
    {
        const int empresa = Empresa();
        int pedido = 0;
        if (Chance(35)) {
            QList<int> feitos;
            TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO FROM PEDIDOS WHERE EMPRESA = :E ORDER BY CODIGO"),
                                     {{QStringLiteral("E"), empresa}});
            for (q->First(); !q->Eof(); q->Next())
                feitos << q->Fields(0).AsInteger();
            pedido = feitos.isEmpty() ? 0 : feitos.at(Sorteio(feitos.size()));
        }
        const bool antigo = pedido > 0;
        if (!antigo) {
            pedido = proximoPedido++;
            const int q = 1 + Sorteio(3);
            Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, VLR_TOTAL) VALUES (:P, :E, 7, :F, "
                 "CURRENT_TIMESTAMP, 'ABERTO', :T)",
                 {{"P", pedido}, {"E", empresa}, {"F", 1 + Sorteio(2)}, {"T", 12.5 * q}});
            Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (:P, :E, 'P100', "
                 "'AGUA MINERAL', :Q, 12.5)",
                 {{"P", pedido}, {"E", empresa}, {"Q", q}});
        }
        const auto importar = [&](TFrmCadNFe& f) {
            f.EscolherPedido = [pedido] { return pedido; };
            respostas.Responder(true);
            f.btnImportar->click();
            return f.CodigoNota();
        };
        const auto novo = [] {
            auto f = std::make_unique<TFrmCadNFe>();
            f->setAttribute(Qt::WA_DeleteOnClose, false); // the walk holds it
            f->show();
            f->NovaNota();
            return f;
        };
        const bool dois = Chance(40);
        auto a = novo();
        auto b = dois ? novo() : nullptr;
        const int na = importar(*a);
        const int nb = b ? importar(*b) : 0;
        if (na > 0)
            TransmitirAnotando(*a);
        if (nb > 0 && nb != na)
            TransmitirAnotando(*b);
        QString feito = QStringLiteral("%1order %2 imported").arg(antigo ? QStringLiteral("earlier ") : QString()).arg(pedido);
        feito += dois ? QStringLiteral(" in two entry forms (notes %1 and %2), transmitted in turn").arg(na).arg(nb)
                      : QStringLiteral(" (note %1), transmitted").arg(na);
        if (na <= 0 || !Chance(50) || !Inteiro(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE CODIGO = :C AND ") + kVendaViva,
                                                       {{QStringLiteral("C"), na}}))
            return feito;
        {
            auto t = Gerenciador(na);
            VigiaModal v;
            Responder(v, QStringLiteral("Venda desfeita pelo cliente"));
            respostas.Responder(true);
            QTest::keyClick(t->edtLoc, Qt::Key_F4);
        }
        auto c = novo();
        const int nc = importar(*c);
        if (nc > 0)
            TransmitirAnotando(*c);
        return feito + QStringLiteral(", note %1 cancelled and the order imported again (note %2), transmitted").arg(na).arg(nc);
    }

    // The button pressed on a road where a refusal is one outcome among others: what it raised is
    // written down (the program shows it) and the person goes on.
    void TransmitirAnotando(TFrmCadNFe& form)
    {
        const int codigo = form.CodigoNota();
        try {
            Transmitir(form);
        } catch (const std::exception& e) {
            Anotar(QStringLiteral("refused: %1").arg(QString::fromUtf8(e.what()).left(160).replace(QLatin1Char('\n'), u' ')));
        }
        TQueryPtr q = AbrirQuery(QStringLiteral("SELECT EMPRESA, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO, OPERACAO FROM VENDAS "
                                                "WHERE CODIGO = :C"),
                                 {{QStringLiteral("C"), codigo}});
        if (!q->IsEmpty())
            Anotar(QStringLiteral("note %1 (company %2): number %3, situation '%4', %5")
                       .arg(codigo)
                       .arg(q->Fields(0).AsInteger())
                       .arg(q->Fields(1).AsInteger())
                       .arg(q->Fields(2).AsString().trimmed(), q->Fields(3).AsString().trimmed()));
    }

    QString Acao()
    {
        if (estradasNovas) {
            const int estrada = std::uniform_int_distribution<int>(0, 99)(rngEstradas);
            if (estrada < 5)
                return TrocarEmpresa();
            if (estrada < 14)
                return Devolucao();
            if (estrada < 22)
                return Pedido();
        }
        const int sorteio = Sorteio(100);
        if (sorteio < 16) {
            return QStringLiteral("new note %1").arg(NovaNota());
        }
        if (sorteio < 46) {
            int codigo = NotaAoAcaso(kATransmitir);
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
            Exec("UPDATE CONFIG_EMPRESAS SET NFE_SERIE = :S WHERE EMPRESA = :E", {{"S", serie}, {"E", Empresa()}});
            CarregarParametros();
            return QStringLiteral("company %1's series %2").arg(Empresa()).arg(serie);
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

PasseioNFe::PasseioNFe(unsigned semente, bool estradasNovas) : m(std::make_unique<Estado>())
{
    m->rng.seed(semente);
    m->rngEstradas.seed(semente ^ 0x5eed2u);
    m->estradasNovas = estradasNovas;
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
