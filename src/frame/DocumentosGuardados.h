#pragma once

// The fiscal documents the database keeps: each key's signed XML (NFC-e and NF-e, with SEFAZ's
// protocol once it is written into it) lives with the key's record (NFE_CHAVES.XML), written by the
// owner of the number's fate in the transition that signs it. A file on a terminal is a copy: any
// terminal sends, reprints, returns or exports a document from the record, whichever terminal
// issued it. Keys recorded before the record kept documents have their file only, read as before.

#include <QByteArray>
#include <QString>

// An access key: 44 digits.
bool Chave44(const QString& k);

// The document of `chave` the record keeps; empty when it keeps none.
QByteArray DocumentoGuardado(const QString& chave);

// A file this terminal can read holding the document of `chave` (the one the row names is
// `arquivo`): `arquivo` itself when the record keeps no document or the file holds the same one;
// otherwise a copy written from the record (the file is gone, on another terminal, or older than
// the record) under <root>/Documentos with the file's own name. Without `chave` the key is the
// one the file is named after. A copy that cannot be written leaves `arquivo`, whose reading
// then fails as it would have.
QString ArquivoDoDocumento(const QString& arquivo, const QString& chave = {});
