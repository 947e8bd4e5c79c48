#include "Aplicacao.h"

#include "Classe.LogError.h"
#include "CrvException.h"
#include "uBaseHeranca.h"

bool TAplicacao::notify(QObject* receptor, QEvent* evento)
{
    return EntregarEvento([&] { return QApplication::notify(receptor, evento); });
}

bool EntregarEvento(const std::function<bool()>& entregar)
{
    try {
        return entregar();
    } catch (const std::exception& e) {
        try {
            TratarExcecaoPadrao(e);
        } catch (...) {
            // the message could not be shown: the log keeps it, the program goes on
            try {
                GetLogError().LogException(QStringLiteral("Erro não mostrado:"), e, lsError);
            } catch (...) {
            }
        }
    } catch (...) {
        try {
            TratarExcecaoPadrao(ECrvException(QStringLiteral("Erro inesperado: a ação não foi concluída.")));
        } catch (...) {
        }
    }
    return false;
}
