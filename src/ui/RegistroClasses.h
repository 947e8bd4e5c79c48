#pragma once

// Classes registered by name, so that code can find and create a form class from its name
// (the form catalogue, screens opened by name). Registration order is kept.
//
// Register from an explicit start-up routine, not from a static initialiser: objects of a
// static library that nothing references are dropped by the linker, and their registration
// with them.

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

using TFabricaClasse = std::function<QWidget*(QWidget* dono)>;

struct TClasseRegistrada
{
    QString Nome;
    const QMetaObject* Meta = nullptr;
    TFabricaClasse Criar;

    // True when the class is `base` or descends from it.
    bool DescendeDe(const QMetaObject& base) const { return Meta && Meta->inherits(&base); }
};

// Registers (or replaces) a class under `nome`; names compare without regard to case.
void RegistrarClasse(const QString& nome, const QMetaObject* meta, TFabricaClasse fabrica);

// Registers a QWidget class under its own class name; T needs a constructor T(QWidget*).
template <class T>
void RegistrarClasse()
{
    RegistrarClasse(QString::fromLatin1(T::staticMetaObject.className()), &T::staticMetaObject,
                    [](QWidget* dono) -> QWidget* { return new T(dono); });
}

// The class registered under `nome` (any case), or nullptr.
const TClasseRegistrada* ObterClasse(const QString& nome);

// Names of every registered class, in registration order.
QStringList NomesClassesRegistradas();

// Keeps the registry as it stands and puts it back when it goes: classes registered meanwhile
// are dropped and replaced ones restored (for code, such as a test, that registers classes of
// its own for a while). Entries that stay keep their addresses.
class TGuardaRegistroClasses
{
public:
    TGuardaRegistroClasses();
    ~TGuardaRegistroClasses();
    TGuardaRegistroClasses(const TGuardaRegistroClasses&) = delete;
    TGuardaRegistroClasses& operator=(const TGuardaRegistroClasses&) = delete;

private:
    std::vector<TClasseRegistrada> m_classes;
};
