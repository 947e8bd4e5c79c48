#include "RegistroClasses.h"

#include <QMutex>
#include <deque>

namespace {
QMutex g_mutex;
// A deque keeps the addresses handed out by ObterClasse valid as classes are added.
std::deque<TClasseRegistrada>& registro()
{
    static std::deque<TClasseRegistrada> r;
    return r;
}
} // namespace

void RegistrarClasse(const QString& nome, const QMetaObject* meta, TFabricaClasse fabrica)
{
    QMutexLocker trava(&g_mutex);
    for (TClasseRegistrada& c : registro()) {
        if (c.Nome.compare(nome, Qt::CaseInsensitive) == 0) {
            c.Meta = meta;
            c.Criar = std::move(fabrica);
            return;
        }
    }
    registro().push_back(TClasseRegistrada{nome, meta, std::move(fabrica)});
}

const TClasseRegistrada* ObterClasse(const QString& nome)
{
    QMutexLocker trava(&g_mutex);
    for (const TClasseRegistrada& c : registro())
        if (c.Nome.compare(nome, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QStringList NomesClassesRegistradas()
{
    QMutexLocker trava(&g_mutex);
    QStringList nomes;
    for (const TClasseRegistrada& c : registro())
        nomes << c.Nome;
    return nomes;
}
