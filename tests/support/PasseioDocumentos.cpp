/*
 * Issues fiscal documents drawn by a seeded generator through the program's own screens (the NF-e
 * entry form, the counter, the purchases import) against a fake SEFAZ held in the process, and
 * compares each authorised XML with the schema, its signature and a calculator that is told the
 * same facts. Preparar writes the shop, its recipients and its products, and fills in memory the
 * list the calculator will be told about. Sales from the entry form and purchases leave their
 * lines in `vendas` and `compras`; Devolucao draws on those lines and records what each return
 * took, so later steps depend on earlier ones. The regime in force (`crt`, `simples`) is shared by
 * the flows and must be set before a document is built or checked. Because one generator feeds
 * every choice, adding, removing or reordering a draw changes all that a seed gives after it.
 */
#include "support/PasseioDocumentos.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QFile>
#include <random>

#include "App.SQL.h"
#include "Classe.Criptografia.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "IDBEdit.h"
#include "RLPDFFilter.h"
#include "SqlScript.h"
#include "support/CalculadoraFiscal.h"
#include "support/BalcaoNaSefaz.h"
#include "support/CertificadosTeste.h"
#include "support/DialogAnswerer.h"
#include "support/EsquemaNFe.h"
#include "support/FakeSefaz.h"
#include "support/InscricaoEstadualTeste.h"
#include "support/ModuloNFeNaSefaz.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"
#include "uCadNFe.h"
#include "uModuloNFe.h"
#include "NFeEntrada.h"
#include "uNFeEntrada.h"
#include "uTransmitirNFe.h"
#include "NFCeManutencao.h"
#include "component/CrvNFe.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/TestEnv.h"
#include "support/VigiaModal.h"
#include "uPDV.h"
#include "uPDVDialogos.h"
#include "uPgtoPDV.h"

namespace caravo::test {
namespace {

// Classes of differences the program's calculation still shows, each line going with its mend.
const std::vector<const char*> kConhecidas = {};

// The tally lives in a function's static, so it adds up over all the walks of the process rather
// than over one object. Being a QMap it is listed in the order of its keys.
QMap<QString, int>& Contagem()
{
    static QMap<QString, int> m;
    return m;
}

// Reads a number as the XML writes it, with a point for the decimals. Text meant for a screen's
// field goes the other way, through ToBR, with a comma.
Currency M(const QString& t) { return Currency::ParseXml(t); }
Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

// Gives the first column of the first row, trimmed. No row gives an empty string, so callers ask
// isEmpty() whether something exists, and toInt() on it reads as 0, which they take for "not
// found".
QString Texto(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = AbrirQuery(sql, p);
    return q->IsEmpty() ? QString() : q->Fields(0).AsString().trimmed();
}

// A figure of the database as it holds it.
Currency Valor(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = AbrirQuery(sql, p);
    // No row and a null both read as zero, so a caller cannot tell a missing figure from a stated
    // zero here.
    return q->IsEmpty() || q->Fields(0).IsNull() ? Currency(0) : q->Fields(0).AsCurrency();
}

// A state's capital and its IBGE code, for the recipients' addresses.
struct Praca
{
    const char* uf;
    const char* cidade;
    // Seven digits, of which the first two are the state's code: 3550308 / 100000 = 35, which
    // opens the access keys built below.
    int ibge;
    const char* cep;
};
// The order counts. The shop's state is drawn by index, the recipients' codes are given out in
// this order from 10 on, and the first entry is what PracaDe falls back to. SP must stay first, as
// the purchases set up in Preparar name recipient 10 as their supplier and carry SP's code in
// their keys.
const Praca kPracas[] = {{"SP", "SAO PAULO", 3550308, "01310-100"},   {"RJ", "RIO DE JANEIRO", 3304557, "20010-000"},
                         {"PR", "CURITIBA", 4106902, "80010-000"},    {"MG", "BELO HORIZONTE", 3106200, "30110-000"},
                         {"BA", "SALVADOR", 2927408, "40010-000"},    {"ES", "VITORIA", 3205309, "29010-000"},
                         {"GO", "GOIANIA", 5208707, "74003-010"},     {"PA", "BELEM", 1501402, "66010-000"},
                         {"PE", "RECIFE", 2611606, "50010-000"},      {"MT", "CUIABA", 5103403, "78005-000"},
                         {"AM", "MANAUS", 1302603, "69005-000"},      {"DF", "BRASILIA", 5300108, "70040-010"},
                         {"AC", "RIO BRANCO", 1200401, "69900-000"},  {"AL", "MACEIO", 2704302, "57020-000"},
                         {"AP", "MACAPA", 1600303, "68900-000"},      {"CE", "FORTALEZA", 2304400, "60060-000"},
                         {"MA", "SAO LUIS", 2111300, "65010-000"},    {"MS", "CAMPO GRANDE", 5002704, "79002-000"},
                         {"PB", "JOAO PESSOA", 2507507, "58010-000"}, {"PI", "TERESINA", 2211001, "64000-000"},
                         {"RN", "NATAL", 2408102, "59025-000"},       {"RS", "PORTO ALEGRE", 4314902, "90010-000"},
                         {"RO", "PORTO VELHO", 1100205, "76801-000"}, {"RR", "BOA VISTA", 1400100, "69301-000"},
                         {"SC", "FLORIANOPOLIS", 4205407, "88010-000"}, {"SE", "ARACAJU", 2800308, "49010-000"},
                         {"TO", "PALMAS", 1721000, "77001-000"}};

// A state that is not in the table gives the first entry, SP, rather than an error, so a mistyped
// state shows up as São Paulo's city and code.
const Praca& PracaDe(const QString& uf)
{
    for (const Praca& p : kPracas)
        if (uf == QLatin1String(p.uf))
            return p;
    return kPracas[0];
}

// A CNPJ's or CPF's check digits (modulo 11) after `base`.
QString ComDigitos(QString base, int pesoMaximo)
{
    // Two passes, the second one counting the digit the first one added. With the CPF base
    // 111444711 the first sum is 132, remainder 0, digit 0; with that 0 appended the second sum is
    // 156, remainder 2, digit 9.
    for (int d = 0; d < 2; ++d) {
        int soma = 0, peso = 2;
        for (int i = base.size() - 1; i >= 0; --i) {
            soma += base.at(i).digitValue() * peso;
            // The weights climb from 2 at the rightmost digit and start over after `pesoMaximo`. A
            // CNPJ passes 9 and wraps; a CPF passes 11, which its ten digits reach at the last one
            // on the second pass, so it does not wrap.
            peso = peso == pesoMaximo ? 2 : peso + 1;
        }
        // A remainder of 0 or 1 would give 11 or 10, which is no single digit, so the rule makes
        // both 0.
        const int r = soma % 11;
        base += QString::number(r < 2 ? 0 : 11 - r);
    }
    return base;
}

// A supplier's key for the purchase `codigo` from a supplier in `uf`: state, month, CNPJ, model,
// series, number, emission, code, then its check digit.
QString ChaveDeCompra(int codigo, const QString& uf = QStringLiteral("SP"))
{
    // The pieces add up to 43 digits: 2 of the state, 25 fixed, 7 of the code padded with zeros
    // and 9 fixed. The document's number has nine digits, two of them closing the first fixed
    // piece, so a `codigo` of more than seven digits would make the key too long.
    const QString k43 = QString::number(PracaDe(uf).ibge / 100000) + QStringLiteral("2601998887770001665500100")
        + QStringLiteral("%1").arg(codigo, 7, 10, QLatin1Char('0')) + QStringLiteral("112345678");
    int soma = 0, peso = 2;
    for (int i = k43.size() - 1; i >= 0; --i) {
        soma += k43.at(i).digitValue() * peso;
        // The same modulo 11 as a CNPJ's, weights 2 to 9 from the right, but a key has a single
        // check digit.
        peso = peso == 9 ? 2 : peso + 1;
    }
    return k43 + QString::number(soma % 11 < 2 ? 0 : 11 - soma % 11);
}

// A product as the walk knows it. The same values are written to its row in CAD_PRODUTOS and kept
// in `fiscal`, which is what the calculator is told; if the two ever part, every document with the
// product shows differences that are not the program's.
struct Produto
{
    int codigo = 0;
    // What is typed to add the product, in the entry form and at the counter alike, and, with an F
    // before it, its code on a supplier's note.
    QString referencia;
    Currency preco;
    ProdutoFiscal fiscal;
    QString descricao;
    bool pesado = false; // sold by weight: the counter sells the others whole
};

// A recipient, also used as the supplier of a purchase. The list of them is filled in Preparar and
// not changed after, so references and pointers into it hold for the whole walk.
struct Cliente
{
    int codigo = 0;
    QString uf;
    // Written to the row as CONTRIBUINTE_ICMS 1 or 9. The contributors are the ones with a CNPJ
    // and a state registration, and so the ones purchases can come from.
    bool contribuinte = true;
    QString documento; // CNPJ or CPF, digits
};

// An authorised document's line as it was stated, and what its returns took since.
struct Linha
{
    int produto = 0; // index into the walk's products
    Currency quantidade;
    // The line's totals, not unit values, under the XML's tag names ("vBC", "vICMS"). They are
    // what was stated, so a return is measured against the document and not against a fresh
    // calculation.
    QMap<QString, Currency> figuras;
    // The quantity given back so far. A line can be returned while this is below `quantidade`.
    Currency devolvida;
    // The sum, for each figure, of what earlier returns stated. It lets the last return be
    // measured by what is left rather than by a new share, which would lose or gain cents.
    QMap<QString, Currency> devolvidas;
    Currency valorUnitario;
};

// A document that a return can name: a sale authorised from the entry form, or a purchase. Counter
// sales are not kept as one, so they are not returned by the walk.
struct Referenciavel
{
    // Typed into the return's form as the referenced key. For a sale it is also what finds its
    // row, to see whether it still stands authorised.
    QString chave;
    int cliente = 0; // the recipient of a return of it
    bool compra = false;
    int crt = 3;     // the company's regime when it was issued
    QList<Linha> linhas;
};

const char* const kFiguras[] = {"vDesc", "vBC", "vICMS", "vBCST", "vICMSST", "vFCP", "vFCPST", "vIPI", "vPIS", "vCOFINS"};

// Picks from an item's map of "group.tag" texts the figures a return has to give back, under their
// bare tag names.
QMap<QString, Currency> FigurasDaLinha(const QMap<QString, QString>& x)
{
    static const QMap<QString, QString> onde = {
        {QStringLiteral("vDesc"), QStringLiteral("prod.vDesc")},     {QStringLiteral("vBC"), QStringLiteral("ICMS.vBC")},
        {QStringLiteral("vICMS"), QStringLiteral("ICMS.vICMS")},     {QStringLiteral("vBCST"), QStringLiteral("ICMS.vBCST")},
        {QStringLiteral("vICMSST"), QStringLiteral("ICMS.vICMSST")}, {QStringLiteral("vFCP"), QStringLiteral("ICMS.vFCP")},
        {QStringLiteral("vFCPST"), QStringLiteral("ICMS.vFCPST")},   {QStringLiteral("vIPI"), QStringLiteral("IPI.vIPI")},
        {QStringLiteral("vPIS"), QStringLiteral("PIS.vPIS")},        {QStringLiteral("vCOFINS"), QStringLiteral("COFINS.vCOFINS")},
        {QStringLiteral("vBCSTRet"), QStringLiteral("ICMS.vBCSTRet")}, {QStringLiteral("vICMSSTRet"), QStringLiteral("ICMS.vICMSSTRet")},
        {QStringLiteral("vFrete"), QStringLiteral("prod.vFrete")},   {QStringLiteral("vSeg"), QStringLiteral("prod.vSeg")},
        {QStringLiteral("vOutro"), QStringLiteral("prod.vOutro")}};
    QMap<QString, Currency> f;
    // A tag the item lacks is left out of the result, not put in as zero, so contains() tells "not
    // stated" from "stated as 0.00". A caller that needs the zeros adds them itself, as
    // CompraImportada does.
    for (auto it = onde.begin(); it != onde.end(); ++it)
        if (!x.value(it.value()).isEmpty())
            f.insert(it.key(), M(x.value(it.value())));
    return f;
}

// Setting a QLineEdit's text from code does not emit textEdited, which Qt keeps for what a user
// types, so it is emitted by hand for whatever the dialog does on typing.
void Codigo(TIDBEditDialog* e, const QString& t)
{
    e->Edit->setText(t);
    emit e->Edit->textEdited(t);
}

// Like Codigo for a combo box: setCurrentIndex emits no activated signal, so the choice is
// announced as a user's pick would be. The option is found by its text, and a missing one throws,
// which Passo and Documento turn into a difference.
void Escolher(QComboBox* c, const QString& texto)
{
    const int i = c->findText(texto);
    if (i < 0)
        throw std::runtime_error(("sem a opção " + texto).toStdString());
    c->setCurrentIndex(i);
    emit c->activated(i);
}

} // namespace

// The whole walk: the random source, the shop as written to the database, the documents that can
// be returned, and the fakes and screens in use. Members are destroyed in reverse order, so
// `sefaz`, declared before `dm` and `balcao`, outlives the components built on it.
struct PasseioDocumentos::Estado
{
    unsigned semente = 0;
    // The single source of chance. Several draws depend on earlier ones through `&&`, `||` and
    // `?:`, so even the order of the terms in a condition is part of what a seed means.
    std::mt19937 rng;
    QStringList diario;
    int passos = 0;
    // Documents that got as far as the comparison, with or without differences. A step refused
    // earlier counts in `passos` and not here.
    int documentos = 0;
    int figuras = 0;
    FakeSefaz sefaz;
    // Answers the program's message boxes. It is cleared before an action so that the last text it
    // holds, quoted in a failure, belongs to that action.
    DialogAnswerer respostas;
    // A local listener whose address is given to the program through the environment, so its look
    // at the internet stays on this machine.
    QTcpServer internet;
    std::unique_ptr<TdmNFe> dm;
    std::unique_ptr<BalcaoNaSefaz> balcao; // the counter's components at the fake SEFAZ
    std::unique_ptr<TFrmPDV> tela;
    QStringList catalogoProprio; // the screens the walk put in the rights catalogue
    // Lines refer to a product by its index here, so nothing may be removed or moved once Preparar
    // has filled it.
    QList<Produto> produtos;
    QList<Cliente> clientes;
    // Venda adds to the first; Preparar, NovaCompra and CompraImportada add to the second. Entries
    // used up by returns stay and are passed over by Devolucao.
    QList<Referenciavel> vendas, compras;
    // True for CRT 1 alone and kept in step by Regime. A company over the sublimit (CRT 2) is
    // worked out as a normal one, so it is false there.
    bool simples = false;
    // Whether the company's row has a column for the credit rate: -1 not looked up yet, 0 no, 1
    // yes.
    int colunaDoCredito = -1;
    int crt = 3; // the company's regime as its row states it: 1 simple national, 2 over the sublimit, 3 normal
    // One value for the program's settings and for the calculator, so a difference in the credit
    // comes from the calculation and not from the rate.
    const Currency creditoSN = M("2.56");
    int regimeFixo = -1;  // 1 simple national, 0 normal; -1 drawn
    int internaFixa = -1; // 1 a recipient in the shop's state, 0 in another; -1 drawn
    QString uf = QStringLiteral("SP"); // the shop's state, where its documents go out from
    std::unique_ptr<TFrmNfeEntrada> entrada; // the purchases screen
    QString pastaCompras;                    // where the suppliers' notes are saved
    // Shared by the purchases written as rows and the imported ones, giving codes from 1001 on.
    // Those set up in Preparar use 500 plus the product's code, 600 to 615 at most, so the two
    // ranges do not meet.
    int proximaCompra = 1;
    QStringList tabelaDiferente; // the shipped states' rates unlike the laws', told on the first document

    // Gives 0 to n - 1. `n` must be at least 1: an empty range is undefined for the distribution,
    // so callers drawing from a list make sure it is not empty.
    int Sorteio(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // Chance(35) is true for the draws 0 to 34. It takes one draw whatever the outcome.
    bool Chance(int porcento) { return Sorteio(100) < porcento; }
    // Returns a reference into the braces' temporary array, which lives until the end of the
    // calling expression. The callers copy the value at once; binding the result to a reference
    // would leave it dangling.
    template <class T>
    const T& Um(std::initializer_list<T> l) { return *(l.begin() + Sorteio(int(l.size()))); }
    // The indent puts the note under the "document N:" heading that Passo or Documento wrote
    // before it.
    void Anotar(const QString& t) { diario << QStringLiteral("  ") + t; }

    // Writes the shop in the order its parts need each other: tables emptied, company and
    // terminal, rights, recipients, products, purchases with retained tax, then the login, the
    // settings and the fakes. A state given by the caller saves the draws for it, so the same seed
    // with and without one gives different products.
    void Preparar(const QString& ufDaLoja)
    {
        // the shop's state: a quarter of the walks in SP, the others in any state
        if (!ufDaLoja.isEmpty())
            uf = ufDaLoja;
        else if (!Chance(25))
            uf = QLatin1String(kPracas[Sorteio(int(std::size(kPracas)))].uf);
        const Praca& loja = PracaDe(uf);
        pastaCompras = NovaPastaTemporaria(QStringLiteral("passeio-compras"));
        // SP's registration is the one the suppliers' notes in the tests are addressed to
        const QString ieLoja = uf == QLatin1String("SP") ? QStringLiteral("110042490114") : InscricaoEstadualValida(uf, semente);
        // Lines go before the headers they belong to. The tables are emptied whole, since the
        // codes written below are fixed (recipient 1 and those from 10, products from 100,
        // purchases from 600) and would clash with rows already there; the database has to be one
        // that can be thrown away.
        for (const char* t : {"VENDAS_ITENS", "VENDAS", "NFE_CHAVES", "NFE_INUTILIZACOES", "FIN_CTARECEBER", "COMPRAS_ITENS", "COMPRAS",
                              "CAD_PRODUTOS", "CAD_CLIENTES", "CAD_FORMAPAGTO", "CONFIG_EMPRESAS", "CAIXA", "CAIXA_MOVIMENTO",
                              "CONTA_CORRENTE_MOVIMENTO", "PEDIDOS_ITENS", "PEDIDOS"})
            ExecComoDono(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        {
            // the CFOP table as the schema update ships it
            TSqlScript script(ConexaoPrincipal()->Database(), TModoScript::Estrito);
            // The script stops at its first fatal error, and the set-up ends there with the
            // script's own description: without the CFOP rows the forms would refuse documents for
            // a reason far from the cause.
            if (!script.Executar(ScriptAtualizacaoSql(37)))
                throw std::runtime_error(TSqlScript::Descrever(script.FalhaFatal()).toStdString());
        }
        ExecComoDono("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('84212300', 'FILTROS') MATCHING (CODIGO)");
        ExecComoDono("DELETE FROM CAD_IBPT");
        // The 10, 20 and 18 here are repeated in each product's fiscal data further down, where
        // the calculator gets them. Changing one side alone makes the approximate burden differ on
        // every item.
        ExecComoDono("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
                     "VALUES ('84212300', '', 10, 20, 18, 0)");
        // the states' rates are the ones the program shipped (and its upgrades mended), never the
        // calculator's: where the two differ the first document says so
        if (!Texto(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ALIQUOTAS_UF'")).isEmpty())
            for (const AliquotasDoEstado& a : AliquotasDosEstados()) {
                // Both rates are cast to two decimals so that the text has the shape of the
                // calculator's below, such as "18.00/2.00". A state with no row, or with a null in
                // either rate, gives an empty text and is told as having none.
                const QString gravada = Texto(QStringLiteral("SELECT CAST(ALIQ_INTERNA AS NUMERIC(5,2)) || '/' || "
                                                             "CAST(ALIQ_FCP AS NUMERIC(5,2)) FROM ALIQUOTAS_UF WHERE UF = :U"),
                                              {{"U", a.uf}});
                const QString lei = a.interna.ToXml(2) + u'/' + a.fcp.ToXml(2);
                // Kept aside and not thrown: the next document returns these lines once, ahead of
                // its own differences.
                if (gravada != lei)
                    tabelaDiferente << QStringLiteral("ALIQUOTAS_UF de %1: gravada %2, pela lei %3 (%4)")
                                           .arg(a.uf, gravada.isEmpty() ? QStringLiteral("nenhuma") : gravada, lei, a.fonte);
            }
        const CertificadoTeste& cert = CertificadoEmpresaTeste();
        // The regime goes in as 3, the value `crt` starts with. The two must agree, because Regime
        // does nothing when asked for the regime it believes is in force. The certificate's
        // password is encrypted as the program keeps it.
        ExecComoDono("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, "
                     "END_NUMERO, EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, END_IDPAIS, END_NOMEPAIS, "
                     "REGIME_TRIB, NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, NFE_SEQUENCIA, FK_CONTADOR, "
                     "INSC_MUNICIPAL, NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO, PIX_IDBANCO, NFCE_SEQUENCIA, "
                     "NFCE_IDCSC, NFCE_CSC, NFE_CFOP_DENTRO_ET, SATNFCE, CONF_ESTOQUENEGATIVO) "
                     "VALUES (1, 'AUTOPECAS EXEMPLO LTDA', 'Autopecas Exemplo', '11222333000181', :IE, 'RUA DAS FLORES', "
                     "'100', 'CENTRO', :CEP, '1133334444', :IBGE, :CID, :UF, 1058, 'BRASIL', 3, '1', '1', "
                     "'55', '1', 0, 0, '', :A, :S, 'openssl', 9, 0, '000001', 'CSCTESTE0123456789', 5102, 'NFCE', 'SIM')",
                     {{"A", cert.arquivoPFX},
                      {"S", TCriptografia::Criptografar(QString::fromLatin1(cert.senha))},
                      {"IE", ieLoja},
                      {"CEP", QLatin1String(loja.cep)},
                      {"IBGE", loja.ibge},
                      {"CID", QLatin1String(loja.cidade)},
                      {"UF", uf}});
        Anotar(QStringLiteral("the shop in %1, registration %2").arg(uf, ieLoja));
        // The one form of payment, whose code 1 is what Cabecalho types into every note.
        ExecComoDono("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (1, 'DINHEIRO', 'FPDINHEIRO')");
        // the counter: a fiscal terminal printing to a file, the consumer, the counter's screen granted
        ExecComoDono("DELETE FROM CONFIG_TERMINAIS");
        // The name PDV01 ties several places together: the terminal chosen below, the register
        // opened on it and the counter's queries for its own sales. The printer's port is a file
        // in a temporary folder, so printing needs no device.
        ExecComoDono("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL, ABRIRGAVETA, NFCE_DANFE, MODELOESCPOS, PORTAESCPOS) "
                     "VALUES ('PDV01', 1, 'FISCAL', 'NAO', 'PDV', 'ppEscPosEpson', :P)",
                     {{"P", NovaPastaTemporaria(QStringLiteral("passeio-docs")) + QStringLiteral("/pdv.prn")}});
        // The consumer's code, 1, lies outside the range of the drawn recipients and is the one
        // Balcao uses for the operation it describes to the calculator.
        ExecComoDono("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (1, 'CONSUMIDOR', '')");
        ExecComoDono("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (3, 'NFE', 'NFE', 'SIM') MATCHING (CODIGO)");
        // the screens in the rights catalogue (a screen no row names grants nothing); the rows the
        // walk adds go when it ends
        for (const char* tela : {"TFrmPDV|PDV", "TFrmCaixa|Caixa", "TFrmNotaFiscal|Notas Fiscais"}) {
            const QStringList t = QString::fromLatin1(tela).split(u'|');
            // A screen already in the catalogue is left alone and not noted, so that Encerrar
            // deletes the rows the walk added and no others.
            if (!Texto(QStringLiteral("SELECT 1 FROM FORMULARIO WHERE NOME_FORMULARIO = :N"), {{"N", t[0]}}).isEmpty())
                continue;
            ExecComoDono("INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES (:N, :T)", {{"N", t[0]}, {"T", t[1]}});
            catalogoProprio << t[0];
        }
        ExecComoDono("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 3");
        // One row of rights for each screen the catalogue holds at this moment, so the missing
        // screens have to be added before this runs.
        ExecComoDono("INSERT INTO PERMISSAO_USUARIO (IDEMPRESA, IDFORMULARIO, IDUSUARIO, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR, "
                     "PERMISSAO_INCLUIR, PERMISSAO_VISUALIZAR) SELECT 1, F.IDFORMULARIO, 3, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO F");
        // recipients: a contributor and a consumer in the shop's state and in others
        int codigo = 10;
        // Codes run from 10, two for each state in the table's order: even ones contributors, odd
        // ones consumers. SP takes 10 and 11, RJ 12 and 13, and so on up to 63. Every state thus
        // has both kinds, and no later search for a recipient inside or outside the shop's state
        // comes back empty.
        for (const Praca& p : kPracas)
            for (bool contribuinte : {true, false}) {
                // The recipient's code is part of the number's base, so no two share a document.
                // Code 10 gives the CNPJ base 11444710 followed by branch 0001, and code 11 the
                // CPF base 111444711; the check digits follow.
                const QString doc = contribuinte ? ComDigitos(QStringLiteral("%1").arg(11444700 + codigo, 8, 10, QLatin1Char('0')) + QStringLiteral("0001"), 9)
                                                 : ComDigitos(QStringLiteral("%1").arg(111444700 + codigo, 9, 10, QLatin1Char('0')), 11);
                const bool interna = QLatin1String(p.uf) == uf;
                ExecComoDono("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, FONE, END_ENDERECO, "
                             "END_NUMERO, END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE, ATIVO, CFOP) VALUES (:C, :N, :D, :K, :IE, "
                             "'32221111', 'Avenida Brasil', '200', 'Centro', :CEP, :CID, :UF, :IBGE, 'SIM', :CFOP)",
                             {{"C", codigo},
                              {"N", QStringLiteral("%1 %2").arg(contribuinte ? QStringLiteral("Comercial") : QStringLiteral("Consumidor"), QLatin1String(p.uf))},
                              {"D", doc},
                              {"K", contribuinte ? QStringLiteral("1") : QStringLiteral("9")},
                              {"IE", contribuinte ? QVariant(InscricaoEstadualValida(QLatin1String(p.uf), semente * 100 + codigo)) : QVariant()},
                              {"CEP", QLatin1String(p.cep)},
                              {"CID", QLatin1String(p.cidade)},
                              {"UF", QLatin1String(p.uf)},
                              {"IBGE", p.ibge},
                              {"CFOP", interna ? 5102 : 6102}});
                // Kept with the same state, kind and document as the row just written, as the
                // calculator and the checks on the XML rely on this copy.
                clientes << Cliente{codigo, QLatin1String(p.uf), contribuinte, doc};
                ++codigo;
            }
        // products of every CST and CSOSN, with and without reduction, FCP, MVA and IPI; the last two
        // on purpose: goods with their own poverty fund under CST 00 (whose returns give it back on
        // the ICMS base, ICMS00 having no FCP base of its own) and a deferral (CST 51)
        const int csts[] = {0, 10, 20, 30, 40, 41, 50, 60, 70, 90};
        const int csosns[] = {101, 102, 103, 201, 202, 203, 300, 400, 500, 900};
        // The ten CSTs go round by index: products 100 to 109 take one each and 110 to 113 repeat
        // the first four, while 114 and 115 are overwritten below. CST 60 falls on product 106 in
        // every walk, so there is at least one purchase with retained tax.
        for (int i = 0; i < 16; ++i) {
            Produto p;
            p.codigo = 100 + i;
            p.referencia = QStringLiteral("R%1").arg(p.codigo);
            p.descricao = QStringLiteral("PECA %1").arg(p.codigo);
            ProdutoFiscal& f = p.fiscal;
            f.cst = csts[i % 10];
            // Adding a draw of ten and taking the remainder makes each CSOSN equally likely for
            // each product, so one walk may lack some of them; it takes several seeds to meet all
            // ten.
            f.csosn = csosns[(i * 3 + Sorteio(10)) % 10];
            f.origem = Sorteio(9); // 0 to 8: national, imported and the import-content grades
            f.aliquota = Um({M("18"), M("12"), M("7"), M("25")});
            // The conditional binds more loosely than `||`, so this reads: CST 20 or 70, or half
            // of the CST 90 products, get a reduction and the rest get zero. The chance is drawn
            // for CST 90 alone, which makes the number of draws depend on the CST.
            f.reducaoBC = Em({20, 70}, f.cst) || (f.cst == 90 && Chance(50)) ? Um({M("33.33"), M("10"), M("41.67")}) : Currency(0);
            // Codes that charge ST under either regime get a margin without a draw; three in ten
            // of the other products carry one as well. The company changes regime during a walk,
            // so a product needs what both its CST and its CSOSN call for.
            f.mva = Em({10, 30, 70}, f.cst) || Em({201, 202, 203}, f.csosn) || Chance(30) ? Um({M("40"), M("35"), M("71.78")}) : Currency(0);
            // the ST base reduced where the state's agreement reduces it
            f.reducaoBCST = f.cst == 70 || ((Em({10, 30}, f.cst) || Em({201, 202, 203}, f.csosn)) && Chance(30))
                ? Um({M("33.33"), M("20"), M("41.67")})
                : Currency(0);
            f.fcp = Chance(35) ? M("2") : Currency(0);
            // IPI code 50 is a taxed output and 53 an untaxed one, so the rate is zero for the
            // second. PIS and COFINS below go the same way: 1 with a rate, 7 without.
            f.cstIpi = Chance(30) ? 50 : 53;
            f.aliquotaIpi = f.cstIpi == 50 ? Um({M("5"), M("10")}) : Currency(0);
            f.cstPis = Chance(70) ? 1 : 7;
            f.aliquotaPis = f.cstPis == 1 ? M("1.65") : Currency(0);
            f.cstCofins = f.cstPis;
            f.aliquotaCofins = f.cstCofins == 1 ? M("7.6") : Currency(0);
            // Product 114. What was drawn for it is overwritten only after the draws were made,
            // and the fields a CST 00 has no use for are cleared, or the row would carry a margin
            // or a reduction meant for the CST it had.
            if (i == 14) {
                f.cst = 0;
                f.csosn = 102;
                f.reducaoBC = f.mva = f.reducaoBCST = Currency(0);
                f.fcp = M("2");
            } else if (i == 15) {
                // the deferred share is the state's (pDif); the FCP of a deferral is not drawn (see
                // docs/tributos.md, "Not covered")
                f.cst = 51;
                f.csosn = 900;
                f.reducaoBC = Chance(50) ? M("33.33") : Currency(0);
                f.mva = f.reducaoBCST = f.fcp = Currency(0);
                // The share of the ICMS put off. At 100 nothing is left to pay on the operation;
                // at 66.67 an ICMS of 18.00 puts off 12.00 and leaves 6.00.
                f.diferimento = Um({M("33.33"), M("100"), M("66.67")});
            }
            // the approximate burden of its NCM, the table's row above
            f.tributosAproximados = true;
            f.tributoNacional = M("10");
            f.tributoImportado = M("20");
            f.tributoEstadual = M("18");
            // Raw values are ten-thousandths, so a count of cents times 100 makes a price without
            // fractions of a cent: 99 × 100 = 9900 is 0,99.
            p.preco = Currency::FromRaw((99 + Sorteio(25000)) * 100); // 0,99 to 250,98
            // Every second product, 101, 103 and so on, is sold by weight. Balcao cuts the
            // quantity of the others to whole units.
            p.pesado = i % 2 == 1;
            // Each fiscal column takes its value from `p.fiscal`, with four decimals for the
            // rates; ALIQ_ICMS1 is the one that holds the margin (MVA). A new fiscal field has to
            // be set in both places.
            ExecComoDono("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, "
                         "ESTOQUESALDO, ID_NCM, ATIVO, ID_CST_ORIGEM, ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, "
                         "ID_CST_COFINS, EXTIPI, ALIQ_ICMS, ALIQ_ICMS1, ALIQ_IPI, ALIQ_PIS, ALIQ_COFINS, REDBC_ICMS, REDBC_ICMSST, ALIQ_ICMS_FCP, "
                         "PDIF_ICMS, CFOP_DENTRO_ESTADO, CFOP_FORA_ESTADO, BALANCA) VALUES (:C, 1, :R, :D, 'UN', :P, 1, 100000, '84212300', 'SIM', "
                         ":O, :CST, :CSOSN, :IPI, :PIS, :COF, '', :A, :MVA, :AIPI, :APIS, :ACOF, :RED, :REDST, :FCP, :DIF, 5102, 6102, :B)",
                         {{"C", p.codigo},
                          {"B", p.pesado ? QStringLiteral("SIM") : QStringLiteral("NAO")},
                          {"R", p.referencia},
                          {"D", p.descricao},
                          {"P", p.preco.ToXml(2)},
                          {"O", f.origem},
                          {"CST", f.cst},
                          {"CSOSN", f.csosn},
                          {"IPI", f.cstIpi},
                          {"PIS", f.cstPis},
                          {"COF", f.cstCofins},
                          {"A", f.aliquota.ToXml(4)},
                          {"MVA", f.mva.ToXml(4)},
                          {"AIPI", f.aliquotaIpi.ToXml(4)},
                          {"APIS", f.aliquotaPis.ToXml(4)},
                          {"ACOF", f.aliquotaCofins.ToXml(4)},
                          {"RED", f.reducaoBC.ToXml(4)},
                          {"REDST", f.reducaoBCST.ToXml(4)},
                          {"FCP", f.fcp.ToXml(4)},
                          {"DIF", f.diferimento.ToXml(4)}});
            // The loop below changes this list's own entries to add the retained figures, which
            // the rows just written do not hold.
            produtos << p;
        }
        // what the shop bought with the ST retained before (CST 60, CSOSN 500): one purchase each,
        // the figures its sales state as retained; it can be returned to the supplier too
        for (int i = 0; i < produtos.size(); ++i) {
            Produto& p = produtos[i];
            // Either code is enough: a product with CST 60 needs the figures under the normal
            // regime, one with CSOSN 500 under the simple national, and the company may be in
            // either when it is sold.
            if (p.fiscal.cst != 60 && p.fiscal.csosn != 500)
                continue;
            const int codigo = 500 + p.codigo;
            // Besides telling the calculator to expect the retained figures, this keeps the
            // product out of later purchases, so that they come from this one purchase and not
            // from an average of several.
            p.fiscal.temRetido = true;
            p.fiscal.aliquotaRetida = M("18"); // the purchase's PST below
            // For a price of 100.00 the retained base is 110.00 a unit. The retained tax is 18 %
            // of that, 19.80, less the supplier's own 12 % on a cost of 80.00, 9.60, which leaves
            // 10.20.
            p.fiscal.bcRetidoUnidade = Percentual(p.preco, M("110"));
            p.fiscal.stRetidoUnidade = Percentual(p.fiscal.bcRetidoUnidade, M("18")) - Percentual(Percentual(p.preco, M("80")), M("12"));
            ExecComoDono("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (:C, 1, 10, "
                         "CURRENT_DATE, :N, :K, 'SIM')",
                         {{"C", codigo}, {"N", QString::number(codigo)}, {"K", ChaveDeCompra(codigo)}});
            // Ten units, all still in balance, with the retained base and tax written for the
            // whole line, ten times the unit's. PST is the 18 that the product's retained rate
            // repeats.
            ExecComoDono("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, DESCONTO_VLR, ICMS, "
                         "ICMS_BASECALCULO, ICMS_VALOR, PST, VBCSTRET, VICMSSTRET, IDCSTICMS) VALUES (:C, :P, 10, 10, :U, :T, 0, 0, 0, 0, 18, "
                         ":B, :S, 60)",
                         {{"C", codigo},
                          {"P", p.codigo},
                          {"U", Percentual(p.preco, M("80")).ToXml(2)},
                          {"T", (Percentual(p.preco, M("80")) * 10).ToXml(2)},
                          {"B", (p.fiscal.bcRetidoUnidade * 10).ToXml(2)},
                          {"S", (p.fiscal.stRetidoUnidade * 10).ToXml(2)}});
            // Recipient 10 is SP's contributor, which matches the SP code that ChaveDeCompra puts
            // in the key by default.
            Referenciavel c;
            c.chave = ChaveDeCompra(codigo);
            c.cliente = 10;
            c.compra = true;
            // no ST charged on it: a return states none, only the retained figures
            Linha l{i, Currency(10), {}, {}, {}, Percentual(p.preco, M("80"))};
            // The ordinary figures are stated as zero and not left out, and the two retained ones
            // are line totals like those read from an XML, so a return of this purchase is treated
            // as any other.
            l.figuras = {{QStringLiteral("vDesc"), Currency(0)},
                         {QStringLiteral("vBC"), Currency(0)},
                         {QStringLiteral("vICMS"), Currency(0)},
                         {QStringLiteral("vBCST"), Currency(0)},
                         {QStringLiteral("vICMSST"), Currency(0)},
                         {QStringLiteral("vBCSTRet"), p.fiscal.bcRetidoUnidade * 10},
                         {QStringLiteral("vICMSSTRet"), p.fiscal.stRetidoUnidade * 10}};
            c.linhas << l;
            compras << c;
        }
        // The terminal's row was replaced above, so its query is closed and opened again to read
        // the new one under this name.
        BaseDados->NomeTerminal = QStringLiteral("PDV01");
        BaseDados->QryTerminal->Close();
        BaseDados->QryTerminal->Open();
        Usuario->SetID(3);
        Usuario->SetNome(QStringLiteral("NFE"));
        Usuario->UsuarioOnline(QStringLiteral("SIM"));
        Sistema->SetEmpresa(1);
        {
            // the register opened as a set-up (its opening is not what the walk drives)
            TCrvConexao& c = *ConexaoPrincipal();
            // The marker is a Firebird context variable of the transaction, gone at the commit.
            // Setting it, opening the register and committing must therefore stay inside one
            // transaction.
            c.StartTransaction();
            c.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                     "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END"));
            GravarAberturaCaixa(3, 0, QStringLiteral("PDV01"), Currency(), 1);
            c.Commit();
        }
        // Read once the company, the terminal and the user are in place, as the settings come from
        // the rows written above.
        CarregarParametros();
        // The counter's components and the NF-e module both talk to the same fake, so numbers and
        // answers of the two kinds of document are held in one place.
        balcao = std::make_unique<BalcaoNaSefaz>(sefaz);
        dm = ModuloNFeNaSefaz(sefaz);
        sefaz.AutorizarLotes();
        // Printing would otherwise end in a preview window; the hook is put back by Encerrar, as
        // other tests share it.
        GanchosRelatorio().Previsualizar = [](TRLReport&, const std::vector<TRLPagina>&) {};
        // Nothing here takes the connections off the queue, and a QTcpServer stops accepting when
        // it is full (30 by default), after which the program would find itself offline in the
        // middle of a long walk.
        internet.setMaxPendingConnections(1000);
        internet.listen(QHostAddress::LocalHost);
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        // The port was left for the system to choose, so it can be read only after listen().
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
        respostas.Responder(true);
    }

    static bool Em(std::initializer_list<int> l, int v) { return std::find(l.begin(), l.end(), v) != l.end(); }

    // Undoes what Preparar left outside the walk's own members. The screens go first, while the
    // components, the user and the database they work with are still there.
    void Encerrar()
    {
        tela.reset();
        entrada.reset();
        // This runs from the destructor, where an exception that got out would end the process, so
        // a failure of the database is dropped and the rest of the clean-up still happens.
        try {
            Usuario->UsuarioOnline(QStringLiteral("NAO"));
            ExecComoDono("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 3");
            for (const QString& t : std::as_const(catalogoProprio))
                ExecComoDono("DELETE FROM FORMULARIO WHERE NOME_FORMULARIO = :N", {{"N", t}});
        } catch (const std::exception&) {
        }
        balcao.reset();
        dm.reset();
        RestaurarGanchosRelatorio();
        Usuario->SetID(0);
        Usuario->SetLogado(true);
        // The variables would outlast the walk and point the program at a port nobody listens on
        // once the server is destroyed with the other members.
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
    }

    // Over the sublimit (2) a simple-national company pays ICMS as the normal regime does.
    void Regime(int regime)
    {
        // The regime already in force costs neither a write nor a reload. This relies on the
        // company's row having been written with the value `crt` starts from.
        if (regime == crt)
            return;
        crt = regime;
        simples = crt == 1;
        ExecComoDono("UPDATE CONFIG_EMPRESAS SET REGIME_TRIB = :R WHERE EMPRESA = 1", {{"R", crt}});
        // the company's credit rate, where its row keeps one (looked up once: the regime changes
        // from one document to the next)
        if (colunaDoCredito < 0)
            colunaDoCredito = Texto(QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'CONFIG_EMPRESAS' AND "
                                                   "RDB$FIELD_NAME = 'SN_ALIQ_CREDITO'")).isEmpty() ? 0 : 1;
        if (colunaDoCredito == 1)
            ExecComoDono("UPDATE CONFIG_EMPRESAS SET SN_ALIQ_CREDITO = :A WHERE EMPRESA = 1", {{"A", creditoSN.ToXml(2)}});
        // The reload comes before the rate is set by hand below, so that it cannot put the value
        // back to what the row holds.
        CarregarParametros();
        // and where it does not, as the settings hold it
        Parametros->Empresa.REGIME_TRIBALIQ = creditoSN.ToDouble();
    }

    const Cliente& ClientePorCodigo(int codigo) const
    {
        for (const Cliente& c : clientes)
            if (c.codigo == codigo)
                return c;
        // An unknown code gives the first recipient, 10, rather than failing. The counter's
        // consumer, code 1, is not in this list.
        return clientes.first();
    }

    // A quantity of up to 4 decimals, typed as a person types it.
    Currency Quantidade()
    {
        // Four shapes with equal odds: 1 to 5 units; halves from 0,5 to 20; four decimals from
        // 0,1000 to 3,0999; three decimals from 0,001 to 3,000. None can be zero, which the
        // screens would have to refuse.
        switch (Sorteio(4)) {
        case 0: return Currency(1 + Sorteio(5));
        case 1: return Currency::FromRaw((1 + Sorteio(40)) * 5000);       // halves
        case 2: return Currency::FromRaw(1000 + Sorteio(30000));           // 4 decimals
        default: return Currency::FromRaw((1 + Sorteio(3000)) * 10);      // 3 decimals
        }
    }

    // Typed into the grid's cell of the item on `linha` (the items in the order they went in).
    void Digitar(TFrmCadNFe& f, int linha, const char* campo, const QString& texto)
    {
        // Goes through the grid's model with the edit role, as the cell's editor does on leaving
        // it, so what the form does on an edit happens too. The row counts from 0. A refusal
        // throws, and the step ends with that text as its difference.
        QAbstractItemModel* m = f.GridItens->model();
        if (!m->setData(m->index(linha, f.QryVendaItem->ColunaDoCampo(f.QryVendaItem->FieldByName(QLatin1String(campo)))), texto, Qt::EditRole))
            throw std::runtime_error(QStringLiteral("a grade recusou %1 = %2").arg(QLatin1String(campo), texto).toStdString());
    }

    // The form's header past, or why not.
    // `usoProprio`: the note marks the goods as the recipient's to use (VENDAS.CONSUMIDOR_FINAL,
    // which no control of the form shows: set on the note's row before the header posts it).
    QString Cabecalho(TFrmCadNFe& f, int cliente, bool devolucao, const QString& operacao, const QString& cfop,
                      bool usoProprio = false)
    {
        // An empty return means the header was accepted. The note is created first, as the fields
        // and the row need one to write to; the purpose comes before the operation, and the CFOP
        // after both, so that the typed one stands whatever the earlier choices fill in.
        f.show();
        f.NovaNota();
        Codigo(f.edtCliente, QString::number(cliente));
        Codigo(f.edtFormaPagto, QStringLiteral("1"));
        if (devolucao) {
            Escolher(f.cbFinalidade, QStringLiteral("DEVOLUÇÃO"));
            Escolher(f.cbOperacao, operacao);
        }
        Codigo(f.edtCFOP, cfop);
        if (usoProprio)
            f.QryVenda->FieldByName(QStringLiteral("CONSUMIDOR_FINAL")).SetAsString(QStringLiteral("1"));
        // Cleared just before the click, so the text quoted for a refusal is this click's message
        // and not an older one.
        respostas.Limpar();
        f.btnProximoCabecalho->click();
        // The form raises nothing when it refuses; it stays on the page. The page reached is
        // therefore what tells success.
        if (f.PageControl->currentWidget() != f.TabItens)
            return QStringLiteral("cabeçalho recusado: ") + respostas.Ultimo().Texto;
        return {};
    }

    // Transmitted from the form; the XML of the authorised document, or why there is none.
    QByteArray Transmitir(TFrmCadNFe& f, QString& falha)
    {
        // Returns an empty array on failure, with the reason in `falha`; callers test the array.
        // An exception from the transmission is turned into a reason too, so the flow ends as any
        // refusal does.
        respostas.Limpar();
        TTransmissaoNFe t(f, *dm);
        // The pauses between queries are replaced with nothing, so a transmission takes no real
        // time.
        t.Esperar = [](int) {};
        bool ok = false;
        try {
            ok = t.Executar();
        } catch (const std::exception& e) {
            falha = QString::fromUtf8(e.what());
            return {};
        }
        const int nota = f.CodigoNota();
        const QString situacao = Texto(QStringLiteral("SELECT NFE_SITUACAOCODIGO FROM VENDAS WHERE CODIGO = :C"), {{"C", nota}});
        // Success needs both the transmission's own answer and status 100 on the sale's row: what
        // the database holds is what the rest of the program will go by.
        if (!ok || situacao != QLatin1String("100")) {
            falha = QStringLiteral("não autorizada (situação %1): %2").arg(situacao, respostas.Ultimo().Texto.simplified());
            return {};
        }
        // The XML is read from the file the sale's row names, so what is checked is the document
        // as the program stored it and not a copy in memory.
        QFile arq(Texto(QStringLiteral("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO = :C"), {{"C", nota}}));
        if (!arq.open(QIODevice::ReadOnly)) {
            falha = QStringLiteral("sem o arquivo do XML");
            return {};
        }
        return arq.readAll();
    }

    // Gathers what schema, signature and calculator each find, in that order; an empty list means
    // all held. Items must be given in the order of the document's lines, because the calculator
    // pairs them by position.
    QStringList Conferir(const QByteArray& xml, const OperacaoFiscal& op, const QList<ItemFiscal>& itens)
    {
        QStringList d;
        // The schema is that of the NFe alone, so the wrapper with the protocol is cut away: from
        // "<NFe" up to and including the 6 characters of "</NFe>". The search minds the case, so
        // "<nfeProc" is not taken for the start.
        const QString esquema = ErrosNosDoisPacotes(xml.contains("<nfeProc") ? xml.mid(xml.indexOf("<NFe"), xml.indexOf("</NFe>") + 6 - xml.indexOf("<NFe")) : xml);
        if (!esquema.isEmpty())
            d << QStringLiteral("esquema: ") + esquema.left(400);
        // the signature as a receiver checks it: by the XML security library, against the CA
        QString assinatura;
        if (!AssinaturaConfere(xml, QStringLiteral("infNFe"), &assinatura))
            d << QStringLiteral("assinatura: ") + assinatura.left(400);
        ResultadoCalculadora r = ConferirImpostos(xml, op, itens);
        // The one expected complaint is taken out by its exact text, so a change of the
        // calculator's wording would let it through. As that also drops the check on the field,
        // the XML is searched for CRT 2 right after.
        if (crt == 2) {
            // over the sublimit the document states CRT 2 with the normal regime's groups (the
            // contributor's manual, field CRT); the calculator knows CRT 1 and 3 only
            r.diferencas.removeAll(QStringLiteral("CRT 2 para o regime normal"));
            if (!xml.contains("<CRT>2</CRT>"))
                r.diferencas << QStringLiteral("CRT: esperado 2 (acima do sublimite)");
        }
        // Counted whether or not there are differences: the totals tell how much was compared, not
        // how much agreed.
        figuras += r.figuras;
        ++documentos;
        return d + r.diferencas;
    }

    // Describes the operation with the regime as it stands now, so it has to be asked for after
    // Regime and before the next document changes it. Whether a contributor buys for its own use
    // is not known here; Venda adds it.
    OperacaoFiscal Operacao(const Cliente& c) const
    {
        OperacaoFiscal op;
        op.ufEmitente = uf;
        op.ufDestinatario = c.uf;
        op.contribuinte = c.contribuinte;
        op.simplesNacional = simples;
        op.sublimite = crt == 2;
        op.creditoSN = creditoSN;
        return op;
    }

    // A sale typed in the entry form: 1 to 4 products, quantities of up to 4 decimals, line
    // discounts, a surcharge on a line, freight and insurance.
    int RegimeDoDocumento() { return regimeFixo >= 0 ? (regimeFixo == 1 ? 1 : 3) : Chance(35) ? 1 : Chance(20) ? 2 : 3; }
    // Used both in the diary and in the tally's keys, so changing a text splits the counts.
    QString NomeDoRegime() const { return crt == 1 ? QStringLiteral("simple national") : crt == 2 ? QStringLiteral("regime 2") : QStringLiteral("normal"); }

    // One sale from the entry form, end to end: regime and recipient drawn, header, items typed
    // into the grid, totals, transmission, then the check. A refusal at any page ends it with the
    // screen's message as the single difference, and nothing is recorded for a later return.
    QStringList Venda()
    {
        // Left free, the regime is the simple national in 35 of 100 documents, over the sublimit
        // in 13 and normal in 52: the second chance, 20 %, is taken out of the 65 left by the
        // first.
        Regime(RegimeDoDocumento());
        QList<int> candidatos;
        // With `internaFixa` at -1 every recipient qualifies; at 1 those of the shop's state, at 0
        // those of the others. Each state has two recipients, so neither choice is empty.
        for (int i = 0; i < clientes.size(); ++i)
            if (internaFixa < 0 || (clientes.at(i).uf == uf) == (internaFixa == 1))
                candidatos << i;
        const Cliente& c = clientes.at(candidatos.at(Sorteio(candidatos.size())));
        const bool interna = c.uf == uf;
        // a contributor buying for its own use (goods it consumes or keeps, not resells): a final
        // consumer as well, who pays the destination's share itself (LC 87/1996 art. 4º §2º I)
        const bool usoProprio = c.contribuinte && Chance(30);
        auto f = std::make_unique<TFrmCadNFe>();
        QString falha = Cabecalho(*f, c.codigo, false, {}, interna ? QStringLiteral("5102") : QStringLiteral("6102"), usoProprio);
        Anotar(QStringLiteral("sale to %1 (%2, %3), %4 regime").arg(c.codigo).arg(c.uf, c.contribuinte ? (usoProprio ? "contributor, own use" : "contributor") : "consumer",
                                                                       NomeDoRegime()));
        if (!falha.isEmpty())
            return {falha};
        QList<int> escolhidos;
        const int n = 1 + Sorteio(4);
        QList<ItemFiscal> itens;
        // Draws again when a product repeats. It ends because at most 4 are wanted out of 16. The
        // order of entry is the order of the rows in the grid and of the items in the XML, which
        // the check and the record below rely on.
        while (escolhidos.size() < n) {
            const int i = Sorteio(produtos.size());
            if (escolhidos.contains(i))
                continue;
            escolhidos << i;
            const Produto& p = produtos.at(i);
            respostas.Limpar();
            f->AdicionarProduto(p.referencia);
            // The form refuses a product by a message and not by an exception, so the number of
            // rows tells whether it went in; typing into a row that is not there would blame the
            // wrong step.
            if (f->QryVendaItem->RecordCount() != escolhidos.size())
                return {QStringLiteral("produto %1 não entrou: %2").arg(p.referencia, respostas.Ultimo().Texto)};
            const int linha = escolhidos.size() - 1;
            const Currency q = Quantidade();
            Digitar(*f, linha, "QUANTIDADE", q.ToBR(4, false));
            ItemFiscal it{p.fiscal, false, {}, false, {}};
            QString nota = QStringLiteral("    %1 (CST %2 CSOSN %3) × %4").arg(p.referencia).arg(p.fiscal.cst).arg(p.fiscal.csosn).arg(q.ToBR(4, false));
            // The calculator is told the percentage as typed and not the amount the screen
            // reached, so the rounding of the discount is checked as well.
            if (Chance(40)) {
                const Currency pct = Um({M("2.5"), M("10"), M("3"), M("7.25")});
                Digitar(*f, linha, "DESCONTO", pct.ToBR(2, false));
                it.descontoDaLinha = true;
                it.descontoPercentual = pct;
                nota += QStringLiteral(", %1 % off").arg(pct.ToBR(2, false));
            }
            if (Chance(20)) {
                const Currency outros = Currency::FromRaw((1 + Sorteio(999)) * 100);
                // The record number counts from 1, while the grid's row used above counts from 0.
                // The surcharge, 0,01 to 9,99, is set on the row itself and not typed into the
                // grid.
                f->QryVendaItem->SetRecNo(linha + 1);
                f->QryVendaItem->Edit();
                f->QryVendaItem->FieldByName(QStringLiteral("VLR_OUTROS")).SetAsCurrency(outros);
                f->QryVendaItem->Post();
                nota += QStringLiteral(", surcharge %1").arg(outros.ToBR());
            }
            Anotar(nota);
            itens << it;
        }
        if (Chance(40)) {
            // Freight is between 0,01 and 49,99, and insurance comes with it in four of ten cases
            // but not alone.
            f->QryVenda->Edit();
            const Currency frete = Currency::FromRaw((1 + Sorteio(4999)) * 100);
            f->QryVenda->FieldByName(QStringLiteral("VLR_FRETE")).SetAsCurrency(frete);
            Currency seguro;
            if (Chance(40)) {
                seguro = Currency::FromRaw((1 + Sorteio(999)) * 100);
                f->QryVenda->FieldByName(QStringLiteral("VLR_SEGURO")).SetAsCurrency(seguro);
            }
            // The two amounts were set on the note's row without going through a control, so the
            // totals are asked for explicitly.
            f->CalcularTotais();
            Anotar(QStringLiteral("    freight %1, insurance %2").arg(frete.ToBR(), seguro.ToBR()));
        }
        respostas.Limpar();
        f->btnProximoItens->click();
        if (f->PageControl->currentWidget() != f->TabFinalizar)
            return {QStringLiteral("itens recusados: ") + respostas.Ultimo().Texto};
        const QByteArray xml = Transmitir(*f, falha);
        if (xml.isEmpty())
            return {falha};
        // Recorded once the document is authorised and before it is checked, so a sale with
        // differences can be returned too.
        Referenciavel v;
        v.chave = Texto(QStringLiteral("SELECT NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO = :C"), {{"C", f->CodigoNota()}});
        v.cliente = c.codigo;
        v.crt = crt;
        for (int i = 0; i < escolhidos.size(); ++i) {
            // The quantities and figures come from the XML that was issued, since a return has to
            // give back what the document stated. Items count from 1 in the XML and from 0 in the
            // list.
            const QMap<QString, QString> x = FigurasDoItem(xml, i + 1);
            v.linhas << Linha{escolhidos.at(i), M(x.value(QStringLiteral("prod.qCom"))), FigurasDaLinha(x), {}, {},
                              M(x.value(QStringLiteral("prod.vUnCom")))};
        }
        vendas << v;
        // Three tallies for each sale: the regime, where the recipient is and of what kind, and
        // the shop's state. Sorteadas shows from them which combinations a run reached.
        ++Contagem()[QStringLiteral("sale (%1)").arg(NomeDoRegime())];
        ++Contagem()[QStringLiteral("sale %1 %2").arg(interna ? QStringLiteral("in the state") : QStringLiteral("across states"),
                                                      c.contribuinte ? (usoProprio ? "to a contributor for its use" : "to a contributor")
                                                                     : "to a consumer")];
        ++Contagem()[QStringLiteral("shop in %1").arg(uf)];
        OperacaoFiscal op = Operacao(c);
        // Marks the contributor who buys for its own use. A recipient who is no contributor is
        // already told by `contribuinte`.
        op.consumidorFinal = usoProprio;
        QStringList d = Conferir(xml, op, itens);
        // indFinal 1 to one who is no contributor or who buys for its use (MOC 7.0 B25a; rejection 696)
        if (xml.contains("<indFinal>1</indFinal>") != (usoProprio || !c.contribuinte))
            d << QStringLiteral("indFinal: esperado %1").arg(usoProprio || !c.contribuinte ? 1 : 0);
        return d;
    }

    // ---- the counter

    TFrmPDV& Tela()
    {
        // Made at the first counter sale and kept for the following ones, so each starts from the
        // screen the last one left. It is shown and activated, and the events processed, for the
        // keys to reach a window that has the focus.
        if (!tela) {
            tela = std::make_unique<TFrmPDV>();
            tela->show();
            tela->activateWindow();
            QApplication::processEvents();
        }
        return *tela;
    }
    // Sends a key to the product field and, through Tela(), creates the screen if there is none.
    // Balcao uses `tela` directly afterwards, so its first key has to come through here.
    void Tecla(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(Tela().EdtProdutoP, Qt::Key(tecla), mods); }
    static void TeclaEm(QWidget* janela, int tecla)
    {
        // The key goes to the control that has the focus, as a real one would, and to the window
        // itself when none has.
        QWidget* alvo = janela->focusWidget();
        QTest::keyClick(alvo ? alvo : janela, Qt::Key(tecla));
    }

    // A consumer's sale at the counter: products a consumer's document may carry (their own
    // substitution included, paid by the customer), quantities typed
    // with the product ("2,5*R100"), a discount on the sale, paid in cash with F5.
    QStringList Balcao()
    {
        // Here, too, the regime must be drawn before the products are chosen, since it decides
        // whether the CSOSN or the CST says which may be sold.
        Regime(RegimeDoDocumento());
        QList<int> podem;
        for (int i = 0; i < produtos.size(); ++i) {
            const ProdutoFiscal& f = produtos.at(i).fiscal;
            // What stays out is CSOSN 101 under the simple national and CST 50 and 51 otherwise.
            // The product with a deferral, 115, is thus sold here only under its CSOSN, 900.
            if (simples ? Em({102, 103, 201, 202, 203, 300, 400, 500, 900}, f.csosn) : Em({0, 10, 20, 30, 40, 41, 60, 70, 90}, f.cst))
                podem << i;
        }
        // Product 114 (CST 00, CSOSN 102) passes both lists, so this is reached only if the set of
        // products changes; the step then gives a sale from the form.
        if (podem.isEmpty())
            return Venda();
        Anotar(QStringLiteral("counter sale, %1 regime").arg(NomeDoRegime()));
        respostas.Limpar();
        respostas.Responder(true);
        // The highest code before the sale. After payment a higher one on this terminal proves
        // that a new sale was opened, and not that an older one was read.
        const int antes = Texto(QStringLiteral("SELECT COALESCE(MAX(CODIGO), 0) FROM VENDAS")).toInt();
        Tecla(Qt::Key_F3);
        QList<int> escolhidos;
        QList<ItemFiscal> itens;
        const int n = 1 + Sorteio(std::min<int>(4, podem.size()));
        while (escolhidos.size() < n) {
            const int i = podem.at(Sorteio(podem.size()));
            if (escolhidos.contains(i))
                continue;
            escolhidos << i;
            const Produto& p = produtos.at(i);
            Currency q = Quantidade();
            if (!p.pesado) // a product not weighed is sold whole at the counter
                q = std::max(Currency(1), Currency(int(q.Trunc())));
            Tela().EdtProdutoP->setFocus();
            // typed as a person types it: no trailing zeros ("11*R100", "0,5198*R100")
            QString qt = q.ToBR(4, false);
            // Takes the zeros and then the comma: "2,5000" ends as "2,5" and "10,0000" as "10".
            // The test for a comma ends the loop there, or the zero of the 10 would go as well.
            while (qt.contains(u',') && (qt.endsWith(u'0') || qt.endsWith(u',')))
                qt.chop(1);
            QTest::keyClicks(tela->EdtProdutoP, QStringLiteral("%1*%2").arg(qt, p.referencia));
            respostas.Limpar();
            QTest::keyClick(tela->EdtProdutoP, Qt::Key_Return);
            Anotar(QStringLiteral("    %1 (CST %2 CSOSN %3) × %4").arg(p.referencia).arg(p.fiscal.cst).arg(p.fiscal.csosn).arg(q.ToBR(4, false)));
            const int linhas = Texto(QStringLiteral("SELECT COUNT(*) FROM VENDAS_ITENS I JOIN VENDAS V ON V.CODIGO = I.CODIGO WHERE "
                                                    "V.NOME_TERMINAL = 'PDV01' AND V.STATUS = 'ABERTO'")).toInt();
            // A count that does not match is only noted. The sale goes on, and the comparison with
            // the XML shows the consequence, with this note in the diary to explain it.
            if (linhas != escolhidos.size())
                Anotar(QStringLiteral("    the sale has %1 lines (%2)").arg(linhas).arg(respostas.Ultimo().Texto.simplified()));
            itens << ItemFiscal{p.fiscal, false, {}, false, {}};
        }
        // a registered customer of any state, or a company, gives the document at the counter (F9):
        // the NFC-e stays an operation inside the shop's state, at its own rates, to a final
        // consumer (Ajuste SINIEF 19/2016; the NFC-e's manual: idDest 1, indFinal 1)
        const Cliente* identificado = nullptr;
        if (Chance(40)) {
            QList<int> deFora, dentro;
            for (int i = 0; i < clientes.size(); ++i)
                (clientes.at(i).uf == uf ? dentro : deFora) << i;
            // Three in four of the identified customers are from another state, the case where the
            // document could wrongly become interstate. The condition covers the whole `||`, so an
            // empty list for the shop's state also falls to the other one.
            const QList<int>& de = Chance(75) || dentro.isEmpty() ? deFora : dentro;
            identificado = &clientes.at(de.at(Sorteio(de.size())));
            const QString doc = identificado->documento;
            // The dialog is modal and F9 does not return until it closes, so the handler that
            // fills it has to be registered first, and the watcher must live until the key has
            // been handled.
            VigiaModal m;
            m.QuandoAbrir<TFrmCPFCNPJ>([doc](TFrmCPFCNPJ* d) {
                QTest::keyClicks(d->EditDocumento, doc);
                QTest::keyClick(d->EditDocumento, Qt::Key_Return);
            });
            // Text left in the product field would be there when the key arrives, so it is emptied
            // first.
            tela->EdtProdutoP->clear();
            Tecla(Qt::Key_F9);
            Anotar(QStringLiteral("    F9 %1 (%2, %3)").arg(doc, identificado->uf, identificado->contribuinte ? "contributor" : "consumer"));
        }
        if (Chance(50)) {
            const QString pct = Um({QStringLiteral("10"), QStringLiteral("2,5"), QStringLiteral("7")});
            VigiaModal m;
            // The percentage is entered with Return, and F5 in the amount's field then confirms
            // the window. The captured text is a copy, since the handler runs later, while the
            // dialog is open.
            m.QuandoAbrir<TFrmDescontoVenda>([pct](TFrmDescontoVenda* d) {
                d->EditDesconto->setFocus();
                d->EditDesconto->selectAll();
                QTest::keyClicks(d->EditDesconto, pct);
                QTest::keyClick(d->EditDesconto, Qt::Key_Return);
                QTest::keyClick(d->EditDescontoValor, Qt::Key_F5);
            });
            tela->EdtProdutoP->clear();
            // the menu's "Desc. Item" (Shift+D in the product field is a letter of the text)
            tela->findChild<QPushButton*>(QStringLiteral("btnDescItem"))->click();
            Anotar(QStringLiteral("    Desc. Item %1 %").arg(pct));
        }
        {
            VigiaModal m;
            // Two modal windows, one inside the other: F5 on the sale opens the payment, whose F1
            // opens the cash amount. Each watcher is set before the key that opens its window, and
            // the inner one lives within the outer one's handler. The payment's own F5 then closes
            // the sale.
            m.QuandoAbrir<TFrmPgtoPDV>([](TFrmPgtoPDV* p) {
                VigiaModal d;
                d.QuandoAbrir<TFrmRecebimento>([](TFrmRecebimento* r) {
                    r->EditValor->setFocus();
                    r->EditValor->selectAll();
                    QTest::keyClicks(r->EditValor, QStringLiteral("50000"));
                    QTest::keyClick(r->EditValor, Qt::Key_Return);
                    // If Return did not close the window, Escape does. While it stayed open the F1
                    // that opened it would not return, and the walk would hang there.
                    if (r->isVisible())
                        QTest::keyClick(r->EditValor, Qt::Key_Escape);
                });
                TeclaEm(p, Qt::Key_F1);
                TeclaEm(p, Qt::Key_F5);
            });
            Tecla(Qt::Key_F5);
        }
        const int venda = Texto(QStringLiteral("SELECT COALESCE(MAX(CODIGO), 0) FROM VENDAS WHERE NOME_TERMINAL = 'PDV01'")).toInt();
        // Without a newer sale the queries below would read the document of an earlier one and
        // take it for this one's.
        if (venda <= antes)
            return {QStringLiteral("venda do balcão não aberta: ") + respostas.Ultimo().Texto};
        const QString situacao = Texto(QStringLiteral("SELECT NFE_SITUACAOCODIGO FROM VENDAS WHERE CODIGO = :C"), {{"C", venda}});
        QFile arq(Texto(QStringLiteral("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO = :C"), {{"C", venda}}));
        // The file is opened inside the condition, and only for a sale with status 100; the
        // reading further down depends on that having happened.
        if (situacao != QLatin1String("100") || !arq.open(QIODevice::ReadOnly)) {
            // left open: given up so the next sale starts clean
            const QString por = respostas.Ultimo().Texto.simplified();
            respostas.Responder(true);
            // A sale still open would be taken up by the next counter sale on this terminal, whose
            // lines would then not match its own items.
            if (Texto(QStringLiteral("SELECT STATUS FROM VENDAS WHERE CODIGO = :C"), {{"C", venda}}) == QLatin1String("ABERTO"))
                Tecla(Qt::Key_F6);
            return {QStringLiteral("NFC-e não autorizada (situação %1): %2").arg(situacao, por)};
        }
        ++Contagem()[QStringLiteral("counter sale (%1)").arg(NomeDoRegime())];
        const QByteArray xml = arq.readAll();
        QStringList d;
        if (!xml.contains("<idDest>1</idDest>") || !xml.contains("<indFinal>1</indFinal>"))
            d << QStringLiteral("NFC-e fora de operação interna a consumidor final (idDest/indFinal)");
        if (identificado) {
            // The length tells the kind: 14 digits for a CNPJ, otherwise a CPF.
            const QByteArray tag = identificado->documento.size() == 14 ? "CNPJ" : "CPF";
            // The search for the customer's number begins at the recipient's group, as the
            // issuer's CNPJ stands earlier in the XML under the same tag. Without such a group the
            // position is -1, which would search from the start, so that case is caught first.
            const int dest = xml.indexOf("<dest>");
            if (dest < 0 || xml.indexOf("<" + tag + ">" + identificado->documento.toLatin1() + "</" + tag + ">", dest) < 0)
                d << QStringLiteral("NFC-e sem o documento %1 informado pelo cliente").arg(identificado->documento);
            ++Contagem()[identificado->uf == uf ? QStringLiteral("counter sale, customer of the state")
                                                : QStringLiteral("counter sale, customer of another state")];
        }
        // To the calculator the buyer is a non-contributor in the shop's state, even when the
        // customer identified is a contributor from elsewhere: at the counter the identification
        // does not change the tax.
        Cliente consumidor{1, uf, false, {}};
        QStringList c = Conferir(xml, Operacao(consumidor), itens);
        // the address stated is the customer's own, in his state; the operation stays inside the
        // shop's (a counter sale is internal: idDest 1 above, the shop's rates in the figures)
        if (identificado && identificado->uf != uf)
            c.removeAll(QStringLiteral("UF do destinatário: esperada %1, declarada %2").arg(uf, identificado->uf));
        return d + c;
    }

    // What the shop bought, set up as rows (the road is the return): a supplier in the shop's
    // state, 1 to 3 lines with their discount, ICMS, ST and IPI as the supplier's note stated them.
    void NovaCompra()
    {
        // Adds one purchase to `compras` without a screen, and makes the row and the copy in
        // memory from the same values, so a return of it is compared with what the database holds.
        const int codigo = 1000 + proximaCompra++;
        // the supplier: a contributor of the shop's state or of another
        QList<int> mesmo, outros;
        for (int i = 0; i < clientes.size(); ++i)
            if (clientes.at(i).contribuinte)
                (clientes.at(i).uf == uf ? mesmo : outros) << i;
        // A supplier of the shop's state in four of ten purchases and one of another state in the
        // rest. Both lists hold contributors, and the table has enough states for the second not
        // to be empty.
        const Cliente& fornecedor = clientes.at(Chance(40) && !mesmo.isEmpty() ? mesmo.at(Sorteio(mesmo.size())) : outros.at(Sorteio(outros.size())));
        const QString chaveCompra = ChaveDeCompra(codigo, fornecedor.uf);
        ExecComoDono("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (:C, 1, 10, "
                     "CURRENT_DATE, :N, :K, 'SIM')",
                     {{"C", codigo}, {"N", QString::number(codigo)}, {"K", chaveCompra}});
        Referenciavel c;
        c.chave = chaveCompra;
        c.cliente = fornecedor.codigo;
        c.compra = true;
        QList<int> usados;
        const int n = 1 + Sorteio(3);
        while (usados.size() < n) {
            const int i = Sorteio(produtos.size());
            if (usados.contains(i) || produtos.at(i).fiscal.temRetido) // its retained ST comes from one purchase
                continue;
            usados << i;
            // Two to nine whole units at 1,00 to 100,99 each. At least two, so that a return can
            // take a part and leave something for another.
            const Currency q = Currency(2 + Sorteio(8));
            const Currency unit = Currency::FromRaw((100 + Sorteio(10000)) * 100);
            const Currency vProd = Percentual(q * unit, Currency(100));
            const Currency desc = Chance(40) ? Percentual(vProd, M("4")) : Currency(0);
            const Currency base = vProd - desc;
            // Within the state the rate is drawn; across states it follows from the two states and
            // the goods' origin, since imported goods have an interstate rate of their own.
            const Currency aliq = fornecedor.uf == uf ? Um({M("12"), M("18")})
                                                      : AliquotaInterestadual(fornecedor.uf, uf, produtos.at(i).fiscal.origem);
            const Currency icms = Percentual(base, aliq);
            const bool st = Chance(40);
            // On a base of 100.00 with ICMS at 12 %, the ST base is 140.00 and its tax 18 % of
            // that, 25.20, less the 12.00 already charged: 13.20. The supplier's own rate is at
            // most 18 %, so this does not fall below zero.
            const Currency bcst = st ? Percentual(base, M("140")) : Currency(0);
            const Currency vst = st ? Percentual(bcst, M("18")) - icms : Currency(0);
            const Currency ipi = Chance(30) ? Percentual(base, M("5")) : Currency(0);
            ExecComoDono("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, DESCONTO_VLR, ICMS, "
                         "ICMS_BASECALCULO, ICMS_VALOR, VBCST, VICMSST, IPI_VALOR, IPI_BASECALCULO, IPI) VALUES (:C, :P, :Q, :Q, :U, :T, :D, "
                         ":A, :B, :I, :BST, :VST, :IPI, :BIPI, :PIPI)",
                         {{"C", codigo},
                          {"P", produtos.at(i).codigo},
                          {"Q", q.ToXml(4)},
                          {"U", unit.ToXml(2)},
                          {"T", vProd.ToXml(2)}, // as the import writes it: quantity × unit, the discount apart
                          {"D", desc.ToXml(2)},
                          {"A", aliq.ToXml(2)},
                          {"B", base.ToXml(2)},
                          {"I", icms.ToXml(2)},
                          {"BST", bcst.ToXml(2)},
                          {"VST", vst.ToXml(2)},
                          {"IPI", ipi.ToXml(2)},
                          {"BIPI", ipi > Currency(0) ? base.ToXml(2) : QStringLiteral("0")},
                          {"PIPI", ipi > Currency(0) ? QStringLiteral("5") : QStringLiteral("0")}});
            // The figures are the ones written to the row above, each present even when zero.
            Linha l{i, q, {}, {}, {}, unit};
            l.figuras = {{QStringLiteral("vDesc"), desc}, {QStringLiteral("vBC"), base}, {QStringLiteral("vICMS"), icms},
                         {QStringLiteral("vBCST"), bcst}, {QStringLiteral("vICMSST"), vst}, {QStringLiteral("vIPI"), ipi}};
            c.linhas << l;
        }
        compras << c;
    }

    // A supplier's NF-e, written as his system would (any state, the normal regime or the simple
    // national with its credit, ST with its poverty fund, IPI, discounts, freight and insurance),
    // imported through the purchases screen ("Importa XML"), its items linked, recorded and applied
    // to stock. Checked apart: each row as the note states it, the stock, and the unit cost (CPC 16
    // item 11: the price net of discounts plus freight, insurance, charges and the taxes the shop
    // cannot recover; a normal-regime shop recovers the ICMS charged on goods not under ST, LC 87/1996
    // arts. 19-20, and the credit a simple-national supplier passes on, LC 123/2006 art. 23 §1º).
    // Its lines are then returned as any purchase.
    QStringList CompraImportada()
    {
        // The regime drawn here is the shop's and decides which taxes it recovers, and so the cost
        // expected at the end. The supplier's regime is drawn apart, a few lines below.
        Regime(RegimeDoDocumento());
        const int codigo = 1000 + proximaCompra++;
        QList<int> mesmo, outros;
        for (int i = 0; i < clientes.size(); ++i)
            if (clientes.at(i).contribuinte)
                (clientes.at(i).uf == uf ? mesmo : outros) << i;
        const Cliente& fornecedor = clientes.at(Chance(30) && !mesmo.isEmpty() ? mesmo.at(Sorteio(mesmo.size())) : outros.at(Sorteio(outros.size())));
        const bool interestadual = fornecedor.uf != uf;
        const bool fornecedorSimples = Chance(40);
        const QString ieFornecedor = Texto(QStringLiteral("SELECT INSC_ESTADUAL FROM CAD_CLIENTES WHERE CODIGO = :C"), {{"C", fornecedor.codigo}});
        const QString ieLoja = Texto(QStringLiteral("SELECT INSC_ESTADUAL FROM CONFIG_EMPRESAS WHERE EMPRESA = 1"));
        const Praca& de = PracaDe(fornecedor.uf);
        // Year and month of today, the same day the note gives as its emission, since the key
        // repeats the document's month.
        const QString aamm = QDate::currentDate().toString(QStringLiteral("yyMM"));
        // 43 digits again: state 2, month 4, CNPJ 14, model and series 5, number 9, emission 1 and
        // code 8. The supplier has to be a contributor, because a CPF would leave the key three
        // digits short. Purchase 1001 gets the code 7007, padded to eight digits, which the XML
        // reads back from position 35 of the key.
        const QString k43 = QString::number(de.ibge / 100000) + aamm + fornecedor.documento + QStringLiteral("55001")
            + QStringLiteral("%1").arg(codigo, 9, 10, QLatin1Char('0')) + QStringLiteral("1") + QStringLiteral("%1").arg(codigo * 7 % 100000000, 8, 10, QLatin1Char('0'));
        int soma = 0, peso = 2;
        for (int i = k43.size() - 1; i >= 0; --i) {
            soma += k43.at(i).digitValue() * peso;
            peso = peso == 9 ? 2 : peso + 1;
        }
        const QString chave = k43 + QString::number(soma % 11 < 2 ? 0 : 11 - soma % 11);
        Anotar(QStringLiteral("purchase imported from %1 (%2, %3), %4 regime").arg(fornecedor.documento, fornecedor.uf,
                                                                                    fornecedorSimples ? "simple national" : "normal", NomeDoRegime()));
        // One line of the supplier's note as decided here. The XML is written from it and, after
        // the import, the rows, the stock and the cost are compared with it, so it is the expected
        // side of the check.
        struct Item
        {
            int produto;
            Currency q, unit, vProd, vDesc, vFrete, vSeg, vBC, pICMS, vICMS, pCred, vCred, vBCST, pST, vST, pFCPST, vFCPST, pIPI, vIPI;
            bool st;
        };
        QList<Item> itens;
        QList<int> usados;
        const int n = 1 + Sorteio(3);
        while (usados.size() < n) {
            const int i = Sorteio(produtos.size());
            // A product goes in once, because the imported rows are later found by their product,
            // and one with retained tax not at all, as its figures must come from a single
            // purchase.
            if (usados.contains(i) || produtos.at(i).fiscal.temRetido)
                continue;
            usados << i;
            Item it{};
            it.produto = i;
            // Seven in ten are whole, 1 to 24; the others are halves from 1 to 20,5. The unit
            // price runs from 0,50 to 200,49.
            it.q = Chance(70) ? Currency(1 + Sorteio(24)) : Currency::FromRaw((2 + Sorteio(40)) * 5000);
            it.unit = Currency::FromRaw((50 + Sorteio(20000)) * 100);
            it.vProd = Percentual(it.q * it.unit, Currency(100));
            it.vDesc = Chance(35) ? Percentual(it.vProd, Um({M("3"), M("5"), M("10")})) : Currency(0);
            it.st = Chance(45);
            itens << it;
        }
        // freight and insurance of the note, shared by the lines in proportion to their value
        // (the last takes what is left)
        const Currency frete = Chance(50) ? Currency::FromRaw((100 + Sorteio(30000)) * 100) : Currency(0);
        const Currency seguro = Chance(25) ? Currency::FromRaw((100 + Sorteio(5000)) * 100) : Currency(0);
        // The sum has to be complete before any line is given its share, which is why the lines
        // are drawn in one loop and taxed in another.
        Currency somaProd;
        for (const Item& it : itens)
            somaProd += it.vProd;
        Currency fretePosto, seguroPosto;
        for (int k = 0; k < itens.size(); ++k) {
            Item& it = itens[k];
            const bool ultima = k == itens.size() - 1;
            // in cents: the total times the line's value over the note's
            auto parte = [&](Currency total) {
                // Raw values are ten-thousandths; the extra 100 in the divisor brings the result
                // to cents, rounded half away from zero, and the factor at the end brings it back.
                // A freight of 10.00 over three lines of 30.00 gives 333 cents, 3.33, for each of
                // the first two. The 128 bits are for the product of two raw values.
                return Currency::FromRaw(Currency::DeFracao(static_cast<__int128>(total.Raw()) * it.vProd.Raw(),
                                                            static_cast<__int128>(somaProd.Raw()) * 100, Currency::Arredondamento::MeioLongeDoZero)
                                             .Raw()
                                         * 100);
            };
            // The last line takes the rest, 3.34 in that example, so the shares add up to the
            // note's total to the cent.
            it.vFrete = ultima ? frete - fretePosto : parte(frete);
            it.vSeg = ultima ? seguro - seguroPosto : parte(seguro);
            fretePosto += it.vFrete;
            seguroPosto += it.vSeg;
            const ProdutoFiscal& f = produtos.at(it.produto).fiscal;
            // IPI on the operation's value with its freight and insurance (RIPI art. 190 §1º)
            const Currency baseIpi = it.vProd - it.vDesc + it.vFrete + it.vSeg;
            it.pIPI = Chance(30) ? Um({M("5"), M("10")}) : Currency(0);
            // The IPI comes before the ST, whose base includes it.
            it.vIPI = Percentual(baseIpi, it.pIPI);
            // the supplier's own ICMS: IPI kept out of the base between contributors for resale
            // (LC 87/1996 art. 13 §2º)
            it.vBC = baseIpi;
            it.pICMS = interestadual ? AliquotaInterestadual(fornecedor.uf, uf, f.origem) : Um({M("12"), M("18")});
            // Worked out for a simple-national supplier as well. His note does not state it,
            // giving the credit instead, but it is still what the ST below deducts.
            it.vICMS = Percentual(it.vBC, it.pICMS);
            if (fornecedorSimples) {
                it.pCred = Um({M("1.25"), M("2.56"), M("3.95")});
                it.vCred = Percentual(it.vBC, it.pCred);
            }
            if (it.st) {
                // the ST base with the IPI and a 40 % margin; the destination's internal rate
                // (LC 87/1996 art. 8 II)
                it.vBCST = Percentual(it.vBC + it.vIPI, M("140"));
                it.pST = AliquotaInternaUF(uf);
                // On a base of 100.00 with IPI of 5.00 the ST base is 147.00; at an internal rate
                // of 18 % that is 26.46, less an ICMS of 12.00, 14.46. Where the destination's
                // rate is low the deduction could exceed it, so the result stops at zero.
                it.vST = Percentual(it.vBCST, it.pST) - it.vICMS;
                if (it.vST < Currency(0))
                    it.vST = Currency(0);
                it.pFCPST = Chance(50) ? M("2") : Currency(0);
                it.vFCPST = Percentual(it.vBCST, it.pFCPST);
            }
        }
        auto v2 = [](Currency c) { return c.ToXml(2); };
        QString dets;
        Currency tBC, tICMS, tBCST, tST, tFCPST, tProd, tFrete, tSeg, tDesc, tIPI;
        for (int k = 0; k < itens.size(); ++k) {
            const Item& it = itens.at(k);
            const Produto& p = produtos.at(it.produto);
            QString icms;
            const QString orig = QStringLiteral("<orig>%1</orig>").arg(p.fiscal.origem);
            // The margin stated, 40, is the one behind the 140 % used for the base, so the two
            // change together. The poverty fund's three tags come as a set or not at all.
            const QString grupoST = QStringLiteral("<modBCST>4</modBCST><pMVAST>40.0000</pMVAST><vBCST>%1</vBCST><pICMSST>%2</pICMSST><vICMSST>%3</vICMSST>%4")
                                        .arg(v2(it.vBCST), it.pST.ToXml(4), v2(it.vST),
                                             it.pFCPST > Currency(0) ? QStringLiteral("<vBCFCPST>%1</vBCFCPST><pFCPST>%2</pFCPST><vFCPST>%3</vFCPST>")
                                                                             .arg(v2(it.vBCST), it.pFCPST.ToXml(4), v2(it.vFCPST))
                                                                       : QString());
            // The group follows the supplier's regime and the ST: 201 or 101 with the credit for
            // the simple national, CST 10 or 00 with the ICMS for the normal one.
            if (fornecedorSimples)
                icms = it.st ? QStringLiteral("<ICMSSN201>%1<CSOSN>201</CSOSN>%2<pCredSN>%3</pCredSN><vCredICMSSN>%4</vCredICMSSN></ICMSSN201>")
                                   .arg(orig, grupoST, it.pCred.ToXml(4), v2(it.vCred))
                             : QStringLiteral("<ICMSSN101>%1<CSOSN>101</CSOSN><pCredSN>%2</pCredSN><vCredICMSSN>%3</vCredICMSSN></ICMSSN101>")
                                   .arg(orig, it.pCred.ToXml(4), v2(it.vCred));
            else
                icms = QStringLiteral("<ICMS%1>%2<CST>%1</CST><modBC>3</modBC><vBC>%3</vBC><pICMS>%4</pICMS><vICMS>%5</vICMS>%6</ICMS%1>")
                           .arg(it.st ? QStringLiteral("10") : QStringLiteral("00"), orig, v2(it.vBC), it.pICMS.ToXml(4), v2(it.vICMS),
                                it.st ? grupoST : QString());
            const QString ipi = it.vIPI > Currency(0)
                ? QStringLiteral("<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>%1</vBC><pIPI>%2</pIPI><vIPI>%3</vIPI></IPITrib></IPI>")
                      .arg(v2(it.vBC), it.pIPI.ToXml(4), v2(it.vIPI))
                : QStringLiteral("<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>");
            // The first digit tells whether the sale crosses states, the rest whether it is under
            // ST: 5102, 5401, 6102 or 6401.
            const QString cfop = QString::number((interestadual ? 6000 : 5000) + (it.st ? 401 : 102));
            // Each call of arg fills the lowest markers still open: the first takes %1, the next
            // nine texts %2 to %10, the last two %11 and %12. A marker added in the middle shifts
            // the ones after it. The code on the supplier's side is the product's reference with
            // an F before it, which is how the imported rows are found later.
            dets += QStringLiteral("<det nItem=\"%1\"><prod><cProd>F%2</cProd><cEAN>SEM GTIN</cEAN><xProd>%3</xProd><NCM>84212300</NCM>"
                                   "<CFOP>%4</CFOP><uCom>UN</uCom><qCom>%5</qCom><vUnCom>%6</vUnCom><vProd>%7</vProd><cEANTrib>SEM GTIN</cEANTrib>"
                                   "<uTrib>UN</uTrib><qTrib>%5</qTrib><vUnTrib>%6</vUnTrib>%8%9%10<indTot>1</indTot></prod>"
                                   "<imposto><ICMS>%11</ICMS>%12<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>"
                                   "</imposto></det>")
                        .arg(k + 1)
                        .arg(p.referencia, p.descricao, cfop, it.q.ToXml(4), it.unit.ToXml(4), v2(it.vProd),
                             it.vFrete > Currency(0) ? QStringLiteral("<vFrete>%1</vFrete>").arg(v2(it.vFrete)) : QString(),
                             it.vSeg > Currency(0) ? QStringLiteral("<vSeg>%1</vSeg>").arg(v2(it.vSeg)) : QString(),
                             it.vDesc > Currency(0) ? QStringLiteral("<vDesc>%1</vDesc>").arg(v2(it.vDesc)) : QString())
                        .arg(icms, ipi);
            // The lines of a simple-national supplier state no ICMS base or value, so the note's
            // totals for them stay at zero.
            if (!fornecedorSimples) {
                tBC += it.vBC;
                tICMS += it.vICMS;
            }
            tBCST += it.vBCST;
            tST += it.vST;
            tFCPST += it.vFCPST;
            tProd += it.vProd;
            tFrete += it.vFrete;
            tSeg += it.vSeg;
            tDesc += it.vDesc;
            tIPI += it.vIPI;
        }
        // The ICMS is inside the price and does not appear here, while ST, its poverty fund and
        // the IPI are charged on top of it.
        const Currency vNF = tProd - tDesc + tST + tFCPST + tFrete + tSeg + tIPI;
        const QString total = QStringLiteral("<total><ICMSTot><vBC>%1</vBC><vICMS>%2</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>"
                                             "<vBCST>%3</vBCST><vST>%4</vST><vFCPST>%5</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>%6</vProd>"
                                             "<vFrete>%7</vFrete><vSeg>%8</vSeg><vDesc>%9</vDesc><vII>0.00</vII><vIPI>%10</vIPI>"
                                             "<vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro>"
                                             "<vNF>%11</vNF></ICMSTot></total>")
                                  .arg(v2(tBC), v2(tICMS), v2(tBCST), v2(tST), v2(tFCPST), v2(tProd), v2(tFrete), v2(tSeg), v2(tDesc))
                                  .arg(v2(tIPI), v2(vNF));
        // The local time with Brasília's offset written after it, as the layout wants the offset
        // spelled out.
        const QString agora = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("-03:00");
        // As for the items, the markers are filled in two calls, %1 to %9 and then %10 to %15. The
        // recipient's CNPJ and registration have to be the shop's own, as written in its row.
        const QString xml = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
            "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe%1\" versao=\"4.00\"><ide><cUF>%2</cUF><cNF>%3</cNF>"
            "<natOp>VENDA</natOp><mod>55</mod><serie>1</serie><nNF>%4</nNF><dhEmi>%5</dhEmi><tpNF>1</tpNF><idDest>%6</idDest>"
            "<cMunFG>%7</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>%8</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe><indFinal>0</indFinal>"
            "<indPres>0</indPres><procEmi>0</procEmi><verProc>ERP 4.2</verProc></ide>"
            "<emit><CNPJ>%9</CNPJ><xNome>FORNECEDOR %10</xNome><enderEmit><xLgr>RUA DO COMERCIO</xLgr><nro>10</nro><xBairro>CENTRO</xBairro>"
            "<cMun>%7</cMun><xMun>%11</xMun><UF>%10</UF><CEP>%12</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderEmit>"
            "<IE>%13</IE><CRT>%14</CRT></emit>"
            "<dest><CNPJ>11222333000181</CNPJ><xNome>AUTOPECAS EXEMPLO LTDA</xNome><indIEDest>1</indIEDest><IE>%15</IE></dest>")
                                .arg(chave, chave.left(2), chave.mid(35, 8), QString::number(codigo), agora,
                                     interestadual ? QStringLiteral("2") : QStringLiteral("1"), QString::number(de.ibge), chave.right(1),
                                     fornecedor.documento)
                                .arg(fornecedor.uf, QLatin1String(de.cidade), QString(QLatin1String(de.cep)).remove(u'-'), ieFornecedor,
                                     fornecedorSimples ? QStringLiteral("1") : QStringLiteral("3"), ieLoja)
            + dets + total
            + QStringLiteral("<transp><modFrete>%1</modFrete></transp><pag><detPag><tPag>15</tPag><vPag>%2</vPag></detPag></pag></infNFe>"
                             "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><CanonicalizationMethod "
                             "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><SignatureMethod "
                             "Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#NFe%3\"><Transforms><Transform "
                             "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform "
                             "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms><DigestMethod "
                             "Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>AAAA</DigestValue></Reference></SignedInfo>"
                             "<SignatureValue>QUJD</SignatureValue><KeyInfo><X509Data><X509Certificate>QUJD</X509Certificate></X509Data>"
                             "</KeyInfo></Signature></NFe><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SV1.0</verAplic>"
                             "<chNFe>%3</chNFe><dhRecbto>%4</dhRecbto><nProt>1%5</nProt><digVal>AAAA</digVal><cStat>100</cStat>"
                             "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>")
                  .arg(frete > Currency(0) ? QStringLiteral("0") : QStringLiteral("9"), v2(vNF), chave, agora,
                       QStringLiteral("%1").arg(codigo, 14, 10, QLatin1Char('0')));
        const QByteArray nota = xml.toUtf8();
        {
            const QString esquema = ErrosNosDoisPacotes(nota.mid(nota.indexOf("<NFe"), nota.indexOf("</NFe>") + 6 - nota.indexOf("<NFe")));
            // Noted and not returned as a difference, since the note is the walk's work and not
            // the program's; the diary then explains an import that goes wrong.
            if (!esquema.isEmpty())
                Anotar(QStringLiteral("    the supplier's note outside the schema: ") + esquema.left(300));
        }
        for (const Item& it : itens)
            Anotar(QStringLiteral("    %1 × %2 at %3, off %4, freight %5, insurance %6, IPI %7, ICMS %8%9")
                       .arg(produtos.at(it.produto).referencia, it.q.ToBR(4, false), it.unit.ToBR(), it.vDesc.ToBR(), it.vFrete.ToBR(),
                            it.vSeg.ToBR(), it.vIPI.ToBR(), fornecedorSimples ? QStringLiteral("credit ") + it.vCred.ToBR() : it.vICMS.ToBR(),
                            it.st ? QStringLiteral(", ST %1 FCP-ST %2").arg(it.vST.ToBR(), it.vFCPST.ToBR()) : QString()));

        // through the screen
        if (!entrada) {
            // Made at the first import and kept for the next ones, like the counter's screen.
            entrada = std::make_unique<TFrmNfeEntrada>();
            entrada->show();
        }
        const QString arquivo = pastaCompras + QStringLiteral("/%1-nfe.xml").arg(chave);
        {
            // The block closes the file, and so writes out what is still buffered, before the
            // screen opens it.
            QFile f(arquivo);
            if (!f.open(QIODevice::WriteOnly))
                return {QStringLiteral("arquivo da compra não gravado")};
            f.write(nota);
        }
        // Taken before the import starts, as the check is on how much the stock rose and not on
        // its absolute value: earlier documents have moved it too.
        QMap<int, Currency> estoqueAntes;
        for (const Item& it : itens)
            estoqueAntes.insert(it.produto, Valor(QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = :C"),
                                                  {{"C", produtos.at(it.produto).codigo}}));
        const auto escolher = TFrmNfeEntrada::EscolherArquivoXML;
        // Stands in for the dialog that asks for the file. The hook is shared by all screens of
        // the class, so the former one is put back as soon as the click returns.
        TFrmNfeEntrada::EscolherArquivoXML = [arquivo](QWidget*) { return arquivo; };
        respostas.Limpar();
        entrada->BtnNovo->click();
        TFrmNfeEntrada::EscolherArquivoXML = escolher;
        const int compra = Texto(QStringLiteral("SELECT CODIGO FROM COMPRAS WHERE CHAVE_NFE = :K"), {{"K", chave}}).toInt();
        // The key is the note's own, so a row with it shows that this file came in; no row reads
        // as 0.
        if (compra <= 0)
            return {QStringLiteral("compra não importada: ") + respostas.Ultimo().Texto};
        for (int k = 0; k < itens.size(); ++k) {
            const Produto& p = produtos.at(itens.at(k).produto);
            // The imported line carries the supplier's code and not yet the shop's product. Until
            // it is linked there is nothing to put into stock or to cost.
            const int id = Texto(QStringLiteral("SELECT ID FROM COMPRAS_ITENS WHERE CODIGO = :C AND CODPRODFOR = :F"),
                                 {{"C", compra}, {"F", QStringLiteral("F") + p.referencia}})
                               .toInt();
            if (id <= 0 || !VincularItem(id, p.codigo))
                return {QStringLiteral("item %1 da compra não vinculado: %2").arg(k + 1).arg(respostas.Ultimo().Texto)};
        }
        // opened again with its items linked, recorded and applied
        entrada->AbrirCompra(compra);
        respostas.Limpar();
        // Records the purchase. As with the entry form, reaching the next page is the proof that
        // it was accepted.
        entrada->SpeedButton5->click();
        if (entrada->PaginaEntrada->currentWidget() != entrada->TabFaturaEntrada)
            return {QStringLiteral("compra não gravada: ") + respostas.Ultimo().Texto};
        respostas.Limpar();
        entrada->SpeedButton8->click();
        // Success is told by how the last message ends, so a change of that wording in the program
        // makes every import look refused.
        if (!respostas.Ultimo().Texto.endsWith(QStringLiteral("Compra foi baixada.")))
            return {QStringLiteral("compra não baixada: ") + respostas.Ultimo().Texto};

        QStringList d;
        int conferidas = 0;
        // Only under CRT 1 does the ICMS stay in the cost. Over the sublimit, CRT 2, the company
        // pays it as a normal one and so recovers it.
        const bool recupera = crt != 1;
        for (int k = 0; k < itens.size(); ++k) {
            const Item& it = itens.at(k);
            const Produto& p = produtos.at(it.produto);
            TQueryPtr r = AbrirQuery(QStringLiteral("SELECT QUANTIDADE, VL_UNITARIO, DESCONTO_VLR, ICMS_BASECALCULO, ICMS_VALOR, VBCST, VICMSST, "
                                                    "IPI_VALOR, VLR_FRETE, VLR_SEGURO FROM COMPRAS_ITENS WHERE CODIGO = :C AND IDPRODUTO = :P"),
                                     {{"C", compra}, {"P", p.codigo}});
            if (r->IsEmpty()) {
                // A missing line is reported and the others are still compared, so one fault does
                // not hide the rest.
                d << QStringLiteral("compra %1: sem a linha de %2").arg(compra).arg(p.referencia);
                continue;
            }
            static const char* const colunas[] = {"QUANTIDADE", "VL_UNITARIO", "DESCONTO_VLR", "ICMS_BASECALCULO", "ICMS_VALOR", "VBCST",
                                                   "VICMSST", "IPI_VALOR", "VLR_FRETE", "VLR_SEGURO"};
            // The query's columns, their names and these values are three lists matched by
            // position, ten long, and must be changed together. A simple-national supplier's lines
            // expect zero for ICMS base and value, as his note states neither.
            const Currency esperados[] = {it.q, it.unit, it.vDesc, fornecedorSimples ? Currency(0) : it.vBC, fornecedorSimples ? Currency(0) : it.vICMS,
                                          it.vBCST, it.vST, it.vIPI, it.vFrete, it.vSeg};
            for (int c = 0; c < 10; ++c) {
                const Currency lido = r->Fields(c).IsNull() ? Currency(0) : r->Fields(c).AsCurrency();
                ++conferidas;
                if (lido != esperados[c])
                    d << QStringLiteral("compra %1 item %2 %3: esperado %4, gravado %5")
                             .arg(compra).arg(k + 1).arg(QLatin1String(colunas[c]), esperados[c].ToXml(4), lido.ToXml(4));
            }
            const Currency estoque = Valor(QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = :C"), {{"C", p.codigo}});
            ++conferidas;
            if (estoque - estoqueAntes.value(it.produto) != it.q)
                d << QStringLiteral("compra %1 item %2: estoque subiu %3, a nota tem %4")
                         .arg(compra).arg(k + 1).arg((estoque - estoqueAntes.value(it.produto)).ToXml(4), it.q.ToXml(4));
            // the unit's price as the note states it (its line value is that times the quantity to
            // the cent), and per unit what the line adds or takes off
            Currency sobre = it.vFrete + it.vSeg + it.vIPI + it.vST + it.vFCPST - it.vDesc;
            // Goods under ST keep all their taxes in the cost, so nothing is taken off for them.
            // Of the others, what the supplier charged or passed on as credit comes out.
            if (recupera && !it.st)
                sobre -= fornecedorSimples ? it.vCred : it.vICMS;
            // Two units at 50.00 with IPI of 5.00 and ICMS of 12.00 recovered: 5.00 - 12.00 =
            // -7.00 for the line, -3.50 a unit, so a cost of 46.50. The factor 10000 keeps the
            // quotient in raw units.
            const Currency esperado = it.unit + Currency::DeFracao(static_cast<__int128>(sobre.Raw()) * 10000, it.q.Raw(),
                                                                   Currency::Arredondamento::MeioLongeDoZero);
            const Currency custo = Valor(QStringLiteral("SELECT PRC_CUSTO FROM CAD_PRODUTOS WHERE CODIGO = :C"), {{"C", p.codigo}});
            ++conferidas;
            // a unit cost of four decimals, the discount and the rest each divided apart: a
            // ten-thousandth between them is the rounding of the parts
            if (custo - esperado > Currency::FromRaw(1) || esperado - custo > Currency::FromRaw(1))
                d << QStringLiteral("compra %1 item %2 custo: esperado %3, gravado %4").arg(compra).arg(k + 1).arg(esperado.ToXml(4), custo.ToXml(4));
        }
        // Each import counts as one document, and each column, stock and cost compared as one
        // figure.
        figuras += conferidas;
        ++documentos;
        // the lines, for returns: what the supplier's note states of each
        Referenciavel c;
        c.chave = chave;
        c.cliente = fornecedor.codigo;
        c.compra = true;
        for (int k = 0; k < itens.size(); ++k) {
            const Item& it = itens.at(k);
            Linha l{it.produto, it.q, FigurasDaLinha(FigurasDoItem(nota, k + 1)), {}, {}, it.unit};
            // Tags the note left out, such as the ICMS of a simple-national supplier, become
            // zeros, so that a return expects none of them instead of finding no figure.
            for (const char* f : {"vDesc", "vBC", "vICMS", "vBCST", "vICMSST", "vFCPST", "vIPI"})
                if (!l.figuras.contains(QLatin1String(f)))
                    l.figuras.insert(QLatin1String(f), Currency(0));
            c.linhas << l;
        }
        compras << c;
        ++Contagem()[QStringLiteral("purchase imported (%1, %2)").arg(interestadual ? "interstate" : "in the state", fornecedorSimples ? "simple-national supplier" : "normal supplier")];
        return d;
    }

    // A return of part or all of what is left of one or two lines of a sale or a purchase, typed in
    // the entry form with the referenced key.
    QStringList Devolucao(bool aoFornecedor)
    {
        // Both kinds of return work on the same steps; the flag picks the list, the CFOP and the
        // direction. The list is held by reference, so what a return takes is recorded in the walk
        // itself.
        QList<Referenciavel>& lista = aoFornecedor ? compras : vendas;
        if (aoFornecedor && (lista.isEmpty() || Chance(30)))
            NovaCompra();
        // a deferral (CST 51) has no group of the simple national's: a sale with one is returned under
        // the regime it was sold under (a shop changes regime at a year's turn, not between a sale
        // and its return), and not while the regime is held to the other one
        const auto comDiferimento = [&](const Referenciavel& r) {
            // True for a customer's return when a deferral line still has something to give back
            // and the sale was not made under the simple national. Purchases are answered with
            // false.
            for (const Linha& l : r.linhas)
                if (produtos.at(l.produto).fiscal.cst == 51 && l.devolvida < l.quantidade)
                    return !aoFornecedor && r.crt != 1;
            return false;
        };
        QList<int> comSaldo;
        for (int i = 0; i < lista.size(); ++i) {
            const Referenciavel& r = lista.at(i);
            // a sale cancelled since (by a test, outside the walk) is no longer returned
            if (!aoFornecedor
                && Texto(QStringLiteral("SELECT 1 FROM VENDAS WHERE NFE_CHAVEACESSO = :K AND NFE_SITUACAOCODIGO IN ('100', '150')"),
                         {{"K", r.chave}}).isEmpty())
                continue;
            // When Documento holds the regime at the simple national, such a sale is left out,
            // since the return could not go back to the regime it was sold under.
            if (comDiferimento(r) && regimeFixo >= 0 && crt == 1)
                continue;
            for (const Linha& l : r.linhas)
                if (l.devolvida < l.quantidade) {
                    comSaldo << i;
                    break;
                }
        }
        // With nothing left to return the step becomes a sale, which also gives later returns
        // something to work on.
        if (comSaldo.isEmpty())
            return Venda();
        // A reference into the list, used until the end. Nothing may be added to `vendas` or
        // `compras` after this point, or it could be left pointing at moved memory.
        Referenciavel& ref = lista[comSaldo.at(Sorteio(comSaldo.size()))];
        // This is the one case in which a return sets the regime. Otherwise it goes out under the
        // one the document before it left.
        if (comDiferimento(ref))
            Regime(ref.crt);
        const Cliente& c = ClientePorCodigo(ref.cliente);
        const bool interna = c.uf == uf;
        // Goods going back to a supplier are an output, 5202 or 6202; those a customer brings back
        // are an entry, 1202 or 2202. The first digit again tells whether states are crossed.
        const QString cfop = aoFornecedor ? (interna ? QStringLiteral("5202") : QStringLiteral("6202"))
                                          : (interna ? QStringLiteral("1202") : QStringLiteral("2202"));
        auto f = std::make_unique<TFrmCadNFe>();
        Anotar(QStringLiteral("return %1 of %2 (%3)").arg(aoFornecedor ? "to the supplier" : "from the customer", ref.chave, c.uf));
        QString falha = Cabecalho(*f, c.codigo, true, aoFornecedor ? QStringLiteral("SAIDA") : QStringLiteral("ENTRADA"), cfop);
        if (!falha.isEmpty())
            return {falha};
        QList<ItemFiscal> itens;
        QList<int> linhas;
        QList<Currency> quantidades;
        // One or two lines. The first with a balance is taken without a draw, so the return is not
        // empty, and each later one at even odds until there are two.
        for (int li = 0; li < ref.linhas.size() && linhas.size() < 2; ++li) {
            const Linha& l = ref.linhas.at(li);
            if (l.devolvida >= l.quantidade || (!linhas.isEmpty() && Chance(50)))
                continue;
            const Currency resta = l.quantidade - l.devolvida;
            // all that is left, or a part of it (a whole unit or a fraction)
            Currency q = resta;
            // A balance of 1 or less goes back whole, so a line is used up after a limited number
            // of returns. From 2,5 the part is 1, or a half, a third or a quarter of it: 1,25,
            // 0,8333 or 0,625.
            if (Chance(60) && resta > Currency(1))
                q = Chance(50) ? Currency(1) : Currency::FromRaw(std::max<int64_t>(1, resta.Raw() / (2 + Sorteio(3))));
            const Produto& p = produtos.at(l.produto);
            respostas.Limpar();
            f->AdicionarProduto(p.referencia);
            if (f->QryVendaItem->RecordCount() != linhas.size() + 1)
                return {QStringLiteral("produto %1 não entrou na devolução: %2").arg(p.referencia, respostas.Ultimo().Texto)};
            Digitar(*f, linhas.size(), "QUANTIDADE", q.ToBR(4, false));
            Anotar(QStringLiteral("    %1 × %2 of %3 (%4 returned before)").arg(p.referencia, q.ToBR(4, false), l.quantidade.ToBR(4, false), l.devolvida.ToBR(4, false)));
            ItemFiscal it{p.fiscal, false, {}, true, {}};
            // A copy of the line as it was before this return. The balance is moved further down,
            // before the check runs, and the calculator must not see this return already counted.
            it.referencia = LinhaReferenciada{l.quantidade, l.figuras, l.devolvida, l.devolvidas, l.valorUnitario};
            itens << it;
            linhas << li;
            quantidades << q;
        }
        respostas.Limpar();
        f->btnProximoItens->click();
        if (f->PageControl->currentWidget() != f->TabFinalizar)
            return {QStringLiteral("itens da devolução recusados: ") + respostas.Ultimo().Texto};
        // Typed on the last page, after the items, with the signal a user's typing would give.
        f->edtChaveReferenciada->setText(ref.chave);
        emit f->edtChaveReferenciada->textEdited(ref.chave);
        const QByteArray xml = Transmitir(*f, falha);
        if (xml.isEmpty())
            return {falha};
        // what this return stated is what the next one of the line counts as taken
        for (int i = 0; i < linhas.size(); ++i) {
            // The document's item i + 1 is the line numbered `linhas[i]` in the document referred
            // to; the two differ when a line was passed over.
            Linha& l = ref.linhas[linhas.at(i)];
            const Currency q = quantidades.at(i);
            // Asked before the quantity is added on the next line, or the addition would count
            // twice.
            const bool ultima = l.devolvida + q >= l.quantidade;
            l.devolvida += q;
            QMap<QString, Currency> f2 = FigurasDaLinha(FigurasDoItem(xml, i + 1));
            {
                // the IPI a return gives back, both ways, is what the line's IPI counts as taken
                const QString t = FigurasDoItem(xml, i + 1).value(QStringLiteral("impostoDevol.vIPIDevol"));
                f2.insert(QStringLiteral("vIPI"), t.isEmpty() ? Currency(0) : M(t));
            }
            if (simples) {
                // a simple-national return has no group for the line's own FCP: its share is forfeited
                // with the goods it gives back, not left for the line's next return to take
                const Currency fcp = l.figuras.value(QStringLiteral("vFCP"));
                // With an FCP of 2.00 on three units, the return of one takes 0.67, a second one
                // 0.67 again, and the last what is left, 0.66, so the line's amount is used up
                // exactly.
                const Currency levado = l.devolvidas.value(QStringLiteral("vFCP"));
                f2.insert(QStringLiteral("vFCP"),
                          ultima ? fcp - levado
                                 : Currency::FromRaw(Currency::DeFracao(static_cast<__int128>(fcp.Raw()) * q.Raw(),
                                                                        static_cast<__int128>(l.quantidade.Raw()) * 100,
                                                                        Currency::Arredondamento::MeioLongeDoZero)
                                                         .Raw()
                                                     * 100));
            }
            // Added up from what the document stated and not from what was expected, since the
            // next return has to complete the figures really issued.
            for (auto it = f2.begin(); it != f2.end(); ++it)
                l.devolvidas[it.key()] += it.value();
        }
        ++Contagem()[aoFornecedor ? QStringLiteral("return to supplier") : QStringLiteral("customer return")];
        return Conferir(xml, Operacao(c), itens);
    }
};

// The generator is seeded before Preparar, which already draws the shop's state and the products
// from it. The seed also goes into the registrations, so a seed gives the same shop again.
PasseioDocumentos::PasseioDocumentos(unsigned semente, const QString& ufDaLoja) : m(std::make_unique<Estado>())
{
    m->semente = semente;
    m->rng.seed(semente);
    m->Preparar(ufDaLoja);
}

PasseioDocumentos::~PasseioDocumentos() { m->Encerrar(); }

// One document drawn by weight out of 100: 36 sales, 18 counter sales, 18 customers' returns, 8
// imports and 20 returns to suppliers. The limits in the chain are running totals, so changing one
// moves the share of the next as well. Returns and counter sales may still end as a sale from the
// form.
QStringList PasseioDocumentos::Passo()
{
    ++m->passos;
    m->diario << QStringLiteral("document %1:").arg(m->passos);
    QStringList d;
    // Whatever the screens, the database or the helpers throw becomes one difference, so a walk
    // can go on after a failed document.
    try {
        const int tipo = m->Sorteio(100);
        d = tipo < 36 ? m->Venda() : tipo < 54 ? m->Balcao() : tipo < 72 ? m->Devolucao(false) : tipo < 80 ? m->CompraImportada() : m->Devolucao(true);
    } catch (const std::exception& e) {
        d << QStringLiteral("exceção: ") + QString::fromUtf8(e.what());
    }
    // The exchange empties the list as it is read, so the states' rates that differ are told with
    // the first document and not with each one.
    d = std::exchange(m->tabelaDiferente, {}) + d;
    // Seed and number go before every difference, since the two together are what it takes to
    // reach the document again.
    for (QString& x : d)
        x = QStringLiteral("seed %1 document %2: %3").arg(m->semente).arg(m->passos).arg(x);
    return d;
}

// A document of a given kind in place of a drawn one. Recipient, products and quantities still
// come from the generator, so calls made in the same order after the same seed give the same
// documents.
QStringList PasseioDocumentos::Documento(Tipo tipo, bool simplesNacional)
{
    ++m->passos;
    m->diario << QStringLiteral("document %1:").arg(m->passos);
    // Set directly as well as held, because a return does not draw a regime and would go out under
    // the former one.
    m->Regime(simplesNacional ? 1 : 3);
    m->regimeFixo = simplesNacional ? 1 : 0;
    // Concerns the sales alone; the value -1 leaves the place of the recipient to chance.
    m->internaFixa = tipo == Tipo::VendaNoEstado ? 1 : tipo == Tipo::VendaForaDoEstado ? 0 : -1;
    QStringList d;
    try {
        switch (tipo) {
        case Tipo::VendaNoEstado:
        case Tipo::VendaForaDoEstado: d = m->Venda(); break;
        case Tipo::Balcao: d = m->Balcao(); break;
        case Tipo::DevolucaoDoCliente: d = m->Devolucao(false); break;
        case Tipo::DevolucaoAoFornecedor: d = m->Devolucao(true); break;
        }
    } catch (const std::exception& e) {
        d << QStringLiteral("exceção: ") + QString::fromUtf8(e.what());
    }
    d = std::exchange(m->tabelaDiferente, {}) + d;
    // Past the catch, so the holds are lifted after an exception too and a later Passo draws
    // freely again.
    m->regimeFixo = m->internaFixa = -1;
    return d;
}

// The products' codes, 100 to 115, in the order in which the walk numbers them.
QList<int> PasseioDocumentos::Produtos() const
{
    QList<int> r;
    for (const Produto& p : m->produtos)
        r << p.codigo;
    return r;
}

// The walk's own fake, for a test that wants to set its answers or read what it holds. The
// reference is good while the walk lives.
FakeSefaz& PasseioDocumentos::Sefaz() { return m->sefaz; }

// Counts every step begun, including the ones refused or ended by an exception.
int PasseioDocumentos::PassosDados() const { return m->passos; }
int PasseioDocumentos::Documentos() const { return m->documentos; }
// How many single figures were compared. A run without differences says little if this stays low.
int PasseioDocumentos::FigurasConferidas() const { return m->figuras; }
QStringList PasseioDocumentos::Diario() const { return m->diario; }

// The tally of the process, "name count" pairs joined by commas in alphabetical order; walks that
// ran before are included.
QString PasseioDocumentos::Sorteadas()
{
    QStringList l;
    for (auto it = Contagem().begin(); it != Contagem().end(); ++it)
        l << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return l.join(QStringLiteral(", "));
}

// Tells whether a difference is one of a listed class. The patterns are searched for anywhere in
// the text, so the seed and document put before it do not matter. With the list empty, as it is
// now, every difference counts as new.
bool PasseioDocumentos::FalhaConhecida(const QString& diferenca)
{
    for (const char* c : kConhecidas)
        if (QRegularExpression(QString::fromUtf8(c)).match(diferenca).hasMatch())
            return true;
    return false;
}

} // namespace caravo::test
