#include "EventoCancelamento.h"

#include <QDir>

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
