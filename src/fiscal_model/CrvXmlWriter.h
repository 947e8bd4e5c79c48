#pragma once

// Base of the writers that build a request as a tree: typed values become checked
// elements, every problem becomes an alert line instead of stopping the writer.

#include <QStringList>
#include <QVariant>

#include <memory>

#include "CrvXmlBase.h"
#include "CrvXmlDocument.h"

class TSignature;

class TCrvXmlWriterOptions
{
public:
    virtual ~TCrvXmlWriterOptions() = default;

    QChar DecimalChar = QLatin1Char('.');
    bool SomenteValidar = false;
    bool RetirarEspacos = true;
    bool RetirarAcentos = true;
    bool IdentarXML = false; // kept for the writers; the tree's save options decide the layout
    bool SuprimirDecimais = false;
    QString FormatoAlerta = QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    QString QuebraLinha = QStringLiteral(";");
};

class TCrvXmlWriter
{
public:
    TCrvXmlWriter();
    virtual ~TCrvXmlWriter();
    TCrvXmlWriter(const TCrvXmlWriter&) = delete;
    TCrvXmlWriter& operator=(const TCrvXmlWriter&) = delete;

    QStringList ListaDeAlertas;
    QString PrefixoPadrao;

    TCrvXmlDocument* Document() const { return FDocument.get(); }
    // Made by CreateOptions on first use (a constructor cannot reach the derived one).
    TCrvXmlWriterOptions* Opcoes();

    // New unattached elements, owned by the caller until appended.
    virtual TCrvXmlNode* CreateElement(const QString& AName, const QString& ANamespace = {}, const QString& APrefix = {});
    // A checked element for `valor`, or none (optional without value, or only validating).
    // `ocorrencias`: 1 required, 0 optional, negative: do nothing.
    virtual TCrvXmlNode* AddNode(TCrvTipoConteudo Tipo, const QString& ID, const QString& TAG, int min, int max,
                                 int ocorrencias, const QVariant& valor, const QString& Descricao = {},
                                 bool ParseTextoXML = true, const QString& Atributo = {});
    virtual TCrvXmlWriterOptions* CreateOptions() = 0;
    virtual bool GerarXml() = 0;
    virtual QString ObterNomeArquivo() const { return {}; }

    TCrvXmlNode* AddNodeCNPJCPF(const QString& IDCNPJ, const QString& IDCPF, const QString& CNPJCPF,
                                bool Obrigatorio = true, bool PreencheZeros = true);
    void wAlerta(const QString& ID, const QString& TAG, const QString& Descricao, const QString& Msg);
    // A new `Signature` element for the signature values, owned by the caller.
    TCrvXmlNode* GerarSignature(const TSignature& assinatura);

private:
    std::unique_ptr<TCrvXmlDocument> FDocument;
    std::unique_ptr<TCrvXmlWriterOptions> FOpcoes;
};
