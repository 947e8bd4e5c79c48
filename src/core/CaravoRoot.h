#pragma once

#include <QIODevice>
#include <QString>

class QFile;

// The Caravo root stands in for "C:\Caravo\": $CARAVO_HOME, or ~/Caravo.
// Every Windows-style path of the program goes through CaminhoCaravo().

// Root folder, without a trailing slash.
QString RaizCaravo();

// Overrides the root for this process (tests, or a root chosen at start-up).
void DefinirRaizCaravo(const QString& raiz);

// Maps a path such as "C:\Caravo\NFE\GERADAS\x.xml" (any case, either slash)
// under the root. Each component after the prefix is matched case-insensitively
// against what exists on disk; components not found keep the given spelling.
// Paths outside "C:\Caravo" only get their separators turned into '/'.
QString CaminhoCaravo(const QString& caminho);

// Same as CaminhoCaravo() and creates the folder (with the given spelling) if missing.
QString GarantirPastaCaravo(const QString& caminho);

// "<root>/Binarios/": the folder the program treats as its executable's folder.
QString PastaExecutavel();

// The program's executable name as it knows itself ("Caravo"), whatever binary runs it
// (tests included): files named after the executable ("Caravo.log") use it.
QString NomeExecutavel();

// "<root>/Binarios/Caravo": the executable's path as the program sees it.
QString CaminhoExecutavel();

// The database a terminal of its own opens when the ini names none: "<root>/DB/caravo.fdb" (an
// existing file of another letter case is found as such).
QString CaminhoBancoPadrao();

// Windows-style path of the program's ini ("C:\Caravo\Binarios\Caravo.ini").
QString ArquivoINIPadrao();

// The program's ini file on disk ("<root>/Binarios/Caravo.ini"): every reader and writer of the
// ini takes its path from here.
QString CaminhoArquivoINI();
