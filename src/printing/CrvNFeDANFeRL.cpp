#include "CrvNFeDANFeRL.h"

#include "CrvNFeDANFeRLRetrato.h"
#include "CrvNFeDANFeRLSimplificado.h"

#include "CrvDFeException.h"
#include "CrvUtil.h"
#include "pcnNFe.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>

#include <map>

namespace {


std::map<std::pair<int, bool>, TClasseDANFeRL>& Registro()
{
    static std::map<std::pair<int, bool>, TClasseDANFeRL> r;
    return r;
}


QString DigitosChave(const TNFe& n)
{
    return SomenteDigitos(n.infNFe.ID);
}

} // namespace


QString TFonte::NomeFamilia() const
{
    switch (Nome) {
    case nfCourierNew: return QStringLiteral("Courier New");
    case nfArial: return QStringLiteral("Arial");
    case nfTimesNewRoman: break;
    }
    return QStringLiteral("Times New Roman");
}

// ---------------------------------------------------------------- component

TCrvNFeDANFeRL::TCrvNFeDANFeRL() = default;

void TCrvNFeDANFeRL::SetTipoDANFE(TpcnTipoImpressao v)
{
    TCrvNFeDANFEClass::SetTipoDANFE(v);
    if (v == tiRetrato)
        m_exibeEAN = false;
}

void TCrvNFeDANFeRL::RegistrarFormulario(TpcnTipoImpressao tipo, bool etiqueta, TClasseDANFeRL classe)
{
    Registro()[{int(tipo), etiqueta}] = std::move(classe);
}

TClasseDANFeRL TCrvNFeDANFeRL::ClasseFormulario() const
{
    static const bool registrados = (RegistrarDANFeRetrato(), RegistrarDANFeReduzidos(), true);
    (void)registrados;
    std::pair<int, bool> chave{int(tiRetrato), false};
    QString nome = QStringLiteral("TfrlDANFeRLRetrato");
    if (TipoDANFE() == tiPaisagem) {
        chave = {int(tiPaisagem), false};
        nome = QStringLiteral("TfrlDANFeRLPaisagem");
    } else if (TipoDANFE() == tiSimplificado) {
        chave = {int(tiSimplificado), false};
        nome = QStringLiteral("TfrlDANFeRLSimplificado");
    } else if (Etiqueta) {
        chave = {int(tiRetrato), true};
        nome = QStringLiteral("TfrlDANFeRLEtiqueta");
    }
    const auto it = Registro().find(chave);
    if (it == Registro().end())
        throw ECrvNFeException(nome + QStringLiteral(" não implementado em: ") + ClassName());
    return it->second;
}

QString TCrvNFeDANFeRL::GerarChaveContingencia(const TNFe& n) const
{
    const bool exterior = n.Dest.EnderDest.UF == QLatin1String("EX");
    QString c;
    if (exterior)
        c = QStringLiteral("99");
    else
        c = QString::number(n.Ide.tpNF == tnSaida ? n.Dest.EnderDest.cMun : n.Emit.EnderEmit.cMun).left(2).rightJustified(2, QLatin1Char('0'));
    const TpcnTipoEmissao te = n.Ide.tpEmis;
    c += (te == teContingencia || te == teFSDA || te == teSVCAN || te == teSVCRS) ? TipoEmissaoToStr(te) : QStringLiteral("0");
    c += exterior ? QString(14, QLatin1Char('0')) : n.Dest.CNPJCPF.trimmed().rightJustified(14, QLatin1Char('0'));
    c += QString::number((n.Total.ICMSTot.vNF * 100).Arredondar(0, Currency::Arredondamento::MeioLongeDoZero).Trunc()).rightJustified(14, QLatin1Char('0'));
    c += n.Total.ICMSTot.vICMS != Currency() ? QLatin1Char('1') : QLatin1Char('2');
    c += n.Total.ICMSTot.vST != Currency() ? QLatin1Char('1') : QLatin1Char('2');
    c += QStringLiteral("%1").arg(DataDeTDateTime(n.Ide.dEmi).day(), 2, 10, QLatin1Char('0'));
    static const char pesos[] = "43298765432987654329876543298765432";
    int soma = 0;
    for (int i = 0; i < 35 && i < c.size(); ++i)
        soma += c[i].digitValue() * (pesos[i] - '0');
    const int resto = soma % 11;
    return c + QString::number(resto < 2 ? 0 : 11 - resto);
}

QString TCrvNFeDANFeRL::NomeArquivoPDF(const TNFe& ANFe)
{
    const QString nome = NomeDocumento().isEmpty() ? DigitosChave(ANFe) + QStringLiteral("-nfe.pdf") : NomeDocumento();
    return PathPDF() + nome;
}

void TCrvNFeDANFeRL::ImprimirDANFE(TNFe* ANFe)
{
    const std::vector<TNFe*> notas = DocumentosParaImprimir(ANFe);
    TfrlDANFeRL::Imprimir(ClasseFormulario(), this, notas);
}

void TCrvNFeDANFeRL::ImprimirDANFEPDF(TNFe* ANFe)
{
    const std::vector<TNFe*> notas = DocumentosParaImprimir(ANFe);
    const TClasseDANFeRL classe = ClasseFormulario();
    QStringList arquivos;
    for (size_t i = 0; i < notas.size(); ++i) {
        FIndexImpressaoIndividual = ANFe ? FIndexImpressaoIndividual : int(i);
        const QString arquivo = NomeArquivoPDF(*notas[i]);
        TfrlDANFeRL::SalvarPDF(classe, this, notas[i], arquivo);
        arquivos << arquivo;
    }
    if (!ANFe)
        FIndexImpressaoIndividual = 0;
    DefinirArquivoPDF(arquivos.join(QStringLiteral("\r\n")));
}

void TCrvNFeDANFeRL::ImprimirDANFEPDF(QIODevice* AStream, TNFe* ANFe)
{
    if (!AStream)
        throw ECrvNFeException(QStringLiteral("AStream precisa estar definido"));
    const std::vector<TNFe*> notas = DocumentosParaImprimir(ANFe);
    const TClasseDANFeRL classe = ClasseFormulario();
    for (TNFe* n : notas) {
        TDFeReportFortes::EsvaziarStream(*AStream);
        TfrlDANFeRL::SalvarPDF(classe, this, n, *AStream);
    }
}

// ---------------------------------------------------------------- form base

TfrlDANFeRL::TfrlDANFeRL()
{
    RLNFe.PageSetup.A4();
    RLNFe.Margins = {7, 7, 7, 7};
    RLNFe.Font.Name = QStringLiteral("Arial");
    RLNFe.PreviewCaption = QStringLiteral("DANFe");
    RLNFe.ShowProgress = false;
    RLPDFFilter1.DisplayName = QStringLiteral("Documento PDF");
    RLPDFFilter1.DocumentInfo.Author = QStringLiteral("Caravo");
    RLPDFFilter1.DocumentInfo.Creator = QStringLiteral("Caravo - relatórios");
}

TfrlDANFeRL::~TfrlDANFeRL() = default;

void TfrlDANFeRL::AplicarEscala()
{
    if (fpDANFe && fpDANFe->AlterarEscalaPadrao && fpDANFe->NovaEscala > 0 && fpDANFe->NovaEscala != DpiTelaRelatorio())
        for (TRLControl* c : RLNFe.Controles())
            c->Escalar(double(fpDANFe->NovaEscala) / DpiTelaRelatorio());
}

void TfrlDANFeRL::DefinirInformacoesPDF(const QString& prefixoTitulo)
{
    if (!fpNFe || !fpDANFe)
        return;
    const TNFe& n = *fpNFe;
    const QString numero = fpDANFe->FormatarNumeroNF(n.Ide.nNF);
    RLPDFFilter1.DocumentInfo.Title = prefixoTitulo + numero;
    RLPDFFilter1.DocumentInfo.Keywords =
        QStringLiteral("Número:") + numero + QStringLiteral("; Data de emissão: ") +
        DataDeTDateTime(n.Ide.dEmi).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("; Destinatário: ") + n.Dest.xNome +
        QStringLiteral("; CNPJ: ") + n.Dest.CNPJCPF + QStringLiteral("; Valor total: ") +
        FormatarMascaraBR(n.Total.ICMSTot.vNF, QStringLiteral(",0.00"));
}

void TfrlDANFeRL::Imprimir(const TClasseDANFeRL& classe, TCrvNFeDANFeRL* ADANFe, const std::vector<TNFe*>& ANotas)
{
    std::vector<std::unique_ptr<TfrlDANFeRL>> formularios;
    for (TNFe* n : ANotas) {
        auto f = classe();
        f->fpNFe = n;
        f->fpDANFe = ADANFe;
        f->fpAuxDiferencaPDF = 0;
        f->AplicarEscala();
        if (!formularios.empty())
            formularios.front()->RLNFe.Encadear(&f->RLNFe);
        formularios.push_back(std::move(f));
    }
    if (formularios.empty())
        return;
    TRLReport& primeiro = formularios.front()->RLNFe;
    TDFeReportFortes::AjustarReport(primeiro, *ADANFe);
    TDFeReportFortes::ImprimirOuVisualizar(primeiro, *ADANFe, formularios.back()->RLPDFFilter1);
}

void TfrlDANFeRL::SalvarPDF(const TClasseDANFeRL& classe, TCrvNFeDANFeRL* ADANFe, TNFe* ANFe, const QString& AFile)
{
    auto f = classe();
    f->fpNFe = ANFe;
    f->fpDANFe = ADANFe;
    f->AplicarEscala();
    TDFeReportFortes::AjustarReport(f->RLNFe, *ADANFe);
    TDFeReportFortes::AjustarFiltroPDF(f->RLPDFFilter1, *ADANFe, AFile);
    f->DefinirInformacoesPDF(QStringLiteral("DANFE - Nota fiscal nº "));
    f->fpAuxDiferencaPDF = 10;
    f->RLPDFFilter1.FilterPages(f->RLNFe);
}

void TfrlDANFeRL::SalvarPDF(const TClasseDANFeRL& classe, TCrvNFeDANFeRL* ADANFe, TNFe* ANFe, QIODevice& AStream)
{
    auto f = classe();
    f->fpNFe = ANFe;
    f->fpDANFe = ADANFe;
    f->AplicarEscala();
    TDFeReportFortes::AjustarReport(f->RLNFe, *ADANFe);
    TDFeReportFortes::AjustarFiltroStream(f->RLPDFFilter1, *ADANFe);
    f->DefinirInformacoesPDF(QStringLiteral("DANFE - Nota fiscal nº "));
    f->fpAuxDiferencaPDF = 10;
    f->RLPDFFilter1.FilterPages(f->RLNFe, AStream);
}
