#include "component/CrvNFe.h"

TCrvNFe::TCrvNFe() : TCrvDFe([](TCrvDFe* dono) { return std::make_unique<TConfiguracoesNFe>(dono); }) {}

QString TCrvNFe::GetNomeModeloDFe()
{
    return ModeloDFToPrefixo(Configuracoes().Geral().ModeloDF());
}

QString TCrvNFe::ObterNomeSchemaServico(const QString& NomeServico)
{
    bool ok = false;
    const TLayOut layout = ServicoToLayOut(ok, NomeServico);
    return ok ? SchemaNFeToStr(LayOutToSchema(layout)) : QString();
}

void TCrvNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, QString& URL, QString& Servico,
                                 QString& SoapAction)
{
    const TConfiguracoesNFe& c = Configuracoes();
    QString uf = c.WebServices().UF();
    if (c.Geral().FormaEmissao == teSVCAN)
        uf = QStringLiteral("SVC-AN");
    else if (c.Geral().FormaEmissao == teSVCRS)
        uf = QStringLiteral("SVC-RS");
    Versao = VersaoDFToDbl(c.Geral().VersaoDF);
    URL.clear();
    Servico.clear();
    SoapAction.clear();
    TCrvDFe::LerServicoDeParams(GetNomeModeloDFe(), uf, c.WebServices().Ambiente, LayOutToServico(LayOutServico),
                                Versao, URL, Servico, SoapAction);
}

QString TCrvNFe::LerVersaoDeParams(TLayOut LayOutServico)
{
    const TConfiguracoesNFe& c = Configuracoes();
    return FormatarVersaoDFe(TCrvDFe::LerVersaoDeParams(GetNomeModeloDFe(), c.WebServices().UF(),
                                                        c.WebServices().Ambiente, LayOutToServico(LayOutServico),
                                                        VersaoDFToDbl(c.Geral().VersaoDF)));
}

QString TCrvNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico)
{
    const QString nome = ObterNomeSchemaServico(LayOutToServico(ALayOut));
    if (nome.isEmpty())
        return QString();
    return LocalizarArquivoSchema(nome, VersaoServico);
}

QString TCrvNFe::GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico)
{
    if (VersaoServico == 0)
        return QString();
    const QString modelo = ASchemaEventoNFe == schEnvEPEC ? GetNomeModeloDFe() : QString();
    return Configuracoes().Arquivos().PathSchemas() + SchemaEventoToStr(ASchemaEventoNFe) + modelo +
           QStringLiteral("_v") + FormatarVersaoDFe(VersaoServico) + QStringLiteral(".xsd");
}

void TCrvNFe::SetStatus(TStatusCrvNFe valor)
{
    if (valor == m_status)
        return;
    m_status = valor;
    if (OnStatusChange)
        OnStatusChange();
}
