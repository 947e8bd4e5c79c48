#pragma once

#include <QString>

namespace caravo::test {

// Gives the test process its own Caravo root under a temporary folder, so no
// suite ever touches the user's ~/Caravo, and the program's start-up rule for files.
void PrepararAmbienteTeste();

// Fails every test in which the message routines refused a question asked inside an act (a
// programming error), even where the program caught the exception; a test about that refusal
// declares the ones it makes with PerguntaNoAtoEsperada.
void VigiarPerguntasNoAto();
void PerguntaNoAtoEsperada(int n = 1);

// True when only the owner may read or write `arquivo` (the files the program writes).
bool SoDoDono(const QString& arquivo);

// While alive, the start-up rule for files shares them with the process's own group (as a shop
// that names a group in its settings); the private rule is back afterwards.
class RegraDoGrupo
{
public:
    RegraDoGrupo();
    ~RegraDoGrupo();
    bool Aplicada = false;
};

// Folder of the project sources (fixtures, db scripts, data).
QString PastaFontes();

// Folder shared with the project (official schemas, IBGE data).
QString PastaCompartilhada();

// A fresh empty folder below the test root.
QString NovaPastaTemporaria(const QString& prefixo = QStringLiteral("t"));

} // namespace caravo::test
