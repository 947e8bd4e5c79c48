#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "CrvException.h"
#include "Currency.h"

// The current company's parameters, loaded from its CONFIG_EMPRESAS row.

struct TParametrosEmpresa
{
    int Codigo = 0;
    QDateTime DataAtividade;
    QString Nome, NomeFantasia, CNPJ, IE, IM, CNAE, Endereco, Numero, Bairro, Complemento;
    int Cep = 0;
    QString Fone, Fax, Email, Site, Contato;
    int IDCidade = 0;
    int IDUF = 0;
    QString Cidade, UF;
    int CodigoPais = 0;
    QString NomePais;
    int REGIME_TRIB = 0;
    double REGIME_TRIBALIQ = 0;
    // the states whose DIFAL to a consumer is on the double base (empty: all on the single base)
    QStringList DifalBaseDupla;
    int IDAdm = 0;
    int IDContabilidade = 0;
    int IDBancoPIX = 0;
    QString ChavePIX;
};

struct TParametrosFinanceiro
{
    double Juros = 0, Cartorio = 0;
    int CobrancaDias = 0;
    QString VendaVistaBaixar;
    int DiasBloqueio = 0;
    QString PagarLancarCaixa, PagarLancarBanco, PagarComissao;
    int PagarContaCaixa = 0;
    QString PagarPlanoContas;
    int PagarComissaoVencimento = 0, PagarComissaoContaCaixa = 0, PagarComissaoCentroCusto = 0;
    QString PagarComissaoPlanoconta, ReceberLancarCaixa, ReceberLancarBanco;
    int ReceberContaCaixa = 0;
    QString ReceberPlanoContas, BalcaoLancarCaixa, SiteCotacao;
};

struct TParametrosCompra
{
    QString Planocontas;
    int CFOP = 0;
    int Fornecedor = 0;
};

struct TParametrosAlerta
{
    QString Estoque, EstoqueNegativo, Ctareceber;
    int CtareceberDias = 0;
    QString Ctapagar;
    int CtapagarDias = 0;
    QString Pedidos, Cobranca, Validade;
    int ValidadeDias = 0;
    QString PedidosCompras;
};

struct TParametrosCFOP
{
    int VendaUFInterno = 0, VendaUFExterno = 0, DevolucaoUFLocal = 0, DevolucaoUFFora = 0, CompraUFLocal = 0,
        CompraUFFora = 0;
};

struct TParametrosNFE
{
    int Ambiente = -1; // 0 production, 1 homologation, -1 not set (empty or unreadable)
    // The environment a document is built for; raises with a message when the setting is not "0"
    // or "1", so an empty setting never issues a real document.
    int AmbienteDocumento() const;
    QString TipoDANFE, FormaEmissao, Modelo, Serie, NFCeSerie;
    int Sequencia = 0;
    int Lote = 0;
    int VersaoNFe = 0;
    QString CertArquivo;
    QString CertSenha; // deciphered; memory only, never logged
    QString CertSerie;
    bool EnviarEmail = false;
    QString EnviarEmailContador, EmailContador, GeradorDANFE;
    QString RespTec_IDCSRT, RespTec_CSRT, RespTec_CNPJ, RespTec_xContato, RespTec_email, RespTec_Fone;
    QString NFEIdToken, NFETokenCSC, NFESSLTipo, NFETSL_TIPO, CNPJContador, ultNSU;
};

struct TParametrosLogotipo
{
    QString LogoPrincipal, LogoRelatorios;
};

class TParametrosCliente
{
public:
    int Inatividade = 0, Atrasopermitido = 0;
    int IDCliente = 0;
    QString Documento, Nome, Endereco, Numero, Complemento, Referencia, Bairro;
    int IDCidade = 0;
    QString Cidade, Fone;
    int IDUF = 0;
    QString UF;
    int CEP = 0;
    int IDPais = 0;
    QString Pais;

    void Limpar();
    // Customer by CPF/CNPJ (as typed or masked).
    void GetCliente(const QString& documento);
    void GetByID(int codigo);
};

struct TParametrosVenda
{
    int Vendedor = 0, Cliente = 0, IDPagto = 0;
    QString Imprimefatura;
};

struct TParametrosPedidos
{
    int Entrega = 0;
    QString Baixaestoque, Mensagem;
};

struct TParametrosFrete
{
    int Padrao = 0;
};

struct TEmail
{
    QString POPHost;
    int POPPorta = 0;
    QString SMTPHost;
    int SMTPPorta = 0;
    QString Usuario;
    QString Senha; // memory only, never logged
    bool SSLTSL = false;
    QString Nome;
};

struct TParametrosBalanca
{
    QString BalancaModelo, BalancaPorta;
    int BalancaTimeOut = 0, BalancaVelocidade = 0;
    QString BalancaMascara;
};

struct TParametrosPlanoContas
{
    int VendaVistaDinheiro = 0, VendaCartaoDebito = 0, VendaPIX = 0, VendasPadrao = 0, VendaCheque = 0, CtaReceber = 0,
        CtaPagar = 0, Fornecedor = 0, Comissao = 0, VendasCancelada = 0, PgtoJuros = 0, PgtoMulta = 0, RecebJuros = 0,
        RecebeMulta = 0, DescRecebido = 0, DescConcedido = 0;
};

class TParametros
{
public:
    TParametrosEmpresa Empresa;
    TParametrosFinanceiro Financeiro;
    TParametrosCompra Compra;
    TParametrosAlerta Alerta;
    TParametrosCFOP CFOP;
    TParametrosNFE NFE;
    TParametrosLogotipo Configuracao;
    TParametrosCliente Cliente;
    TParametrosVenda Venda;
    TParametrosPedidos Pedido;
    TParametrosFrete Frete;
    TEmail Email;
    TParametrosBalanca Balanca;
    TParametrosPlanoContas PlanoContas;
};

// Global company parameters and the spare e-mail account (always valid).
extern TParametros* Parametros;
extern TEmail* Email;

// Back to a new object (start-up).
void ReiniciarParametros();

// Loads the current company's row (Sistema->Empresa()) into Parametros.
// Fields not loaded keep their values; database errors propagate.
void CarregarParametros();

// Reads again from the current company's row what a terminal issues, signs and collects with (the
// environment, the certificate, the CSC, the PIX account, the tax regime and its credit rate, the
// issuer's name, CNPJ, IE and address, the NF-e's series and the sale's default CFOPs): another computer may have changed them
// since the login. Called at the act; inside a TConfiguracaoEmpresaLida only the first call reads,
// so one task sees them as of one moment.
void RelerConfiguracaoFiscal();

class TConfiguracaoEmpresaLida
{
public:
    TConfiguracaoEmpresaLida();
    ~TConfiguracaoEmpresaLida();
    TConfiguracaoEmpresaLida(const TConfiguracaoEmpresaLida&) = delete;
    TConfiguracaoEmpresaLida& operator=(const TConfiguracaoEmpresaLida&) = delete;
};

// The fiscal values of a product's last purchase (per-unit values for V*).
struct TCompraItemFiscal
{
    int ID = 0;
    QString CodFabricante, Descricao;
    Currency QTDE, PICMS, VICMS, PREDBCST, VBCST, PICMSST, VICMSST, PST, VBCSTRet, VICMSSTRet, VICMSSubstituto,
        PREDBCEfet, VBCEfet, PICMSEfet, VICMSEfet;
};

class EIBPTExcecao : public ECrvException
{
public:
    using ECrvException::ECrvException;
};

// IBPT tax-estimate rates (percent) of an NCM and EX-TIPI.
struct TIBPTRecord
{
    QString NCM, EXTIPI;
    Currency ALiquotaFederal, AliquotaEstadual, AliquotaMunicipal;

    void Limpar() { *this = TIBPTRecord(); }
    // Raises EIBPTExcecao "NCM não encontrada na tabela IBPT!" when absent.
    // The federal rate is the national one for origins 0, 3, 4 and 5, the imported one otherwise.
    void GetIBPT(const QString& ANCM, const QString& AExTipi, int AOrigem);
};
