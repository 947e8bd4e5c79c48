#pragma once

// The sale screen of a fiscal terminal on a fresh database, for the benchmarks: company,
// terminal (receipt printer on a file port), consumer, the IBPT and NCM rows of the products,
// an open cash register and the loopback fake SEFAZ authorizing every batch. Ten products
// "P1".."P10"; `produtosExtras` more are added in one block ("REF<n>", barcodes
// "789" + 10 digits of 2n and 2n+1).

#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "App.SQL.h"
#include "CaixaPDV.h"
#include "CatalogoAtos.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "SemDialogos.h"
#include "component/CrvNFe.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/BlocoComoDono.h"
#include "support/CertificadosTeste.h"
#include "support/FakeSefaz.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "uBaseDados.h"
#include "uPDV.h"

namespace caravo::bench {

// A set-up statement, marked as the tests mark theirs (the program never writes outside an act).
inline void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

struct AmbientePDV
{
    caravo::test::TempDatabase banco;
    caravo::test::FakeSefaz sefaz;
    // the internet probe's host: it must accept every connection (a server that never accepts
    // fills its backlog, and the probe then waits out its time-out and goes offline)
    caravo::test::LoopbackHttpServer internet{[](const caravo::test::HttpRequisicao&) {
        caravo::test::HttpResposta r;
        r.semResposta = true;
        return r;
    }};
    std::unique_ptr<TFrmPDV> tela;
    QStringList pastasNFCe; // the NFC-e component's folders and service table, once made

    explicit AmbientePDV(int produtosExtras = 0)
    {
        // the cashier's one question of a sale's road: its receipt is printed
        RecusarDialogos({{QStringLiteral("Deseja Imprimir a NFCe?"), TBotaoDialogo::Sim}});
        caravo::test::UsarComoBancoDoPrograma(banco);
        sefaz.AutorizarLotes();
        // as SEFAZ keeps them: a conclusion's requests go on the connection the first opened
        sefaz.ManterConexoes(true);
        internet.Iniciar();
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.Porta()));
        const QString porta = caravo::test::NovaPastaTemporaria() + QStringLiteral("/pdv.prn");
        Exec("DELETE FROM CONFIG_EMPRESAS");
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, END_NUMERO, "
             "EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, REGIME_TRIB, NFE_AMBIENTE, NFCE_SEQUENCIA, "
             "NFCE_IDCSC, NFCE_CSC, NFE_SSL_TIPO, NFE_CFOP_DENTRO_ET) VALUES (1, 'LOJA', 'LOJA', :C, '9012345678', 'RUA A', "
             "'10', 'CENTRO', '80000-000', '4133334444', 4106902, 'CURITIBA', 'PR', 1, '1', 1, '000001', "
             "'CSCTESTE0123456789', 'OPENSSL', 5102)",
             {{"C", caravo::test::CNPJ_TESTE}});
        Exec("DELETE FROM CONFIG_TERMINAIS");
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL, ABRIRGAVETA, NFCE_DANFE, MODELOESCPOS, PORTAESCPOS) "
             "VALUES ('PDV01', 1, 'FISCAL', 'SIM', 'PDV', 'ppEscPosEpson', :P)",
             {{"P", porta}});
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (1, 'CONSUMIDOR', '')");
        Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
             "VALUES ('22021000', '', 10, 20, 18, 2)");
        Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'Bebidas')");
        for (int i = 1; i <= 10; ++i)
            Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
                 "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO, ID_CSOSN_ICMS, ID_CST_PIS, ID_CST_COFINS) VALUES (:C, 1, :R, :D, "
                 "'UN', 2.5, 1, 1000000, '22021000', '', 0, 'NAO', 'SIM', 102, 49, 49)",
                 {{"C", i}, {"R", QStringLiteral("P%1").arg(i)}, {"D", QStringLiteral("PRODUTO %1").arg(i)}});
        if (produtosExtras > 0) {
            caravo::test::ExecBlocoComoDono(*ConexaoPrincipal(), QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE P INTEGER; BEGIN WHILE (I < %1) DO BEGIN "
                "INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, ID_NCM, "
                "EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO, ID_CSOSN_ICMS, ID_CST_PIS, ID_CST_COFINS) VALUES (1000 + :I, 1, 'REF' || :I, "
                "'PRODUTO ' || :I || ' MARCA' || MOD(:I, 1000), 'UN', 2.5, 1, 1000000, '22021000', '', 0, 'NAO', 'SIM', 102, 49, 49) "
                "RETURNING CODIGO INTO :P; "
                "INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (:P, '789' || LPAD(:I * 2, 10, '0')); "
                "INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (:P, '789' || LPAD(:I * 2 + 1, 10, '0')); "
                "I = I + 1; END END")
                     .arg(produtosExtras));
            Exec("SET STATISTICS INDEX CAD_PRODUTOS_CODBARRAS_IDX_COD");
        }
        BaseDados->NomeTerminal = QStringLiteral("PDV01");
        BaseDados->QryTerminal->Close();
        BaseDados->QryTerminal->Open();
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("CAIXA"));
        Sistema->SetEmpresa(1);
        CarregarParametros();
        // the company's certificate as a PFX file (the program reads it so; a serial number alone
        // is warned about at every sale)
        const QString pfx = caravo::test::NovaPastaTemporaria(QStringLiteral("certificado")) + QStringLiteral("/empresa.pfx");
        QFile arquivo(pfx);
        if (arquivo.open(QIODevice::WriteOnly))
            arquivo.write(caravo::test::CertificadoEmpresaTeste().pfx);
        arquivo.close();
        // written where each sale reads it
        caravo::test::GravarCertificadoEmpresa(pfx, QString::fromUtf8(caravo::test::SENHA_PFX_TESTE));
        TMovimentoCaixaPDV m;
        m.Operador = 1;
        m.Terminal = QStringLiteral("PDV01");
        {
            const TAtoEmCurso ato = IniciarAto(TAto::AberturaCaixa, 1); // as the opening dialog's act
            AbrirCaixaPDV(m);
        }
        // The peers' folders and service table are made for the first sale; the later ones point
        // at them again (the program's own folders are fixed too): writing them is no part of a sale.
        TFrmPDV::AoConfigurarNFCe = [this](TCrvNFe& c) {
            TArquivosConfNFe& a = c.Configuracoes().Arquivos();
            if (pastasNFCe.isEmpty()) {
                PrepararComponenteNaSefaz(c, sefaz);
                PrepararPastasDeArquivos(c);
                pastasNFCe = {a.IniServicos(), a.PathSchemas(), a.PathSalvar(), a.PathNFe, a.PathEvento, a.PathInu,
                              a.DownloadDFe.PathDownload};
                return;
            }
            c.Configuracoes().Geral().SetSSLLib(libOpenSSL);
            c.Configuracoes().WebServices().SetTimeOut(TEMPO_LIMITE_SEFAZ_TESTE_MS);
            c.Configuracoes().Certificados().SetDadosPFX(caravo::test::CertificadoEmpresaTeste().pfx);
            c.Configuracoes().Certificados().SetSenha(caravo::test::SENHA_PFX_TESTE);
            c.SSL().ArquivoCA = caravo::test::ArquivoCATeste();
            a.SetIniServicos(pastasNFCe[0]);
            a.SetPathSchemas(pastasNFCe[1]);
            a.SetPathSalvar(pastasNFCe[2]);
            a.PathNFe = pastasNFCe[3];
            a.PathEvento = pastasNFCe[4];
            a.PathInu = pastasNFCe[5];
            a.DownloadDFe.PathDownload = pastasNFCe[6];
        };
        tela = std::make_unique<TFrmPDV>();
        tela->show();
        QApplication::processEvents();
    }

    // `vendas` concluded NFC-e sales of another series before today, each with its authorised key:
    // a shop's history (a busy counter's year is about 100,000), written in two statements.
    void Historico(int vendas)
    {
        const QString numeros = caravo::test::NumerosDe(0, vendas);
        Exec(QStringLiteral("INSERT INTO VENDAS (EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, STATUS, TIPO_NF, NOME_TERMINAL, ID_USUARIO, "
                            "NFE_SITUACAOCODIGO, NFE_ASSINADO, NFE_TRANSMITIDO, NFE_CHAVEACESSO, EMISSAO) SELECT 1, '65', '2', "
                            "N + 1, 'SIM', 'NFCE', 'PDV01', 1, '100', 'SIM', 'SIM', '9' || LPAD(N, 43, '0'), "
                            "DATEADD(-1 - MOD(N, 365) DAY TO CURRENT_DATE) FROM ") +
             numeros);
        Exec(QStringLiteral("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ESTADO, PROTOCOLO, RESPOSTA, TENTATIVA) "
                            "SELECT '9' || LPAD(N, 43, '0'), 1, '65', 2, N + 1, 'AUTORIZADA', '1', CURRENT_TIMESTAMP, "
                            "CURRENT_TIMESTAMP FROM ") +
             numeros);
    }

    // A new open sale of 10 lines, paid in cash.
    void VendaPaga()
    {
        QTest::keyClick(tela->EdtProdutoP, Qt::Key_F3);
        for (int i = 1; i <= 10; ++i) {
            tela->EdtProdutoP->setText(QStringLiteral("P%1").arg(i));
            QTest::keyClick(tela->EdtProdutoP, Qt::Key_Return);
        }
        Exec("UPDATE VENDAS SET VALORDINHEIRO=TOTAL_NF, VALORRECEBIDO=TOTAL_NF WHERE CODIGO=:V", {{"V", tela->CodigoVenda()}});
        tela->ReabrirTabela();
        tela->FPagamentoIniciado = true;
        // the screen as the cashier sees it before F5: what the sale's lines left to paint is
        // painted by the event loop then, not by the conclusion's first status message (a window's
        // repaint waits a few milliseconds for more changes, so the loop runs a little while)
        QTest::qWait(20);
    }
};

} // namespace caravo::bench
