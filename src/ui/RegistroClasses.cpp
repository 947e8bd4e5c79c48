/*
 * Keeps one process-wide list of form classes, searched by name from the start and locked for each
 * operation.
 */
#include "RegistroClasses.h"

#include <QMutex>
#include <deque>

namespace {
QMutex g_mutex;
// A deque keeps the addresses handed out by ObterClasse valid as classes are added.
std::deque<TClasseRegistrada>& registro()
{
    // Built on first use, so a caller does not depend on the order in which static objects are
    // initialised.
    static std::deque<TClasseRegistrada> r;
    return r;
}
} // namespace

void RegistrarClasse(const QString& nome, const QMetaObject* meta, TFabricaClasse fabrica)
{
    QMutexLocker trava(&g_mutex);
    for (TClasseRegistrada& c : registro()) {
        if (c.Nome.compare(nome, Qt::CaseInsensitive) == 0) {
            // Replacing in place keeps the entry's position and address; Nome keeps the spelling
            // it was first registered with.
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

TGuardaRegistroClasses::TGuardaRegistroClasses()
{
    QMutexLocker trava(&g_mutex);
    m_classes.assign(registro().begin(), registro().end());
}

TGuardaRegistroClasses::~TGuardaRegistroClasses()
{
    QMutexLocker trava(&g_mutex);
    // registration only appends or replaces in place: what was kept is a prefix
    while (registro().size() > m_classes.size())
        registro().pop_back();
    // Assigning over the elements, rather than clearing and refilling, keeps their addresses. With
    // 3 kept and 5 registered now, two are popped and indexes 0 to 2 restored.
    for (size_t i = 0; i < registro().size(); ++i)
        registro()[i] = m_classes[i];
}
