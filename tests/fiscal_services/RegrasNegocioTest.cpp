/*
 * Feeds small invoices to ValidarRegrasdeNegociosNFe and compares the full text it returns. A
 * table row starts from a document that breaks no rule, applies its change to it and, where
 * needed, to the settings, and lists the rule texts expected in order. The comparison is exact, so
 * an extra, missing or reordered line fails the row. The clock is fixed at the documents' issue
 * time for the length of a test. A change to a field that is part of the access key needs the key
 * rebuilt, or the key rules can answer as well.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QHash>
#include <functional>

#include "component/CrvNFeRegrasNegocio.h"
#include "CrvDFeUtil.h"
#include "pcnAuxiliar.h"
#include "pcnNFeW.h"
#include "settings/CrvDFeConfiguracao.h"
#include "support/NFeFixture.h"

using namespace nfe_teste;

namespace {

// The fixture's documents are issued at this moment, so "now" is their issue time.
const QDateTime kAgora(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, -3 * 3600);

using Mudanca = std::function<void(TNFe&)>;

// One row of a rule table. The name is printed when the row fails, and an empty `linhas` means the
// validator must return an empty string.
struct Caso
{
    const char* nome;
    // Runs on a document built for this row alone, so it may alter it freely.
    Mudanca mudar;
    QStringList linhas;  // expected lines, in order
    // Runs after Padrao and so overrides its values; left empty, the row uses the standard
    // settings.
    std::function<void(TConfiguracoesNFe&)> ajustar = nullptr;
};

// Every rule's text, keyed by its code ("769b": the NF-e's own 769).
QString L(const char* codigo)
{
    // Built once, on the first call. The item rules end in "[nItem: " because I() appends the
    // number and the bracket, and the trailing blanks of 897 and 209 belong to the compared text.
    static const QHash<QString, QString> textos = {
        {"701", QStringLiteral("701-Rejeição: Versão inválida")},
        {"502", QStringLiteral("502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes")},
        {"897", QStringLiteral("897-Rejeição: Código numérico em formato inválido ")},
        {"226", QStringLiteral("226-Rejeição: Código da UF do Emitente diverge da UF autorizadora")},
        {"703", QStringLiteral("703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento")},
        {"228", QStringLiteral("228-Rejeição: Data de Emissão muito atrasada")},
        {"253", QStringLiteral("253-Rejeição: Digito Verificador da chave de acesso composta inválida")},
        {"270", QStringLiteral("270-Rejeição: Código Município do Fato Gerador: dígito inválido")},
        {"271", QStringLiteral("271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente")},
        {"570", QStringLiteral("570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC")},
        {"571", QStringLiteral("571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN")},
        {"713", QStringLiteral("713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada")},
        {"252", QStringLiteral("252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do ambiente do Web Service)")},
        {"370", QStringLiteral("370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido")},
        {"556", QStringLiteral("556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal")},
        {"557", QStringLiteral("557-A Justificativa de entrada em contingência deve ser informada")},
        {"558", QStringLiteral("558-Rejeição: Data de entrada em contingência posterior a data de recebimento")},
        {"569", QStringLiteral("569-Rejeição: Data de entrada em contingência muito atrasada")},
        {"207", QStringLiteral("207-Rejeição: CNPJ do emitente inválido")},
        {"272", QStringLiteral("272-Rejeição: Código Município do Emitente: dígito inválido")},
        {"273", QStringLiteral("273-Rejeição: Código Município do Emitente: difere da UF do emitente")},
        {"229", QStringLiteral("229-Rejeição: IE do emitente não informada")},
        {"209", QStringLiteral("209-Rejeição: IE do emitente inválida ")},
        {"208", QStringLiteral("208-Rejeição: CNPJ do destinatário inválido")},
        {"513", QStringLiteral("513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\"")},
        {"276", QStringLiteral("276-Rejeição: Código Município do Local de Retirada: dígito inválido")},
        {"277", QStringLiteral("277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada")},
        {"515", QStringLiteral("515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = \"EX\"")},
        {"278", QStringLiteral("278-Rejeição: Código Município do Local de Entrega: dígito inválido")},
        {"279", QStringLiteral("279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega")},
        {"542", QStringLiteral("542-Rejeição: CNPJ do Transportador inválido")},
        {"543", QStringLiteral("543-Rejeição: CPF do Transportador inválido")},
        {"559", QStringLiteral("559-Rejeição: UF do Transportador não informada")},
        {"544", QStringLiteral("544-Rejeição: IE do Transportador inválida")},
        {"704", QStringLiteral("704-Rejeição: NFC-e com Data-Hora de emissão atrasada")},
        {"705", QStringLiteral("705-Rejeição: NFC-e com data de entrada/saída")},
        {"706", QStringLiteral("706-Rejeição: NFC-e para operação de entrada")},
        {"707", QStringLiteral("707-NFC-e para operação interestadual ou com o exterior")},
        {"709", QStringLiteral("709-Rejeição: NFC-e com formato de DANFE inválido")},
        {"782", QStringLiteral("782-Rejeição: NFC-e não é autorizada pelo SCAN")},
        {"783", QStringLiteral("783-Rejeição: NFC-e não é autorizada pela SVC")},
        {"715", QStringLiteral("715-Rejeição: Rejeição: NFC-e com finalidade inválida")},
        {"716", QStringLiteral("716-Rejeição: NFC-e em operação não destinada a consumidor final")},
        {"717", QStringLiteral("717-Rejeição: NFC-e em operação não presencial")},
        {"785", QStringLiteral("785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF")},
        {"708", QStringLiteral("708-Rejeição: NFC-e não pode referenciar documento fiscal")},
        {"718", QStringLiteral("718-Rejeição: NFC-e não deve informar IE de Substituto Tributário")},
        {"787", QStringLiteral("787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário")},
        {"789", QStringLiteral("789-Rejeição: NFC-e para destinatário contribuinte de ICMS")},
        {"729", QStringLiteral("729-Rejeição: NFC-e com informação da IE do destinatário")},
        {"730", QStringLiteral("730-Rejeição: NFC-e com Inscrição Suframa")},
        {"753", QStringLiteral("753-Rejeição: NFC-e com Frete")},
        {"754", QStringLiteral("754-Rejeição: NFC-e com dados do Transportador")},
        {"786", QStringLiteral("786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador")},
        {"755", QStringLiteral("755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte")},
        {"756", QStringLiteral("756-Rejeição: NFC-e com dados do veículo de Transporte")},
        {"757", QStringLiteral("757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte")},
        {"758", QStringLiteral("758-Rejeição: NFC-e com dados do Vagão de Transporte")},
        {"759", QStringLiteral("759-Rejeição: NFC-e com dados da Balsa de Transporte")},
        {"760", QStringLiteral("760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)")},
        {"769", QStringLiteral("769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento")},
        {"762", QStringLiteral("762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)")},
        {"763", QStringLiteral("763-Rejeição: NFC-e com dados de aquisição de Cana")},
        {"504", QStringLiteral("504-Rejeição: Data de Entrada/Saída posterior ao permitido")},
        {"505", QStringLiteral("505-Rejeição: Data de Entrada/Saída anterior ao permitido")},
        {"506", QStringLiteral("506-Rejeição: Data de Saída menor que a Data de Emissão")},
        {"710", QStringLiteral("710-Rejeição: NF-e com formato de DANFE inválido")},
        {"711", QStringLiteral("711-Rejeição: NF-e com contingência off-line")},
        {"254", QStringLiteral("254-Rejeição: NF-e complementar não possui NF referenciada")},
        {"255", QStringLiteral("255-Rejeição: NF-e complementar possui mais de uma NF referenciada")},
        {"269", QStringLiteral("269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada")},
        {"678", QStringLiteral("678-Rejeição: NF referenciada com UF diferente da NF-e complementar")},
        {"321", QStringLiteral("321-Rejeição: NF-e devolução não possui NF referenciada")},
        {"794", QStringLiteral("794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio")},
        {"237", QStringLiteral("237-Rejeição: CPF do destinatário inválido")},
        {"721", QStringLiteral("721-Rejeição: Operação interestadual deve informar CNPJ ou CPF")},
        {"723", QStringLiteral("723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final")},
        {"724", QStringLiteral("724-Rejeição: NF-e sem o nome do destinatário")},
        {"726", QStringLiteral("726-Rejeição: NF-e sem a informação de endereço do destinatário")},
        {"509", QStringLiteral("509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o exterior")},
        {"727", QStringLiteral("727-Rejeição: Operação com Exterior e UF diferente de EX")},
        {"771", QStringLiteral("771-Rejeição: Operação Interestadual e UF de destino com EX")},
        {"773", QStringLiteral("773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não presencial")},
        {"790", QStringLiteral("790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS")},
        {"768", QStringLiteral("768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento")},
        {"769b", QStringLiteral("769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento")},
        {"864", QStringLiteral("864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e não informada NF referenciada")},
        {"868", QStringLiteral("868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados")},
        {"895", QStringLiteral("895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura")},
        {"902", QStringLiteral("902-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do Desconto")},
        {"857", QStringLiteral("857-Rejeição: Número da parcela inválido ou não informado")},
        {"894", QStringLiteral("894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão")},
        {"867", QStringLiteral("867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela anterior")},
        {"851", QStringLiteral("851-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura")},
        {"325", QStringLiteral("325-Rejeição: CPF autorizado para download inválido")},
        {"323", QStringLiteral("323-Rejeição: CNPJ autorizado para download inválido")},
        {"777", QStringLiteral("777-Rejeição: Obrigatória a informação do NCM completo [nItem: ")},
        {"383", QStringLiteral("383-Rejeição: NFC-e Item com CSOSN indevido [nItem: ")},
        {"766", QStringLiteral("766-Rejeição: NFC-e Item com CST indevido [nItem: ")},
        {"725", QStringLiteral("725-Rejeição: NFC-e com CFOP inválido [nItem: ")},
        {"774", QStringLiteral("774-Rejeição: NFC-e com indicador de item não participante do total [nItem: ")},
        {"736", QStringLiteral("736-Rejeição: NFC-e com grupo de Veículos novos [nItem: ")},
        {"738", QStringLiteral("738-Rejeição: NFC-e com grupo de Armamentos [nItem: ")},
        {"348", QStringLiteral("348-Rejeição: NFC-e com grupo RECOPI [nItem: ")},
        {"740", QStringLiteral("740-Rejeição: NFC-e com CST 51-Diferimento [nItem: ")},
        {"741", QStringLiteral("741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: ")},
        {"742", QStringLiteral("742-Rejeição: NFC-e com grupo do IPI [nItem: ")},
        {"743", QStringLiteral("743-Rejeição: NFC-e com grupo do II [nItem: ")},
        {"746", QStringLiteral("746-Rejeição: NFC-e com grupo do PIS-ST [nItem: ")},
        {"749", QStringLiteral("749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: ")},
        {"629", QStringLiteral("629-Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e Quantidade Comercial [nItem: ")},
        {"630", QStringLiteral("630-Rejeição: Valor do Produto difere do produto Valor Unitário de Tributação e Quantidade Tributável [nItem: ")},
        {"528", QStringLiteral("528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: ")},
        {"625", QStringLiteral("625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM [nItem: ")},
        {"530", QStringLiteral("530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal [nItem: ")},
        {"287", QStringLiteral("287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: ")},
        {"611", QStringLiteral("611-Rejeição: GTIN (cEAN) inválido [nItem: ")},
        {"882", QStringLiteral("882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: ")},
        {"885", QStringLiteral("885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável [nItem: ")},
        {"612", QStringLiteral("612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: ")},
        {"884", QStringLiteral("884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: ")},
        {"886", QStringLiteral("886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: ")},
        {"889", QStringLiteral("889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: ")},
        {"879", QStringLiteral("879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado CNPJ do Fabricante [nItem: ")},
        {"489", QStringLiteral("489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: ")},
        {"854", QStringLiteral("854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado [nItem: ")},
        {"877", QStringLiteral("877-Rejeição: Data de fabricação maior que a data de processamento [nItem: ")},
        {"870", QStringLiteral("870-Rejeição: Data de validade incompatível com data de fabricação [nItem: ")},
        {"873", QStringLiteral("873-Rejeição: Operação com medicamentos e não informado os campos de rastreabilidade [nItem: ")},
        {"461", QStringLiteral("461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para produto diferente de GLP [nItem: ")},
        {"855", QStringLiteral("855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi diferente de 100 [nItem: ")},
        {"772", QStringLiteral("772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente")},
        {"531", QStringLiteral("531-Rejeição: Total da BC ICMS difere do somatório dos itens")},
        {"532", QStringLiteral("532-Rejeição: Total do ICMS difere do somatório dos itens")},
        {"795", QStringLiteral("795-Rejeição: Total do ICMS desonerado difere do somatório dos itens")},
        {"533", QStringLiteral("533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens")},
        {"534", QStringLiteral("534-Rejeição: Total do ICMS-ST difere do somatório dos itens")},
        {"564", QStringLiteral("564-Rejeição: Total do Produto / Serviço difere do somatório dos itens")},
        {"535", QStringLiteral("535-Rejeição: Total do Frete difere do somatório dos itens")},
        {"536", QStringLiteral("536-Rejeição: Total do Seguro difere do somatório dos itens")},
        {"537", QStringLiteral("537-Rejeição: Total do Desconto difere do somatório dos itens")},
        {"601", QStringLiteral("601-Rejeição: Total do II difere do somatório dos itens")},
        {"538", QStringLiteral("538-Rejeição: Total do IPI difere do somatório dos itens")},
        {"602", QStringLiteral("602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS")},
        {"603", QStringLiteral("603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS")},
        {"604", QStringLiteral("604-Rejeição: Total do vOutro difere do somatório dos itens")},
        {"608", QStringLiteral("608-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ISSQN")},
        {"609", QStringLiteral("609-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ISSQN")},
        {"861", QStringLiteral("861-Rejeição: Total do FCP difere do somatório dos itens")},
        {"862", QStringLiteral("862-Rejeição: Total do FCP ST difere do somatório dos itens")},
        {"859", QStringLiteral("859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do somatório dos itens")},
        {"863", QStringLiteral("863-Rejeição: Total do IPI devolvido difere do somatório dos itens")},
        {"610", QStringLiteral("610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.")},
        {"685", QStringLiteral("685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens")},
        {"767", QStringLiteral("767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal")},
        {"899", QStringLiteral("899-Rejeição: Informado incorretamente o campo meio de pagamento")},
        {"865", QStringLiteral("865-Rejeição: Total dos pagamentos menor que o total da nota")},
        {"866", QStringLiteral("866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota")},
        {"869", QStringLiteral("869-Rejeição: Valor do troco incorreto")},
        {"871", QStringLiteral("871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento")},
    };
    const QString t = textos.value(QString::fromLatin1(codigo));
    // An unknown code would otherwise turn into an empty expected line; this reports the mistyped
    // code itself.
    EXPECT_FALSE(t.isEmpty()) << codigo;
    return t;
}

// The key again after a change of the fields it is made of.
void Rechavear(TNFe& n)
{
    const TIde& i = n.Ide;
    // State, issue date, emitter document, series, number, emission type, code and model all enter
    // the key. Changing one of them without calling this leaves the key out of step with the
    // fields; the "key:" rows for state, series, number and code do exactly that to provoke rule
    // 502.
    n.infNFe.ID = QStringLiteral("NFe") + GerarChaveAcesso(i.cUF, i.dEmi, n.Emit.CNPJCPF, i.serie, i.nNF,
                                                           TipoEmissaoToStr(i.tpEmis).toInt(), i.cNF, i.modelo);
}

// Completes an item rule: I("777", 7) ends in "[nItem: 7]". The number is the item's own nItem,
// not its position in the list.
QString I(const char* codigo, int nItem = 1) { return L(codigo) + QString::number(nItem) + u']'; }

// Holds the fixed clock, the standard settings and the document builder. Limpa gives the input,
// Conferir runs a table over it, and Esperado turns the listed lines into the text to compare.
class RegrasNegocio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The date rules compare against this clock; with the real time, documents of March 2024
        // would be reported as late.
        DefinirRelogioDFe([] { return kAgora; });
        Padrao(conf);
    }
    // The state, environment and zone of the fixture's documents.
    static void Padrao(TConfiguracoesNFe& c)
    {
        c.WebServices().SetUF(QStringLiteral("SP"));
        // Manual mode with -03:00 agrees with the offset of kAgora, so issue time and clock are
        // compared in the same zone.
        c.WebServices().TimeZoneConf.ModoDeteccao = tzManual;
        c.WebServices().TimeZoneConf.TimeZoneStr = QStringLiteral("-03:00");
        c.WebServices().Ambiente = taProducao;
        c.Geral().FormaEmissao = teNormal;
    }
    // The clock is set outside the fixture, so an empty function is handed over to take the fixed
    // one out again.
    void TearDown() override { DefinirRelogioDFe({}); }

    // The writer's basic document, written so its key matches its fields, with what it lacks
    // for the rules (the GTIN markers, an NFC-e buyer who is no ICMS payer).
    static TNFe Limpa(int modelo, double versao = 4.0)
    {
        // Works in a fixed order: fill, adjust, write, then add the early NFC-e payment. The code
        // has to change before the writing, because the key is formed from it there.
        TNFe n;
        PreencherBasico(n, modelo, versao);
        n.Ide.cNF = 31415926;  // the fixture's 12345678 is a forbidden sequence
        // A blank GTIN would draw 889 in layout 4.00, while this marker is accepted as the
        // statement that there is none.
        n.Det[0].Prod.cEAN = QStringLiteral("SEM GTIN");
        n.Det[0].Prod.cEANTrib = QStringLiteral("SEM GTIN");
        if (modelo == 65)
            n.Dest.indIEDest = inNaoContribuinte;
        // An NF-e before layout 4.00 may not carry payments (rule 768), so the basic document's
        // payment goes.
        if (versao < 4.0)
            n.pag.Clear();
        // Called for its effect on `n`, which it reaches by pointer; the generated XML is not
        // used.
        TNFeW w(&n);
        w.GerarXml();
        // The early NFC-e gets a payment back here, and its 5 equals the document total, so rule
        // 767 stays quiet.
        if (versao < 4.0 && modelo == 65) {
            TpagCollectionItem& pg = n.pag.New();
            pg.tPag = fpDinheiro;
            pg.vPag = M("5");
        }
        return n;
    }

    // Uses the fixture's own settings; Conferir builds new ones for each row.
    QString Validar(const TNFe& n) const { return ValidarRegrasdeNegociosNFe(n, conf); }

    // Forms the validator's whole answer: a heading with the document number, then one line per
    // rule, each closed by CR LF including the last. For document 123 and one broken rule that is
    // the heading ending in "123", a line break, the rule's text and another line break.
    static QString Esperado(const TNFe& n, const QStringList& linhas)
    {
        // Without a broken rule the heading is left out too.
        if (linhas.isEmpty())
            return QString();
        return QStringLiteral("Erro(s) nas Regras de negócios da nota: ") + QString::number(n.Ide.nNF) + QStringLiteral("\r\n")
               + linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    }

    // Document and settings are created anew for each row, so no change carries over to the next
    // one. The number in the heading is taken from the changed document, which is why the row that
    // sets nNF to 124 still matches.
    void Conferir(int modelo, const std::vector<Caso>& casos, double versao = 4.0)
    {
        for (const Caso& c : casos) {
            TNFe n = Limpa(modelo, versao);
            c.mudar(n);
            TConfiguracoesNFe cc(nullptr);
            // Padrao has to come before the row's own adjustment, which it would otherwise
            // overwrite.
            Padrao(cc);
            if (c.ajustar)
                c.ajustar(cc);
            // EXPECT lets the remaining rows run after a failure.
            EXPECT_EQ(ValidarRegrasdeNegociosNFe(n, cc), Esperado(n, c.linhas)) << c.nome;
        }
    }

    TConfiguracoesNFe conf{nullptr};
};

// The tables rest on this test: a line given for the untouched document would turn up in their
// rows as well.
TEST_F(RegrasNegocio, CleanDocumentsGiveNoText)
{
    EXPECT_EQ(Validar(Limpa(55)), QString());
    EXPECT_EQ(Validar(Limpa(65)), QString());
}

// The 300-second allowance after now and the NFC-e's 5 minutes before it.
TEST_F(RegrasNegocio, IssueTimeAroundNow)
{
    const QString m703 = L("703");
    const QString m704 = L("704");
    // Gives a change that moves the issue time by whole seconds and rebuilds the key. The inner
    // lambda captures by value because it runs after this one has returned.
    const auto emitidaEm = [](int segundos, TpcnTipoEmissao tipo = teNormal) {
        return [=](TNFe& n) {
            n.Ide.dEmi = ParaTDateTime(DeTDateTime(n.Ide.dEmi).addSecs(segundos));
            n.Ide.tpEmis = tipo;
            Rechavear(n);
        };
    };
    // There is a row on each side of both limits: -360 is too late and 360 too far ahead, while
    // -240 and 240 pass. Off-line emission lifts the lateness rule.
    Conferir(65, {
        {"six minutes late", emitidaEm(-360), {m704}},
        {"four minutes late", emitidaEm(-240), {}},
        {"six minutes late, off-line", [&](TNFe& n) {
             emitidaEm(-360, teOffLine)(n);
             // Contingency has to be justified (rule 557), so the row supplies a text and leaves
             // only the lateness in question.
             n.Ide.xJust = QStringLiteral("Sem conexão com a internet desde cedo");
         }, {}},
        {"four minutes ahead", emitidaEm(240), {}},
        {"six minutes ahead", emitidaEm(360), {m703}},
    });
    // The NF-e has no five-minute limit but is refused when very late. Thirty-one days back from 5
    // March 2024 is 3 February, so the month in the key changes too and the rebuild matters.
    Conferir(55, {
        {"NF-e six minutes late", emitidaEm(-360), {}},
        {"NF-e 31 days late", emitidaEm(-31 * 86400), {L("228")}},
    });
}


// The check digits of 11.222.333/0001 come out as 81; with 82 the format is right and the digit
// check alone rejects the number.
const QString kCNPJRuim = QStringLiteral("11.222.333/0001-82");
// The check digits should be 35; the last one is one too high.
const QString kCPFRuim = QStringLiteral("111.444.777-36");
// The same number ending in 114 passes as an SP registration in the carrier rows.
const QString kIERuim = QStringLiteral("110.042.490.115");
// Weights 1 and 3 in turn over the first twelve digits give 73, and the check digit 7 fills it up
// to 80.
const QString kGtin = QStringLiteral("7891000315507");
const QString kGtinDigitoRuim = QStringLiteral("7891000315508");
const QString kGtinRestrito = QStringLiteral("2000000000015");  // in-store prefix, right digit
const QString kSemGtin = QStringLiteral("SEM GTIN");

// Sets the emission type and rebuilds the key that contains it. The justification is left to the
// caller, since one row tests its absence.
void Contingencia(TNFe& n, TpcnTipoEmissao tipo)
{
    n.Ide.tpEmis = tipo;
    Rechavear(n);
}

// The municipality codes are chosen to keep two rules apart: 3550307 has the SP prefix 35 and only
// a wrong check digit, while 3304557 has a right check digit but prefix 33, so only the state is
// wrong.
TEST_F(RegrasNegocio, EveryDocument)
{
    // Both this helper and the next give an adjustment for the settings. The captured pointer
    // refers to a string literal, which lives as long as the program.
    const auto uf = [](const char* sigla) { return [=](TConfiguracoesNFe& c) { c.WebServices().SetUF(QString::fromLatin1(sigla)); }; };
    const auto forma = [](TpcnTipoEmissao t) { return [=](TConfiguracoesNFe& c) { c.Geral().FormaEmissao = t; }; };
    // Some rows expect two lines because one change breaks two rules. Layout 3.00 keeps the
    // payment that an NF-e may only carry from 4.00 on, hence 768; a missing key fails both the
    // comparison and the check digit; an emitter town in state 33 also departs from the
    // authorizer's SP, hence 226. Replacing only the key's last digit leaves 502 quiet. The SVC
    // emission that passes does not name the same SVC as the setting, so either one will do.
    Conferir(55, {
        {"layout 3.00", [](TNFe& n) { n.infNFe.Versao = 3.0; }, {L("701"), L("768")}},
        {"key: state", [](TNFe& n) { n.Ide.cUF = 33; }, {L("502")}},
        {"key: series", [](TNFe& n) { n.Ide.serie = 2; }, {L("502")}},
        {"key: number", [](TNFe& n) { n.Ide.nNF = 124; }, {L("502")}},
        {"key: code", [](TNFe& n) { n.Ide.cNF = 31415927; }, {L("502")}},
        {"key: check digit", [](TNFe& n) { n.infNFe.ID.chop(1); n.infNFe.ID += u'0'; }, {L("253")}},
        {"key missing", [](TNFe& n) { n.infNFe.ID.clear(); }, {L("502"), L("253")}},
        {"code equals the number", [](TNFe& n) { n.Ide.cNF = 123; Rechavear(n); }, {L("897")}},
        {"authorizer of another state", [](TNFe&) {}, {L("226")}, uf("RJ")},
        {"tax municipality check digit", [](TNFe& n) { n.Ide.cMunFG = 3550307; }, {L("270")}},
        {"tax municipality of another state", [](TNFe& n) { n.Ide.cMunFG = 3304557; }, {L("271")}},
        {"SVC emission, normal setting", [](TNFe& n) { Contingencia(n, teSVCAN); }, {L("570")}},
        {"SVC emission, SVC setting", [](TNFe& n) { Contingencia(n, teSVCRS); }, {}, forma(teSVCAN)},
        {"SCAN setting", [](TNFe&) {}, {L("571")}, forma(teSCAN)},
        {"SVC setting", [](TNFe&) {}, {L("713")}, forma(teSVCRS)},
        {"other environment", [](TNFe&) {}, {L("252")}, [](TConfiguracoesNFe& c) { c.WebServices().Ambiente = taHomologacao; }},
        {"loose invoice in contingency", [](TNFe& n) {
             n.Ide.procEmi = peAvulsaFisco;
             // This contingency type causes no line of its own under the normal setting, so 370
             // stands alone.
             Contingencia(n, teContingencia);
             n.Ide.xJust = QStringLiteral("Falha de comunicação com o autorizador");
         }, {L("370")}},
        {"normal with justification", [](TNFe& n) { n.Ide.xJust = QStringLiteral("x"); }, {L("556")}},
        {"normal with contingency time", [](TNFe& n) { n.Ide.dhCont = n.Ide.dEmi; }, {L("556")}},
        {"security form without justification", [](TNFe& n) { Contingencia(n, teFSDA); }, {L("557")}},
        {"contingency entered tomorrow", [](TNFe& n) {
             Contingencia(n, teContingencia);
             n.Ide.xJust = QStringLiteral("Falha de comunicação com o autorizador");
             // TDateTime counts days, so adding 1 gives the same time tomorrow, later than the
             // fixed clock.
             n.Ide.dhCont = n.Ide.dEmi + 1;
         }, {L("558")}},
        {"contingency entered 31 days ago", [](TNFe& n) {
             Contingencia(n, teContingencia);
             n.Ide.xJust = QStringLiteral("Falha de comunicação com o autorizador");
             // The emission itself stays on time; only the entry into contingency is 31 days old.
             n.Ide.dhCont = n.Ide.dEmi - 31;
         }, {L("569")}},
        {"emitter CNPJ", [](TNFe& n) { n.Emit.CNPJCPF = kCNPJRuim; Rechavear(n); }, {L("253"), L("207")}},
        {"emitter municipality check digit", [](TNFe& n) { n.Emit.EnderEmit.cMun = 3550307; }, {L("272")}},
        {"emitter municipality of another state", [](TNFe& n) { n.Emit.EnderEmit.cMun = 3304557; }, {L("226"), L("273")}},
        {"emitter IE missing", [](TNFe& n) { n.Emit.IE.clear(); }, {L("229"), L("209")}},
        {"emitter IE", [](TNFe& n) { n.Emit.IE = kIERuim; }, {L("209")}},
        {"recipient CNPJ", [](TNFe& n) { n.Dest.CNPJCPF = kCNPJRuim; }, {L("208")}},
        {"pick-up abroad", [](TNFe& n) { n.Retirada.UF = QStringLiteral("EX"); }, {L("513")}},
        {"pick-up abroad, its code", [](TNFe& n) { n.Retirada.UF = QStringLiteral("EX"); n.Retirada.cMun = 9999999; }, {}},
        {"pick-up check digit", [](TNFe& n) {
             n.Retirada.UF = QStringLiteral("SP");
             n.Retirada.xMun = QStringLiteral("São Paulo");
             // Prefix 35 agrees with SP, so 277 stays quiet and the check digit alone is at fault.
             n.Retirada.cMun = 3550307;
         }, {L("276")}},
        {"pick-up of another state", [](TNFe& n) { n.Retirada.UF = QStringLiteral("SP"); n.Retirada.cMun = 3304557; }, {L("277")}},
        {"delivery abroad", [](TNFe& n) { n.Entrega.UF = QStringLiteral("EX"); n.Entrega.cMun = 3550308; }, {L("515"), L("279")}},
        {"delivery check digit", [](TNFe& n) {
             // Same split as for the pick-up place. In the row above, delivery abroad with 3550308
             // breaks two rules, as that code is neither 9999999 nor one that fits the state EX.
             n.Entrega.UF = QStringLiteral("SP");
             n.Entrega.xMun = QStringLiteral("São Paulo");
             n.Entrega.cMun = 3550307;
         }, {L("278")}},
        {"delivery of another state", [](TNFe& n) { n.Entrega.UF = QStringLiteral("SP"); n.Entrega.cMun = 3304557; }, {L("279")}},
        {"carrier CNPJ", [](TNFe& n) { n.Transp.Transporta.CNPJCPF = kCNPJRuim; }, {L("542")}},
        {"carrier CPF", [](TNFe& n) { n.Transp.Transporta.CNPJCPF = kCPFRuim; }, {L("543")}},
        {"carrier IE without state", [](TNFe& n) { n.Transp.Transporta.IE = QStringLiteral("110.042.490.114"); }, {L("559"), L("544")}},
        {"carrier IE", [](TNFe& n) { n.Transp.Transporta.IE = kIERuim; n.Transp.Transporta.UF = QStringLiteral("SP"); }, {L("544")}},
        {"carrier in order", [](TNFe& n) {
             n.Transp.Transporta.CNPJCPF = QStringLiteral("99999999000191");
             // A valid registration still draws 544 when the carrier's state is missing, as an
             // earlier row shows, so the state is filled in too.
             n.Transp.Transporta.IE = QStringLiteral("110.042.490.114");
             n.Transp.Transporta.UF = QStringLiteral("SP");
         }, {}},
    });
}

// Several rules turn on home delivery: freight is refused with 753 on a plain sale and accepted on
// a delivery, and the carrier's data go from forbidden (754) to required (786).
TEST_F(RegrasNegocio, NFCeOnly)
{
    // A home delivery that breaks no rule; rows below take one part away to reach 787 or 786.
    const auto domicilio = [](TNFe& n) {
        n.Ide.indPres = pcEntregaDomicilio;
        n.Entrega.xLgr = QStringLiteral("Rua do Cliente");
        n.Transp.Transporta.CNPJCPF = QStringLiteral("99999999000191");
        n.Transp.Transporta.xNome = QStringLiteral("Entregas Rápidas");
    };
    // SCAN and SVC emission also draw 570, since the settings stay on normal emission. Without
    // payments the paid sum is 0 against a total of 5, so 865 joins 769. Fields holding only
    // blanks or a tab count as empty, as the purchase data and the delivery street show. A new,
    // empty trailer, instalment or cane deduction is enough to break its rule.
    Conferir(65, {
        {"exit date", [](TNFe& n) { n.Ide.dSaiEnt = n.Ide.dEmi; }, {L("705")}},
        {"entry", [](TNFe& n) { n.Ide.tpNF = tnEntrada; }, {L("706")}},
        {"interstate", [](TNFe& n) { n.Ide.idDest = doInterestadual; }, {L("707")}},
        {"portrait DANFE", [](TNFe& n) { n.Ide.tpImp = tiRetrato; }, {L("709")}},
        {"electronic message DANFE", [](TNFe& n) { n.Ide.tpImp = tiMsgEletronica; }, {}},
        {"SCAN", [](TNFe& n) { Contingencia(n, teSCAN); }, {L("570"), L("782")}},
        {"SVC", [](TNFe& n) { Contingencia(n, teSVCAN); }, {L("570"), L("783")}},
        {"adjustment", [](TNFe& n) { n.Ide.finNFe = fnAjuste; }, {L("715")}},
        {"not for the final consumer", [](TNFe& n) { n.Ide.indFinal = cfNao; }, {L("716")}},
        {"on the internet", [](TNFe& n) { n.Ide.indPres = pcInternet; }, {L("717")}},
        {"home delivery in order", domicilio, {}},
        {"reference", [](TNFe& n) { n.Ide.NFref.New().refNFe = QStringLiteral("35240311222333000181550010000001221314159260"); }, {L("708")}},
        {"substitute IE", [](TNFe& n) { n.Emit.IEST = QStringLiteral("123456"); }, {L("718")}},
        {"home delivery without address", [&](TNFe& n) { domicilio(n); n.Entrega.xLgr = QStringLiteral("  "); }, {L("787")}},
        {"home delivery to the recipient's address", [&](TNFe& n) {
             domicilio(n);
             // With no delivery street the recipient's own street serves, so 787 must not appear.
             n.Entrega.xLgr.clear();
             n.Dest.EnderDest.xLgr = QStringLiteral("Avenida Brasil");
         }, {}},
        {"ICMS payer", [](TNFe& n) { n.Dest.indIEDest = inContribuinte; }, {L("789")}},
        {"recipient IE", [](TNFe& n) { n.Dest.IE = QStringLiteral("110.042.490.114"); }, {L("729")}},
        {"SUFRAMA", [](TNFe& n) { n.Dest.ISUF = QStringLiteral("123456789"); }, {L("730")}},
        {"freight", [](TNFe& n) { n.Transp.modFrete = mfContaEmitente; }, {L("753")}},
        {"freight on home delivery", [&](TNFe& n) { domicilio(n); n.Transp.modFrete = mfContaEmitente; }, {}},
        {"carrier", [](TNFe& n) { n.Transp.Transporta.xMun = QStringLiteral("Santos"); }, {L("754")}},
        {"home delivery without carrier name", [&](TNFe& n) { domicilio(n); n.Transp.Transporta.xNome.clear(); }, {L("786")}},
        {"transport ICMS retention", [](TNFe& n) { n.Transp.retTransp.vServ = M("1"); }, {L("755")}},
        {"transport ICMS retention CFOP", [](TNFe& n) { n.Transp.retTransp.CFOP = QStringLiteral("5353"); }, {L("755")}},
        {"vehicle", [](TNFe& n) { n.Transp.veicTransp.placa = QStringLiteral("ABC1D23"); }, {L("756")}},
        {"trailer", [](TNFe& n) { n.Transp.Reboque.New(); }, {L("757")}},
        {"wagon", [](TNFe& n) { n.Transp.vagao = QStringLiteral("V1"); }, {L("758")}},
        {"ferry", [](TNFe& n) { n.Transp.balsa = QStringLiteral("B1"); }, {L("759")}},
        {"invoice number", [](TNFe& n) { n.Cobr.Fat.nFat = QStringLiteral("1"); }, {L("760")}},
        {"instalment", [](TNFe& n) { n.Cobr.Dup.New(); }, {L("760")}},
        {"no payment", [](TNFe& n) { n.pag.Clear(); }, {L("769"), L("865")}},
        {"purchase order", [](TNFe& n) { n.compra.xPed = QStringLiteral("P-1"); }, {L("762")}},
        {"blank purchase data", [](TNFe& n) { n.compra.xNEmp = QStringLiteral(" "); n.compra.xCont = QStringLiteral("\t"); }, {}},
        {"sugar cane", [](TNFe& n) { n.cana.deduc.New(); }, {L("763")}},
    });
}

// Dates are offsets in days from the issue time. Where a row changes the operation's destination
// to reach another rule, it moves the recipient as well, so that the two do not contradict each
// other.
TEST_F(RegrasNegocio, NFeOnly)
{
    // The new reference is empty: it satisfies 254, and without a number or document it gives 269
    // and 678 nothing to compare. Rows then add just the fields they test.
    const auto complementar = [](TNFe& n) {
        n.Ide.finNFe = fnComplementar;
        n.Ide.NFref.New();
    };
    // Destination abroad, state EX and code 9999999 belong together; rows that change one of the
    // three afterwards reach 509 or 771.
    const auto exterior = [](TNFe& n) {
        n.Ide.idDest = doExterior;
        n.Dest.EnderDest.UF = QStringLiteral("EX");
        n.Dest.EnderDest.cMun = 9999999;
    };
    // An exit 31 days ago is both too old and before the issue, so 505 and 506 come together,
    // while an hour earlier, written as 1.0 / 24 of a day, breaks 506 alone. An NF-e without
    // payment gets its own 769 text and, unlike the NFC-e, no 865.
    Conferir(55, {
        {"exit 31 days ahead", [](TNFe& n) { n.Ide.dSaiEnt = n.Ide.dEmi + 31; }, {L("504")}},
        {"exit 31 days ago", [](TNFe& n) { n.Ide.dSaiEnt = n.Ide.dEmi - 31; }, {L("505"), L("506")}},
        {"exit before issue", [](TNFe& n) { n.Ide.dSaiEnt = n.Ide.dEmi - 1.0 / 24; }, {L("506")}},
        {"exit after issue", [](TNFe& n) { n.Ide.dSaiEnt = n.Ide.dEmi + 1.0 / 24; }, {}},
        {"NFC-e DANFE", [](TNFe& n) { n.Ide.tpImp = tiNFCe; }, {L("710")}},
        {"off-line", [](TNFe& n) { Contingencia(n, teOffLine); n.Ide.xJust = QStringLiteral("Sem internet no momento da venda"); }, {L("711")}},
        {"complementary without reference", [](TNFe& n) { n.Ide.finNFe = fnComplementar; }, {L("254")}},
        {"complementary with two", [&](TNFe& n) { complementar(n); n.Ide.NFref.New(); }, {L("255")}},
        {"complementary of another CNPJ", [&](TNFe& n) { complementar(n); n.Ide.NFref[0].RefNF.CNPJ = QStringLiteral("99999999000191"); }, {L("269")}},
        {"complementary of another producer", [&](TNFe& n) { complementar(n); n.Ide.NFref[0].RefNFP.CNPJCPF = QStringLiteral("99999999000191"); }, {L("269")}},
        {"complementary of another state", [&](TNFe& n) {
             complementar(n);
             // Number 5 makes the reference a filled one; its state 33 is then set against the
             // document's 35.
             n.Ide.NFref[0].RefNF.nNF = 5;
             n.Ide.NFref[0].RefNF.cUF = 33;
         }, {L("678")}},
        {"complementary of a producer of the state", [&](TNFe& n) {
             // The producer form of the reference is filled in the same way; its state 35 agrees,
             // so nothing is reported.
             complementar(n);
             n.Ide.NFref[0].RefNFP.nNF = 5;
             n.Ide.NFref[0].RefNFP.cUF = 35;
         }, {}},
        {"return without reference", [](TNFe& n) { n.Ide.finNFe = fnDevolucao; n.pag[0].tPag = fpSemPagamento; }, {L("321")}},
        {"home delivery", [](TNFe& n) { n.Ide.indPres = pcEntregaDomicilio; }, {L("794")}},
        {"recipient CPF", [](TNFe& n) { n.Dest.CNPJCPF = kCPFRuim; }, {L("237")}},
        {"interstate without document", [](TNFe& n) {
             n.Ide.idDest = doInterestadual;
             // A single blank counts as no document. The recipient moves to RJ so that the
             // interstate destination is consistent and 721 stands alone.
             n.Dest.CNPJCPF = QStringLiteral(" ");
             n.Dest.EnderDest.UF = QStringLiteral("RJ");
         }, {L("721")}},
        {"foreigner not final consumer", [](TNFe& n) {
             n.Dest.CNPJCPF.clear();
             // The foreign identification takes the place of the CNPJ or CPF; on this internal
             // sale only the missing final-consumer flag is wrong.
             n.Dest.idEstrangeiro = QStringLiteral("AB123");
             n.Ide.indFinal = cfNao;
         }, {L("723")}},
        {"no recipient name", [](TNFe& n) { n.Dest.xNome = QStringLiteral(" "); }, {L("724")}},
        {"no recipient street", [](TNFe& n) { n.Dest.EnderDest.xLgr.clear(); }, {L("726")}},
        {"abroad with a Brazilian municipality", [&](TNFe& n) { exterior(n); n.Dest.EnderDest.cMun = 3550308; }, {L("509")}},
        {"abroad in order", exterior, {}},
        {"abroad in a state", [](TNFe& n) { n.Ide.idDest = doExterior; }, {L("727")}},
        {"interstate abroad", [&](TNFe& n) { exterior(n); n.Ide.idDest = doInterestadual; }, {L("771")}},
        {"internal to another state, not present", [](TNFe& n) {
             // Rule 773 covers sales where the buyer is not present, so both the state and the
             // presence indicator change.
             n.Dest.EnderDest.UF = QStringLiteral("RJ");
             n.Ide.indPres = pcInternet;
         }, {L("773")}},
        {"abroad to an ICMS payer", [&](TNFe& n) { exterior(n); n.Dest.indIEDest = inContribuinte; }, {L("790")}},
        {"no payment", [](TNFe& n) { n.pag.Clear(); }, {L("769b")}},
        {"present outside the shop without reference", [](TNFe& n) { n.Ide.indPres = pcPresencialForaEstabelecimento; }, {L("864")}},
        {"interstate with trailer", [](TNFe& n) {
             // The trailer is tried on an interstate sale, with the recipient in RJ to match the
             // destination.
             n.Ide.idDest = doInterestadual;
             n.Dest.EnderDest.UF = QStringLiteral("RJ");
             n.Transp.Reboque.New();
         }, {L("868")}},
    });
    // Limpa leaves an NF-e of layout 3.10 without payments, so the one added here is what breaks
    // the rule.
    Conferir(55, {{"payment before 4.00", [](TNFe& n) { n.pag.New().vPag = M("5"); }, {L("768")}}}, 3.10);
}

TEST_F(RegrasNegocio, InvoiceAndInstalments)
{
    // A balanced invoice: original 6 less discount 1 gives net 5, the sum the instalments have to
    // reach.
    const auto fatura = [](TNFe& n) {
        n.Cobr.Fat.nFat = QStringLiteral("123");
        n.Cobr.Fat.vOrig = M("6");
        n.Cobr.Fat.vDesc = M("1");
        n.Cobr.Fat.vLiq = M("5");
    };
    // due dates in days after the issue date
    const auto parcela = [](TNFe& n, const char* nDup, int dias, const char* valor) {
        TDupCollectionItem& d = n.Cobr.Dup.New();
        d.nDup = QString::fromLatin1(nDup);
        // The floor removes the time of day. An instalment with `dias` 0 is thus due at midnight,
        // before the issue time of 14:07:09, and still passes, so the rule has to go by the date.
        d.dVenc = std::floor(static_cast<TDateTime>(n.Ide.dEmi)) + dias;
        d.vDup = M(valor);
    };
    // With discount 6 over original 5 the net value is set to -1, which keeps 902 quiet and leaves
    // 895 alone. An adjustment skips these rules: its discount of 1 without any original value
    // draws nothing.
    Conferir(55, {
        {"discount above the original", [](TNFe& n) { n.Cobr.Fat.vOrig = M("5"); n.Cobr.Fat.vDesc = M("6"); n.Cobr.Fat.vLiq = M("-1"); }, {L("895")}},
        {"net value", [&](TNFe& n) { fatura(n); n.Cobr.Fat.vLiq = M("4"); }, {L("902")}},
        {"instalments in order, first on the issue day", [&](TNFe& n) {
             fatura(n);
             parcela(n, "001", 0, "2");
             parcela(n, "002", 30, "3");
         }, {}},
        {"each failing instalment", [&](TNFe& n) {
             fatura(n);
             // Falls a day before the issue, which draws 894 and 867 together.
             parcela(n, "001", -1, "1");
             // The missing number gives 857; its date, day 30, is in order.
             parcela(n, "", 30, "2");
             // Day 20 comes before day 30 of the previous instalment, hence the second 867. The
             // three values add up to 5, so 851 stays quiet.
             parcela(n, "003", 20, "2");
         }, {L("894"), L("867"), L("857"), L("867")}},
        {"instalments short of the net value", [&](TNFe& n) { fatura(n); parcela(n, "001", 30, "4"); }, {L("851")}},
        {"instalments short of original less discount", [&](TNFe& n) {
             fatura(n);
             // A net value of 0 no longer agrees with 6 - 1, which gives 902. The instalments are
             // then measured against that difference, and 4 falls short of 5.
             n.Cobr.Fat.vLiq = M("0");
             parcela(n, "001", 30, "4");
         }, {L("902"), L("851")}},
        {"not checked on an adjustment", [](TNFe& n) { n.Ide.finNFe = fnAjuste; n.Cobr.Fat.vDesc = M("1"); }, {}},
    });
}

// Each party is checked and reported on its own, in list order; the number may come with or
// without punctuation.
TEST_F(RegrasNegocio, DownloadParties)
{
    Conferir(55, {
        {"both in order", [](TNFe& n) {
             n.autXML.New().CNPJCPF = QStringLiteral("111.444.777-35");
             n.autXML.New().CNPJCPF = QStringLiteral("99999999000191");
         }, {}},
        {"each failing party", [](TNFe& n) {
             n.autXML.New().CNPJCPF = kCNPJRuim;
             n.autXML.New().CNPJCPF = kCPFRuim;
             // An empty document is handled as a CPF, which is why 325 appears a second time.
             n.autXML.New().CNPJCPF = QString();
         }, {L("323"), L("325"), L("325")}},
    });
}


TEST_F(RegrasNegocio, ItemsOfEveryModel)
{
    // Filling the service base makes the item subject to ISSQN; with the municipal registration
    // present, 530 stays quiet and the town code can be tested alone.
    const auto iss = [](TNFe& n) {
        n.Emit.IM = QStringLiteral("12345");
        n.Det[0].Imposto.ISSQN.vBC = M("1");
    };
    // The item's ICMS is 5 at 18%, or 0.90. A value of 0.91 is within tolerance and 0.92 is not,
    // unless the CST has no rate, as with 40. The total moves along with the item in these rows,
    // so 532 does not join in.
    Conferir(55, {
        {"short NCM", [](TNFe& n) { n.Det[0].Prod.NCM = QStringLiteral("9608"); }, {I("777")}},
        {"NFC-e item rules on an NF-e", [](TNFe& n) { n.Det[0].Imposto.ICMS.CST = cst51; n.Det[0].Prod.CFOP = QStringLiteral("6102"); }, {}},
        {"ICMS off by one cent", [](TNFe& n) { n.Det[0].Imposto.ICMS.vICMS = M("0.91"); n.Total.ICMSTot.vICMS = M("0.91"); }, {}},
        {"ICMS off by two cents", [](TNFe& n) { n.Det[0].Imposto.ICMS.vICMS = M("0.92"); n.Total.ICMSTot.vICMS = M("0.92"); }, {I("528")}},
        {"ICMS of a CST without rate", [](TNFe& n) { n.Det[0].Imposto.ICMS.CST = cst40; n.Det[0].Imposto.ICMS.vICMS = M("0.92"); n.Total.ICMSTot.vICMS = M("0.92"); }, {}},
        {"SUFRAMA exemption", [](TNFe& n) { n.Det[0].Imposto.ICMS.motDesICMS = mdiSuframa; }, {I("625")}},
        {"SUFRAMA exemption with registration", [](TNFe& n) { n.Det[0].Imposto.ICMS.motDesICMS = mdiSuframa; n.Dest.ISUF = QStringLiteral("123456789"); }, {}},
        {"ISSQN without municipal registration", [](TNFe& n) { n.Det[0].Imposto.ISSQN.vBC = M("1"); }, {I("530")}},
        {"ISSQN with registration", iss, {}},
        {"ISSQN municipality", [&](TNFe& n) { iss(n); n.Det[0].Imposto.ISSQN.cMunFG = 3550307; }, {I("287")}},
        {"each failing item, by number", [](TNFe& n) {
             TDetCollectionItem& d = n.Det.New();
             // Copies the first item whole, so its number and NCM must be changed afterwards, and
             // the first item's NCM is cleared only once the copy is made.
             d = n.Det[0];
             // 7 instead of 2 shows that the text names nItem and not the position.
             d.Prod.nItem = 7;
             d.Prod.NCM = QStringLiteral("96");
             n.Det[0].Prod.NCM = QString();
             // Two equal items double base, ICMS, products and document total: 5 becomes 10 and
             // 0.90 becomes 1.8. Without this the total rules would answer too.
             n.Total.ICMSTot.vBC = M("10");
             n.Total.ICMSTot.vICMS = M("1.8");
             n.Total.ICMSTot.vProd = M("10");
             n.Total.ICMSTot.vNF = M("10");
             n.pag[0].vPag = M("10");
         }, {I("777"), I("777", 7)}},
    });
}

// Price times quantity: 3.333 x 3 is 9.999 in double, one thousandth from 10.00.
TEST_F(RegrasNegocio, ItemValueAgainstPriceTimesQuantity)
{
    // Sets unit price 3.333 and quantity 3 against a given item value and carries that value into
    // the totals and the payment, which leaves only 629 and 630 in question.
    const auto valores = [](const char* vProd, double vUnTrib = 0) {
        return [=](TNFe& n) {
            TProd& p = n.Det[0].Prod;
            p.qCom = M("3");
            p.vUnCom = 3.333;
            p.vProd = M(vProd);
            p.qTrib = M("1");
            // With a taxable quantity of 1, the item value serves as unit price and 630 stays
            // quiet; 0 asks for that default, and another price is used as given.
            p.vUnTrib = vUnTrib ? vUnTrib : p.vProd.ToDouble();
            n.Total.ICMSTot.vProd = p.vProd;
            n.Total.ICMSTot.vNF = p.vProd;
            n.pag[0].vPag = p.vProd;
        };
    };
    // 10.00 is 0.001 away from 9.999 and passes; 9.98 is 0.019 away and fails. For the taxable
    // pair, 1 x 10.02 is 0.02 away from 10.
    Conferir(55, {
        {"10.00", valores("10"), {}},
        {"9.98", valores("9.98"), {I("629")}},
        {"taxable unit price", valores("10", 10.02), {I("630")}},
        {"not checked on a complementary", [&](TNFe& n) {
             valores("9.98")(n);
             n.Ide.finNFe = fnComplementar;
             // A complementary document needs its reference, or 254 would break the silence
             // expected here.
             n.Ide.NFref.New();
         }, {}},
    });
}

TEST_F(RegrasNegocio, NFCeItems)
{
    // This helper and the next each give a change of one field of the first item; the pointer
    // captured here refers to a literal.
    const auto cfop = [](const char* c) { return [=](TNFe& n) { n.Det[0].Prod.CFOP = QString::fromLatin1(c); }; };
    const auto cst = [](TpcnCSTIcms c) { return [=](TNFe& n) { n.Det[0].Imposto.ICMS.CST = c; }; };
    // CST 51 fails twice, as a code not allowed and by its own rule 740, while the partition form
    // of 90 draws only 741. CFOP 5101 with a trailing dot passes, but a shorter code such as 510
    // does not. CFOP 3102 breaks 725 and also brings in the import tax rule 743. An item left out
    // of the total makes the item sums 0, so the totals of base, ICMS, products and document no
    // longer agree.
    Conferir(65, {
        {"CSOSN 101", [](TNFe& n) { n.Det[0].Imposto.ICMS.CSOSN = csosn101; }, {I("383")}},
        {"CSOSN 102", [](TNFe& n) { n.Det[0].Imposto.ICMS.CSOSN = csosn102; }, {}},
        {"CST 30", cst(cst30), {I("766")}},
        {"CST 51", cst(cst51), {I("766"), I("740")}},
        {"CST 60", cst(cst60), {}},
        {"CST partition 90", cst(cstPart90), {I("741")}},
        {"CFOP 5102", cfop("5102"), {}},
        {"CFOP 5101.", cfop("5101."), {}},
        {"CFOP 510", cfop("510"), {I("725")}},
        {"CFOP 1", cfop("1"), {I("725")}},
        {"empty CFOP", cfop(""), {I("725")}},
        {"CFOP 6102", cfop("6102"), {I("725")}},
        {"import CFOP", cfop("3102"), {I("725"), I("743")}},
        {"not in the total", [](TNFe& n) { n.Det[0].Prod.IndTot = itNaoSomaTotalNFe; }, {I("774"), L("531"), L("532"), L("564"), L("610")}},
        {"new vehicle", [](TNFe& n) { n.Det[0].Prod.veicProd.chassi = QStringLiteral("9BWZZZ377VT004251"); }, {I("736")}},
        {"weapon", [](TNFe& n) { n.Det[0].Prod.arma.New(); }, {I("738")}},
        {"RECOPI", [](TNFe& n) { n.Det[0].Prod.nRECOPI = QStringLiteral("1"); }, {I("348")}},
        {"IPI framing", [](TNFe& n) { n.Det[0].Imposto.IPI.cEnq = QStringLiteral("999"); }, {I("742")}},
        {"IPI rate", [](TNFe& n) { n.Det[0].Imposto.IPI.pIPI = M("5"); }, {I("742")}},
        {"import tax", [](TNFe& n) { n.Det[0].Imposto.II.vIOF = M("1"); }, {I("743")}},
        {"PIS-ST", [](TNFe& n) { n.Det[0].Imposto.PISST.pPis = M("1"); }, {I("746")}},
        {"COFINS-ST", [](TNFe& n) { n.Det[0].Imposto.COFINSST.qBCProd = M("1"); }, {I("749")}},
    });
}

TEST_F(RegrasNegocio, ItemsFromLayout400)
{
    const auto gtins = [](const QString& cEAN, const QString& cEANTrib) {
        return [=](TNFe& n) {
            n.Det[0].Prod.cEAN = cEAN;
            n.Det[0].Prod.cEANTrib = cEANTrib;
        };
    };
    // LPG in order: unit kg and shares that add up to 100 (60 + 40). Rows change the unit for 854
    // or a share for 855, where 60 + 39.99 gives 99.99.
    const auto glp = [](TNFe& n) {
        TProd& p = n.Det[0].Prod;
        p.comb.cProdANP = 210203001;
        p.comb.descANP = QStringLiteral("GLP");
        p.uTrib = QStringLiteral("kg");
        p.comb.pGLP = M("60");
        p.comb.pGNn = M("40");
    };
    // Adds a batch whose dates are given in days from the issue date, negative for the past; the
    // floor puts both at midnight.
    const auto lote = [](TNFe& n, double fab, double val) {
        TRastroCollectionItem& r = n.Det[0].Prod.rastro.New();
        r.nLote = QStringLiteral("L1");
        r.dFab = std::floor(static_cast<TDateTime>(n.Ide.dEmi)) + fab;
        r.dVal = std::floor(static_cast<TDateTime>(n.Ide.dEmi)) + val;
    };
    // Each call adds another medicine to the item, so two calls give two.
    const auto remedio = [](TNFe& n) { n.Det[0].Prod.med.New().cProdANVISA = QStringLiteral("1234567890123"); };
    // A GTIN with the restricted prefix fails twice, once as invalid and once for the prefix,
    // although its check digit is right. A blank counts as no GTIN, so with a taxable GTIN present
    // it draws both 886 and 889. Rule 873 answers once per medicine, even within one item, and is
    // waived for the internet sale, the incoming document and CFOP 5922. LPG shares on a product
    // that is not LPG draw 461.
    Conferir(55, {
        {"GTINs", gtins(kGtin, kGtin), {}},
        {"GTIN without taxable GTIN", gtins(kGtin, kSemGtin), {I("885")}},
        {"GTIN without blank taxable GTIN", gtins(kGtin, QStringLiteral(" ")), {I("885")}},
        {"wrong check digits", gtins(kGtinDigitoRuim, kGtinDigitoRuim), {I("611"), I("612")}},
        {"restricted prefix", gtins(kGtinRestrito, kGtin), {I("611"), I("882")}},
        {"restricted taxable prefix", gtins(kGtin, kGtinRestrito), {I("612"), I("884")}},
        {"taxable GTIN without GTIN", gtins(kSemGtin, kGtin), {I("886")}},
        {"no GTIN", gtins(QString(), kSemGtin), {I("889")}},
        {"blank GTIN with taxable GTIN", gtins(QStringLiteral(" "), kGtin), {I("886"), I("889")}},
        {"small-scale without manufacturer", [](TNFe& n) { n.Det[0].Prod.indEscala = ieNaoRelevante; }, {I("879")}},
        {"small-scale with manufacturer", [](TNFe& n) {
             n.Det[0].Prod.indEscala = ieNaoRelevante;
             // The manufacturer's CNPJ is what a small-scale item owes under 879.
             n.Det[0].Prod.CNPJFab = QStringLiteral("99999999000191");
         }, {}},
        {"manufacturer CNPJ", [](TNFe& n) { n.Det[0].Prod.CNPJFab = QStringLiteral("00000000000000"); }, {I("489")}},
        {"LPG in kilograms", glp, {}},
        {"LPG in units", [&](TNFe& n) { glp(n); n.Det[0].Prod.uTrib = QStringLiteral("UN"); }, {I("854")}},
        {"LPG shares not 100", [&](TNFe& n) { glp(n); n.Det[0].Prod.comb.pGNn = M("39.99"); }, {I("855")}},
        {"LPG shares on petrol", [](TNFe& n) { n.Det[0].Prod.comb.cProdANP = 320102001; n.Det[0].Prod.comb.pGNi = M("1"); }, {I("461")}},
        {"batches in order", [&](TNFe& n) { lote(n, -10, 300); }, {}},
        {"each failing batch", [&](TNFe& n) {
             // Made tomorrow and valid until today: manufacture is later than the clock (877), and
             // validity ends before manufacture (870).
             lote(n, 1, 0);
             // Its validity is in order, so this batch adds only a second 877.
             lote(n, 1, 300);
         }, {I("877"), I("870"), I("877")}},
        {"medicines without batches", [&](TNFe& n) { remedio(n); remedio(n); }, {I("873"), I("873")}},
        {"medicine with a batch", [&](TNFe& n) { remedio(n); lote(n, -10, 300); }, {}},
        {"medicine sold on the internet", [&](TNFe& n) { remedio(n); n.Ide.indPres = pcInternet; }, {}},
        {"medicine with a listed CFOP", [&](TNFe& n) { remedio(n); n.Det[0].Prod.CFOP = QStringLiteral("5922"); }, {}},
        {"medicine coming in", [&](TNFe& n) { remedio(n); n.Ide.tpNF = tnEntrada; }, {}},
    });
    // The GTIN rules begin with layout 4.00, so even two missing codes pass in 3.10.
    Conferir(55, {{"no GTIN before 4.00", gtins(QString(), QString()), {}}}, 3.10);
}

// Interstate sale to a buyer of the emitter's own state, unless fuel goes to another state.
TEST_F(RegrasNegocio, InterstateInTheSameState)
{
    // The delivery place in SP, the emitter's own state, contradicts the interstate destination;
    // the last row moves it to RJ and passes.
    const auto interestadual = [](TNFe& n) {
        n.Ide.idDest = doInterestadual;
        n.Entrega.UF = QStringLiteral("SP");
    };
    // Adds an item that passes the item rules and has no values, so the totals still hold. It
    // returns a reference wrapper, since a plain `auto` return would copy the fuel data and the
    // row would fill the copy.
    const auto segundoItem = [](TNFe& n) {
        TDetCollectionItem& d = n.Det.New();
        d.Prod.nItem = 2;
        // NCM and both GTIN markers are needed, or 777 and the GTIN rules would answer for item 2.
        d.Prod.NCM = QStringLiteral("27101259");
        d.Prod.cEAN = kSemGtin;
        d.Prod.cEANTrib = kSemGtin;
        return std::ref(d.Prod.comb);
    };
    Conferir(55, {
        {"same state", interestadual, {L("772")}},
        {"fuel consumed in another state", [&](TNFe& n) { interestadual(n); segundoItem(n).get().UFcons = QStringLiteral("RJ"); }, {}},
        {"the first fuel item decides", [&](TNFe& n) {
             interestadual(n);
             // The first item with a consumption state settles the matter, so RJ on the second no
             // longer helps. In the row above the first item has none, and the second decides.
             n.Det[0].Prod.comb.UFcons = QStringLiteral("SP");
             segundoItem(n).get().UFcons = QStringLiteral("RJ");
         }, {L("772")}},
        {"delivery elsewhere", [&](TNFe& n) { interestadual(n); n.Entrega.UF = QStringLiteral("RJ"); }, {}},
    });
}

// Each total is compared with the sum over the items within a tolerance: for a sum of 5, a total
// of 5.009 passes and 5.01 does not.
TEST_F(RegrasNegocio, TotalsAgainstItems)
{
    // The pointer to member picks the total to overwrite. The items stay as they are, so the total
    // alone is off.
    const auto total = [](Currency TICMSTot::*campo, const char* valor) {
        return [=](TNFe& n) { n.Total.ICMSTot.*campo = M(valor); };
    };
    // A wrong partial total, such as freight of 1, draws its own line but not 610: the expected
    // document total comes from the items, not from the other totals.
    Conferir(55, {
        {"BC", total(&TICMSTot::vBC, "5.01"), {L("531")}},
        {"ICMS", total(&TICMSTot::vICMS, "1"), {L("532")}},
        {"exempted ICMS", total(&TICMSTot::vICMSDeson, "1"), {L("795")}},
        {"BC ST", total(&TICMSTot::vBCST, "1"), {L("533")}},
        {"ST", total(&TICMSTot::vST, "1"), {L("534")}},
        {"products within 0.009", total(&TICMSTot::vProd, "5.009"), {}},
        {"products", total(&TICMSTot::vProd, "5.01"), {L("564")}},
        {"freight", total(&TICMSTot::vFrete, "1"), {L("535")}},
        {"insurance", total(&TICMSTot::vSeg, "1"), {L("536")}},
        {"discount", total(&TICMSTot::vDesc, "1"), {L("537")}},
        {"import tax", total(&TICMSTot::vII, "1"), {L("601")}},
        {"IPI", total(&TICMSTot::vIPI, "1"), {L("538")}},
        {"PIS", total(&TICMSTot::vPIS, "1"), {L("602")}},
        {"COFINS", total(&TICMSTot::vCOFINS, "1"), {L("603")}},
        {"other", total(&TICMSTot::vOutro, "1"), {L("604")}},
        {"service PIS", [](TNFe& n) { n.Total.ISSQNtot.vPIS = M("1"); }, {L("608")}},
        {"service COFINS", [](TNFe& n) { n.Total.ISSQNtot.vCOFINS = M("1"); }, {L("609")}},
        {"FCP", total(&TICMSTot::vFCP, "1"), {L("861")}},
        {"FCP ST", total(&TICMSTot::vFCPST, "1"), {L("862")}},
        {"FCP ST withheld", total(&TICMSTot::vFCPSTRet, "1"), {L("859")}},
        {"returned IPI", total(&TICMSTot::vIPIDevol, "1"), {L("863")}},
        {"approximate taxes", total(&TICMSTot::vTotTrib, "1"), {L("685")}},
        {"document total within 0.009", total(&TICMSTot::vNF, "5.009"), {}},
        {"document total", [](TNFe& n) { n.Total.ICMSTot.vNF = M("5.01"); n.pag[0].vPag = M("5.01"); }, {L("610")}},
        {"document total with the exemption", [](TNFe& n) {
             n.Det[0].Imposto.ICMS.vICMSDeson = M("1");
             // Item and total agree, so 795 stays quiet, and the document total remains 5.
             n.Total.ICMSTot.vICMSDeson = M("1");
         }, {}},
        {"import sale", [](TNFe& n) {
             n.Det[0].Prod.CFOP = QStringLiteral("3102");
             // With an import CFOP the document total is not held to the item sum: 9 passes
             // against products of 5.
             n.Total.ICMSTot.vNF = M("9");
             n.pag[0].vPag = M("9");
         }, {}},
    });
    // items feeding the expected document total
    const auto st = [](TNFe& n) {
        // ST of 1 on the item raises the expected document total from 5 to 6; total and payment
        // follow.
        n.Det[0].Imposto.ICMS.vICMSST = M("1");
        n.Total.ICMSTot.vST = M("1");
        n.Total.ICMSTot.vNF = M("6");
        n.pag[0].vPag = M("6");
    };
    // The flag says whether the item's PIS-ST of 1 counts. If it does, 5 + 1 matches the 6 given
    // here; if not, 5 is expected and 610 answers.
    const auto pisst = [](TIndSomaPISST ind) {
        return [=](TNFe& n) {
            n.Det[0].Imposto.PISST.vPIS = M("1");
            n.Det[0].Imposto.PISST.indSomaPISST = ind;
            n.Total.ICMSTot.vNF = M("6");
            n.pag[0].vPag = M("6");
        };
    };
    // NCM "00": a service, never short of an NCM, its value in the service total
    const auto servico = [](TNFe& n) {
        // The value of 5 moves from the product total to the service total, leaving the document
        // total unchanged. The item's PIS and COFINS are set here, and each row decides where
        // their totals go.
        TDetCollectionItem& d = n.Det[0];
        d.Prod.NCM = QStringLiteral("00");
        d.Imposto.PIS.vPIS = M("0.1");
        d.Imposto.COFINS.vCOFINS = M("0.2");
        n.Total.ICMSTot.vProd = M("0");
        n.Total.ISSQNtot.vServ = M("5");
    };
    // With direct billing the ST of 1 is left out, so 5 is expected where the document says 6.
    Conferir(55, {
        {"ICMS ST in the total", st, {}},
        {"direct billing leaves ST out", [&](TNFe& n) { st(n); n.Det[0].Prod.veicProd.tpOP = toFaturamentoDireto; }, {L("610")}},
        {"PIS-ST composing", pisst(ispPISSTCompoe), {}},
        {"PIS-ST not composing", pisst(ispPISSTNaoCompoe), {L("610")}},
        {"service item", [&](TNFe& n) {
             servico(n);
             n.Total.ISSQNtot.vPIS = M("0.1");
             n.Total.ISSQNtot.vCOFINS = M("0.2");
         }, {}},
        {"service item's PIS and COFINS as goods", [&](TNFe& n) {
             // Two rules fail for each tax: the goods total has an amount with no goods item
             // behind it, and the service total lacks the item's amount.
             servico(n);
             n.Total.ICMSTot.vPIS = M("0.1");
             n.Total.ICMSTot.vCOFINS = M("0.2");
         }, {L("602"), L("603"), L("608"), L("609")}},
    });
    // The same wrong total that draws 862 on the NF-e passes on model 65.
    Conferir(65, {{"FCP ST on an NFC-e", total(&TICMSTot::vFCPST, "1"), {}}});
}

TEST_F(RegrasNegocio, Payments)
{
    // Replaces the amount of the first payment and the change; the document total stays 5.
    const auto pago = [](const char* valor, const char* troco = "0") {
        return [=](TNFe& n) {
            n.pag[0].vPag = M(valor);
            n.pag.vTroco = M(troco);
        };
    };
    // Paid amount less change must equal 5: 6 with change 1 passes, 6 with change 2 leaves 4 and
    // draws 869. Paying 6 without any change has its own rule, 866.
    Conferir(65, {
        {"no payment method", [](TNFe& n) { n.pag[0].tPag = fpSemPagamento; }, {L("899")}},
        {"paid less", pago("4"), {L("865")}},
        {"paid more without change", pago("6"), {L("866")}},
        {"paid more with change", pago("6", "1"), {}},
        {"wrong change", pago("6", "2"), {L("869")}},
    });
    // Layout 3.10 answers the shortfall with 767 in place of 865. The payment changed here is the
    // one Limpa adds after writing.
    Conferir(65, {{"paid less before 4.00", pago("4"), {L("767")}}}, 3.10);
    // Paying less than the total is accepted on an NF-e; paying more without change is not.
    Conferir(55, {
        {"NF-e paid less", pago("4"), {}},
        {"NF-e paid more without change", pago("6"), {L("866")}},
        {"return with three payments", [](TNFe& n) {
             n.Ide.finNFe = fnDevolucao;
             // Without a reference a return would draw 321.
             n.Ide.NFref.New().refNFe = QStringLiteral("35240311222333000181550010000001221314159260");
             // Three payments of 5 exceed the total of 5, yet no 866 is expected; each payment
             // draws 871, because a return has to state that there is no payment.
             n.pag.New() = n.pag[0];
             n.pag.New() = n.pag[0];
         }, {L("871"), L("871"), L("871")}},
        {"return without payment", [](TNFe& n) {
             n.Ide.finNFe = fnDevolucao;
             // An empty reference is enough to satisfy 321.
             n.Ide.NFref.New();
             n.pag[0].tPag = fpSemPagamento;
         }, {}},
    });
}

} // namespace
