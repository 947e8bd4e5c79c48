/*
 * Decides whether fiscal codes and numbers are acceptable, formats access keys and document
 * numbers, and works out local time and municipality names. The checks look a value up in a
 * delimited list, recompute its check digit, or compare its shape and year. Code that needs the
 * current date calls AgoraDFe, so a clock installed with DefinirRelogioDFe governs the year
 * windows of the export checks as well as DataHoraNoFusoConfigurado. State that outlives a call is
 * the clock, the process-wide time-zone setting and the municipality table, whose cache path is
 * rewritten whenever it is fetched through ObterIBGE.
 */
#include "pcnAuxiliar.h"

#include <QRegularExpression>

#include "CaravoRoot.h"
#include "CrvDFeException.h"
#include "CrvUtil.h"

// ---- Clock ---------------------------------------------------------------------------------

namespace {
TRelogioDFe& RelogioAtual()
{
    // Built on first use, so the clock can be set or read even while other static objects are
    // still being initialised.
    static TRelogioDFe relogio;
    return relogio;
}

int DoisDigitosDoAno()
{
    return AgoraDFe().date().year() % 100;
}

bool SoDigitos(const QString& s)
{
    // Empty text is refused here, so callers that go on to read digits by position do not depend
    // on what SaoSoDigitos says of it.
    return !s.isEmpty() && SaoSoDigitos(s);
}

int Digito(QChar c)
{
    // Valid only for '0' to '9'; callers filter or test the text first.
    return c.unicode() - u'0';
}

// Modulo 11 with weights growing from the right, from 2 up to `pesoMaximo` and back to 2
// (pesoMaximo 0: no wrap); `pesoInicial` is the weight of the rightmost digit.
int DigitoModulo11(const QString& digitos, int pesoInicial, int pesoMaximo)
{
    int soma = 0;
    int peso = pesoInicial;
    for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
        soma += Digito(digitos[i]) * peso;
        ++peso;
        if (pesoMaximo > 0 && peso > pesoMaximo)
            peso = 2;
    }
    // Example: "25000001" with weights 2 to 9 gives 1*2 + 5*8 + 2*9 = 60, remainder 5, digit 6.
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}
} // namespace

void DefinirRelogioDFe(TRelogioDFe relogio)
{
    RelogioAtual() = std::move(relogio);
}

QDateTime AgoraDFe()
{
    const TRelogioDFe& r = RelogioAtual();
    return r ? r() : QDateTime::currentDateTime();
}

// ---- Code checks ---------------------------------------------------------------------------

bool ValidarAAMM(const QString& AAMM)
{
    if (AAMM.size() != 4 || !SoDigitos(AAMM))
        return false;
    const int mes = AAMM.mid(2, 2).toInt();
    return mes >= 1 && mes <= 12;
}

bool ValidarCodigoUF(int codigo)
{
    // Closed with a dot so that the last code (91) is found too.
    static const QString lista =
        QStringLiteral(".12.27.16.13.29.23.53.32.52.21.51.50.31.15.25.41.26.22.33.24.43.11.14.42.35.28.17.90.91.");
    // The dots on both sides force a whole-code match: 1 is searched as ".1." and is not found
    // inside ".12.".
    return lista.contains(u'.' + QString::number(codigo) + u'.');
}

bool ValidarUF(const QString& UF)
{
    static const QString lista =
        QStringLiteral(".AC.AL.AP.AM.BA.CE.DF.ES.GO.MA.MT.MS.MG.PA.PB.PR.PE.PI.RJ.RN.RS.RO.RR.SC.SP.SE.TO.EX.");
    return lista.contains(u'.' + UF + u'.');
}

bool ValidarCodigoMunicipio(int codigo)
{
    if (codigo == 9999999)
        return true;
    // Codes the IBGE created without following the check-digit rule.
    static const QString excecoes = QStringLiteral("|2201919|2202251|2201988|2611533|3117836|3152131|4305871|5203939|5203962|");
    const QString s = QString::number(codigo);
    // Six digits that begin an exception settle the matter: 2201919 passes, while 2201910 is
    // refused without trying the check-digit rule.
    if (excecoes.contains(u'|' + s.left(6)))
        return excecoes.contains(u'|' + s + u'|');
    if (s.size() != 7 || !SoDigitos(s) || !ValidarCodigoUF(s.left(2).toInt()) || s.mid(2, 4) == u"0000")
        return false;
    // The weight 0 leaves the check digit itself out of the sum.
    static const int pesos[] = {1, 2, 1, 2, 1, 2, 0};
    int soma = 0;
    for (int i = 0; i < 7; ++i) {
        const int p = Digito(s[i]) * pesos[i];
        // Products above 9 count as the sum of their digits. For 3550308 the terms are 3, 1 (from
        // 10), 5, 0, 3 and 0, total 12, so the digit is 10 - 2 = 8.
        soma += p > 9 ? p / 10 + p % 10 : p;
    }
    const int d = soma % 10;
    return (d == 0 ? 0 : 10 - d) == Digito(s[6]);
}

int ValidarCodigoPais(int codigo)
{
    // Refused before padding, because a minus sign would otherwise reach Digito as if it were a
    // digit.
    if (codigo < 0)
        return -1;
    static const QString listados = QStringLiteral(
        "|9946|0132|7560|0175|0230|0370|0400|0418|0434|0477|0531|0590|0639|0647|0655|0698|0728|0736|0779|0809|9950|"
        "0817|0833|0850|0876|0884|2291|0906|0973|0990|0981|1015|1058|1082|1112|0310|1155|1198|1279|1457|1414|1490|"
        "1511|1546|1376|1538|7889|1589|1600|1635|5118|7412|1651|1694|1732|1775|8885|1830|1872|1902|1937|1961|1988|"
        "1953|1996|2003|2321|7838|2356|2402|6874|2445|2399|2437|2470|2461|2453|2496|2518|7544|2534|2550|2593|8702|"
        "2674|2712|1619|2755|2810|2852|2895|2917|2933|2976|3018|3050|3093|3131|3174|1504|3379|3255|3298|3344|3310|"
        "3417|3450|3514|3557|3573|3611|3654|3727|3697|3751|3794|3832|3867|3913|3999|1508|3964|4030|4111|4200|4235|"
        "4260|4278|4316|4340|4383|4405|4421|4456|4472|4499|4502|4525|4553|4588|4618|4642|4677|3595|4723|4740|4766|"
        "4774|4855|4880|4885|4936|0930|4995|4901|5053|4944|4952|4979|4985|5010|5070|5088|5177|5215|5258|5282|5312|"
        "5355|5380|5428|5487|5568|9970|5665|5738|5754|5780|5800|5452|5762|5860|5894|5932|5991|6033|6114|6076|9903|"
        "6238|6254|6289|6408|6475|6602|6700|6750|6769|6858|6781|6777|6904|6912|6971|7102|7153|6955|6980|6998|0699|"
        "7005|7200|7056|7285|7358|7370|7315|7447|7480|7501|7595|7600|7641|7676|7706|7722|7765|7803|7919|7820|7951|"
        "8001|8109|8052|8150|8206|8230|8249|8273|8281|8311|8338|8451|8478|5517|8486|8508|8583|8630|8664|8737|8907|"
        "6653|8958|");
    const QString s = PreencherZerosEsquerda(codigo, 4);
    if (listados.contains(u'|' + s + u'|'))
        return 1;
    const int soma = Digito(s[0]) * 4 + Digito(s[1]) * 3 + Digito(s[2]) * 2;
    const int r = soma % 11;
    // For remainders 0 and 1 the text of 11 - r has two characters and cannot equal s[3], so those
    // cases pass only with a final 0. Code 19 becomes "0019": sum 2, remainder 2, digit 9, hence 0
    // for an unlisted but consistent code.
    if ((r < 2 && s[3] == u'0') || QString::number(11 - r) == QString(s[3]))
        return 0;
    return -1;
}

bool ValidarCNPJouCPF(const QString& documento)
{
    // Separators go first, so that the length deciding between the two checks counts digits only.
    const QString d = SomenteDigitos(documento);
    return d.size() > 11 ? ValidarCNPJ(d) : ValidarCPF(d);
}

bool ValidarNumeroRE(const QString& numero)
{
    if (numero.isEmpty() || numero == u"000000000000")
        return true;
    if (numero.size() != 12 || !SoDigitos(numero))
        return false;
    const int ano = numero.left(2).toInt();
    const int atual = DoisDigitosDoAno();
    const int sequencia = numero.right(3).toInt();
    // With a clock in 2025 the years 24, 25 and 26 pass, and a sequence of 000 is refused.
    return ano >= atual - 1 && ano <= atual + 1 && sequencia >= 1;
}

bool ValidarDrawback(const QString& numero)
{
    QString d = SomenteDigitos(numero);
    // Dropping the prefix brings both accepted lengths to one layout: year in the first two
    // digits, check digit in the ninth.
    if (d.size() == 11)
        d.remove(0, 2);
    if (d.size() != 9)
        return false;
    const int ano = d.left(2).toInt();
    const int atual = DoisDigitosDoAno();
    if (ano < atual - 2 || ano > atual + 2)
        return false;
    return DigitoModulo11(d.left(8), 2, 9) == Digito(d[8]);
}

bool ValidarRECOPI(const QString& numero)
{
    const QString d = SomenteDigitos(numero);
    if (d.size() != 20)
        return false;
    // The second check digit is computed over 19 digits, the first check digit included. Weights
    // start at 1 and rise without wrapping, up to 18 and 19.
    return DigitoModulo11(d.left(18), 1, 0) == Digito(d[18]) && DigitoModulo11(d.left(19), 1, 0) == Digito(d[19]);
}

bool ValidarNVE(const QString& nve)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z]{2}[0-9]{4}$"));
    // The size test is needed besides the pattern, since "$" also matches just before a final line
    // break.
    return nve.size() == 6 && re.match(nve).hasMatch();
}

bool ValidarCListServ(int codigo)
{
    static const QString lista = QStringLiteral(
        "|101|102|103|104|105|106|107|108|201|302|303||304|305|401|402|403|404|405|406|407|408|409||410|411|412|413|"
        "414|415|416|417|418|419|420||421|422|423|501|502|503|504|505|506|507|508||509|601|602|603|604|605|701|702|"
        "703|704|705||706|707|708|709|710|711|712|713|716|717|718||719|720|721|722|801|802|901|902|903||1001|1002|"
        "1003|1004|1005|1006|1007|1008|1009|1010|1101||1102|1103|1104|1201|1202|1203|1204|1205|1206|1207|1208||1209|"
        "1210|1211|1212|1213|1214|1215|1216|1217|1302|1303||1304|1305|1401|1402|1403|1404|1405|1406|1407|1408|1409||"
        "1410|1411|1412|1413|1501|1502|1503|1504|1505|1506|1507||1508|1509|1510|1511|1512|1513|1514|1515|1516|1517|"
        "1518||1601|1701|1702|1703|1704|1705|1706|1708|1709|1710|1711||1712|1713|1714|1715|1716|1717|1718|1719|1720|"
        "1721|1722||1723|1724|1801|1901|2001|2002|2003|2101|2201|2301|2401||2501|2502|2503|2504|2601|2701|2801|2901|"
        "3001|3101|3201||3301|3401|3501|3601|3701|3801|3901|4001|");
    // The doubled bars in the list match nothing, because the number between the searched bars is
    // never empty.
    return lista.contains(u'|' + QString::number(codigo) + u'|');
}

bool ValidarModeloNFReferenciada(int modelo, TpcnVersaoDF versao)
{
    if (versao < ve400)
        return modelo == 1;
    return modelo == 1 || modelo == 2;
}

bool ValidarISUF(const QString& isuf)
{
    const QString d = SomenteDigitos(isuf);
    if (d.size() < 9)
        return false;
    int soma = 0;
    // Weights fall from 9 to 2, left to right. "20000000" gives 18, remainder 7, digit 4; results
    // of 10 and 11 become 0.
    for (int i = 0; i < 8; ++i)
        soma += Digito(d[i]) * (9 - i);
    int dv = 11 - soma % 11;
    if (dv > 9)
        dv = 0;
    return dv == Digito(d[8]);
}

// ---- Formatting ----------------------------------------------------------------------------

QString FormatarChaveAcesso(const QString& chave)
{
    const QString d = SomenteDigitos(chave);
    QString r;
    for (qsizetype i = 0; i < d.size(); i += 4) {
        if (!r.isEmpty())
            r += u' ';
        // mid stops at the end of the text, so a length that is not a multiple of four leaves a
        // shorter last group.
        r += d.mid(i, 4);
    }
    return r;
}

QString FormatarNumeroDocumentoFiscal(const QString& numero)
{
    const QString n = PadEsquerda(numero.trimmed(), 9, u'0', TCorteTexto::ManterInicio);
    return n.left(3) + u'.' + n.mid(3, 3) + u'.' + n.mid(6, 3);
}

QString PreencherZerosEsquerda(qint64 valor, int tamanho)
{
    return PadEsquerda(QString::number(valor), tamanho, u'0', TCorteTexto::ManterFim);
}

// ---- Time zone -----------------------------------------------------------------------------

namespace {
// "-03:00" -> -10800; false when the text is not an offset.
bool SegundosDoFuso(const QString& texto, int& segundos)
{
    static const QRegularExpression re(QStringLiteral("^([+-])(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = re.match(texto.trimmed());
    if (!m.hasMatch())
        return false;
    // The sign applies to hours and minutes together: "-03:30" gives -(10800 + 1800) = -12600. On
    // a failed match `segundos` keeps its earlier value.
    segundos = (m.captured(2).toInt() * 3600 + m.captured(3).toInt() * 60) * (m.captured(1) == u"-" ? -1 : 1);
    return true;
}
} // namespace

QDateTime DataHoraNoFusoConfigurado(const TTimeZoneConf& conf, const QString& uf)
{
    const QDateTime agora = AgoraDFe();
    // This mode returns before the process-wide setting is assigned, which therefore stays as it
    // was.
    if (conf.ModoDeteccao == tzSistema)
        return agora;
    TimeZoneProcesso() = conf;
    const QString fuso = conf.ModoDeteccao == tzPCN ? FusoHorarioUF(uf, agora) : conf.TimeZoneStr;
    int segundos = 0;
    if (!SegundosDoFuso(fuso, segundos))
        return agora;
    // Same instant, other wall clock: 12:00 UTC with -10800 becomes 09:00 at -03:00.
    return agora.toOffsetFromUtc(segundos);
}

// ---- Municipality table --------------------------------------------------------------------

TCrvIBGE& ObterIBGE(const QString& pasta)
{
    static TCrvIBGE ibge;
    QString p = pasta.isEmpty() ? PastaExecutavel() : pasta;
    if (!p.endsWith(u'/') && !p.endsWith(u'\\'))
        p += u'/';
    // All callers share one object, so the path set by the latest call applies to every reference
    // already handed out.
    ibge.CacheArquivo = p + QStringLiteral("CrvIBGE.txt");
    return ibge;
}

QString ObterNomeMunicipio(int codigo, QString& xUF, const QString& pasta, bool lancarExcecao)
{
    // Cleared first, so that each return without a match leaves the state empty too.
    xUF.clear();
    if (!ValidarCodigoUF(QString::number(codigo).left(2).toInt()))
        return QString();
    try {
        TCrvIBGE& ibge = ObterIBGE(pasta);
        // The count is tested before first(), which needs at least one row.
        if (ibge.BuscarPorCodigo(codigo) > 0) {
            xUF = ibge.Cidades().first().UF;
            return ibge.Cidades().first().Municipio;
        }
    } catch (const ECrvException& e) {
        if (lancarExcecao)
            throw ECrvDFeException(e.Message());
    }
    return QString();
}

int ObterCodigoMunicipio(const QString& xMun, const QString& xUF, const QString& pasta)
{
    TCrvIBGE& ibge = ObterIBGE(pasta);
    // Nothing is caught here: an exception from the table reaches the caller unchanged, unlike in
    // ObterNomeMunicipio.
    if (ibge.BuscarPorNome(xMun, xUF) > 0)
        return ibge.Cidades().first().CodMunicipio;
    return 0;
}
