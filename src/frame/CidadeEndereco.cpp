/*
 * Keeps a dataset's address consistent with its city code: each change to END_IDCIDADE looks the
 * municipality up and rewrites the state and city name fields.
 */
#include "CidadeEndereco.h"

#include "ControlesTela.h"
#include "CrvQuery.h"

void SeguirCidade(TCrvQuery* ds)
{
    QObject::connect(ds, &TCrvQuery::CampoMudou, ds, [ds](TCrvField* f) {
        // The name test also stops the writes below from starting another lookup; a cleared code
        // leaves state and name as they were.
        if (!f || f->FieldName().compare(QLatin1String("END_IDCIDADE"), Qt::CaseInsensitive) != 0 || f->IsNull())
            return;
        ExecutarAcao([ds, f] {
            TCrvQuery q(ds->Connection());
            q.SetSQL(QStringLiteral("SELECT COD_UF, UF, NOME_MUNIC FROM VIEW_MUNICIPIO_ESTADO WHERE COD_MUNIC = :COD_MUNIC"));
            q.ParamByName(QStringLiteral("COD_MUNIC")).SetAsInteger(f->AsInteger());
            q.Open();
            const bool achou = !q.IsEmpty();
            auto gravar = [ds](const char* campo, const QVariant& valor) {
                if (TCrvField* c = ds->FindField(QLatin1String(campo)))
                    c->SetValue(valor);
            };
            // An unknown code empties both state fields, while END_CIDADE keeps its text.
            gravar("END_IDUF", achou ? q.FieldByName(QStringLiteral("COD_UF")).Value() : QVariant());
            gravar("END_UF", achou ? q.FieldByName(QStringLiteral("UF")).Value() : QVariant());
            if (achou)
                gravar("END_CIDADE", q.FieldByName(QStringLiteral("NOME_MUNIC")).Value());
        });
    });
}
