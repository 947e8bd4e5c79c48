#pragma once

// XML signer over libxml2: enveloped XML-DSig signature (C14N 1.0, digests and RSA through the
// security front), its verification and schema validation.

#include "CrvDFeSSL.h"

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass
{
public:
    using TDFeSSLXmlSignClass::TDFeSSLXmlSignClass;

    QString ClassName() const override { return QStringLiteral("TDFeSSLXmlSignLibXml2"); }

    QByteArray Assinar(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
                       const QString& SignatureNode, const QString& SelectionNamespaces, const QString& IdSignature,
                       const QString& IdAttr, const QString& IdSignatureValue) override;
    bool Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro) override;
    bool VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement,
                             const QString& SignatureNode, const QString& SelectionNamespaces,
                             const QString& IdSignature, const QString& IdAttr) override;
};
