#pragma once

// One NF-e/NFC-e held by the fiscal component (its model, the XML generated from it, the signed
// XML, the messages of the last generation and validation, the file it came from or went to)
// and the component's list of them. Documents are added empty and filled by the caller, or
// loaded from XML; the list signs, validates, saves and prints them in bulk.
//
// XML texts are UTF-8 bytes with their declaration.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>

#include "CrvObjectList.h"

class TCrvNFe;
class TCrvDFe;
class TConfiguracoesNFe;
class TNFe;
class TNFeW;
class TNFeR;

class NotaFiscal
{
public:
    // The model is seeded from the component's settings (set them before adding documents).
    explicit NotaFiscal(TCrvNFe& AOwner);
    ~NotaFiscal();
    NotaFiscal(const NotaFiscal&) = delete;
    NotaFiscal& operator=(const NotaFiscal&) = delete;
    // Copies the model, the texts and the file name of another document.
    void Assign(const NotaFiscal& Source);

    TNFe& NFe() { return *m_nfe; }
    const TNFe& NFe() const { return *m_nfe; }

    QString NomeArq() const { return m_nomeArq; }
    void SetNomeArq(const QString& valor) { m_nomeArq = valor; }
    QByteArray XML() const { return m_xmlOriginal; }
    void SetXML(const QByteArray& valor) { LerXML(valor); }
    QByteArray XMLOriginal() const { return m_xmlOriginal; }
    // Stored with the UTF-8 declaration; a text that carries a signature is also the signed one.
    void SetXMLOriginal(const QByteArray& valor);
    // Signs the document first when it is not signed yet.
    QByteArray XMLAssinado();

    bool Confirmada() const;
    bool Processada() const;
    bool Cancelada() const;
    int cStat() const;
    QString Msg() const;
    // The digits of the access key.
    QString NumID() const;
    QString Alertas() const { return m_alertas; }
    QString ErroValidacao() const { return m_erroValidacao; }
    QString ErroValidacaoCompleto() const { return m_erroValidacaoCompleto; }
    QString ErroRegrasdeNegocios() const { return m_erroRegrasdeNegocios; }

    QByteArray GerarXML();
    void Assinar();
    // Schema validation; raises ECrvNFeException on failure, naming the schema's complaint when
    // `ExibirErroSchema`, and removes the file the signing had just saved.
    void Validar();
    bool VerificarAssinatura();
    bool ValidarRegrasdeNegocios();
    bool LerXML(const QByteArray& AXML);
    bool GravarXML(const QString& NomeArquivo = QString(), const QString& PathArquivo = QString());
    // Empties the stream and writes the XML into it.
    bool GravarStream(QIODevice& AStream);
    QString CalcularNomeArquivoCompleto(const QString& NomeArquivo = QString(), const QString& PathArquivo = QString());

    void Imprimir();
    void ImprimirPDF();
    bool ImprimirPDF(QIODevice& AStream);
    void EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList& sMensagem = {},
                     bool EnviaPDF = true, const QStringList& sCC = {}, const QStringList& Anexos = {},
                     const QStringList& sReplyTo = {});

private:
    QString CalcularNomeArquivo() const;
    QString CalcularPathArquivo() const;
    TConfiguracoesNFe& Configuracoes();
    void ExigirDANFE() const;

    TCrvNFe& m_crvNFe;
    std::unique_ptr<TNFe> m_nfe;
    std::unique_ptr<TNFeW> m_nfeW;
    std::unique_ptr<TNFeR> m_nfeR;
    QByteArray m_xmlAssinado;
    QByteArray m_xmlOriginal;
    QString m_alertas;
    QString m_erroValidacao;
    QString m_erroValidacaoCompleto;
    QString m_erroRegrasdeNegocios;
    QString m_nomeArq;
    // The file signing wrote and validation has not passed yet: a failed validation removes it.
    QString m_arquivoNaoValidado;
    // the file this object last wrote, what it wrote there and the bytes the file then held
    QString m_arquivoGravado;
    QByteArray m_conteudoGravado;
    QByteArray m_noDiscoGravado;
    void LembrarGravado(const QString& arquivo, const QByteArray& conteudo);
};

class TNotasFiscais
{
public:
    // The owner must be the NF-e component ("AOwner deve ser do tipo TCrvNFe").
    explicit TNotasFiscais(TCrvDFe* AOwner);
    TNotasFiscais(const TNotasFiscais&) = delete;
    TNotasFiscais& operator=(const TNotasFiscais&) = delete;

    TCrvNFe& CrvNFe() const { return *m_crvNFe; }

    int Count() const { return m_itens.Count(); }
    NotaFiscal& Items(int Index) { return m_itens.Items(Index); }
    const NotaFiscal& Items(int Index) const { return m_itens.Items(Index); }
    NotaFiscal& operator[](int Index) { return Items(Index); }
    // Assigns `Value` to the document at `Index`.
    void SetItems(int Index, const NotaFiscal& Value) { Items(Index).Assign(Value); }
    NotaFiscal& Add();
    NotaFiscal& Insert(int Index);
    void Delete(int Index) { m_itens.Delete(Index); }
    void Clear() { m_itens.Clear(); }
    auto begin() { return m_itens.begin(); }
    auto end() { return m_itens.end(); }
    auto begin() const { return m_itens.begin(); }
    auto end() const { return m_itens.end(); }

    // In list order; the first failure stops the loop.
    void GerarNFe();
    void Assinar();
    void Validar();
    bool VerificarAssinatura(QString& Erros);
    bool ValidarRegrasdeNegocios(QString& Erros);

    // The report prints every document of the list.
    void Imprimir();
    void ImprimirCancelado();
    void ImprimirResumido();
    void ImprimirPDF();
    bool ImprimirPDF(QIODevice& AStream);
    void ImprimirResumidoPDF();
    bool ImprimirResumidoPDF(QIODevice& AStream);

    bool LoadFromFile(const QString& CaminhoArquivo, bool AGerarNFe = false);
    bool LoadFromStream(QIODevice& AStream, bool AGerarNFe = false);
    // One document per closing tag of the element that opened it (nfeProc, procNFe or NFe).
    bool LoadFromString(const QByteArray& AXMLString, bool AGerarNFe = false);
    // Empty: every document under its default name and folder.
    bool GravarXML(const QString& APathNomeArquivo = QString());

private:
    class TCrvDFeDANFeReport& Report() const;

    TCrvNFe* m_crvNFe;
    TCrvObjectList<NotaFiscal> m_itens;
};
