#pragma once

// The company, certificate and schema folders a purchase screen's component needs to download
// from the fake distribution service, and notes of the test issuer to answer with.

#include <QDir>
#include <QFile>

#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.Criptografia.h"
#include "Classe.Parametros.h"
#include "CrvDFeUtil.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/ModuloNFeNaSefaz.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"

// A key of the test issuer for a year-month ("2403") and number, with its check digit.
inline QString ChaveEmitenteTeste(const QString& aamm, int numero)
{
    const QString base = QStringLiteral("35") + aamm + QStringLiteral("1122233300018155001") +
                         QStringLiteral("%1").arg(numero, 9, 10, QLatin1Char('0')) + QStringLiteral("112345678");
    int dv = 0;
    CalcularDigitoChaveAcesso(base, dv);
    return base + QString::number(dv);
}

// The reference nfeProc with another key and the key's number (its emission stays March 2024),
// addressed to the company PrepararDistribuicaoNaSefaz registers.
inline QByteArray NotaCompletaTeste(const QString& chave)
{
    using namespace caravo::test;
    QByteArray xml = LerArquivoTeste(PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden/nfe55_v400_protocolo.xml"));
    xml.replace("<nNF>123</nNF>", "<nNF>" + QByteArray::number(chave.mid(25, 9).toInt()) + "</nNF>");
    xml.replace("<dest><CPF>11144477735</CPF>", "<dest><CNPJ>11222333000181</CNPJ>");
    return xml.replace("35240311222333000181550010000001231123456788", chave.toUtf8());
}

// Company 1 with its certificate file, the schema package where the component looks, an empty
// entry folder, and `nfe` pointed at `sefaz`.
inline void PrepararDistribuicaoNaSefaz(TCrvNFe& nfe, const caravo::test::FakeSefaz& sefaz)
{
    using namespace caravo::test;
    QDir(RaizCaravo() + QStringLiteral("/ENTRADA")).removeRecursively();
    QDir(PastaExecutavel() + QStringLiteral("Temp")).removeRecursively();
    QDir().mkpath(RaizCaravo() + QStringLiteral("/Certificados"));
    QFile pfx(RaizCaravo() + QStringLiteral("/Certificados/loja.pfx"));
    pfx.open(QIODevice::WriteOnly);
    pfx.write(CertificadoEmpresaTeste().pfx);
    pfx.close();
    // copied, not linked: the counter's start makes the folder (empty) in whatever test runs first
    InstalarSchemasNFe(QStringLiteral("C:\\Caravo\\Schemas\\NFCom"));

    caravo::test::ExecComoDono(QStringLiteral("DELETE FROM CONFIG_EMPRESAS"));
    caravo::test::ExecComoDono(
        QStringLiteral("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, CNPJ, END_UF, END_IDUF, NFE_AMBIENTE, "
                       "NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO, NFE_TSL_TIPO, NFE_ULTNSU) VALUES (1, "
                       "'Loja', '11.222.333/0001-81', 'SP', 35, '1', 'C:\\Caravo\\Certificados\\loja.pfx', :SENHA, "
                       "'OPENSSL', 'LT_TLSV1_2', NULL)"),
        {{QStringLiteral("SENHA"), TCriptografia::Criptografar(QString::fromLatin1(SENHA_PFX_TESTE))}});
    BaseDados->QryParametros->Close();
    CarregarParametros();
    PrepararComponenteNaSefaz(nfe, sefaz);
}
