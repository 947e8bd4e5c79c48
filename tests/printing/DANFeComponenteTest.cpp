/*
 * Prints fiscal documents, event records and voiding records to PDF through the DANFE component,
 * then reads the results back as text, word boxes, bar codes, page counts and rendered pixels.
 * Most tests load a note with Documento, change the fields under test, print, and find the output
 * through ArquivoPDF. DANFeLigado is used where notes, events and voidings are put straight into
 * lists, and one test links a real TCrvNFe instead. Where a PDF would not show the geometry, the
 * forms are laid out with Prepare and measured in their own pixels. Settings stay on a component
 * between prints, so the order of statements inside a test matters.
 */
#include "CrvNFeDANFeEventoRL.h"
#include "CrvNFeDANFeRL.h"
#include "CrvNFeDANFeRLRetrato.h"
#include "CrvNFeDANFeRLSimplificado.h"

#include "CrvDFeException.h"
#include "CrvUtil.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"
#include "support/DocumentosFiscais.h"
#include "support/GTestQt.h"
#include "support/PdfCheck.h"
#include "support/TestEnv.h"
#include "DANFeLigado.h"

#include <QBuffer>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

#include "component/CrvNFe.h"
#include "messages/pcnEventoNFe.h"
#include "messages/pcnMensagensNFe.h"

using namespace caravo::test;

namespace {

// Takes the XML spelling of a number, with a dot as the decimal mark, while the reports print the
// Brazilian one: M("1234.5") comes out as "1.234,50" in the EPEC case.
Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

// Loads the golden note afresh on each call and hands ownership to the caller, so a test can
// change its copy without touching another test's. The protocol is then overwritten with fixed
// values, leaving cStat as the one thing the caller picks.
std::unique_ptr<TNFe> Documento(int cStat = 100)
{
    auto n = LerDocumentoGolden(QStringLiteral("nfe55_v400_completo.xml"));
    n->procNFe.cStat = cStat;
    n->procNFe.nProt = QStringLiteral("135240000012345");
    n->procNFe.dhRecbto = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 10, 0)));
    // The rejection reason is set whatever cStat is. The reduced DANFE must print it for 204,
    // while 100, 101, 110 and 155 expect other text or none, so a message that leaks the reason is
    // noticed.
    n->procNFe.xMotivo = QStringLiteral("Rejeicao: teste");
    return n;
}

// simplified() turns each run of white space, line breaks included, into one space, so an expected
// phrase may span lines of the report. A test that checks a line break has to call TextoPdf
// directly.
QString Texto(const QString& pdf) { return TextoPdf(pdf, 0, true).simplified(); }

// Numbers 100 to 110 of series 1 voided in production.
TDadosInutilizacaoDANFe Inutilizacao100a110()
{
    // Neither modelo nor dhRecbto is filled in here; the box-fitting test adds them itself.
    TDadosInutilizacaoDANFe inut;
    inut.Id = QStringLiteral("ID35241122233300018155001000000100000000110");
    inut.cUF = 35;
    inut.tpAmb = taProducao;
    inut.ano = 24;
    inut.serie = 1;
    inut.nNFIni = 100;
    inut.nNFFin = 110;
    inut.cStat = 102;
    inut.xMotivo = QStringLiteral("Inutilizacao de numero homologado");
    inut.nProt = QStringLiteral("135240000077777");
    inut.xJust = QStringLiteral("Falha no sistema|numeros pulados");
    return inut;
}

} // namespace

// ClasseFormulario returns a callable that creates the form, so the choice can be checked by the
// dynamic type of the result without printing anything.
TEST(DANFeComponente, EscolhaDoFormulario)
{
    struct Caso
    {
        TpcnTipoImpressao tipo;
        bool etiqueta;
        const char* forma;
    };
    // The label flag turns portrait into the label form but leaves the simplified form alone,
    // which has a label mode of its own. The last row shows that the flag also decides for tiNFCe.
    const Caso casos[] = {{tiRetrato, false, "retrato"},
                          {tiRetrato, true, "etiqueta"},
                          {tiSimplificado, true, "simplificado"},
                          {tiSimplificado, false, "simplificado"},
                          {tiNFCe, true, "etiqueta"}};
    for (const Caso& c : casos) {
        TCrvNFeDANFeRL d;
        d.SetTipoDANFE(c.tipo);
        d.Etiqueta = c.etiqueta;
        auto f = d.ClasseFormulario()();
        // The first cast that succeeds names the form. If one of these classes derives from
        // another, the derived one has to be tested first, or it would be reported under its
        // base's name.
        const std::string forma = dynamic_cast<TfrlDANFeRLEtiqueta*>(f.get())       ? "etiqueta"
                                  : dynamic_cast<TfrlDANFeRLSimplificado*>(f.get()) ? "simplificado"
                                  : dynamic_cast<TfrlDANFeRLRetrato*>(f.get())      ? "retrato"
                                                                                    : "?";
        EXPECT_EQ(forma, c.forma) << int(c.tipo) << ' ' << c.etiqueta;
    }
    // The EAN column depends on the form type at the moment it is asked for: portrait refuses it,
    // landscape accepts it, and going back to portrait drops it. Callers therefore have to set the
    // type before the flag.
    TCrvNFeDANFeRL d;
    d.SetExibeEAN(true);
    EXPECT_FALSE(d.ExibeEAN()) << "no EAN column in portrait";
    d.SetTipoDANFE(tiPaisagem);
    d.SetExibeEAN(true);
    EXPECT_TRUE(d.ExibeEAN());
    d.SetTipoDANFE(tiRetrato);
    EXPECT_FALSE(d.ExibeEAN());
}

TEST(DANFeComponente, ArquivosDaListaEventosEInutilizacao)
{
    auto a = Documento(), b = Documento();
    // A second key is needed for two reasons: the file names come from the key's digits and must
    // differ, and the second event below must belong to a note that is not in the list.
    b->infNFe.ID = QStringLiteral("NFe35240311222333000181550010000001241123456784");
    DANFeLigado d;
    d.notas = {a.get(), b.get()};
    const QString pasta = NovaPastaTemporaria(QStringLiteral("lista"));
    d.SetPathPDF(pasta);
    d.ImprimirDANFEPDF();
    // ArquivoPDF holds the paths of the whole batch in list order, joined by CR LF and with no
    // separator after the last one.
    EXPECT_EQ(d.ArquivoPDF(), pasta + QLatin1Char('/') + SomenteDigitos(a->infNFe.ID) + QStringLiteral("-nfe.pdf\r\n") + pasta +
                                  QLatin1Char('/') + SomenteDigitos(b->infNFe.ID) + QStringLiteral("-nfe.pdf"));

    // one document in the list, two events: the one with its key prints with it
    d.notas = {a.get()};
    TDadosEventoDANFe comNota = EventoRegistrado(*a, teCancelamento);
    comNota.xJust = QStringLiteral("Cancelamento por erro de digitacao");
    // This event carries the key of b, which is no longer in d.notas, so it has to print without
    // the note's data. The check on t2 relies on that.
    TDadosEventoDANFe semNota = EventoRegistrado(*b, teCancelamento);
    d.eventos = {comNota, semNota};
    d.ImprimirEVENTOPDF();
    // Splitting on CR LF gives one path per event. The size is asserted because the next lines
    // index both entries.
    const QStringList arquivos = d.ArquivoPDF().split(QStringLiteral("\r\n"));
    ASSERT_EQ(arquivos.size(), 2);
    EXPECT_EQ(QFileInfo(arquivos[0]).fileName(), SomenteDigitos(comNota.Id) + QStringLiteral("-procEventoNFe.pdf"));
    const QString t1 = Texto(arquivos[0]), t2 = Texto(arquivos[1]);
    EXPECT_TRUE(t1.contains(QStringLiteral("EMITENTE")));
    EXPECT_TRUE(t1.contains(QStringLiteral("DESTINATÁRIO / REMETENTE")));
    EXPECT_FALSE(t2.contains(QStringLiteral("EMITENTE")));
    EXPECT_TRUE(t1.contains(QStringLiteral("Cancelamento por erro de digitacao")));
    // The title carries the number of the note, 123 in groups of three digits, and not the event's
    // Id, which goes into the file name.
    EXPECT_EQ(InfoPdf(arquivos[0]).value(QStringLiteral("Title")), QStringLiteral("Evento - Nota fiscal nº 000.000.123"));

    // several events into a stream: one valid PDF, the last event's
    QBuffer buffer;
    // Opened for reading and writing before the call, since the component receives the device
    // ready to use.
    buffer.open(QIODevice::ReadWrite);
    d.ImprimirEVENTOPDF(&buffer);
    EXPECT_TRUE(buffer.data().startsWith("%PDF"));
    // Two reports written one after the other would leave two "%PDF-" headers in the buffer, so a
    // count of 1 shows that the events were not simply appended.
    EXPECT_EQ(buffer.data().count("%PDF-"), 1);
    EXPECT_EQ(PaginasPdf(GravarPdfTemporario(buffer.data())), 1);
    // Caught by hand instead of with EXPECT_THROW because the message is checked too. ADD_FAILURE
    // covers a call that returns normally, and an exception of another type leaves the block and
    // fails the test.
    try {
        // The cast gives the null pointer the type of a stream, so the call goes to the stream
        // overload.
        d.ImprimirEVENTOPDF(static_cast<QIODevice*>(nullptr));
        ADD_FAILURE();
    } catch (const ECrvNFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("AStream precisa estar definido"));
    }

    const TDadosInutilizacaoDANFe inut = Inutilizacao100a110();
    d.inutilizacoes = {inut};
    // With Sistema empty the report has to fall back to its default credit line, the last text in
    // the list below.
    d.Sistema.clear();
    d.ImprimirINUTILIZACAOPDF(a.get());
    EXPECT_EQ(QFileInfo(d.ArquivoPDF()).fileName(), SomenteDigitos(inut.Id) + QStringLiteral("-procInutNFe.pdf"));
    const QString ti = Texto(d.ArquivoPDF());
    for (const char* p : {"INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", "100 a 110", "102 - Inutilizacao de numero", "PRODUÇÃO",
                          "Caravo - relatórios fiscais - https://caravo.com.br"})
        EXPECT_TRUE(ti.contains(QString::fromUtf8(p))) << p << "\n" << ti.toStdString();
    // The number in the title comes from the note passed to the call, 123, and not from the voided
    // range 100 to 110.
    EXPECT_EQ(InfoPdf(d.ArquivoPDF()).value(QStringLiteral("Title")), QStringLiteral("Inutilização - Nota fiscal nº 000.000.123"));

    // A plain component with no TCrvNFe linked and no event lists has nothing to print, and it
    // must say so with an exception instead of returning quietly.
    TCrvNFeDANFeRL sem;
    EXPECT_THROW(sem.ImprimirEVENTO(), ECrvNFeException);
}

// What the A4 reports read of a real component: its event batch with the replies, its voiding.
TEST(DANFeComponente, EventosEInutilizacaoDoComponente)
{
    TCrvNFe nfe;
    TCrvNFeDANFeRL d;
    // With no component linked the query returns an empty list and does not fail. After SetDANFE
    // the voiding list is still empty, because nothing has been filled in.
    EXPECT_TRUE(d.EventosDoComponente().empty());
    nfe.SetDANFE(&d);
    EXPECT_TRUE(d.InutilizacaoDoComponente().empty()) << "nothing voided yet";

    // New returns a reference to the item stored in the batch, so the assignments below change the
    // component's own data. Request and reply sit in the same item, and the DANFE side merges them
    // into one record.
    TInfEventoCollectionItem& item = nfe.EventoNFe().Evento.New();
    item.InfEvento.id = QStringLiteral("ID1101113524031122233300018155001000000123112345678801");
    item.InfEvento.chNFe = QStringLiteral("35240311222333000181550010000001231123456788");
    item.InfEvento.tpEvento = teCCe;
    item.InfEvento.nSeqEvento = 2;
    item.InfEvento.detEvento.xCorrecao = QStringLiteral("Onde se le 1, leia-se 2");
    item.InfEvento.detEvento.autXML.New().CNPJCPF = QStringLiteral("11444777000161");
    item.RetInfEvento.cStat = 135;
    item.RetInfEvento.nProt = QStringLiteral("135240000099999");
    const std::vector<TDadosEventoDANFe> e = d.EventosDoComponente();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].Id, item.InfEvento.id);
    // Nothing above sets cOrgao. The expected 35 equals the first two digits of chNFe.
    EXPECT_EQ(e[0].cOrgao, 35);
    EXPECT_EQ(e[0].tpEvento, teCCe);
    EXPECT_EQ(e[0].nSeqEvento, 2);
    EXPECT_EQ(e[0].xCorrecao, QStringLiteral("Onde se le 1, leia-se 2"));
    EXPECT_FALSE(e[0].xCondUso.isEmpty()) << "the standard condition of use";
    EXPECT_EQ(e[0].autXML, QStringList{QStringLiteral("11444777000161")});
    EXPECT_EQ(e[0].cStat, 135);
    EXPECT_EQ(e[0].nProt, QStringLiteral("135240000099999"));

    // the request alone, then its reply
    TinutNFe& inut = nfe.InutNFe();
    // Filling in the request is enough for the voiding list to go from no entry to one. Until a
    // reply arrives its cStat reads 0.
    inut.ID = QStringLiteral("ID35241122233300018155001000000010000000020");
    inut.cUF = 35;
    inut.nNFIni = 10;
    inut.nNFFin = 20;
    inut.xJust = QStringLiteral("Falha no sistema emissor");
    ASSERT_EQ(d.InutilizacaoDoComponente().size(), 1u);
    EXPECT_EQ(d.InutilizacaoDoComponente()[0].nNFFin, 20);
    EXPECT_EQ(d.InutilizacaoDoComponente()[0].cStat, 0);
    // The reply is given a narrower range than the request, 11 to 19 against 10 to 20, so that
    // reading 11 back proves the reply's number replaces the requested one. The justification and
    // the Id still have to come from the request.
    inut.RetInutNFe().cStat = 102;
    inut.RetInutNFe().nNFIni = 11;
    inut.RetInutNFe().nNFFin = 19;
    inut.RetInutNFe().nProt = QStringLiteral("135240000077777");
    const TDadosInutilizacaoDANFe i = d.InutilizacaoDoComponente().at(0);
    EXPECT_EQ(i.nNFIni, 11);
    EXPECT_EQ(i.nProt, QStringLiteral("135240000077777"));
    EXPECT_EQ(i.xJust, QStringLiteral("Falha no sistema emissor"));
    EXPECT_EQ(i.Id, inut.ID);
}

// Table-driven: each case takes a registered event of its type, adjusts it through a callback,
// prints it and looks for texts that must and must not appear. The absent texts catch sections
// printed for the wrong type of event.
TEST(DANFeComponente, RelatorioDeEventoPorTipo)
{
    auto n = Documento();
    struct Caso
    {
        const char* nome;
        TpcnTpEvento tipo;
        // Applied to the event after EventoRegistrado has built it, so it can override those
        // values. It is tested before the call because invoking an empty std::function throws.
        std::function<void(TDadosEventoDANFe&)> preparar;
        QStringList presentes;
        QStringList ausentes;
    };
    const Caso casos[] = {
        {"carta de correção", teCCe,
         [](TDadosEventoDANFe& e) {
             e.xCondUso = QStringLiteral("A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N: I - as variaveis");
             e.xCorrecao = QStringLiteral("Onde se le peso 10 leia-se peso 12");
         },
         {QStringLiteral("CARTA DE CORREÇÃO ELETRÔNICA"), QStringLiteral("CONDIÇÕES DE USO"), QStringLiteral("CORREÇÃO"),
          QStringLiteral("Onde se le peso 10 leia-se peso 12")},
         {QStringLiteral("JUSTIFICATIVA")}},
        {"cancelamento", teCancelamento, [](TDadosEventoDANFe& e) { e.xJust = QStringLiteral("Erro na emissao da nota"); },
         {QStringLiteral("CANCELAMENTO DE NF-E"), QStringLiteral("JUSTIFICATIVA Erro na emissao da nota")}, {QStringLiteral("CONDIÇÕES")}},
        {"EPEC", teEPECNFe,
         [](TDadosEventoDANFe& e) {
             e.destCNPJCPF = QStringLiteral("11144477735");
             // Expected on paper as "1.234,50", with thousands separator and two decimals. The
             // ICMS ST value is not touched here and its line must still print, as 0,00.
             e.vNF = M("1234.5");
         },
         {QStringLiteral("EVENTO PRÉVIO DE EMISSÃO EM CONTINGÊNCIA - EPEC"), QStringLiteral("Destinatário : 11144477735"),
          QStringLiteral("Valor da Nota : 1.234,50"), QStringLiteral("Valor do ICMS ST: 0,00")},
         {QStringLiteral("CORREÇÃO")}},
        {"comprovante de entrega", teComprEntregaNFe,
         [](TDadosEventoDANFe& e) {
             e.xNome = QStringLiteral("Joao Recebedor");
             // The delivery time is expected in ISO form, 2024-03-07T15:04:05, and not in the
             // day-first order of Brazilian dates.
             e.dhEntrega = QDateTime(QDate(2024, 3, 7), QTime(15, 4, 5));
             e.nDoc = QStringLiteral("12345678");
         },
         {QStringLiteral("Data/Hora : 2024-03-07T15:04:05"), QStringLiteral("Destinatário: Joao Recebedor")}, {}},
        {"ator interessado", teAtorInteressadoNFe,
         [](TDadosEventoDANFe& e) { e.autXML = {QStringLiteral("11222333000181"), QStringLiteral("11144477735")}; },
         {QStringLiteral("ATOR"), QStringLiteral("CNPJ/CPF: 11222333000181"), QStringLiteral("CNPJ/CPF: 11144477735")}, {}},
        {"tipo desconhecido, sem situação nem registro", teNaoMapeado,
         [](TDadosEventoDANFe& e) {
             // A zero status and a zero registration date mean "not registered": the report must
             // leave out both captions instead of printing a 0 or an empty date.
             e.cStat = 0;
             e.dhRegEvento = 0;
         },
         {QStringLiteral("NOME DO EVENTO"), QStringLiteral("MODELO SÉRIE NÚMERO MÊS / ANO DA EMISSÃO"), QStringLiteral("55 001 000.000.123 03/24")},
         {QStringLiteral("STATUS"), QStringLiteral("DATA / HORA DO REGISTRO")}},
    };
    for (const Caso& c : casos) {
        // A new component for each case, so no setting or event carries over from the one before.
        DANFeLigado d;
        TDadosEventoDANFe e = EventoRegistrado(*n, c.tipo);
        if (c.preparar)
            c.preparar(e);
        // No note is added to the list, so model, series, number and month of issue, as the last
        // case expects them, must be obtainable from the event alone.
        d.eventos = {e};
        d.SetPathPDF(NovaPastaTemporaria(QStringLiteral("ev")));
        d.ImprimirEVENTOPDF();
        const QString texto = Texto(d.ArquivoPDF());
        for (const QString& p : c.presentes)
            EXPECT_TRUE(texto.contains(p)) << c.nome << ": " << p.toStdString() << "\n" << texto.toStdString();
        for (const QString& a : c.ausentes)
            EXPECT_FALSE(texto.contains(a)) << c.nome << ": " << a.toStdString();
    }

    // the ": I" break, the key's bar code, and Courier one point smaller
    DANFeLigado d;
    TDadosEventoDANFe e = EventoRegistrado(*n, teCCe);
    e.xCondUso = QStringLiteral("Condicoes do Convenio S/N: I - as variaveis");
    d.eventos = {e};
    d.SetPathPDF(NovaPastaTemporaria(QStringLiteral("cce")));
    d.ImprimirEVENTOPDF();
    const QString pdf = d.ArquivoPDF();
    // Read without simplified(), which would turn the line break under test into a space.
    EXPECT_TRUE(TextoPdf(pdf).contains(QStringLiteral("S/N:\nI - as variaveis")));
    // A page may hold several codes, so it is enough that one of them decodes to the event's key.
    bool lido = false;
    for (const CodigoLido& c : LerCodigos(RenderizarPagina(pdf, 1, 150)))
        lido = lido || c.Texto == e.chNFe;
    EXPECT_TRUE(lido);
    const PalavraPdf arial = AcharPalavra(PalavrasPdf(pdf), QStringLiteral("PROTOCOLO"));
    d.Fonte.Nome = nfCourierNew;
    d.ImprimirEVENTOPDF();
    const PalavraPdf courier = AcharPalavra(PalavrasPdf(d.ArquivoPDF()), QStringLiteral("PROTOCOLO"));
    // Arial is selected explicitly for the reference print, so the height comparison does not
    // depend on the component's default font.
    d.Fonte.Nome = nfArial;
    d.ImprimirEVENTOPDF();
    const PalavraPdf arialReal = AcharPalavra(PalavrasPdf(d.ArquivoPDF()), QStringLiteral("PROTOCOLO"));
    (void)arial;
    // 6 pt captions: Courier at 5 pt is about 5/6 of the height
    EXPECT_LT(courier.YMax - courier.YMin, (arialReal.YMax - arialReal.YMin) * 0.95);
}

// Covers the reduced DANFE from its text helpers to the printed form, then the same note in the
// form's label mode and in the separate label form. The later prints reuse one component and
// change one setting at a time.
TEST(DANFeComponente, DANFESimplificadoEEtiqueta)
{
    struct CasoProtocolo
    {
        int cStat;
        const char* cabecalho;
        // Null stands for "no message", which the helper reports as an empty string.
        const char* mensagem;
    };
    // 101 and 155 are both treated as cancelled. 204 stands for a rejection: its message is the
    // reason text from xMotivo, and its heading is the authorization one followed by a colon.
    const CasoProtocolo protocolos[] = {{100, "Protocolo de Autorização", nullptr},
                                        {101, "Protocolo de Homologação de Cancelamento", "NF-e CANCELADA"},
                                        {155, "Protocolo de Homologação de Cancelamento", "NF-e CANCELADA"},
                                        {110, "Protocolo de Denegação de Uso", "NF-e DENEGADA"},
                                        {204, "Protocolo de Autorização:", "Rejeicao: teste"}};
    for (const CasoProtocolo& c : protocolos) {
        auto n = Documento(c.cStat);
        EXPECT_EQ(CabecalhoProtocoloDANFeReduzido(*n), QString::fromUtf8(c.cabecalho)) << c.cStat;
        EXPECT_EQ(MensagemDANFeReduzido(*n, false), c.mensagem ? QString::fromUtf8(c.mensagem) : QString()) << c.cStat;
    }
    auto h = Documento(100);
    h->Ide.tpAmb = taHomologacao;
    EXPECT_EQ(MensagemDANFeReduzido(*h, false), QStringLiteral("HOMOLOGAÇÂO - SEM VALOR FISCAL"));
    // tpAmb is still taHomologacao here, so both conditions hold at once and the helper has to
    // choose between their messages.
    h->Ide.tpEmis = teFSDA;
    EXPECT_EQ(MensagemDANFeReduzido(*h, false), QStringLiteral("DANFE em Contingencia - impresso em decorrencia de problemas tecnicos"))
        << "the later rule wins";

    auto n = Documento(110);
    // A street number of "0" means no number: the address must read "Rua das Flores, Centro"
    // without it.
    n->Emit.EnderEmit.nro = QStringLiteral("0");
    n->Cobr.Dup.Clear();
    // More instalments than the form prints. D15 must appear and D16 must not, which pins the
    // limit at fifteen.
    for (int i = 1; i <= 20; ++i) {
        TDupCollectionItem& dup = n->Cobr.Dup.New();
        // Pads to two digits, so 1 gives "D01" and 15 gives "D15". Without the padding "D1" would
        // also be found inside "D15".
        dup.nDup = QStringLiteral("D%1").arg(i, 2, 10, QLatin1Char('0'));
        dup.vDup = M("1");
    }
    // A copy and not a reference, because New adds to the very collection the model comes from.
    const TDetCollectionItem modelo = n->Det[0];
    // Adds 59 copies of the first item, enough to push the table onto a second page.
    for (int i = 1; i < 60; ++i)
        n->Det.New() = modelo;
    TCrvNFeDANFeRL d;
    d.SetTipoDANFE(tiSimplificado);
    d.SetPathPDF(NovaPastaTemporaria(QStringLiteral("simp")));
    d.ImprimirDANFEPDF(n.get());
    const QString pdf = d.ArquivoPDF();
    // Fatal on failure, since the checks below read page 2.
    ASSERT_GE(PaginasPdf(pdf), 2);
    const QString p1 = TextoPdf(pdf, 1, true).simplified(), p2 = TextoPdf(pdf, 2, true).simplified();
    const QString tudo = Texto(pdf);
    EXPECT_TRUE(p1.contains(QStringLiteral("DANFE Simplificado da NF-e")));
    EXPECT_TRUE(p1.contains(QStringLiteral("Protocolo de Denegação de Uso")));
    EXPECT_TRUE(p1.contains(QStringLiteral("NF-e DENEGADA")));
    EXPECT_TRUE(p1.contains(QStringLiteral("Rua das Flores, Centro")) || p1.contains(QStringLiteral("Rua das Flores, Centro,")))
        << "number 0 left out";
    EXPECT_TRUE(tudo.contains(QStringLiteral("D15")));
    EXPECT_FALSE(tudo.contains(QStringLiteral("D16")));
    EXPECT_TRUE(tudo.contains(QStringLiteral("Valor aprox. dos tributos:")));
    // page 2: general data, recipient and item heading again, not the key nor the emitter
    EXPECT_TRUE(p2.contains(QStringLiteral("EMISSÃO NORMAL")));
    EXPECT_TRUE(p2.contains(QStringLiteral("DESTINATÁRIO")));
    EXPECT_TRUE(p2.contains(QStringLiteral("Descrição do Produto")));
    EXPECT_FALSE(p2.contains(QStringLiteral("CHAVE DE ACESSO")));
    EXPECT_FALSE(p2.contains(QStringLiteral("DANFE Simplificado")));
    bool lido = false;
    for (const CodigoLido& c : LerCodigos(RenderizarPagina(pdf, 1, 150)))
        lido = lido || c.Texto == SomenteDigitos(n->infNFe.ID);
    EXPECT_TRUE(lido);

    // Laid out directly to read a band's height in form pixels, which the PDF does not give. The
    // note and the component must be assigned before Prepare, which works from them, and both must
    // outlive the form.
    TfrlDANFeRLSimplificado form;
    form.fpNFe = n.get();
    form.fpDANFe = &d;
    form.RLNFe.Prepare();
    EXPECT_EQ(form.rlbDuplicatas->Height, 330);

    // label mode: no items, no tax line, the note's total
    d.Etiqueta = true;
    // The type is still tiSimplificado, so this print stays on the same form and the flag merely
    // drops its item, tax and instalment sections.
    d.ImprimirDANFEPDF(n.get());
    const QString etiqueta = Texto(d.ArquivoPDF());
    EXPECT_TRUE(etiqueta.contains(QStringLiteral("VALOR TOTAL DA NOTA FISCAL:")));
    EXPECT_FALSE(etiqueta.contains(QStringLiteral("Descrição do Produto")));
    EXPECT_FALSE(etiqueta.contains(QStringLiteral("Valor aprox. dos tributos")));
    EXPECT_FALSE(etiqueta.contains(QStringLiteral("DUPLICATAS")));

    // the label form
    d.SetTipoDANFE(tiRetrato);
    d.ImprimirDANFEPDF(n.get());
    const QString rotulo = Texto(d.ArquivoPDF());
    EXPECT_TRUE(rotulo.contains(QStringLiteral("DANFE Etiqueta")));
    EXPECT_TRUE(rotulo.contains(QStringLiteral("Chave de Acesso para Consulta")));
    // The label is 110 mm wide: 110 * 72 / 25.4 is about 311.8 points.
    EXPECT_NEAR(TamanhoPaginaPdf(d.ArquivoPDF()).width(), 110 * 72 / 25.4, 0.05);
}

namespace {

// Prints the note in landscape with whatever settings the caller left on the component. Each call
// uses a new folder, so successive prints of the same note do not overwrite one another.
QString Paisagem(TCrvNFeDANFeRL& d, TNFe& n)
{
    d.SetTipoDANFE(tiPaisagem);
    d.SetPathPDF(NovaPastaTemporaria(QStringLiteral("pais")));
    d.ImprimirDANFEPDF(&n);
    return d.ArquivoPDF();
}

// Grows the note to the given number of items and does nothing if it already has that many. The
// items already there stay as they are, and the added ones are copies of the first.
void Itens(TNFe& n, int total)
{
    const TDetCollectionItem modelo = n.Det[0];
    for (int i = n.Det.Count(); i < total; ++i) {
        TDetCollectionItem& d = n.Det.New();
        d = modelo;
        // The copies carry no additional item text; the first item keeps its own.
        d.infAdProd.clear();
    }
}

} // namespace

TEST(DANFePaisagem, PaginaLegendasECodigo)
{
    auto n = Documento(100);
    n->Total.ICMSTot.vTotTrib = M("1.50");
    Itens(*n, 70);
    TCrvNFeDANFeRL d;
    const QString pdf = Paisagem(d, *n);
    const QSizeF pagina = TamanhoPaginaPdf(pdf);
    // A4 lying down: 297 mm and 210 mm are 841.89 and 595.28 points.
    EXPECT_NEAR(pagina.width(), 841.89, 0.01);
    EXPECT_NEAR(pagina.height(), 595.28, 0.01);
    const int paginas = PaginasPdf(pdf);
    ASSERT_GE(paginas, 2);
    const QString texto = Texto(pdf);
    for (const char* p : {"SÉRIE 1", "BASE CÁLC. ICMS SUBSTITUIÇÃO", "VALOR DO ICMS SUBSTITUIÇÃO", "OUTRAS DESPESAS ACESSÓRIAS",
                          "VALOR APROXIMADO DOS TRIBUTOS", "DESTINATÁRIO", "/ REMETENTE", "TRANSPORTADOR", "VOL. TRANSP.", "RECEBEMOS DE",
                          "BASE CALC", "ICMS S.T.", "ou no site da Sefaz autorizadora"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(p))) << p;
    // The series prints without leading zeros, unlike the event report, which shows 001.
    EXPECT_FALSE(texto.contains(QStringLiteral("SÉRIE 001")));
    // The total is taken from the file itself, so the test follows the layout if the number of
    // pages changes, as long as there are at least two.
    EXPECT_TRUE(TextoPdf(pdf, 1).contains(QStringLiteral("FL. 1/%1").arg(paginas)));
    EXPECT_TRUE(TextoPdf(pdf, 2).contains(QStringLiteral("FL. 2/%1").arg(paginas)));
    EXPECT_TRUE(TextoPdf(pdf, 2).contains(QStringLiteral("CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS")));
    bool lido = false;
    for (const CodigoLido& c : LerCodigos(RenderizarPagina(pdf, 1, 150)))
        lido = lido || c.Texto == SomenteDigitos(n->infNFe.ID);
    EXPECT_TRUE(lido);
}

// Tells the plain status text from the stamp by counting how often the words occur on page 1: once
// for the text alone, twice when the stamp is there as well.
TEST(DANFePaisagem, Situacoes)
{
    struct Caso
    {
        const char* nome;
        int cStat;
        // Cancellation can come from the protocol status or from the caller's flag, and the two
        // print differently. Status 135 alone gives one occurrence, and the flag on an authorized
        // note gives two.
        bool cancelada;
        const char* texto;
        int vezes;
    };
    const Caso casos[] = {{"cancelada pela SEFAZ: texto vermelho sem carimbo", 135, false, "NF-e CANCELADA", 1},
                          {"cancelada pelo chamador: carimbo", 100, true, "NF-e CANCELADA", 2},
                          {"denegada: carimbo", 110, false, "NF-e DENEGADA", 2},
                          {"não enviada", 0, false, "NF-E NÃO ENVIADA PARA SEFAZ", 1}};
    for (const Caso& c : casos) {
        auto n = Documento(c.cStat);
        TCrvNFeDANFeRL d;
        d.Cancelada = c.cancelada;
        const QString texto = TextoPdf(Paisagem(d, *n), 1);
        EXPECT_EQ(texto.count(QString::fromUtf8(c.texto)), c.vezes) << c.nome;
        // A note that was not sent has no protocol, so neither the protocol caption nor the "no
        // fiscal value" warning may appear beside its own message.
        if (c.cStat == 0) {
            EXPECT_FALSE(texto.contains(QStringLiteral("SEM VALOR FISCAL"))) << c.nome;
            EXPECT_FALSE(texto.contains(QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"))) << c.nome;
        }
    }
}

TEST(DANFePaisagem, GradesColunasEDesconto)
{
    auto n = Documento(100);
    n->Cobr.Dup.Clear();
    for (int i = 1; i <= 3; ++i)
        n->Cobr.Dup.New().nDup = QStringLiteral("D%1").arg(i);
    n->pag.Clear();
    // Payment i is worth i, so the amounts show which entries were printed: 15,00 must be there
    // and 16,00 must not, a limit of fifteen.
    for (int i = 1; i <= 16; ++i) {
        TpagCollectionItem& p = n->pag.New();
        p.tPag = fpDinheiro;
        p.vPag = Currency(i);
    }
    n->Det[0].Prod.cEAN = QStringLiteral("7891234567895");
    // The discount goes on both the item and the totals, so the note stays consistent. On an item
    // worth 5,00 it is 10 percent, the "10,00" looked for below.
    n->Det[0].Prod.vDesc = M("0.50");
    n->Total.ICMSTot.vDesc = M("0.50");
    TCrvNFeDANFeRL d;
    d.ExibeCampoDePagamento = eipQuadro;
    // The type has to be landscape before the EAN flag is set, or the flag would be refused.
    // Paisagem sets the same type again, which must not clear it.
    d.SetTipoDANFE(tiPaisagem);
    d.SetExibeEAN(true);
    d.ImprimeCodigoEan = true;
    d.ImprimeDescPorPercentual = true;
    d.ImprimeTotalLiquido = true;
    const QString pdf = Paisagem(d, *n);
    EXPECT_TRUE(d.ImprimeTotalLiquido) << "the component keeps its setting";
    const QString texto = Texto(pdf);
    // the rotated title reads "DUPL" below six entries: every "DUPLICATA" left is a column caption
    EXPECT_TRUE(texto.contains(QStringLiteral("DUPL")));
    EXPECT_EQ(texto.count(QStringLiteral("DUPLICATA")), texto.count(QStringLiteral("Nº DUPLICATA")));
    EXPECT_TRUE(texto.contains(QStringLiteral("PAGAMENTO"))) << "sixteen payments: the full title";
    EXPECT_TRUE(texto.contains(QStringLiteral("15,00")));
    EXPECT_FALSE(texto.contains(QStringLiteral("16,00")));
    EXPECT_TRUE(texto.contains(QStringLiteral("PERC.(%)")));
    EXPECT_TRUE(texto.contains(QStringLiteral("7891234567895")));
    EXPECT_TRUE(texto.contains(QStringLiteral("0001 7891234567895"))) << "the code column keeps cProd";
    EXPECT_TRUE(texto.contains(QStringLiteral("10,00"))) << "0,50 of 5,00 as a percentage";

    // with the net total: "DESCONTO" then "LÍQUIDO"
    d.ImprimeDescPorPercentual = false;
    const auto palavras = PalavrasPdf(Paisagem(d, *n));
    const PalavraPdf desconto = AcharPalavra(palavras, QStringLiteral("DESCONTO"), 1);
    const PalavraPdf liquido = AcharPalavra(palavras, QStringLiteral("LÍQUIDO"), 1);
    // A word that is not found comes back with empty text, and its coordinates would make the
    // comparison below meaningless.
    ASSERT_FALSE(liquido.Texto.isEmpty());
    EXPECT_LT(desconto.XMin, liquido.XMin);

    // seven instalments: "DUPLICATA" over a two-row grid 39 px high
    for (int i = 4; i <= 7; ++i)
        n->Cobr.Dup.New().nDup = QStringLiteral("D%1").arg(i);
    // Three instalments leave room for the short title "DUPL", while seven give a second row and
    // the full word. The one extra "DUPLICATA" beyond the column captions is that title.
    const QString sete = Texto(Paisagem(d, *n));
    EXPECT_EQ(sete.count(QStringLiteral("DUPLICATA")), sete.count(QStringLiteral("Nº DUPLICATA")) + 1);
    TfrlDANFeRLPaisagem form;
    form.fpNFe = n.get();
    form.fpDANFe = &d;
    form.RLNFe.Prepare();
    // Height after layout: the 39 pixel grid plus one.
    EXPECT_EQ(form.rlbFatura->Height, 39 + 1);
}

TEST(DANFePaisagem, CanhotoNoRodape)
{
    auto n = Documento(100);
    // Enough items for more than one page, so the check for a repeated stub below has a second
    // page to look at.
    Itens(*n, 70);
    TCrvNFeDANFeRL d;
    d.PosCanhoto = prRodape;
    const QString pdf = Paisagem(d, *n);
    const auto palavras = PalavrasPdf(pdf);
    const PalavraPdf recebimento = AcharPalavra(palavras, QStringLiteral("RECEBIMENTO"), 1);
    ASSERT_FALSE(recebimento.Texto.isEmpty());
    // Form pixels are converted to points at 96 per inch: 1024 * 0.75 is 768, less one point of
    // tolerance. The page is about 842 points wide.
    EXPECT_GT(recebimento.XMin, 1024 * 0.75 - 1) << "at the right edge";
    EXPECT_TRUE(AcharPalavra(palavras, QStringLiteral("RECEBIMENTO"), 2).Texto.isEmpty());
}

// Additional data that carry on alone onto the last page: no item heading there, and the
// continuation frame holds both its rotated title and all of its text.
TEST(DANFePaisagem, SoOsDadosAdicionaisContinuam)
{
    // a long continuation, and one of a single line (shorter than the rotated title)
    for (const int palavras : {400, 90}) {
        // Puts the word count in failure messages, to tell the long run from the short one.
        SCOPED_TRACE(palavras);
        auto n = Documento(100);
        QStringList obs;
        // Numbered words are all different, so finding the last one, obs399 or obs89, on page 2
        // shows that the text was printed to its end.
        for (int i = 0; i < palavras; ++i)
            obs << QStringLiteral("obs%1").arg(i);
        n->InfAdic.infCpl = obs.join(QLatin1Char(' '));
        TCrvNFeDANFeRL d;
        const QString pdf = Paisagem(d, *n);
        ASSERT_EQ(PaginasPdf(pdf), 2);
        const QString p2 = TextoPdf(pdf, 2);
        EXPECT_TRUE(p2.contains(obs.last()));
        EXPECT_FALSE(p2.contains(QStringLiteral("PRODUTO"))) << p2.toStdString();

        // the rotated title: its word box stands upright
        PalavraPdf titulo;
        // Start values for a running minimum and maximum: the first matching word replaces them.
        double topo = 1e9, base = 0, esquerda = 1e9;
        for (const PalavraPdf& p : PalavrasPdf(pdf)) {
            if (p.Pagina != 2)
                continue;
            // The same word may also appear horizontally. A box taller than it is wide picks the
            // rotated one.
            if (p.Texto == QStringLiteral("CONTINUAÇÃO") && p.YMax - p.YMin > p.XMax - p.XMin)
                titulo = p;
            // The comma operators keep the three updates in one statement, so they all depend on
            // the condition.
            if (p.Texto.startsWith(QLatin1String("obs")))
                topo = std::min(topo, p.YMin), base = std::max(base, p.YMax), esquerda = std::min(esquerda, p.XMin);
        }
        ASSERT_FALSE(titulo.Texto.isEmpty());

        // the frame's top and bottom lines: rows dark over a stretch no text fills
        const int dpi = 200;
        // Pixels per point, about 2.78 at 200 dpi. Word boxes are in points and the image in
        // pixels, so positions are multiplied by it going in and divided coming out.
        const double px = dpi / 72.0;
        const QImage pagina = RenderizarPagina(pdf, 2, dpi);
        // A strip 300 points wide, about 833 pixels, starting at the left edge of the text.
        const int x0 = int(esquerda * px), x1 = int((esquerda + 300) * px);
        double linhaAcima = -1, linhaAbaixo = -1;
        for (int y = 0; y < pagina.height(); ++y) {
            int escuros = 0;
            for (int x = x0; x < x1; ++x)
                escuros += qGray(pagina.pixel(x, y)) < 160;
            // A row counts as a frame line when at least 95 percent of the strip is dark, about
            // 791 of 833 pixels. Rows of text have gaps between letters and words and do not get
            // that far.
            if (escuros < (x1 - x0) * 95 / 100)
                continue;
            const double pt = y / px;
            // Scanning downwards, later lines above the text replace earlier ones, which leaves
            // the nearest. Below the top of the text the first line found is kept, so that is the
            // nearest too.
            if (pt < topo)
                linhaAcima = pt;
            else if (linhaAbaixo < 0)
                linhaAbaixo = pt;
        }
        // Both start at -1, so this fails when a frame line was not found instead of comparing
        // against a made-up position.
        ASSERT_GE(linhaAcima, 0);
        ASSERT_GE(linhaAbaixo, 0);
        EXPECT_LE(base, linhaAbaixo) << "text down to " << base << " pt, frame to " << linhaAbaixo;
        EXPECT_GE(titulo.YMin, linhaAcima) << "title from " << titulo.YMin << " pt, frame from " << linhaAcima;
        EXPECT_LE(titulo.YMax, linhaAbaixo) << "title down to " << titulo.YMax << " pt, frame to " << linhaAbaixo;
    }
}

// On pre-printed paper the landscape stub prints only its variable data (number and series), as the
// portrait's does: none of its texts, frames or cutting line go over the paper's.
TEST(DANFePaisagem, FormularioContinuoEscondeOCanhoto)
{
    auto n = Documento(100);
    // the longest run of dark pixels in one column of the stub's strip (left of the bands)
    const auto colunaMaisEscura = [](const QString& pdf) {
        const int dpi = 100;
        const QImage pagina = RenderizarPagina(pdf, 1, dpi);
        // Converts form pixels, 96 per inch, to image pixels. At 100 dpi the strip from 20 to 98
        // becomes columns 20 to 101.
        const double px = dpi / 96.0; // the form's pixels
        int maior = 0;
        for (int x = int(20 * px); x < int(98 * px); ++x) {
            // Dark pixels are summed over the full column whether or not they touch, so a vertical
            // frame line scores high even when it is interrupted.
            int escuros = 0;
            for (int y = 0; y < pagina.height(); ++y)
                escuros += qGray(pagina.pixel(x, y)) < 160;
            maior = std::max(maior, escuros);
        }
        // Given as a share of the page height, which makes the limits below independent of the
        // resolution.
        return double(maior) / pagina.height();
    };
    // Control measurement: the ordinary form must exceed half the page height, or the low value
    // expected on pre-printed paper would prove nothing.
    TCrvNFeDANFeRL simples;
    EXPECT_GT(colunaMaisEscura(Paisagem(simples, *n)), 0.5) << "the plain form's frames";

    TCrvNFeDANFeRL d;
    d.FormularioContinuo = true;
    const QString pdf = Paisagem(d, *n);
    const QString texto = Texto(pdf);
    for (const char* fixo : {"RECEBEMOS", "RECEBIMENTO", "RECEBEDOR"})
        EXPECT_FALSE(texto.contains(QString::fromUtf8(fixo))) << fixo;
    EXPECT_TRUE(texto.contains(QStringLiteral("SÉRIE 1")));
    // A quarter of the height leaves room for the number and series, which still print in the
    // strip.
    EXPECT_LT(colunaMaisEscura(pdf), 0.25) << "frames or the cutting line over the paper";
}

namespace {

// The forms as the component prepares them, laid out without printing.
struct EventoPreparado : TfrlDANFeEventoRLRetrato
{
    using TfrlDANFeEventoRL::Preparar;
};
// The using declaration makes Preparar callable from a test, so the layout is produced by the
// component's own code and not by a copy of it.
struct InutilizacaoPreparada : TfrmNFeDAInutRLRetrato
{
    using TfrmNFeDAInutRL::Preparar;
};

// The text travels with its rectangle so that a failure can name what was cut.
struct Retangulo
{
    QRect r;
    QString texto;
};

// Every text and every bordered box of a laid-out report, in band coordinates (one list per band).
void Coletar(const TRLCustomSite& site, QPoint origem, std::vector<Retangulo>& textos, std::vector<QRect>& caixas)
{
    for (const TRLControl* c : site.Controles()) {
        // Left and Top are relative to the parent, so offsets add up on the way down: a label at
        // (5,3) in a box at (10,20) is recorded at (15,23).
        const QPoint o = origem + QPoint(c->Left, c->Top);
        if (const auto* l = dynamic_cast<const TRLLabel*>(c)) {
            // Blank captions are skipped, since a label with no visible text cannot be cut by a
            // frame.
            if (!l->Caption.trimmed().isEmpty())
                textos.push_back({QRect(o, QSize(l->Width, l->AlturaImpressa())), l->Caption});
        } else if (const auto* s = dynamic_cast<const TRLCustomSite*>(c)) {
            // A container without borders is not a box to check against, but its children are
            // still visited.
            if (s->Borders.Any())
                caixas.push_back(QRect(o, QSize(s->Width, s->AlturaImpressa())));
            Coletar(*s, o, textos, caixas);
        }
    }
}

// The texts that cross a box's frame: a text that meets a box lies inside it whole, its lines no
// wider than the text's own width.
QStringList TextosCortados(const TRLReport& r)
{
    QStringList cortados;
    for (const TRLControl* c : r.Controles()) {
        const auto* banda = dynamic_cast<const TRLBand*>(c);
        if (!banda)
            continue;
        // Collected anew for each band with the origin at zero, so texts and boxes are compared
        // within their own band and not across bands.
        std::vector<Retangulo> textos;
        std::vector<QRect> caixas;
        Coletar(*banda, QPoint(), textos, caixas);
        // A text wholly outside a box or wholly inside it is fine; one that does both is reported.
        // In a box covering x 0 to 99, a text starting at 90 and 20 wide reaches 109 and is
        // listed.
        for (const Retangulo& t : textos)
            for (const QRect& caixa : caixas)
                if (caixa.intersects(t.r) && !caixa.contains(t.r))
                    cortados << QStringLiteral("\"%1\" (%2,%3 %4x%5) x caixa (%6,%7 %8x%9)")
                                    .arg(t.texto).arg(t.r.x()).arg(t.r.y()).arg(t.r.width()).arg(t.r.height())
                                    .arg(caixa.x()).arg(caixa.y()).arg(caixa.width()).arg(caixa.height());
        // Compares each pair of boxes once. Both are shrunk by a pixel on each side so that
        // neighbours sharing a border line pass: 0 to 99 and 99 to 198 become 1 to 98 and 100 to
        // 197. A bordered box nested inside another would be reported.
        for (size_t i = 0; i < caixas.size(); ++i)
            for (size_t j = i + 1; j < caixas.size(); ++j)
                if (caixas[i].adjusted(1, 1, -1, -1).intersects(caixas[j].adjusted(1, 1, -1, -1)))
                    cortados << QStringLiteral("caixas sobrepostas");
    }
    return cortados;
}

} // namespace

// The cancellation and correction-letter reports and the voiding report keep the formatted key and
// the status inside their boxes in every font and scale the component prints them with.
TEST(DANFeComponente, ChaveEStatusCabemNasCaixas)
{
    auto n = Documento();
    TDadosEventoDANFe cancelamento = EventoRegistrado(*n, teCancelamento);
    cancelamento.xJust = QStringLiteral("Cancelamento por erro de digitacao");
    TDadosEventoDANFe carta = EventoRegistrado(*n, teCCe);
    carta.xCorrecao = QStringLiteral("Onde se le rua A leia-se rua B");
    carta.xCondUso = QStringLiteral("A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N");
    TDadosInutilizacaoDANFe inut = Inutilizacao100a110();
    // The helper leaves these two empty; they are filled so that their texts take part in the
    // layout being measured.
    inut.modelo = 55;
    inut.dhRecbto = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 10, 0)));
    // Three fonts by three scales, nine layouts of each report, since text widths and heights
    // change with both.
    for (TNomeFonte fonte : {nfTimesNewRoman, nfCourierNew, nfArial})
        for (int escala : {96, 72, 120}) {
            SCOPED_TRACE(QStringLiteral("fonte %1, escala %2").arg(int(fonte)).arg(escala).toStdString());
            DANFeLigado d;
            d.Fonte.Nome = fonte;
            // The standard scale of 96 is tested with the override switched off, and the other two
            // with it on.
            d.AlterarEscalaPadrao = escala != 96;
            d.NovaEscala = escala;
            for (const TDadosEventoDANFe* e : {&cancelamento, &carta}) {
                EventoPreparado f;
                // Preparar fills the form from the event and the note and has to run before
                // Prepare, which lays it out. A new form for each combination starts without an
                // earlier layout.
                f.Preparar(&d, *e, n.get());
                f.RLEvento.Prepare();
                // Comparing the joined list with an empty string, rather than testing for
                // emptiness, makes a failure print the offending texts and their coordinates.
                EXPECT_EQ(TextosCortados(f.RLEvento).join(u'\n'), QString()) << int(e->tpEvento);
            }
            InutilizacaoPreparada i;
            i.Preparar(&d, inut, n.get());
            i.RLNFeInut.Prepare();
            EXPECT_EQ(TextosCortados(i.RLNFeInut).join(u'\n'), QString());
        }
}
