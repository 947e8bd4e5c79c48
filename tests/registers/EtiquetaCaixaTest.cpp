/*
 * Drives the volume-label form from key press to printed pages and checks what ends up on paper.
 * F8 runs a scripted search dialog, the picked note fills the grid and the copies box, and the
 * print button hands its pages to a preview hook. The fixture replaces that hook: the pages are
 * written to a PDF, read back, and left as text and a page count in two members that the test
 * bodies compare after a click. SetUp must therefore run before a form prints, and TearDown puts
 * the hooks back.
 */
#include "CadastroFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>

#include "EstSearchDialog.h"
#include "IDBEdit.h"
#include "RLPDFFilter.h"
#include "support/DialogAnswerer.h"
#include "support/PdfCheck.h"
#include "uEtiquetaCaixa.h"

using caravo::test::DialogAnswerer;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class EtiquetaCaixa : public caravo::test::TesteCadastro
{
protected:
    void SetUp() override
    {
        TesteCadastro::SetUp();
        // MATCHING (EMPRESA) updates company 1 if its row exists, so the sender block on the label
        // has known values whatever the database held.
        Exec("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, END_ENDERECO, EMD_BAIRRO, END_CIDADE, END_UF, END_CEP, TELEFONE) "
             "VALUES (1, 'LOJA MODELO LTDA', 'RUA DAS FLORES', 'CENTRO', 'CAMPINAS', 'SP', '13010000', '1932320000') MATCHING (EMPRESA)");
        const int cliente = Valor("INSERT INTO CAD_CLIENTES (NOME, DDD_FONE, FONE, END_ENDERECO, END_NUMERO, END_BAIRRO, END_CIDADE, END_UF, "
                                  "END_CEP) VALUES ('ANA SOUZA', '11', '55551234', 'AV PAULISTA', '1000', 'BELA VISTA', 'SAO PAULO', 'SP', "
                                  "'01310100') RETURNING CODIGO")
                                .toInt();
        const int transportadora = Valor("INSERT INTO CAD_TRANSPORTADORA (NOME) VALUES ('RAPIDO CARGAS') RETURNING CODIGO").toInt();
        // volumes is a QVariant so that a null can be bound: a note with no volumes is a different
        // case from one with zero.
        auto nota = [&](int numero, QVariant volumes) {
            Exec("INSERT INTO VENDAS (EMPRESA, TIPO_NF, NUMERO_NOTAFISCAL, ID_CLIENTE, ID_TRANSPORTADORA, FRETE_QUANTIDADE, TOTAL_NF, "
                 "EMISSAO) VALUES (1, 'NFE', :N, :C, :T, :V, 1234.5, CURRENT_DATE)",
                 {{"N", numero}, {"C", cliente}, {"T", transportadora}, {"V", volumes}});
        };
        // The base moves up with the table: with 12 rows already in VENDAS the two notes get
        // 900012 and 900013.
        m_numero = 900000 + Contar("SELECT COUNT(*) FROM VENDAS");
        nota(m_numero, 3);
        nota(m_numero + 1, QVariant());
        // The lambda keeps a pointer to this fixture, so it must not stay installed after the
        // test. Each print overwrites the results of the one before.
        GanchosRelatorio().Previsualizar = [this](TRLReport&, const std::vector<TRLPagina>& paginas) {
            // The process id keeps test processes running side by side from writing the same file.
            const QString arquivo = QDir::tempPath() + QStringLiteral("/volumes-%1.pdf").arg(QCoreApplication::applicationPid());
            QFile f(arquivo);
            // ASSERT_TRUE returns from the lambda only. If the file cannot be opened, the test
            // goes on with the text and page count of the previous print.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            TRLPDFFilter::Gravar(paginas, f, {});
            // Closing flushes the PDF to disk before it is read back by name.
            f.close();
            m_texto = caravo::test::TextoPdf(arquivo);
            m_paginas = caravo::test::PaginasPdf(arquivo);
            QFile::remove(arquivo);
        };
    }
    void TearDown() override
    {
        // The hooks go first, while the object they point to is still whole.
        RestaurarGanchosRelatorio();
        TIDBEdit::DefinirExecutarModal({});
        TesteCadastro::TearDown();
    }
    // Reads the display text of the first row, so the tests compare formatted values such as
    // "1.234,50" and not raw numbers.
    static QString Celula(QTableView* g, int coluna) { return g->model()->index(0, coluna).data().toString(); }

    int m_numero = 0;
    QString m_texto;
    int m_paginas = 0;
};

TEST_F(EtiquetaCaixa, ProcurarNotaEImprimirUmaEtiquetaPorCopia)
{
    DialogAnswerer r;
    auto f = std::make_unique<TFrmEtiquetaCaixa>();
    MostrarAtiva(f.get());
    EXPECT_EQ(f->windowTitle(), "Etiqueta de Volumes");
    EXPECT_TRUE(f->QryNotasFiscais->IsEmpty());
    EXPECT_EQ(f->edtCopias->text(), "1");

    // F8: the search dialog over the NF-e list; the picked note fills the grid.
    const int numero = m_numero;
    // This callback stands in for the modal loop: it picks the field, searches, accepts and
    // returns the dialog's result, so F8 comes back without a user.
    TIDBEdit::DefinirExecutarModal([numero](TFrmEstSearchDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Pesquisa");
        d.show();
        d.cbxField(1)->setCurrentIndex(d.cbxField(1)->findText("NOTA FISCAL:"));
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit d.cbxField(1)->activated(d.cbxField(1)->currentIndex());
        d.edtValue(1)->setText(QString::number(numero));
        d.RunSearch();
        d.DoOK();
        return d.result();
    });
    Tecla(f.get(), Qt::Key_F8);
    ASSERT_EQ(f->QryNotasFiscais->RecordCount(), 1);
    EXPECT_EQ(Celula(f->GridNotas, 0), QString::number(m_numero));
    EXPECT_EQ(Celula(f->GridNotas, 2), "ANA SOUZA"); // the customer, by name
    EXPECT_EQ(Celula(f->GridNotas, 3), "1.234,50");
    EXPECT_EQ(Celula(f->GridNotas, 4), "3");
    EXPECT_EQ(Celula(f->GridNotas, 5), "RAPIDO CARGAS");
    // The copies box went from 1 to the note's three volumes when the note was picked.
    EXPECT_EQ(f->edtCopias->text(), "3");

    // Three volumes: three label pages, each with addressee, note, volumes and sender.
    f->btnImprimir->click();
    EXPECT_EQ(m_paginas, 3);
    // Line breaks and runs of blanks from the PDF become single blanks, so a phrase matches
    // however it was laid out.
    const QString texto = m_texto.simplified();
    for (const QString& s : {U("DESTINATÁRIO:"), QString("ANA SOUZA"), QString("(11) 55551234"), QString("AV PAULISTA, 1000"),
                             QString("SAO PAULO - SP"), QString("Nota Fiscal: %1").arg(m_numero), QString("QTDE VOLUMES: 3"),
                             QString("REMETENTE:"), QString("LOJA MODELO LTDA"), QString("CAMPINAS - SP"), QString("CEP: 13010000")})
        EXPECT_TRUE(texto.contains(s)) << s.toStdString() << "\n" << texto.toStdString();
    EXPECT_EQ(texto.count("QTDE VOLUMES: 3"), 3);
    EXPECT_EQ(r.Quantidade(), 0);

    // A note without volumes: an empty "Volume", "Cópias:" emptied, one label.
    f->AbrirNotas(m_numero + 1);
    EXPECT_EQ(Celula(f->GridNotas, 4), "");
    EXPECT_EQ(f->edtCopias->text(), "");
    f->btnImprimir->click();
    EXPECT_EQ(m_paginas, 1);
    // Typed copies win; 0 gives one.
    Digitar(f->edtCopias, "2");
    f->btnImprimir->click();
    EXPECT_EQ(m_paginas, 2);
    Digitar(f->edtCopias, "0");
    f->btnImprimir->click();
    EXPECT_EQ(m_paginas, 1);
}

// An NF-e shares its number with an NFC-e of a counter customer and with an NF-e of another series:
// the label prints the note picked, its addressee and its volumes, once per volume.
TEST_F(EtiquetaCaixa, TheLabelReadsTheNotePickedNotAnotherWithItsNumber)
{
    // Clear of the two numbers SetUp has used, so the three notes below are the ones the search
    // can meet.
    const int numero = m_numero + 2;
    auto cliente = [&](const char* nome) {
        return Valor("INSERT INTO CAD_CLIENTES (NOME, END_ENDERECO, END_CIDADE, END_UF) VALUES (:N, 'RUA UM', 'SANTOS', 'SP') "
                     "RETURNING CODIGO",
                     {{"N", nome}})
            .toInt();
    };
    auto nota = [&](const char* tipo, const char* serie, int idCliente, QVariant volumes) {
        Exec("INSERT INTO VENDAS (EMPRESA, TIPO_NF, SERIE, NUMERO_NOTAFISCAL, ID_CLIENTE, FRETE_QUANTIDADE, TOTAL_NF, EMISSAO) "
             "VALUES (1, :T, :S, :N, :C, :V, 10, CURRENT_DATE)",
             {{"T", tipo}, {"S", serie}, {"N", numero}, {"C", idCliente}, {"V", volumes}});
    };
    nota("NFCE", "1", cliente("BALCAO NFCE"), QVariant());
    nota("NFE", "1", cliente("ANA NFE"), 2);
    nota("NFE", "2", cliente("BRUNO SERIE DOIS"), 5);

    DialogAnswerer r;
    auto f = std::make_unique<TFrmEtiquetaCaixa>();
    MostrarAtiva(f.get());
    // Both passes use the same form, so the second also shows that a new pick replaces the first
    // note and its copies.
    for (const auto& [nome, volumes] : {std::pair{"ANA NFE", 2}, std::pair{"BRUNO SERIE DOIS", 5}}) {
        const QString cliente = QString::fromLatin1(nome);
        TIDBEdit::DefinirExecutarModal([numero, cliente](TFrmEstSearchDialog& d) {
            d.show();
            d.cbxField(1)->setCurrentIndex(d.cbxField(1)->findText("NOTA FISCAL:"));
            emit d.cbxField(1)->activated(d.cbxField(1)->currentIndex());
            d.edtValue(1)->setText(QString::number(numero));
            d.RunSearch();
            EXPECT_EQ(d.SearchDataSet->RecordCount(), 2) << "the NF-e of both series, never the NFC-e";
            // Two rows came back. Moving to the customer's row first makes DoOK take that note and
            // not whichever row the search left current.
            EXPECT_TRUE(d.SearchDataSet->Locate("CLIENTE_NOME", {cliente}));
            d.DoOK();
            return d.result();
        });
        Tecla(f.get(), Qt::Key_F8);
        ASSERT_EQ(f->QryNotasFiscais->RecordCount(), 1) << nome;
        // a customer without a phone: the grid names the customer, no empty "()"
        EXPECT_EQ(Celula(f->GridNotas, 2), cliente);
        EXPECT_FALSE(f->QryNotasFiscais->FieldByName(QStringLiteral("CLIENTE_FONE")).AsString().contains(QStringLiteral("()")));
        EXPECT_EQ(f->edtCopias->text(), QString::number(volumes));
        f->btnImprimir->click();
        EXPECT_EQ(m_paginas, volumes) << nome;
        const QString texto = m_texto.simplified();
        // One name per page: the note with five volumes must show its customer five times.
        EXPECT_EQ(texto.count(cliente), volumes) << texto.toStdString();
        EXPECT_EQ(texto.count(QStringLiteral("QTDE VOLUMES: %1").arg(volumes)), volumes) << texto.toStdString();
        for (const char* outro : {"BALCAO NFCE", "ANA NFE", "BRUNO SERIE DOIS"})
            if (QString::fromLatin1(outro) != cliente)
                EXPECT_FALSE(texto.contains(QString::fromLatin1(outro))) << outro;
    }
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
}

} // namespace
