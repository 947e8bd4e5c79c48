// The end of a paid sale on the loopback fake SEFAZ: 10 lines, cash. "Concluir" is the payment
// screen's F5 up to the sale released (build, sign, validate, send, print on a file port, the
// write-back with its movements, drawer); "Montar" and "AssinarValidar" time the first steps on
// their own. Budget 500 ms for the whole, target 250 ms.

#include <QDir>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>
#include <benchmark/benchmark.h>

#include "App.SQL.h"
#include "BenchQtMain.h"
#include "CaixaPDV.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/DialogAnswerer.h"
#include "support/FakeSefaz.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "uBaseDados.h"
#include "uPDV.h"

namespace {

void Exec(const QString& sql, const QVariantHash& p = {}) { ConexaoPrincipal()->ExecSQL(sql, p); }

struct Ambiente
{
    caravo::test::TempDatabase banco;
    caravo::test::FakeSefaz sefaz;
    caravo::test::DialogAnswerer respostas;
    QTcpServer internet;
    std::unique_ptr<TFrmPDV> tela;

    Ambiente()
    {
        caravo::test::UsarComoBancoDoPrograma(banco);
        sefaz.AutorizarLotes();
        internet.listen(QHostAddress::LocalHost);
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
        const QString porta = caravo::test::NovaPastaTemporaria() + QStringLiteral("/pdv.prn");
        Exec("DELETE FROM CONFIG_EMPRESAS");
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, END_NUMERO, "
             "EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, REGIME_TRIB, NFE_AMBIENTE, NFCE_SEQUENCIA, "
             "NFCE_IDCSC, NFCE_CSC, NFE_SSL_TIPO, NFE_CFOP_DENTRO_ET) VALUES (1, 'LOJA', 'LOJA', :C, '9012345678', 'RUA A', "
             "'10', 'CENTRO', '80000-000', '4133334444', 4106902, 'CURITIBA', 'PR', 1, '1', 1, '000001', "
             "'CSCTESTE0123456789', 'OPENSSL', 5102)",
             {{"C", caravo::test::CNPJ_TESTE}});
        Exec("DELETE FROM CONFIG_TERMINAIS");
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL, ABRIRGAVETA, NFCE_DANFE, MODELOESCPOS, PORTAESCPOS) "
             "VALUES ('PDV01', 1, 'FISCAL', 'SIM', 'PDV', 'ppEscPosEpson', :P)",
             {{"P", porta}});
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (1, 'CONSUMIDOR', '')");
        Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
             "VALUES ('22021000', '', 10, 20, 18, 2)");
        Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'Bebidas')");
        for (int i = 1; i <= 10; ++i)
            Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
                 "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO, ID_CSOSN_ICMS, ID_CST_PIS, ID_CST_COFINS) VALUES (:C, 1, :R, :D, "
                 "'UN', 2.5, 1, 1000000, '22021000', '', 0, 'NAO', 'SIM', 102, 49, 49)",
                 {{"C", i}, {"R", QStringLiteral("P%1").arg(i)}, {"D", QStringLiteral("PRODUTO %1").arg(i)}});
        BaseDados->NomeTerminal = QStringLiteral("PDV01");
        BaseDados->QryTerminal->Close();
        BaseDados->QryTerminal->Open();
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("CAIXA"));
        Sistema->SetEmpresa(1);
        CarregarParametros();
        Parametros->NFE.CertSerie = QStringLiteral("0A1B");
        TMovimentoCaixaPDV m;
        m.Operador = 1;
        m.Terminal = QStringLiteral("PDV01");
        AbrirCaixaPDV(m);
        TFrmPDV::AoConfigurarNFCe = [this](TCrvNFe& c) {
            PrepararComponenteNaSefaz(c, sefaz);
            PrepararPastasDeArquivos(c);
        };
        tela = std::make_unique<TFrmPDV>();
        tela->show();
        QApplication::processEvents();
    }

    // A new open sale of 10 lines, paid in cash.
    void VendaPaga()
    {
        QTest::keyClick(tela->EdtProdutoP, Qt::Key_F3);
        for (int i = 1; i <= 10; ++i) {
            tela->EdtProdutoP->setText(QStringLiteral("P%1").arg(i));
            QTest::keyClick(tela->EdtProdutoP, Qt::Key_Return);
        }
        Exec("UPDATE VENDAS SET VALORDINHEIRO=TOTAL_NF, VALORRECEBIDO=TOTAL_NF WHERE CODIGO=:V", {{"V", tela->CodigoVenda()}});
        tela->ReabrirTabela();
        tela->FPagamentoIniciado = true;
    }
};

Ambiente& Preparar()
{
    static Ambiente* a = new Ambiente();
    return *a;
}

void Concluir(benchmark::State& state)
{
    Ambiente& a = Preparar();
    for (auto _ : state) {
        state.PauseTiming();
        a.VendaPaga();
        state.ResumeTiming();
        a.tela->FinalizarVenda();
    }
    if (a.tela->FVendaIniciada)
        state.SkipWithError("a venda não foi concluída");
}
BENCHMARK(Concluir)->Unit(benchmark::kMillisecond)->Iterations(20);

void Montar(benchmark::State& state)
{
    Ambiente& a = Preparar();
    a.VendaPaga();
    a.tela->SetCertificado();
    const int numero = a.tela->QryVenda->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger();
    for (auto _ : state)
        a.tela->GerarNFCe(numero);
}
BENCHMARK(Montar)->Unit(benchmark::kMillisecond)->Iterations(20);

void AssinarValidar(benchmark::State& state)
{
    Ambiente& a = Preparar();
    for (auto _ : state) {
        a.tela->ComponenteNFCe().NotasFiscais().Assinar();
        a.tela->ComponenteNFCe().NotasFiscais().Validar();
    }
}
BENCHMARK(AssinarValidar)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

CARAVO_BENCHMARK_MAIN_QT()
