/*
 * Cancels a sale as one unit: the row is locked and read, its state decides between refusing,
 * doing nothing and going on, one UPDATE marks it, and the caller's reversal follows on the same
 * connection. The event's status is stored as given, so the caller must already know that the
 * event was registered.
 */
#include "DestinoDocumentoCancelamento.h"

#include "App.SQL.h"
#include "DestinoDocumento.h"
#include "RepetirEmConflito.h"
#include "webservices/ResultadoSefaz.h"

namespace {

QString P(const char* n) { return QString::fromLatin1(n); }

} // namespace

bool CancelarDocumento(int codigo, const TEventoCancelamento* evento, const std::function<void(TCrvConexao&)>& estornar)
{
    TCrvConexao& c = *ConexaoPrincipal();
    return RepetirEmConflito(c, [&] {
        const TEstadoDocumento d = TravarDocumento(c, codigo);
        if (!d.Existe)
            throw EDestinoRecusado(QStringLiteral("A venda %1 não existe mais (excluída em outro terminal).").arg(codigo));
        if (d.Operacao == u"CANCELADA")
            return false;
        if (Inutilizada(d) || ListadaParaInutilizar(d))
            throw EDestinoRecusado(QStringLiteral("A numeração %1 da venda %2 foi inutilizada.").arg(d.Numero).arg(codigo));
        // The pointer picks the statement. With an event, its own time, protocol and status are
        // kept and the situation becomes '3'; without one, the local clock dates the cancellation
        // and those columns stay as they were.
        if (evento) {
            c.ExecSQL(P("UPDATE VENDAS SET OPERACAO='CANCELADA', NFE_SITUACAOSEFAZ='CANCELADA', CANCELAMENTO_DATA=:DATA, "
                        "CANCELAMENTO_MOTIVO=:MOTIVO, CANCELAMENTO_CODIGORETORNO=:COD, CANCELAMENTO_PROTOCOLO=:PROT, "
                        "NFE_SITUACAOCODIGO='3' WHERE CODIGO=:V"),
                      {{P("V"), codigo},
                       {P("DATA"), evento->Momento},
                       {P("MOTIVO"), TextoSefaz(evento->Motivo)},
                       {P("COD"), evento->Status},
                       {P("PROT"), evento->Protocolo}});
        } else {
            c.ExecSQL(P("UPDATE VENDAS SET OPERACAO='CANCELADA', NFE_SITUACAOSEFAZ='CANCELADA', CANCELAMENTO_DATA=:DATA "
                        "WHERE CODIGO=:V"),
                      {{P("V"), codigo}, {P("DATA"), QDateTime::currentDateTime()}});
        }
        // Runs after the UPDATE, so what it reads through `c` already shows the sale cancelled; if
        // it throws, true is never returned.
        if (estornar)
            estornar(c);
        return true;
    });
}
