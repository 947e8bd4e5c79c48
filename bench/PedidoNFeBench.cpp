// An order of 200 lines turned into an NF-e on the entry form ("F6 | Importar", its question
// answered): the note's header and every line written in one act and one transaction, each line
// through the form's items dataset as typed lines are. "Piso" writes the same rows by bare
// statements in one transaction the guards do not engage (a set-up's mark), each text prepared
// once: the header, the order's holder, every line with its product looked up by reference, and
// the note's totals, with the values an import wrote (read back off the clock); the ratio between
// the two is the cost of the form's road and of the guards. "PisoEstreito" writes narrower rows
// (a line's product, quantity and prices; the total of the products), a lower bound beside it.
// Goal: within 3 times its floor. Each benchmark's first run is off the clock (the engine and the
// form read the schema once per process), and the note is deleted between iterations, off it too.

#include <QDateTime>
#include <QPushButton>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

#include "App.SQL.h"
#include "BenchQtMain.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "Fumaca.h"
#include "support/BlocoComoDono.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"
#include "uCadNFe.h"

namespace {

constexpr int kPedido = 30;

void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

int Linhas() { return caravo::bench::Fumaca() ? 20 : 200; }

struct Ambiente
{
    caravo::test::TempDatabase banco;

    Ambiente()
    {
        caravo::test::UsarComoBancoDoPrograma(banco);
        Sistema->SetEmpresa(1);
        Usuario->SetID(1);
        BaseDados->NomeTerminal = QStringLiteral("CAIXA01");
        Parametros->Alerta.EstoqueNegativo = QStringLiteral("SIM");
        Parametros->NFE.Modelo = QStringLiteral("55");
        Parametros->NFE.Serie = QStringLiteral("1");
        Exec("UPDATE CONFIG_EMPRESAS SET NFE_SERIE = 1 WHERE EMPRESA = 1");
        Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'AGUAS')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CFOP) VALUES (7, 'ANA', '11144477735', 5102)");
        Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, ACRESCIMO, DESCONTO, PARCELAMINIMA) VALUES (4, 'PRAZO', 0, 0, 0)");
        Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (4, 30)");
        // the register's products, the order's among them, and the order of one line each
        Exec(QStringLiteral(
            "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
            "ID_NCM, ALIQ_ICMS, ATIVO, CFOP_DENTRO_ESTADO) "
            "WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 999) "
            "SELECT 1, 'R' || I, 'PRODUTO ' || I, 'UN', 10 + MOD(I, 7), 5, 100, '22021000', 18, 'SIM', 5102 FROM N"));
        Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, VLR_TOTAL) "
             "VALUES (:P, 1, 7, 4, CURRENT_TIMESTAMP, 'ABERTO', 0)",
             {{"P", kPedido}});
        Exec(QStringLiteral("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) "
                            "WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                            "SELECT :P, 1, 'R' || (I * 5), 'PRODUTO ' || (I * 5), 1 + MOD(I, 3), 10 + MOD(I * 5, 7) FROM N")
                 .arg(Linhas() - 1),
             {{"P", kPedido}});
    }

    // The order open again and held by no note, as before the iteration.
    void Desfazer(int nota)
    {
        Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO = :C", {{"C", nota}});
        Exec("DELETE FROM FIN_CTARECEBER WHERE IDVENDA = :C", {{"C", nota}});
        Exec("DELETE FROM VENDAS WHERE CODIGO = :C", {{"C", nota}});
        Exec("DELETE FROM PEDIDOS_DOCUMENTO WHERE ID_PEDIDO = :P", {{"P", kPedido}});
        Exec("UPDATE PEDIDOS SET SITUACAO = 'ABERTO' WHERE CODIGO = :P", {{"P", kPedido}});
    }
};

Ambiente& Preparar()
{
    static Ambiente* a = new Ambiente();
    return *a;
}

int ItensDaNota(int nota)
{
    return caravo::test::ValorSql(QStringLiteral("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO = :C"), {{"C", nota}})
        .toInt();
}

// What an import wrote, as its statements wrote it: the header's insert, its totals' update and
// each line's insert (by item)
const QStringList kCabecalho = QStringLiteral(
    "EMPRESA,EMISSAO,HORA,ID_CLIENTE,CLIENTE_CPFCNPJ,ID_VENDEDOR,ID_USUARIO,ID_FORMAPAGTO,ID_PEDIDO,ID_PLANO_CONTAS,"
    "NUMERO_NOTAFISCAL,SERIE,MODELO,CFOP,TIPO_NF,OPERACAO,STATUS,QUITADO,HDDSERIE,NOME_TERMINAL,DATA_ENTRADASAIDA,FRETE,"
    "FRETE_QUANTIDADE,FRETE_ESPECIE,FRETE_MARCA,OBS1,CONFERENCIA,CUPOM,NFE_ASSINADO,NFE_VALIDADO,NFE_TRANSMITIDO,"
    "NFE_SITUACAOCODIGO,FINALIDADE,CONSUMIDOR_FINAL").split(u',');
const QStringList kTotais = QStringLiteral(
    "ICMS_BASECALCULO,ICMS_VALOR,ICMS_BASECALCULO_SUBSTITUICAO,ICMS_BASECALCULO_SUBSTITUICAO_V,IPI_VALOR,VLR_DESCONTO,"
    "VLR_ICMS,VLR_PIS,VLR_COFINS,VLR_CUSTO_PRODUTO,OBS1,QTDE_PRODUTOS,VALOR_PRODUTOS,TOTAL_NF").split(u',');
const QStringList kLinha = QStringLiteral(
    "CFOP,UND,VLR_DESCONTO,VLR_TOTAL,EMPRESA,VLR_CUSTO_PRODUTO,NCM,CEST,ICMS,BASE_ICMS,VLR_ICMS,IPI,BASE_IPI,VLR_IPI,"
    "PPIS,BASE_PIS_ICMS,VPIS,PCOFINS,BASE_COFINS_ICMS,VCOFINS,SN_ALIQCREDITO,SN_VCREDITO,BICMS_ST").split(u',');

// the line's columns besides, compared when the floor's rows are checked against the import's
const QStringList kConferidas = kLinha + QStringLiteral("ITEM,ID_PRODUTO,REFERENCIA_PRODUTO,DESCRICAO,QUANTIDADE,VLR_UNIT")
                                             .split(u',');

QVariantHash Colunas(TCrvQuery& q, const QStringList& colunas)
{
    QVariantHash r;
    for (const QString& c : colunas)
        r.insert(c, q.FieldByName(c).Value());
    return r;
}

struct Escrito
{
    QVariantHash cabecalho, totais;
    QList<QVariantHash> linhas;
    bool operator==(const Escrito&) const = default;
};

Escrito LerEscrito(TCrvConexao& c, int nota)
{
    Escrito e;
    TCrvQuery cabecalho(&c);
    cabecalho.SetSQL(QStringLiteral("SELECT * FROM VENDAS WHERE CODIGO = :C"));
    cabecalho.ParamByName(QStringLiteral("C")).SetAsInteger(nota);
    cabecalho.Open();
    e.cabecalho = Colunas(cabecalho, kCabecalho);
    e.totais = Colunas(cabecalho, kTotais);
    TCrvQuery linhas(&c);
    linhas.SetSQL(QStringLiteral("SELECT * FROM VENDAS_ITENS WHERE CODIGO = :C ORDER BY ITEM"));
    linhas.ParamByName(QStringLiteral("C")).SetAsInteger(nota);
    linhas.Open();
    for (linhas.First(); !linhas.Eof(); linhas.Next())
        e.linhas.append(Colunas(linhas, kConferidas));
    return e;
}

QString Parametros(const QStringList& colunas)
{
    QStringList r;
    for (const QString& c : colunas)
        r.append(QLatin1Char(':') + c);
    return r.join(u',');
}

// One import on the form (its note left for the caller to undo).
int ImportarUmaVez(TFrmCadNFe& f)
{
    f.NovaNota();
    f.btnImportar->click();
    const int nota = f.CodigoNota();
    f.NovaNota();
    return nota;
}

void Importar(benchmark::State& state)
{
    Ambiente& a = Preparar();
    caravo::bench::RecusarDialogos({{QStringLiteral("PEDIDO......: "), TBotaoDialogo::Sim}});
    TFrmCadNFe f;
    f.show();
    f.EscolherPedido = [] { return kPedido; };
    a.Desfazer(ImportarUmaVez(f));
    for (auto _ : state) {
        state.PauseTiming();
        f.NovaNota();
        state.ResumeTiming();
        f.btnImportar->click();
        state.PauseTiming();
        const int nota = f.CodigoNota();
        if (nota <= 0 || ItensDaNota(nota) != Linhas())
            state.SkipWithError("a nota não tem as linhas do pedido");
        f.NovaNota();
        a.Desfazer(nota);
        state.ResumeTiming();
    }
    caravo::bench::RecusarDialogos();
    state.counters["linhas"] = Linhas();
}
BENCHMARK(Importar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(caravo::bench::Vezes(10));

// Each of the order's lines, with its product's code looked up by reference, as a bare floor reads
// them.
void LinhasDoPedido(TCrvConexao& c, const std::function<void(TCrvQuery& linha, int produto)>& f)
{
    TCrvQuery itens(&c);
    itens.SetSQL(QStringLiteral("SELECT REFERENCIA, DESCRICAO, QTDE, VLR_UNIT FROM PEDIDOS_ITENS WHERE CODIGO = :P"));
    itens.ParamByName(QStringLiteral("P")).SetAsInteger(kPedido);
    itens.Open();
    TCrvQuery produto(&c);
    produto.SetSQL(QStringLiteral("SELECT CODIGO FROM CAD_PRODUTOS WHERE REFERENCIA = :R AND EMPRESA = 1"));
    for (itens.First(); !itens.Eof(); itens.Next()) {
        produto.Close();
        produto.ParamByName(QStringLiteral("R")).SetAsString(itens.Fields(0).AsString());
        produto.Open();
        f(itens, produto.Fields(0).AsInteger());
    }
}

// A floor's writings on the clock, each note checked and deleted off it.
void Cronometrar(benchmark::State& state, Ambiente& a, const std::function<int()>& escrever)
{
    for (auto _ : state) {
        const int nota = escrever();
        state.PauseTiming();
        if (ItensDaNota(nota) != Linhas())
            state.SkipWithError("a nota do piso não tem as linhas do pedido");
        a.Desfazer(nota);
        state.ResumeTiming();
    }
    state.counters["linhas"] = Linhas();
}

void PisoEstreito(benchmark::State& state)
{
    Ambiente& a = Preparar();
    TCrvConexao& c = *ConexaoPrincipal();
    const auto escrever = [&c] {
        int nota = 0;
        caravo::test::UnidadeComoDono(c, [&] {
            TCrvQuery cabecalho(&c);
            cabecalho.SetSQL(QStringLiteral(
                "INSERT INTO VENDAS (EMPRESA, EMISSAO, HORA, ID_CLIENTE, ID_FORMAPAGTO, ID_PEDIDO, ID_USUARIO, CFOP, "
                "MODELO, SERIE) VALUES (1, CURRENT_DATE, CURRENT_TIME, 7, 4, :P, 1, 5102, '55', 1) "
                "RETURNING CODIGO"));
            cabecalho.ParamByName(QStringLiteral("P")).SetAsInteger(kPedido);
            cabecalho.Open();
            nota = cabecalho.Fields(0).AsInteger();
            int n = 0;
            LinhasDoPedido(c, [&](TCrvQuery& linha, int produto) {
                const Currency qtd = linha.Fields(2).AsCurrency(), unitario = linha.Fields(3).AsCurrency();
                c.ExecSQL(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, EMPRESA, ITEM, ID_PRODUTO, REFERENCIA_PRODUTO, "
                                         "DESCRICAO, QUANTIDADE, VLR_UNIT, VLR_TOTAL) VALUES (:C, 1, :I, :PR, :R, :D, :Q, :U, :T)"),
                          {{"C", nota}, {"I", ++n}, {"PR", produto}, {"R", linha.Fields(0).AsString()},
                           {"D", linha.Fields(1).AsString()}, {"Q", ValorParametro(qtd)}, {"U", ValorParametro(unitario)},
                           {"T", ValorParametro(qtd * unitario)}});
            });
            c.ExecSQL(QStringLiteral("UPDATE VENDAS SET VALOR_PRODUTOS = (SELECT SUM(VLR_TOTAL) FROM VENDAS_ITENS WHERE CODIGO = :C) "
                                     "WHERE CODIGO = :C"),
                      {{"C", nota}});
        });
        return nota;
    };
    a.Desfazer(escrever());
    Cronometrar(state, a, escrever);
}
BENCHMARK(PisoEstreito)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(caravo::bench::Vezes(10));

void Piso(benchmark::State& state)
{
    Ambiente& a = Preparar();
    TCrvConexao& c = *ConexaoPrincipal();
    Escrito e;
    {
        caravo::bench::RecusarDialogos({{QStringLiteral("PEDIDO......: "), TBotaoDialogo::Sim}});
        TFrmCadNFe f;
        f.EscolherPedido = [] { return kPedido; };
        const int nota = ImportarUmaVez(f);
        caravo::bench::RecusarDialogos();
        e = LerEscrito(c, nota);
        a.Desfazer(nota);
    }
    // each line's values as its insert names them
    QList<QVariantHash> valores;
    for (const QVariantHash& l : std::as_const(e.linhas)) {
        QVariantHash v;
        for (const QString& k : kLinha)
            v.insert(k, l.value(k));
        valores.append(v);
    }
    const auto escrever = [&c, &e, &valores] {
        int nota = 0;
        caravo::test::UnidadeComoDono(c, [&] {
            TCrvQuery cabecalho(&c);
            cabecalho.SetSQL(QStringLiteral("INSERT INTO VENDAS (%1) VALUES (%2) RETURNING CODIGO")
                                 .arg(kCabecalho.join(u','), Parametros(kCabecalho)));
            for (const QString& k : kCabecalho)
                cabecalho.ParamByName(k).SetValue(e.cabecalho.value(k));
            cabecalho.Open();
            nota = cabecalho.Fields(0).AsInteger();
            const QString texto = QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, REFERENCIA_PRODUTO, "
                                                 "DESCRICAO, QUANTIDADE, VLR_UNIT, %1) VALUES (:C, :I, :PR, :R, :D, :Q, :U, %2)")
                                      .arg(kLinha.join(u','), Parametros(kLinha));
            int n = 0;
            LinhasDoPedido(c, [&](TCrvQuery& linha, int produto) {
                QVariantHash p = valores.value(n);
                p.insert(QStringLiteral("C"), nota);
                p.insert(QStringLiteral("I"), ++n);
                p.insert(QStringLiteral("PR"), produto);
                p.insert(QStringLiteral("R"), linha.Fields(0).AsString());
                p.insert(QStringLiteral("D"), linha.Fields(1).AsString());
                p.insert(QStringLiteral("Q"), ValorParametro(linha.Fields(2).AsCurrency()));
                p.insert(QStringLiteral("U"), ValorParametro(linha.Fields(3).AsCurrency()));
                c.ExecSQL(texto, p);
            });
            QStringList sets;
            for (const QString& k : kTotais)
                sets.append(k + QStringLiteral(" = :") + k);
            QVariantHash t = e.totais;
            t.insert(QStringLiteral("C"), nota);
            c.ExecSQL(QStringLiteral("UPDATE VENDAS SET %1 WHERE CODIGO = :C").arg(sets.join(u',')), t);
        });
        return nota;
    };
    // the first writing, off the clock, must be the import's rows
    {
        const int nota = escrever();
        const bool iguais = LerEscrito(c, nota) == e;
        a.Desfazer(nota);
        if (!iguais)
            state.SkipWithError("o piso não escreve as linhas que a importação escreve");
    }
    Cronometrar(state, a, escrever);
}
BENCHMARK(Piso)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(caravo::bench::Vezes(10));

} // namespace

CARAVO_BENCHMARK_MAIN_QT()
