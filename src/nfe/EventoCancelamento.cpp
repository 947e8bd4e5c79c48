/*
 * Names and stores the XML of a processed event in the component's events folder. The cancellation
 * entry only fixes the kind, the code and the sequence, and the general one does the rest.
 */
#include "EventoCancelamento.h"

#include <QDir>

#include "component/CrvNFe.h"
#include "messages/pcnEventoNFe.h"

QString GuardarProcEvento(TCrvNFe& nfe, TpcnTpEvento tipo, const QString& codigo, const QString& cnpj, const QString& chave,
                          int sequencia, const QDateTime& momento, const QByteArray& procEvento)
{
    if (procEvento.isEmpty())
        return {};
    const QString pasta = nfe.Configuracoes().Arquivos().GetPathEvento(tipo, cnpj, QString(), momento);
    // Sequence 1 is written "01", so a second event of the same kind and key gets its own name.
    const QString nome = codigo + chave + QStringLiteral("%1").arg(sequencia, 2, 10, QLatin1Char('0')) + QStringLiteral("-procEventoNFe.xml");
    if (!nfe.Gravar(nome, procEvento, pasta))
        return {};
    return QDir::cleanPath(pasta + QLatin1Char('/') + nome);
}

QString GuardarProcEventoCancelamento(TCrvNFe& nfe, const QString& cnpj, const QString& chave, const QDateTime& momento,
                                      const QByteArray& procEvento)
{
    return GuardarProcEvento(nfe, teCancelamento, QStringLiteral("110111"), cnpj, chave, 1, momento, procEvento);
}
