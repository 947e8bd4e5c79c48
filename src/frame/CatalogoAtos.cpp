#include "CatalogoAtos.h"
#include "TabelasDosAtos.h"

#include <algorithm>
#include <cstring>

#include <QVersionNumber>

#include "App.Mensagens.h"
#include "Classe.Sistema.h"
#include "uAdministracao.h"
#include "uAtualizaBanco.h"
#include "uBaseHeranca.h"
#include "uBaseDados.h"
#include "Classe.Usuario.h"

namespace {

using D = TDireito;

const QList<TAtoCatalogo> kAtos = {
    {TAto::AberturaCaixa, "AberturaCaixa", "TFrmCaixa", D::Incluir, "abrir o caixa"},
    {TAto::RetiradaCaixa, "RetiradaCaixa", "TFrmCaixa", D::Incluir, "fazer retirada (sangria) do caixa"},
    {TAto::ReforcoCaixa, "ReforcoCaixa", "TFrmCaixa", D::Incluir, "fazer reforço (suprimento) do caixa"},
    {TAto::FechamentoCaixa, "FechamentoCaixa", "TFrmCaixa", D::Editar, "fechar o caixa"},
    {TAto::CancelamentoNFCe, "CancelamentoNFCe", "TFrmConsultaNFCe", D::Excluir, "cancelar venda ou NFC-e"},
    {TAto::InutilizacaoNFCe, "InutilizacaoNFCe", "TFrmConsultaNFCe", D::Excluir, "inutilizar numeração de NFC-e"},
    {TAto::CancelamentoNFe, "CancelamentoNFe", "TFrmNotaFiscal", D::Excluir, "cancelar NF-e"},
    {TAto::InutilizacaoNFe, "InutilizacaoNFe", "TFrmNotaFiscal", D::Excluir, "inutilizar numeração de NF-e"},
    {TAto::CartaCorrecaoNFe, "CartaCorrecaoNFe", "TFrmNotaFiscal", D::Editar, "emitir carta de correção"},
    {TAto::NovoBalanco, "NovoBalanco", "TFrmBalancoEstoque", D::Incluir, "iniciar balanço de estoque"},
    {TAto::ContagemBalanco, "ContagemBalanco", "TFrmBalancoEstoque", D::Editar, "lançar contagem no balanço"},
    {TAto::FinalizacaoBalanco, "FinalizacaoBalanco", "TFrmBalancoEstoque", D::Editar, "finalizar balanço de estoque"},
    {TAto::EstornoBalanco, "EstornoBalanco", "TFrmBalancoEstoque", D::Excluir, "estornar balanço de estoque"},
    {TAto::ExclusaoBalanco, "ExclusaoBalanco", "TFrmBalancoEstoque", D::Excluir, "excluir balanço de estoque"},
    {TAto::BaixaCartao, "BaixaCartao", "TFrmControleCartao", D::Editar, "baixar recebimento de cartão"},
    {TAto::EstornoCartao, "EstornoCartao", "TFrmControleCartao", D::Excluir, "estornar recebimento de cartão"},
    {TAto::NovoPedido, "NovoPedido", "TFrmPedidoVendas", D::Incluir, "incluir pedido de venda"},
    {TAto::AlteracaoPedido, "AlteracaoPedido", "TFrmPedidoVendas", D::Editar, "alterar pedido de venda"},
    {TAto::CancelamentoPedido, "CancelamentoPedido", "TFrmPedidoVendas", D::Excluir, "cancelar pedido de venda"},
    {TAto::RestauracaoBackup, "RestauracaoBackup", "TFrmBackup", D::Excluir, "restaurar cópia de segurança"},
    {TAto::ImportacaoIBPT, "ImportacaoIBPT", "TFrmAtualizarIBPT", D::Incluir, "importar tabela IBPT"},
    {TAto::GeracaoTabelaPreco, "GeracaoTabelaPreco", "TFrmTabelaPreco", D::Incluir, "gerar tabela de preços"},
    {TAto::RecalculoTabelaPreco, "RecalculoTabelaPreco", "TFrmTabelaPreco", D::Editar, "recalcular preços da tabela"},
    {TAto::ExclusaoItensTabelaPreco, "ExclusaoItensTabelaPreco", "TFrmTabelaPreco", D::Excluir, "excluir todos os itens da tabela de preços"},
    {TAto::CadastroPermissoes, "CadastroPermissoes", "TFrmUsuarios", D::Incluir, "cadastrar permissões de usuário"},
    {TAto::AlteracaoPermissoes, "AlteracaoPermissoes", "TFrmUsuarios", D::Editar, "alterar permissões de usuário"},
    {TAto::AlteracaoConfigEmpresa, "AlteracaoConfigEmpresa", "TFrmConfigEmpresa", D::Editar, "alterar as configurações da empresa e do terminal e as alíquotas dos estados"},
    {TAto::CadastroEmpresa, "CadastroEmpresa", "TFrmConfigEmpresa", D::Incluir, "cadastrar outra empresa"},
    {TAto::BaixaContaReceber, "BaixaContaReceber", "TFrmContaReceber", D::Editar, "baixar título a receber"},
    {TAto::EstornoContaReceber, "EstornoContaReceber", "TFrmContaReceber", D::Excluir, "estornar título a receber"},
    {TAto::BaixaContaPagar, "BaixaContaPagar", "TFrmContaPagar", D::Editar, "baixar título a pagar"},
    {TAto::EstornoContaPagar, "EstornoContaPagar", "TFrmContaPagar", D::Excluir, "estornar título a pagar"},
    {TAto::EmissaoNFe, "EmissaoNFe", "TFrmNotaFiscal", D::Incluir, "emitir NF-e"},
    {TAto::AberturaCofre, "AberturaCofre", "TFrmCofre", D::Incluir, "abrir o cofre"},
    {TAto::FechamentoCofre, "FechamentoCofre", "TFrmCofre", D::Editar, "fechar o cofre"},
    {TAto::ConferenciaCaixaCofre, "ConferenciaCaixaCofre", "TFrmCofre", D::Editar, "conferir caixa fechado no cofre"},
    {TAto::TransferenciaCofre, "TransferenciaCofre", "TFrmCofre", D::Incluir, "transferir valores do cofre"},
    {TAto::InclusaoContaReceber, "InclusaoContaReceber", "TFrmContaReceber", D::Incluir, "lançar título a receber"},
    {TAto::InclusaoContaPagar, "InclusaoContaPagar", "TFrmContaPagar", D::Incluir, "lançar título a pagar"},
    {TAto::AlteracaoContaPagar, "AlteracaoContaPagar", "TFrmContaPagar", D::Editar, "alterar título a pagar"},
    {TAto::InclusaoNFe, "InclusaoNFe", "TFrmNotaFiscal", D::Incluir, "incluir NF-e"},
    {TAto::AlteracaoNFe, "AlteracaoNFe", "TFrmNotaFiscal", D::Editar, "alterar NF-e"},
    {TAto::ImportacaoCompra, "ImportacaoCompra", "TFrmNfeEntrada", D::Incluir, "importar NF-e de compra"},
    {TAto::BaixaCompra, "BaixaCompra", "TFrmNfeEntrada", D::Editar, "baixar a compra no estoque"},
    {TAto::EstornoCompra, "EstornoCompra", "TFrmNfeEntrada", D::Excluir, "estornar a baixa da compra"},
    {TAto::ExclusaoCompra, "ExclusaoCompra", "TFrmNfeEntrada", D::Excluir, "excluir a compra"},
    {TAto::ContasCompra, "ContasCompra", "TFrmNfeEntrada", D::Editar, "lançar ou excluir contas a pagar da compra"},
    {TAto::AlteracaoCompra, "AlteracaoCompra", "TFrmNfeEntrada", D::Editar, "vincular os itens da compra aos produtos e ajustar fração, margem e preço"},
};

bool Concedido(const TDireitosTela& d, TDireito direito)
{
    return direito == TDireito::Incluir ? d.Incluir : direito == TDireito::Editar ? d.Editar : d.Excluir;
}

} // namespace

const QList<TAtoCatalogo>& CatalogoAtos() { return kAtos; }

const TAtoCatalogo& AtoDoCatalogo(TAto ato)
{
    for (const TAtoCatalogo& a : kAtos)
        if (a.Ato == ato)
            return a;
    Q_UNREACHABLE(); // every act is in the table (the rights test walks it)
}

bool DireitoAto(TAto ato) { return DireitoAto(ato, Sistema->Empresa()); }

bool DireitoAto(TAto ato, int empresa)
{
    const TAtoCatalogo& a = AtoDoCatalogo(ato);
    return Concedido(DireitosTela(QString::fromLatin1(a.Classe), empresa), a.Direito);
}

bool ExigirDireitoAto(TAto ato) { return ExigirDireitoAto(ato, Sistema->Empresa()); }

namespace {

QString SemDireito(const TAtoCatalogo& a, const TDireitosTela& d)
{
    const QString direito = a.Direito == TDireito::Incluir  ? QStringLiteral("Incluir")
                            : a.Direito == TDireito::Editar ? QStringLiteral("Editar")
                                                            : QStringLiteral("Excluir");
    return QStringLiteral("Você não tem permissão para %1 (\"%2\" em \"%3\").\r\n"
                          "Peça a liberação ao administrador do sistema.")
        .arg(QString::fromUtf8(a.Nome), direito, d.Titulo.isEmpty() ? QString::fromLatin1(a.Classe) : d.Titulo);
}

} // namespace

bool ExigirDireitoAto(TAto ato, int empresa)
{
    const TAtoCatalogo& a = AtoDoCatalogo(ato);
    const TDireitosTela d = DireitosTela(QString::fromLatin1(a.Classe), empresa);
    if (Concedido(d, a.Direito))
        return true;
    if (!d.Falha.isEmpty()) {
        AvisarFalhaDireitos(d);
        return false;
    }
    MsgInforma(SemDireito(a, d), QStringLiteral("Acesso negado"));
    return false;
}

QString MotivoSemDireitoAto(TAto ato, int empresa)
{
    const TAtoCatalogo& a = AtoDoCatalogo(ato);
    const TDireitosTela d = DireitosTela(QString::fromLatin1(a.Classe), empresa);
    if (Concedido(d, a.Direito))
        return QString();
    return d.Falha.isEmpty() ? SemDireito(a, d) : d.Falha;
}

QString NomeDoAto(TAto ato) { return QString::fromLatin1(AtoDoCatalogo(ato).Codigo); }

namespace {

TCrvConexao& ConexaoDoAto(TCrvConexao* conexao) { return conexao ? *conexao : BaseDados->DBConexao; }

const QList<TAtoSemDireito> kAtosSemDireito = {
    {"VendaBalcao", "lançar itens e concluir a venda no caixa (o direito é o de abrir o caixa)"},
    {"CancelamentoItemVenda", "cancelar item ou venda em aberto no caixa"},
    {"ImpressaoDANFCe", "marcar como impressa a DANFC-e reimpressa de uma venda"},
    {"PendentesSefaz", "registrar o que a SEFAZ respondeu a um pedido que ficou sem resposta"},
    {"InutilizacaoPedidaSefaz", "registrar a inutilização de números que a SEFAZ confirmou depois do pedido"},
    {"EmissaoNFCe", "numerar, assinar e transmitir a NFC-e da venda"},
    {"LoginUsuario", "as permissões padrão gravadas no primeiro acesso do usuário e a senha regravada no formato atual"},
    {"SessaoUsuario", "a marca de usuário conectado, gravada na entrada e na saída do sistema"},
    {"AtualizacaoBanco", "as etapas de atualização do banco de dados"},
    {"InicioSistema", "as linhas que o sistema grava ao iniciar"},
    {"DesfazerConferenciaCofre", "descartar a conferência de caixa que a tela do cofre preparou e não confirmou"},
    {"ImpressaoDANFeNFe", "anotar na NF-e que a sua DANF-e foi impressa"},
    {"DistribuicaoNFe", "guardar o último NSU consultado na SEFAZ"},
};

} // namespace

const QList<TAtoSemDireito>& CatalogoAtosSemDireito() { return kAtosSemDireito; }

namespace {

bool AtoSemDireitoCatalogado(const char* nome)
{
    for (const TAtoSemDireito& a : kAtosSemDireito)
        if (qstrcmp(a.Nome, nome) == 0)
            return true;
    return false;
}

} // namespace

TAtoEmCurso IniciarAto(TAto ato) { return IniciarAto(ato, Sistema->Empresa()); }

TAtoEmCurso IniciarAto(TAto ato, int empresa, TCrvConexao* conexao, std::optional<qint64> chave)
{
    if (!ExigirDireitoAto(ato, empresa))
        return {};
    return TAtoEmCurso(TMarcaAto(ConexaoDoAto(conexao), NomeDoAto(ato), Usuario->ID(), empresa, chave));
}

TAtoEmCurso IniciarAtoNaEmpresaNova(TAto ato, int nova)
{
    if (!ExigirDireitoAto(ato))
        return {};
    return TAtoEmCurso(TMarcaAto(BaseDados->DBConexao, NomeDoAto(ato), Usuario->ID(), nova));
}

TAtoEmCurso IniciarAtoSemDireito(const char* nome) { return IniciarAtoSemDireito(nome, Sistema->Empresa()); }

TAtoEmCurso IniciarAtoSemDireito(const char* nome, int empresa, TCrvConexao* conexao, std::optional<qint64> chave)
{
    Q_ASSERT(AtoSemDireitoCatalogado(nome));
    // a screen outside the catalogue: only the user's own row (logged in, active, readable) counts
    const TDireitosTela d = DireitosTela(QString(), empresa);
    if (!d.Falha.isEmpty()) {
        AvisarFalhaDireitos(d);
        return {};
    }
    return TAtoEmCurso(TMarcaAto(ConexaoDoAto(conexao), QString::fromLatin1(nome), Usuario->ID(), empresa, chave));
}

TAtoEmCurso PassoDoAtoSemDireito(const char* nome, int empresa, std::optional<qint64> chave)
{
    Q_ASSERT(AtoSemDireitoCatalogado(nome));
    const TCrvConexao& c = ConexaoDoAto(nullptr);
    if (AtoEmCurso(c) == QLatin1String(nome) && EmpresaDoAtoEmCurso(c) == empresa &&
        c.VariavelSessao(QStringLiteral("CARAVO_ATO_USUARIO")) == QString::number(Usuario->ID()) &&
        c.VariavelSessao(QStringLiteral("CARAVO_ATO_CHAVE")) == (chave ? QString::number(*chave) : QString())) {
        TAtoEmCurso passo;
        passo.m_coberto = true;
        return passo;
    }
    return IniciarAtoSemDireito(nome, empresa, nullptr, chave);
}

TAtoEmCurso SeguirAtoSemDireito(const char* nome, int empresa, TCrvConexao* conexao, std::optional<qint64> chave)
{
    Q_ASSERT(AtoSemDireitoCatalogado(nome));
    return TAtoEmCurso(TMarcaAto(ConexaoDoAto(conexao), QString::fromLatin1(nome), Usuario->ID(), empresa, chave));
}

TMarcaAto MarcarAtoDoSistema(TCrvConexao& conexao, const char* nome, std::optional<int> empresa,
                             std::optional<qint64> chave)
{
    Q_ASSERT(AtoSemDireitoCatalogado(nome));
    return TMarcaAto(conexao, QString::fromLatin1(nome), Usuario ? Usuario->ID() : 0, empresa, chave);
}

TMarcaAto MarcaDaTela(TCrvConexao& conexao, const QString& classe, TDireito direito)
{
    const char* nome = direito == TDireito::Incluir ? "Incluir" : direito == TDireito::Editar ? "Editar" : "Excluir";
    return TMarcaAto(conexao, QStringLiteral("Cadastro %1 %2").arg(classe, QLatin1String(nome)), Usuario->ID(),
                     Sistema->Empresa());
}

namespace {

// What each act writes in the tables the database guards by act: "TABLE:operations" (I insert,
// U update, D delete), by the act's mark name. Catalogued acts, writers with no right and register
// screens' saves ("Cadastro <screen> <right>") alike; the schema's own steps (AtualizacaoBanco)
// write any table. Written from what each screen's action means to write (docs/tabela-dos-atos.md
// says it act by act); the census of the test suite (scripts/censo-atos) only checks it: a write a
// road makes that is missing here is refused in the shop.
const QList<std::pair<const char*, const char*>> kTabelasDosAtos = {
    {"AberturaCaixa", "CAIXA:I CAIXA_MOVIMENTO:I COFRE_MOVIMENTO:I CONTA_CORRENTE_MOVIMENTO:I"},
    {"RetiradaCaixa", "CAIXA_MOVIMENTO:I COFRE_MOVIMENTO:I CONTA_CORRENTE_MOVIMENTO:I"},
    {"ReforcoCaixa", "CAIXA_MOVIMENTO:I COFRE_MOVIMENTO:I CONTA_CORRENTE_MOVIMENTO:I"},
    {"FechamentoCaixa", "CAIXA:U"},
    {"CancelamentoNFCe", "CAD_PRODUTOS:U CAIXA_MOVIMENTO:I CONTA_CORRENTE_MOVIMENTO:I FIN_CARTAO:D FIN_CTARECEBER:D NFE_CHAVES:IU VENDAS:U"},
    {"InutilizacaoNFCe", "CAD_PRODUTOS:U FIN_CARTAO:D NFE_CHAVES:U NFE_INUTILIZACOES:IU VENDAS:IUD VENDAS_ITENS:D"},
    {"CancelamentoNFe", "CAD_PRODUTOS:U CAIXA_MOVIMENTO:ID CONTA_CORRENTE_MOVIMENTO:I FIN_CTAPAGAR:U FIN_CTARECEBER:UD FIN_DEVOLUCOES:D NFE_CHAVES:IU VENDAS:U"},
    {"InutilizacaoNFe", "FIN_CTARECEBER:D NFE_INUTILIZACOES:IU VENDAS:IU"},
    {"CartaCorrecaoNFe", "NFE_CARTAS_CORRECAO:IU VENDAS:U"},
    {"NovoBalanco", "BALANCO_ESTOQUE:I"},
    {"ContagemBalanco", "BALANCO_ESTOQUE_ITENS:IU"},
    {"FinalizacaoBalanco", "BALANCO_ESTOQUE:U BALANCO_ESTOQUE_ITENS:I CAD_PRODUTOS:U"},
    {"EstornoBalanco", "BALANCO_ESTOQUE:U CAD_PRODUTOS:U"},
    {"ExclusaoBalanco", "BALANCO_ESTOQUE:D BALANCO_ESTOQUE_ITENS:D"},
    {"BaixaCartao", "CONTA_CORRENTE_MOVIMENTO:I FIN_CARTAO:U"},
    {"EstornoCartao", "CONTA_CORRENTE_MOVIMENTO:I FIN_CARTAO:U"},
    {"NovoPedido", "PEDIDOS:IUD PEDIDOS_ITENS:IUD"},
    {"AlteracaoPedido", "PEDIDOS:UD PEDIDOS_ITENS:IUD"},
    {"CancelamentoPedido", "PEDIDOS:U"},
    {"ImportacaoIBPT", "CAD_IBPT:ID"},
    {"GeracaoTabelaPreco", "TPRECO:U TPRECO_REFERENCIAS:ID"},
    {"RecalculoTabelaPreco", "TPRECO:U TPRECO_REFERENCIAS:U"},
    {"ExclusaoItensTabelaPreco", "TPRECO_REFERENCIAS:D"},
    {"CadastroPermissoes", "PERMISSAO_USUARIO:I"},
    {"AlteracaoPermissoes", "PERMISSAO_USUARIO:IU"},
    {"AlteracaoConfigEmpresa", "ALIQUOTAS_UF:U CONFIG_EMPRESAS:U CONFIG_TERMINAIS:U"},
    {"CadastroEmpresa", "CONFIG_EMPRESAS:I PERMISSAO_USUARIO:I"},
    {"BaixaContaReceber", "CAIXA_MOVIMENTO:I CONTA_CORRENTE_MOVIMENTO:I FIN_CTARECEBER:IU"},
    {"EstornoContaReceber", "CAIXA_MOVIMENTO:I CONTA_CORRENTE_MOVIMENTO:I FIN_CTARECEBER:UD"},
    {"BaixaContaPagar", "CAIXA_MOVIMENTO:I CONTA_CORRENTE_MOVIMENTO:I FIN_CTAPAGAR:IU"},
    {"EstornoContaPagar", "CAIXA_MOVIMENTO:I CONTA_CORRENTE_MOVIMENTO:I FIN_CTAPAGAR:UD"},
    {"EmissaoNFe", "CAD_PRODUTOS:U CAIXA_MOVIMENTO:I CONFIG_EMPRESAS:U CONTA_CORRENTE_MOVIMENTO:I FIN_CTAPAGAR:IU FIN_CTARECEBER:IUD FIN_DEVOLUCOES:I NFE_CHAVES:IU NFE_INUTILIZACOES:IU PEDIDOS:U VENDAS:IU VENDAS_ITENS:U"},
    {"AberturaCofre", "COFRE:I COFRE_MOVIMENTO:I"},
    {"FechamentoCofre", "COFRE:IU COFRE_MOVIMENTO:I"},
    {"ConferenciaCaixaCofre", "CAIXA:U COFRE_MOVIMENTO:IUD"},
    {"TransferenciaCofre", "CAIXA_MOVIMENTO:I COFRE_MOVIMENTO:I CONTA_CORRENTE_MOVIMENTO:I"},
    {"InclusaoContaReceber", "FIN_CTARECEBER:I"},
    {"InclusaoContaPagar", "FIN_CTAPAGAR:I"},
    {"AlteracaoContaPagar", "FIN_CTAPAGAR:U"},
    {"InclusaoNFe", "FIN_CTARECEBER:ID VENDAS:IUD VENDAS_ITENS:IUD"},
    {"AlteracaoNFe", "FIN_CTARECEBER:ID VENDAS:UD VENDAS_ITENS:IUD"},
    {"ImportacaoCompra", "COMPRAS_ITENS:I FIN_CTAPAGAR:I"},
    {"BaixaCompra", "CAD_PRODUTOS:U COMPRAS_ITENS:U"},
    {"EstornoCompra", "CAD_PRODUTOS:U"},
    {"ExclusaoCompra", "COMPRAS_ITENS:D FIN_CTAPAGAR:D"},
    {"ContasCompra", "FIN_CTAPAGAR:IUD"},
    {"AlteracaoCompra", "COMPRAS_ITENS:U"},
    {"VendaBalcao", "CAD_PRODUTOS:U CAIXA_MOVIMENTO:I CONFIG_EMPRESAS:U CONTA_CORRENTE_MOVIMENTO:I FIN_CARTAO:ID FIN_CTARECEBER:IUD NFE_CHAVES:IU PEDIDOS:U VENDAS:IU VENDAS_ITENS:IUD"},
    {"CancelamentoItemVenda", "CAD_PRODUTOS:U CONFIG_EMPRESAS:U FIN_CTARECEBER:D VENDAS:UD VENDAS_ITENS:UD"},
    {"ImpressaoDANFCe", "VENDAS:U"},
    {"InutilizacaoPedidaSefaz", "FIN_CTARECEBER:D NFE_CHAVES:IU NFE_INUTILIZACOES:IU VENDAS:IU"},
    {"PendentesSefaz", "CAD_PRODUTOS:U CAIXA_MOVIMENTO:IUD CONTA_CORRENTE_MOVIMENTO:I FIN_CARTAO:D FIN_CTAPAGAR:IU FIN_CTARECEBER:IUD FIN_DEVOLUCOES:ID NFE_CARTAS_CORRECAO:IU NFE_CHAVES:IU NFE_INUTILIZACOES:IU PEDIDOS:U VENDAS:IU"},
    {"EmissaoNFCe", "CAD_PRODUTOS:U CAIXA_MOVIMENTO:I CONFIG_EMPRESAS:U CONTA_CORRENTE_MOVIMENTO:I FIN_CARTAO:ID FIN_CTARECEBER:IUD NFE_CHAVES:IU VENDAS:IUD VENDAS_ITENS:IUD"},
    {"LoginUsuario", "CAD_USUARIO:U PERMISSAO_USUARIO:I"},
    {"SessaoUsuario", "CAD_USUARIO:U"},
    {"InicioSistema", "CONFIG_EMPRESAS:I CONFIG_TERMINAIS:IU FORMULARIO:I"},
    {"DesfazerConferenciaCofre", "COFRE_MOVIMENTO:D"},
    {"ImpressaoDANFeNFe", "VENDAS:U"},
    {"DistribuicaoNFe", "CONFIG_EMPRESAS:U"},
    {"Cadastro TFrmClientes Editar", "CAD_CLIENTES:U"},
    {"Cadastro TFrmClientes Incluir", "CAD_CLIENTES:I"},
    {"Cadastro TFrmContaCorrente Editar", "CONTA_CORRENTE:U"},
    {"Cadastro TFrmContaCorrente Excluir", "CONTA_CORRENTE:D"},
    {"Cadastro TFrmContaCorrente Incluir", "CONTA_CORRENTE:I"},
    {"Cadastro TFrmFormaPagto Editar", "CAD_FORMAPAGTO:U CAD_FORMAPAGTODIAS:IUD"},
    {"Cadastro TFrmFormaPagto Excluir", "CAD_FORMAPAGTO:D"},
    {"Cadastro TFrmFormaPagto Incluir", "CAD_FORMAPAGTO:I CAD_FORMAPAGTODIAS:I"},
    {"Cadastro TFrmProdutos Editar", "CAD_PRODUTOS:U CAD_PRODUTOS_CODBARRAS:IUD CAD_PRODUTOS_CUSTOS:I"},
    {"Cadastro TFrmProdutos Excluir", "CAD_PRODUTOS:D CAD_PRODUTOS_CODBARRAS:D"},
    {"Cadastro TFrmProdutos Incluir", "CAD_PRODUTOS:I CAD_PRODUTOS_CODBARRAS:IUD CAD_PRODUTOS_CUSTOS:I"},
    {"Cadastro TFrmTabelaPreco Editar", "TPRECO:U"},
    {"Cadastro TFrmTabelaPreco Excluir", "TPRECO:D"},
    {"Cadastro TFrmTabelaPreco Incluir", "TPRECO:I"},
    {"Cadastro TFrmUsuarios Editar", "CAD_USUARIO:U"},
    {"Cadastro TFrmUsuarios Excluir", "CAD_USUARIO:D"},
    {"Cadastro TFrmUsuarios Incluir", "CAD_USUARIO:I"},
    {"Cadastro TFrmUsuarioLog Excluir", "USUARIOLOG:D"},
};

// Where a line of the list above lets an act change less than every column of every row of its
// company: one line per act, table and operations; the columns an update may change (empty: any)
// and whether it writes only the row its mark names (the reprinted sale, the logged-in user).
// A table with such lines has its columns and its row's key checked by its trigger (ATO_TABELAS'
// COLUNAS and LINHAS).
struct TRegraDoAto
{
    const char* Ato;
    const char* Tabela;
    const char* Operacoes;
    const char* Colunas;
    bool SoALinhaDaMarca;
};
// The records SEFAZ's answers go to: what an act records there (the state answered, the attempt, a
// cancellation asked, the document kept), never the key, company, number or a request's own words.
constexpr const char* kChave = "ESTADO,ID_VENDA,PROTOCOLO,ARQUIVO,RESPOSTA,TENTATIVA,PEDIDO,XML";
constexpr const char* kChaveEnviada = "ESTADO,ID_VENDA,PROTOCOLO,ARQUIVO,RESPOSTA,TENTATIVA,PEDIDO,XML,ENVIO_CONEXAO";
constexpr const char* kChaveCancelamento = "ESTADO,ID_VENDA,PROTOCOLO,ARQUIVO,RESPOSTA,TENTATIVA,PEDIDO,XML,PEDIDO_JUSTIFICATIVA,"
                                           "PEDIDO_USUARIO,PEDIDO_CAIXA,PEDIDO_TERMINAL,PEDIDO_MOMENTO,MOTIVO,XML_CANCELAMENTO";
constexpr const char* kChaveResolvida = "ESTADO,ID_VENDA,PROTOCOLO,ARQUIVO,RESPOSTA,TENTATIVA,PEDIDO,XML,ENVIO_CONEXAO,MOTIVO,"
                                        "CHAVE_SUBSTITUTA,XML_CANCELAMENTO";
constexpr const char* kInutilizacao = "ESTADO,CSTAT,PROTOCOLO,MOTIVO,TENTATIVA,RESPOSTA,INICIAL,FINAL,XML";
constexpr const char* kCarta = "SEQUENCIA,ESTADO,CSTAT,PROTOCOLO,MOTIVO,TENTATIVA,RESPOSTA,XML";

const QList<TRegraDoAto> kRegrasDosAtos = {
    {"LoginUsuario", "CAD_USUARIO", "U", "SENHA", true},
    {"LoginUsuario", "PERMISSAO_USUARIO", "I", "", true},
    {"SessaoUsuario", "CAD_USUARIO", "U", "ONLINE", true},
    // the users screen's save: never the company that made a user, nor his session's flag
    {"Cadastro TFrmUsuarios Editar", "CAD_USUARIO", "U", "NOME,USERNAME,SENHA,ATIVO", false},
    {"ImpressaoDANFCe", "VENDAS", "U", "NFE_DANFEIMPRESSA", true},
    {"ImpressaoDANFeNFe", "VENDAS", "U", "NFE_DANFEIMPRESSA", true},
    {"DistribuicaoNFe", "CONFIG_EMPRESAS", "U", "NFE_ULTNSU", false},
    {"InicioSistema", "CONFIG_TERMINAIS", "U", "IP", false},
    // the conference the safe's screen prepared, of the register it names, and never a confirmed one
    {"DesfazerConferenciaCofre", "COFRE_MOVIMENTO", "D", "", true},
    {"AlteracaoConfigEmpresa", "ALIQUOTAS_UF", "U", "ALIQ_INTERNA,ALIQ_FCP", false},
    {"FechamentoCaixa", "CAIXA", "U", "", true},
    {"AberturaCaixa", "CAIXA_MOVIMENTO", "I", "", true},
    {"RetiradaCaixa", "CAIXA_MOVIMENTO", "I", "", true},
    {"ReforcoCaixa", "CAIXA_MOVIMENTO", "I", "", true},
    // the counter's acts write the sale they hold (a sale begun in the act names itself once
    // inserted), its lines, payments and key; never another operator's or terminal's sale
    {"VendaBalcao", "VENDAS", "U", "", true},
    {"VendaBalcao", "VENDAS_ITENS", "IUD", "", true},
    {"VendaBalcao", "FIN_CARTAO", "ID", "", true},
    {"VendaBalcao", "FIN_CTARECEBER", "IUD", "", true},
    {"VendaBalcao", "NFE_CHAVES", "I", "", true},
    {"VendaBalcao", "NFE_CHAVES", "U", kChave, true},
    {"CancelamentoItemVenda", "VENDAS", "UD", "", true},
    {"CancelamentoItemVenda", "VENDAS_ITENS", "UD", "", true},
    {"CancelamentoItemVenda", "FIN_CTARECEBER", "D", "", true},
    {"EmissaoNFCe", "VENDAS", "UD", "", true},
    {"EmissaoNFCe", "VENDAS_ITENS", "IUD", "", true},
    {"EmissaoNFCe", "FIN_CARTAO", "ID", "", true},
    {"EmissaoNFCe", "FIN_CTARECEBER", "IUD", "", true},
    {"EmissaoNFCe", "NFE_CHAVES", "I", "", true},
    {"EmissaoNFCe", "NFE_CHAVES", "U", kChaveEnviada, true},
    // of the company's settings a document's acts move only its numbering (never its environment,
    // CSC, PIX account or certificate), and of a product only its stock (never its price or taxes)
    {"VendaBalcao", "CONFIG_EMPRESAS", "U", "NFCE_SEQUENCIA", false},
    {"EmissaoNFCe", "CONFIG_EMPRESAS", "U", "NFCE_SEQUENCIA", false},
    {"CancelamentoItemVenda", "CONFIG_EMPRESAS", "U", "NFCE_SEQUENCIA", false},
    {"EmissaoNFe", "CONFIG_EMPRESAS", "U", "NFE_SEQUENCIA", false},
    {"VendaBalcao", "CAD_PRODUTOS", "U", "ESTOQUESALDO", false},
    {"EmissaoNFCe", "CAD_PRODUTOS", "U", "ESTOQUESALDO", false},
    {"CancelamentoItemVenda", "CAD_PRODUTOS", "U", "ESTOQUESALDO", false},
    {"EmissaoNFe", "CAD_PRODUTOS", "U", "ESTOQUESALDO", false},
    {"PendentesSefaz", "CAD_PRODUTOS", "U", "ESTOQUESALDO", false},
    {"CancelamentoNFCe", "CAD_PRODUTOS", "U", "ESTOQUESALDO", false},
    {"CancelamentoNFe", "CAD_PRODUTOS", "U", "ESTOQUESALDO", false},
    {"InutilizacaoNFCe", "CAD_PRODUTOS", "U", "ESTOQUESALDO", false},
    // what SEFAZ answered is written one document at a time, each under a mark naming its sale;
    // a key record is given to every pending key a row holds before any is asked, and a number
    // cancelled with no row gets one, so inserts stay free
    {"PendentesSefaz", "VENDAS", "U", "", true},
    {"PendentesSefaz", "FIN_CARTAO", "D", "", true},
    {"PendentesSefaz", "FIN_CTARECEBER", "D", "", true},
    {"PendentesSefaz", "NFE_CHAVES", "U", kChaveResolvida, true},
    // of the rows its numbers hold (ATO_TABELAS.LINHAS below), only what a voiding changes
    {"InutilizacaoPedidaSefaz", "VENDAS", "U",
     "NFE_SITUACAOCODIGO,NFE_SITUACAOSEFAZ,NFE_CHAVEACESSO,NFE_ASSINADO,NFCE_CHAVE_PENDENTE,NFCE_ARQUIVO_PENDENTE,"
     "OPERACAO,CANCELAMENTO_DATA,CANCELAMENTO_USUARIO,CANCELAMENTO_CODIGORETORNO,CANCELAMENTO_PROTOCOLO",
     false},
    // an order's state is moved by the documents that invoice it and by its cancellation; its
    // items, prices and totals are the order screen's
    {"CancelamentoPedido", "PEDIDOS", "U", "SITUACAO", false},
    {"VendaBalcao", "PEDIDOS", "U", "SITUACAO", false},
    {"EmissaoNFe", "PEDIDOS", "U", "SITUACAO", false},
    {"PendentesSefaz", "PEDIDOS", "U", "SITUACAO", false},
    // a purchase's items keep what the supplier's note states (quantities, costs, taxes, the
    // retained ST); the screen links them to products and sets the fraction, margin, price and
    // entry CFOP, of the purchase its mark names; the posting keeps the products' prices
    {"AlteracaoCompra", "COMPRAS_ITENS", "U",
     "IDPRODUTO,ASSOCIAR_AUTO,PRODUTO,QTDE_FRACIONADO,VLR_FRACIONADO,QTD_SALDO,MG_LUCRO,PRC_VENDA,CFOP_ENTRADA", true},
    {"BaixaCompra", "COMPRAS_ITENS", "U", "MG_LUCRO,PRC_VENDA", true},
    // a key is settled by the document's own acts and by the road of what waits at SEFAZ; a
    // cancellation is asked only by the cancellations, a send recorded only by the issuing
    {"CancelamentoNFCe", "NFE_CHAVES", "U", kChaveCancelamento, false},
    {"CancelamentoNFe", "NFE_CHAVES", "U", kChaveCancelamento, false},
    {"InutilizacaoNFCe", "NFE_CHAVES", "U", kChave, false},
    {"EmissaoNFe", "NFE_CHAVES", "U", kChaveResolvida, false},
    {"InutilizacaoPedidaSefaz", "NFE_CHAVES", "U", "ESTADO,ID_VENDA,PROTOCOLO,ARQUIVO,RESPOSTA,TENTATIVA,PEDIDO,XML,MOTIVO", false},
    {"InutilizacaoNFCe", "NFE_INUTILIZACOES", "U", kInutilizacao, false},
    {"InutilizacaoNFe", "NFE_INUTILIZACOES", "U", kInutilizacao, false},
    {"EmissaoNFe", "NFE_INUTILIZACOES", "U", kInutilizacao, false},
    {"InutilizacaoPedidaSefaz", "NFE_INUTILIZACOES", "U", kInutilizacao, false},
    {"PendentesSefaz", "NFE_INUTILIZACOES", "U", kInutilizacao, false},
    {"CartaCorrecaoNFe", "NFE_CARTAS_CORRECAO", "U", kCarta, false},
    {"PendentesSefaz", "NFE_CARTAS_CORRECAO", "U", kCarta, false},
    // a saved NF-e still open is edited as it is made: its items, quantities, prices and instalments,
    // of the note its mark names (a signed one's are the owner's)
    {"AlteracaoNFe", "VENDAS", "U", "", true},
    {"AlteracaoNFe", "VENDAS_ITENS", "IUD", "", true},
    {"AlteracaoNFe", "FIN_CTARECEBER", "ID", "", true},
    // a counter sale's cancellation writes the sale it cancels, never another operator's
    {"CancelamentoNFCe", "VENDAS", "U", "", true},
    // a stock count and a purchase's reversal move the stock; the posting writes what the purchase's
    // lines give a product (stock, cost, margin, the price the purchase screen set, codes, batch)
    {"FinalizacaoBalanco", "CAD_PRODUTOS", "U", "ESTOQUESALDO", false},
    {"EstornoBalanco", "CAD_PRODUTOS", "U", "ESTOQUESALDO", false},
    {"EstornoCompra", "CAD_PRODUTOS", "U", "ESTOQUESALDO", false},
    {"BaixaCompra", "CAD_PRODUTOS", "U",
     "ESTOQUESALDO,PRC_COMPRAS,PRC_CUSTO,MG_LUCRO,PRC_VENDA,DT_ULTIMA_COMPRA,LOTE,DT_VALIDADE,ATIVO,ID_NCM,ID_CEST,ID_ANP,"
     "DESCANP,PGLP,PGNN,PGNI,INDESCALA,QTD_FRACAO,ETQ",
     false},
};

// Lines held to rows by a rule of their table's own (ATO_TABELAS.LINHAS, see TTabelaDoAto::Linhas).
struct TLinhasDoAto
{
    const char* Ato;
    const char* Tabela;
    const char* Operacoes;
    const char* Linhas;
};
const QList<TLinhasDoAto> kLinhasDosAtos = {
    // what SEFAZ's answer settles moves the money of a note that waits for a register (into the
    // settling user's open register) or takes it back; never a movement already in a register
    {"PendentesSefaz", "CAIXA_MOVIMENTO", "UD", "SEM_CAIXA"},
    // a voiding SEFAZ confirmed writes the rows of the numbers asked, never an open sale; of the
    // sale that kept the voided key pending it only clears the key
    {"InutilizacaoPedidaSefaz", "VENDAS", "IU", "INUTILIZAR"},
    // the start-up writes its own terminal's row (the name its connection holds), a new one with
    // the values every new terminal starts with
    {"InicioSistema", "CONFIG_TERMINAIS", "IU", "TERMINAL"},
    // the counter's money goes into the open register of the sale its mark names, and names it
    {"VendaBalcao", "CAIXA_MOVIMENTO", "I", "DA_VENDA"},
    {"EmissaoNFCe", "CAIXA_MOVIMENTO", "I", "DA_VENDA"},
    // a title's settlement and reversal book into an open register of their user, never another's
    {"BaixaContaReceber", "CAIXA_MOVIMENTO", "I", "DO_USUARIO"},
    {"EstornoContaReceber", "CAIXA_MOVIMENTO", "I", "DO_USUARIO"},
    {"BaixaContaPagar", "CAIXA_MOVIMENTO", "I", "DO_USUARIO"},
    {"EstornoContaPagar", "CAIXA_MOVIMENTO", "I", "DO_USUARIO"},
    // a document's own money (a cancellation's reversal, what SEFAZ's answer concludes) names its
    // sale, goes to the sale's register, its operator's, the one its cancellation was asked from or
    // an open one of the act's user, and is no more than the sale is worth
    {"PendentesSefaz", "CAIXA_MOVIMENTO", "I", "DOCUMENTO"},
    {"CancelamentoNFe", "CAIXA_MOVIMENTO", "ID", "DOCUMENTO"},
    {"CancelamentoNFCe", "CAIXA_MOVIMENTO", "I", "DOCUMENTO"},
    // the counter credits the company's PIX account with its sale's PIX, moves the stock of its
    // sale's products and invoices its sale's order
    {"VendaBalcao", "CONTA_CORRENTE_MOVIMENTO", "I", "DA_VENDA"},
    {"EmissaoNFCe", "CONTA_CORRENTE_MOVIMENTO", "I", "DA_VENDA"},
    {"VendaBalcao", "CAD_PRODUTOS", "U", "DA_VENDA"},
    {"EmissaoNFCe", "CAD_PRODUTOS", "U", "DA_VENDA"},
    {"CancelamentoItemVenda", "CAD_PRODUTOS", "U", "DA_VENDA"},
    {"VendaBalcao", "PEDIDOS", "U", "DA_VENDA"},
    {"PendentesSefaz", "PEDIDOS", "U", "DA_VENDA"},
    // an NF-e's issue (or its conclusion found later at SEFAZ) moves the stock of its own lines
    // (a return's too: they are the returned goods), invoices its own order and books its own
    // money, under a mark naming the note
    {"EmissaoNFe", "CAD_PRODUTOS", "U", "DA_VENDA"},
    {"PendentesSefaz", "CAD_PRODUTOS", "U", "DA_VENDA"},
    {"EmissaoNFe", "PEDIDOS", "U", "DA_VENDA"},
    {"EmissaoNFe", "CAIXA_MOVIMENTO", "I", "DOCUMENTO"},
    {"EmissaoNFe", "CONTA_CORRENTE_MOVIMENTO", "I", "DA_NOTA"},
    // what SEFAZ's answer concludes later books its marked sale's PIX as the note's or the counter's
    // rule would, and a cancellation found later takes back only that sale's own PIX
    {"PendentesSefaz", "CONTA_CORRENTE_MOVIMENTO", "I", "DOCUMENTO"},
    // a purchase's posting and reversal write the products of the purchase their mark names
    {"BaixaCompra", "CAD_PRODUTOS", "U", "DA_COMPRA"},
    {"EstornoCompra", "CAD_PRODUTOS", "U", "DA_COMPRA"},
    // a voiding SEFAZ confirmed drops only the open instalments of the notes it voided
    {"InutilizacaoPedidaSefaz", "FIN_CTARECEBER", "D", "INUTILIZAR"},
    // the start-up writes its company in homologation; the settings keep the PIX account and the
    // terminals of their company
    {"InicioSistema", "CONFIG_EMPRESAS", "I", "INICIO"},
    {"AlteracaoConfigEmpresa", "CONFIG_EMPRESAS", "U", "DA_EMPRESA"},
    {"AlteracaoConfigEmpresa", "CONFIG_TERMINAIS", "U", "DA_EMPRESA"},
};

} // namespace

QList<TTabelaDoAto> TabelasDosAtos()
{
    QList<TTabelaDoAto> lista;
    for (const auto& [ato, tabelas] : kTabelasDosAtos) {
        for (const QString& item : QString::fromLatin1(tabelas).split(u' ', Qt::SkipEmptyParts)) {
            const QString tabela = item.section(u':', 0, 0);
            for (const QChar op : item.section(u':', 1)) {
                // a line given twice (two declarations merged) is one line of the list
                const TTabelaDoAto t{QString::fromLatin1(ato), tabela, op.toLatin1(), {}, false};
                if (!std::any_of(lista.cbegin(), lista.cend(), [&t](const TTabelaDoAto& o) {
                        return o.Ato == t.Ato && o.Tabela == t.Tabela && o.Operacao == t.Operacao;
                    }))
                    lista.append(t);
            }
        }
    }
    for (const TRegraDoAto& r : kRegrasDosAtos)
        for (TTabelaDoAto& t : lista)
            if (t.Ato == QLatin1String(r.Ato) && t.Tabela == QLatin1String(r.Tabela) && std::strchr(r.Operacoes, t.Operacao)) {
                t.Colunas = QString::fromLatin1(r.Colunas).split(u',', Qt::SkipEmptyParts);
                t.SoALinhaDaMarca = r.SoALinhaDaMarca;
            }
    for (const TLinhasDoAto& r : kLinhasDosAtos)
        for (TTabelaDoAto& t : lista)
            if (t.Ato == QLatin1String(r.Ato) && t.Tabela == QLatin1String(r.Tabela) && std::strchr(r.Operacoes, t.Operacao))
                t.Linhas = QString::fromLatin1(r.Linhas);
    return lista;
}

QList<TRegraDoAtoDeclarada> RegrasDosAtos()
{
    QList<TRegraDoAtoDeclarada> regras;
    for (const TRegraDoAto& r : kRegrasDosAtos)
        regras.append({QString::fromLatin1(r.Ato), QString::fromLatin1(r.Tabela), QString::fromLatin1(r.Operacoes)});
    for (const TLinhasDoAto& r : kLinhasDosAtos)
        regras.append({QString::fromLatin1(r.Ato), QString::fromLatin1(r.Tabela), QString::fromLatin1(r.Operacoes)});
    return regras;
}

QString VersaoDaListaDosAtos(const QString& versaoPrograma)
{
    QStringList partes;
    for (const int n : QVersionNumber::fromString(versaoPrograma).normalized().segments())
        partes << QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
    while (partes.size() < 3)
        partes << QStringLiteral("00000");
    return partes.join(u'.');
}

void GravarTabelasDosAtos(TCrvConexao& conexao, const QString& versaoPrograma)
{
    const TMarcaAto ato = MarcarAtoDoSistema(conexao, "AtualizacaoBanco");
    const QString versao = VersaoDaListaDosAtos(versaoPrograma.isEmpty() ? VersaoPrograma().toString() : versaoPrograma);
    conexao.StartTransaction();
    try {
        // the database lets a program write the list only when it is at least as new as the one
        // that wrote it last: during an update, an older terminal's start leaves the newer list
        conexao.ExecSQL(QStringLiteral("EXECUTE BLOCK (V VARCHAR(40) = :V) AS DECLARE X INTEGER; BEGIN "
                                       "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_VERSAO_LISTA', V); END"),
                        {{QStringLiteral("V"), versao}});
        conexao.ExecSQL(QStringLiteral("DELETE FROM ATO_TABELAS"));
        for (const TTabelaDoAto& t : TabelasDosAtos())
            conexao.ExecSQL(QStringLiteral("INSERT INTO ATO_TABELAS (ATO, TABELA, OPERACAO, COLUNAS, LINHAS) "
                                           "VALUES (:ATO, :TABELA, :OPERACAO, :COLUNAS, :LINHAS)"),
                            {{QStringLiteral("ATO"), t.Ato},
                             {QStringLiteral("TABELA"), t.Tabela},
                             {QStringLiteral("OPERACAO"), QString(QLatin1Char(t.Operacao))},
                             // ",A,B," so that the guard finds a column by ",A," whatever its place
                             {QStringLiteral("COLUNAS"), t.Colunas.isEmpty() ? QVariant() : QVariant(u',' + t.Colunas.join(u',') + u',')},
                             {QStringLiteral("LINHAS"), t.SoALinhaDaMarca ? QVariant(QStringLiteral("MARCA"))
                                                                 : t.Linhas.isEmpty() ? QVariant() : QVariant(t.Linhas)}});
        conexao.ExecSQL(QStringLiteral("UPDATE OR INSERT INTO ATO_TABELAS_VERSAO (CODIGO, VERSAO) VALUES (1, :V) MATCHING (CODIGO)"),
                        {{QStringLiteral("V"), versao}});
        if (!versaoPrograma.isEmpty())
            conexao.ExecSQL(QStringLiteral("UPDATE CONFIG_VERSAO SET VERSAO_SISTEMA = :V, DATA_VERSAO_SISTEMA = CURRENT_TIMESTAMP"),
                            {{QStringLiteral("V"), versaoPrograma}});
        conexao.Commit();
    } catch (...) {
        conexao.Rollback();
        throw;
    }
}
