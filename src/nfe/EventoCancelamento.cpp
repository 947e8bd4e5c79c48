#include "EventoCancelamento.h"

#include <QDir>
#include <QRegularExpression>

#include "component/CrvNFe.h"
#include "messages/pcnEventoNFe.h"

QString GuardarProcEventoCancelamento(TCrvNFe& nfe, const QString& cnpj, const QString& chave, const QDateTime& momento,
                                      const QByteArray& procEvento)
{
    if (procEvento.isEmpty())
        return {};
    const QString pasta = nfe.Configuracoes().Arquivos().GetPathEvento(teCancelamento, cnpj, QString(), momento);
    const QString nome = QStringLiteral("110111") + chave + QStringLiteral("01-procEventoNFe.xml");
    if (!nfe.Gravar(nome, procEvento, pasta))
        return {};
    return QDir::cleanPath(pasta + QLatin1Char('/') + nome);
}

QByteArray ProcEventoCancelamentoDaConsulta(const QByteArray& resposta)
{
    static const QRegularExpression elemento(QStringLiteral("<procEventoNFe[^>]*>(.*?)</procEventoNFe>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    for (auto it = elemento.globalMatch(QString::fromUtf8(resposta)); it.hasNext();) {
        const QString conteudo = it.next().captured(1);
        if (conteudo.contains(QStringLiteral("<tpEvento>110111</tpEvento>")))
            return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe versao=\"1.00\" "
                                  "xmlns=\"http://www.portalfiscal.inf.br/nfe\">%1</procEventoNFe>")
                .arg(conteudo)
                .toUtf8();
    }
    return {};
}
