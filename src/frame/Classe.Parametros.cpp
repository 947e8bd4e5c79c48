/*
 * Copies the current company's CONFIG_EMPRESAS row into the global Parametros, and looks up
 * customers and IBPT rates on request. CarregarParametros does the full load and hands the fiscal
 * columns to LerConfiguracaoFiscal; RelerConfiguracaoFiscal later runs that same reader alone,
 * over a shorter column list. A per-thread counter of open TConfiguracaoEmpresaLida objects
 * decides whether that later read queries again or keeps what the task has already read. The
 * customer and IBPT lookups fill the object they are called on and do not touch Parametros.
 */
#include "Classe.Parametros.h"

#include "App.SQL.h"
#include "Classe.Criptografia.h"
#include "Classe.LogError.h"
#include "Classe.Sistema.h"
#include "App.Funcoes.h"
#include "CrvValidador.h"

namespace {
TParametros g_parametros;
TEmail g_email;

int Inteiro(const TCrvQuery& q, const char* campo)
{
    return q.FieldByName(QString::fromLatin1(campo)).AsInteger();
}

QString Texto(const TCrvQuery& q, const char* campo)
{
    return q.FieldByName(QString::fromLatin1(campo)).AsString();
}

// Keeps only the digits, so "01310-100" gives 1310100 and the leading zero is lost. Text without
// digits gives 0. The cut at nine digits keeps the value within an int, as toInt returns 0 on
// overflow.
int CepInteiro(const QString& texto)
{
    QString d;
    for (QChar c : texto)
        if (c.isDigit())
            d += c;
    return d.isEmpty() ? 0 : d.left(9).toInt();
}

// Fills the address block from the current row of a CAD_CLIENTES query.
void PreencherCliente(TParametrosCliente& c, const TCrvQuery& q, const char* campoNome)
{
    // The caller passes the name's column because the two lookups read it under different names,
    // NOME and END_NOME. Documento and the country are not set here and keep what the caller left
    // in them.
    c.IDCliente = Inteiro(q, "CODIGO");
    c.Nome = Texto(q, campoNome).trimmed();
    c.Endereco = Texto(q, "END_ENDERECO").trimmed();
    c.Numero = Texto(q, "END_NUMERO").trimmed();
    c.Complemento = Texto(q, "END_COMPLEMENTO").trimmed();
    c.Referencia = Texto(q, "END_REFERENCIA").trimmed();
    c.Bairro = Texto(q, "END_BAIRRO").trimmed();
    c.IDCidade = Inteiro(q, "END_IDCIDADE");
    c.Cidade = Texto(q, "END_CIDADE").trimmed();
    // The phone joins the digits of the area code to FONE as stored: "(11)" and "3333-4444" give
    // "113333-4444".
    QString ddd;
    for (QChar ch : Texto(q, "DDD_FONE").trimmed())
        if (ch.isDigit())
            ddd += ch;
    c.Fone = ddd + Texto(q, "FONE").trimmed();
    c.IDUF = Inteiro(q, "END_IDUF");
    c.UF = Texto(q, "END_UF").trimmed();
    c.CEP = CepInteiro(Texto(q, "END_CEP"));
}
// The mail password is stored enciphered like the certificate's; one that does not decipher
// is reported without its text and read as none.
QString SenhaEmailDecifrada(const QString& cifrada)
{
    // No stored password is a normal case, so it returns before deciphering and nothing is logged.
    if (cifrada.isEmpty())
        return QString();
    try {
        return TCriptografia::Descriptografar(cifrada);
    } catch (const std::exception&) {
        GetLogError().Log(QStringLiteral("Senha de e-mail da empresa não pôde ser decifrada; lida como vazia."));
        return QString();
    }
}

// The columns LerConfiguracaoFiscal reads: the F5 reads them again at every sale, and the whole
// row (its logo among them) costs that read more than the rest of it.
const char* const kColunasFiscais =
    "NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_CERTIFICADO_NUMSERIE, "
    "NFCE_IDCSC, NFCE_CSC, NFE_SSL_TIPO, NFE_TSL_TIPO, PIX_IDBANCO, PIX_CHAVE, REGIME_TRIB, SN_ALIQ_CREDITO, "
    "DIFAL_BASE_DUPLA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, INSC_MUNICIPAL, END_ENDERECO, END_NUMERO, "
    "EMD_BAIRRO, END_COMPLEMENTO, END_CEP, TELEFONE, END_IDCIDADE, END_IDUF, END_CIDADE, END_UF, END_IDPAIS, "
    "END_NOMEPAIS, NFE_SERIE, NFE_CFOP_DENTRO_ET, NFE_CFOP_FORA_ET";

// What issuing, signing and collecting use of the company's row.
void LerConfiguracaoFiscal(const TCrvQuery& r, TParametros& p)
{
    // A column read here must also be listed in kColunasFiscais: the full load selects every
    // column, but the re-read selects only those.
    TParametrosNFE& n = p.NFE;
    const QString ambiente = Texto(r, "NFE_AMBIENTE").trimmed();
    // Only "0" or "1" is accepted once trimmed. An empty text, "2" or "01" becomes -1, which
    // AmbienteDocumento refuses.
    n.Ambiente = ambiente == u"0" ? 0 : ambiente == u"1" ? 1 : -1;
    n.FormaEmissao = Texto(r, "NFE_FORMAEMISSAO");
    n.CertArquivo = Texto(r, "NFE_CERTIFICADO_LOCAL");
    const QString senhaCifrada = Texto(r, "NFE_CERTIFICADO_SENHA");
    // Unlike the mail password, a failure to decipher this one is not caught here: it reaches
    // whoever asked for the load instead of passing as an empty password.
    n.CertSenha = senhaCifrada.isEmpty() ? QString() : TCriptografia::Descriptografar(senhaCifrada);
    n.CertSerie = Texto(r, "NFE_CERTIFICADO_NUMSERIE");
    n.NFEIdToken = Texto(r, "NFCE_IDCSC");
    n.NFETokenCSC = Texto(r, "NFCE_CSC");
    n.NFESSLTipo = Texto(r, "NFE_SSL_TIPO");
    n.NFETSL_TIPO = Texto(r, "NFE_TSL_TIPO");
    p.Empresa.IDBancoPIX = Inteiro(r, "PIX_IDBANCO");
    p.Empresa.ChavePIX = Texto(r, "PIX_CHAVE");
    // the regime and the credit rate decide what a document states, as the certificate decides who signs
    p.Empresa.REGIME_TRIB = Inteiro(r, "REGIME_TRIB");
    // A row without this column and a NULL in it both give a credit rate of 0.
    const TCrvField* credito = r.FindField(QStringLiteral("SN_ALIQ_CREDITO"));
    p.Empresa.REGIME_TRIBALIQ = credito && !credito->IsNull() ? credito->AsCurrency().ToDouble() : 0;
    const TCrvField* dupla = r.FindField(QStringLiteral("DIFAL_BASE_DUPLA"));
    // The states are separated by spaces and compared in upper case: "ba  mg" gives BA and MG.
    // Skipping empty parts makes a blank column an empty list, not a list with one empty state.
    p.Empresa.DifalBaseDupla = dupla ? dupla->AsString().toUpper().split(u' ', Qt::SkipEmptyParts) : QStringList();
    // the issuer a document names, the NF-e's series and the default CFOPs of a sale
    TParametrosEmpresa& e = p.Empresa;
    e.Nome = Texto(r, "RAZAO_SOCIAL");
    e.NomeFantasia = Texto(r, "NOME_FANTASIA");
    e.CNPJ = Texto(r, "CNPJ");
    e.IE = Texto(r, "INSC_ESTADUAL");
    // A company with no state registration is carried as ISENTO, so IE is not blank after this
    // read.
    if (e.IE.trimmed().isEmpty())
        e.IE = QStringLiteral("ISENTO");
    e.IM = Texto(r, "INSC_MUNICIPAL");
    e.Endereco = Texto(r, "END_ENDERECO");
    e.Numero = Texto(r, "END_NUMERO");
    e.Bairro = Texto(r, "EMD_BAIRRO");
    e.Complemento = Texto(r, "END_COMPLEMENTO");
    e.Cep = CepInteiro(Texto(r, "END_CEP"));
    e.Fone = Texto(r, "TELEFONE");
    e.IDCidade = Inteiro(r, "END_IDCIDADE");
    e.IDUF = Inteiro(r, "END_IDUF");
    e.Cidade = Texto(r, "END_CIDADE");
    e.UF = Texto(r, "END_UF");
    e.CodigoPais = Inteiro(r, "END_IDPAIS");
    e.NomePais = Texto(r, "END_NOMEPAIS");
    n.Serie = Texto(r, "NFE_SERIE");
    p.CFOP.VendaUFInterno = Inteiro(r, "NFE_CFOP_DENTRO_ET");
    p.CFOP.VendaUFExterno = Inteiro(r, "NFE_CFOP_FORA_ET");
}

// Tracks the TConfiguracaoEmpresaLida objects alive on this thread and whether the row was read
// under them. Invariant: lida is true only while escopos is above 0.
struct LeituraDaEmpresa
{
    int escopos = 0;
    bool lida = false;
};
// One per thread, so a scope open on one thread does not make another thread skip its read.
thread_local LeituraDaEmpresa g_leituraEmpresa;
} // namespace

TParametros* Parametros = &g_parametros;
TEmail* Email = &g_email;

// Assigns fresh objects over the old ones and leaves the pointers alone, so an address taken from
// Parametros or Email stays good while the contents return to their defaults.
void ReiniciarParametros()
{
    *Parametros = TParametros();
    *Email = TEmail();
}

void TParametrosCliente::Limpar()
{
    IDCliente = 0;
    Documento.clear();
    Nome.clear();
    Endereco.clear();
    Numero.clear();
    Complemento.clear();
    Referencia.clear();
    Bairro.clear();
    IDCidade = 0;
    Cidade.clear();
    Fone.clear();
    UF.clear();
    CEP = 0;
    // PreencherCliente reads no country from the customer's row, so this one still stands after a
    // lookup.
    IDPais = 1058;
    Pais = QStringLiteral("BRASIL");
}

// Documento keeps the text given even when no customer has it; a miss shows as IDCliente 0. An
// empty text only clears the record.
void TParametrosCliente::GetCliente(const QString& documento)
{
    Limpar();
    if (documento.isEmpty())
        return;
    Documento = documento;
    TQueryPtr q = AbrirClientePorDocumento(documento);
    if (!q->IsEmpty())
        PreencherCliente(*this, *q, "NOME");
}

// Code 0 is looked up like any other; only a negative one stops after clearing. Documento stays
// empty, since only GetCliente sets it.
void TParametrosCliente::GetByID(int codigo)
{
    Limpar();
    if (codigo < 0)
        return;
    TQueryPtr q = AbrirClientePorCodigo(codigo);
    if (!q->IsEmpty())
        PreencherCliente(*this, *q, "END_NOME");
}

void CarregarParametros()
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral(" SELECT * FROM CONFIG_EMPRESAS  \n WHERE                         \n EMPRESA=:EMPRESA    "));
    q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->Open();
    const TCrvQuery& r = *q;
    TParametros& p = *Parametros;

    TParametrosEmpresa& e = p.Empresa;
    e.Codigo = Inteiro(r, "EMPRESA");
    e.Email = Texto(r, "EMAIL");
    e.Site = Texto(r, "SITE");
    e.IDAdm = Inteiro(r, "FK_ADMINISTRADOR");
    e.IDContabilidade = Inteiro(r, "FK_CONTADOR");

    p.Alerta.EstoqueNegativo = Texto(r, "CONF_ESTOQUENEGATIVO");

    // Sharing this reader keeps the load and the re-read alike. An exception from it leaves the
    // fields below unloaded.
    LerConfiguracaoFiscal(r, p);
    TParametrosNFE& n = p.NFE;
    n.TipoDANFE = Texto(r, "NFE_TIPODANFE");
    n.Modelo = Texto(r, "NFE_MODELO");
    // The NFC-e series, like VersaoNFe and GeradorDANFE below, is a fixed value and does not
    // follow the row.
    n.NFCeSerie = QStringLiteral("1");
    n.Sequencia = Inteiro(r, "NFE_SEQUENCIA");
    n.Lote = Inteiro(r, "NFE_LOTE");
    n.VersaoNFe = 3;
    // Only the exact text "SIM" turns this on; an empty column or "sim" reads as off.
    n.EnviarEmail = Texto(r, "EMAIL_NFE_ENVIA") == u"SIM";
    n.EnviarEmailContador = Texto(r, "EMAIL_ENVIA_XML");
    n.EmailContador = Texto(r, "EMAIL_ENVIA_XML_EMAIL");
    n.GeradorDANFE = QStringLiteral("FORTESREPORT");
    n.ultNSU = Texto(r, "NFE_ULTNSU");

    p.Configuracao.LogoRelatorios = Texto(r, "NFE_IMG_LOGO");
    p.Venda.Vendedor = Inteiro(r, "FK_VENDPADRAO");
    p.Venda.Cliente = Inteiro(r, "FK_CLIENTEPADRAO");

    // This is the account inside Parametros; the separate global Email is not filled by the load.
    TEmail& m = p.Email;
    m.POPHost = Texto(r, "EMAIL_POP3HOST").trimmed();
    m.POPPorta = Inteiro(r, "EMAIL_POP3PORTA");
    m.SMTPHost = Texto(r, "EMAIL_SMTPHOST").trimmed();
    m.SMTPPorta = Inteiro(r, "EMAIL_SMTPPORTA");
    m.Usuario = Texto(r, "EMAIL_USUARIO").trimmed();
    m.Senha = SenhaEmailDecifrada(Texto(r, "EMAIL_SENHA").trimmed());
    m.SSLTSL = Texto(r, "EMAIL_SSLTSL") == u"SIM";
    m.Nome = Texto(r, "EMAIL_NOME").trimmed();
    // The user name stands in for a missing display name, so Nome stays empty only when both are
    // empty.
    if (m.Nome.isEmpty())
        m.Nome = m.Usuario;

    p.Frete.Padrao = Inteiro(r, "NFE_FRETEPADRAO");

    TParametrosPlanoContas& pc = p.PlanoContas;
    pc.VendasPadrao = Inteiro(r, "PLA_CONTAS_VENDASPADRAO");
    pc.Fornecedor = Inteiro(r, "PLA_CONTAS_FORNECEDOR");
    pc.Comissao = Inteiro(r, "PLA_CONTAS_COMISSAO");
    pc.VendasCancelada = Inteiro(r, "PLA_CONTAS_VENDACANCELADA");
    pc.PgtoJuros = Inteiro(r, "PLA_CONTAS_PGTOJUROS");
    pc.PgtoMulta = Inteiro(r, "PLA_CONTAS_PGTOMULTA");
    pc.RecebJuros = Inteiro(r, "PLA_CONTAS_RECEBJUROS");
    pc.RecebeMulta = Inteiro(r, "PLA_CONTAS_RECEBEMULTA");
    pc.DescRecebido = Inteiro(r, "PLA_CONTAS_DESC_RECEBIDO");
    pc.DescConcedido = Inteiro(r, "PLA_CONTAS_DESC_CONCEDIDO");
}

void RelerConfiguracaoFiscal()
{
    // Outside a scope escopos is 0, so each call queries. Inside one, the first successful read
    // serves the calls that follow.
    if (g_leituraEmpresa.escopos > 0 && g_leituraEmpresa.lida)
        return;
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT %1 FROM CONFIG_EMPRESAS WHERE EMPRESA = :EMPRESA").arg(QLatin1String(kColunasFiscais)));
    q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->Open();
    // Without a row Parametros keeps its earlier values and lida stays false, so the next call
    // queries again.
    if (q->IsEmpty())
        return;
    LerConfiguracaoFiscal(*q, *Parametros);
    // Set only after the reader has finished: if it throws, a later call in the same scope reads
    // again. With no scope open this stores false, so nothing is remembered.
    g_leituraEmpresa.lida = g_leituraEmpresa.escopos > 0;
}

TConfiguracaoEmpresaLida::TConfiguracaoEmpresaLida()
{
    ++g_leituraEmpresa.escopos;
}

TConfiguracaoEmpresaLida::~TConfiguracaoEmpresaLida()
{
    // Scopes may nest: with two open, the inner one's end takes the count from 2 to 1 and keeps
    // the read, and the outer one's takes it to 0 and forgets it. The counter is per thread, so a
    // scope must end on the thread that began it.
    if (--g_leituraEmpresa.escopos == 0)
        g_leituraEmpresa.lida = false;
}

void TIBPTRecord::GetIBPT(const QString& ANCM, const QString& AExTipi, int AOrigem)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT * FROM CAD_IBPT WHERE CAD_IBPT.ID = :NCM AND CAD_IBPT.EXTIPI = :EXTIPI"));
    q->ParamByName(QStringLiteral("NCM")).SetAsString(ANCM);
    q->ParamByName(QStringLiteral("EXTIPI")).SetAsString(AExTipi);
    q->Open();
    // Thrown before any field is assigned, so a reused record still holds the previous product's
    // rates unless Limpar was called.
    if (q->IsEmpty())
        throw EIBPTExcecao(QStringLiteral("NCM não encontrada na tabela IBPT!"));
    NCM = q->FieldByName(QStringLiteral("ID")).AsString().trimmed();
    EXTIPI = q->FieldByName(QStringLiteral("EXTIPI")).AsString().trimmed();
    AliquotaEstadual = q->FieldByName(QStringLiteral("ALIQ_ESTADUAL")).AsCurrency();
    AliquotaMunicipal = q->FieldByName(QStringLiteral("ALIQ_MUNICIPAL")).AsCurrency();
    // The imported federal rate for foreign goods (origins 1, 2, 6, 7) and for goods made here
    // whose imported content passes 40 % or 70 % (origins 3 and 8): their import taxes are part of
    // the burden (Lei 12.741/2012 art. 1º; origins: Ajuste SINIEF 20/2012, Res. SF 13/2012).
    const bool nacional = AOrigem == 0 || AOrigem == 4 || AOrigem == 5;
    // Any origin other than 0, 4 and 5 takes the imported column, even a number outside the known
    // origins.
    ALiquotaFederal = q->FieldByName(nacional ? QStringLiteral("ALIQ_NACIONAL") : QStringLiteral("ALIQ_IMPORTADO"))
                          .AsCurrency();
}

int TParametrosNFE::AmbienteDocumento() const
{
    // Tests for the two accepted values and not for -1, so any other number assigned to Ambiente
    // is refused too.
    if (Ambiente != 0 && Ambiente != 1)
        throw ECrvException(QStringLiteral("O ambiente da NF-e/NFC-e (produção ou homologação) não está definido nas "
                                           "configurações da empresa. Escolha o ambiente antes de emitir documentos."));
    return Ambiente;
}
