#include "CatalogoAtos.h"

#include "App.Mensagens.h"
#include "Classe.Sistema.h"
#include "uAdministracao.h"
#include "uBaseHeranca.h"

namespace {

using D = TDireito;

const QList<TAtoCatalogo> kAtos = {
    {TAto::AberturaCaixa, "TFrmCaixa", D::Incluir, "abrir o caixa"},
    {TAto::RetiradaCaixa, "TFrmCaixa", D::Incluir, "fazer retirada (sangria) do caixa"},
    {TAto::ReforcoCaixa, "TFrmCaixa", D::Incluir, "fazer reforço (suprimento) do caixa"},
    {TAto::FechamentoCaixa, "TFrmCaixa", D::Editar, "fechar o caixa"},
    {TAto::CancelamentoNFCe, "TFrmConsultaNFCe", D::Excluir, "cancelar venda ou NFC-e"},
    {TAto::InutilizacaoNFCe, "TFrmConsultaNFCe", D::Excluir, "inutilizar numeração de NFC-e"},
    {TAto::CancelamentoNFe, "TFrmNotaFiscal", D::Excluir, "cancelar NF-e"},
    {TAto::InutilizacaoNFe, "TFrmNotaFiscal", D::Excluir, "inutilizar numeração de NF-e"},
    {TAto::CartaCorrecaoNFe, "TFrmNotaFiscal", D::Editar, "emitir carta de correção"},
    {TAto::NovoBalanco, "TFrmBalancoEstoque", D::Incluir, "iniciar balanço de estoque"},
    {TAto::ContagemBalanco, "TFrmBalancoEstoque", D::Editar, "lançar contagem no balanço"},
    {TAto::FinalizacaoBalanco, "TFrmBalancoEstoque", D::Editar, "finalizar balanço de estoque"},
    {TAto::EstornoBalanco, "TFrmBalancoEstoque", D::Excluir, "estornar balanço de estoque"},
    {TAto::ExclusaoBalanco, "TFrmBalancoEstoque", D::Excluir, "excluir balanço de estoque"},
    {TAto::BaixaCartao, "TFrmControleCartao", D::Editar, "baixar recebimento de cartão"},
    {TAto::EstornoCartao, "TFrmControleCartao", D::Excluir, "estornar recebimento de cartão"},
    {TAto::NovoPedido, "TFrmPedidoVendas", D::Incluir, "incluir pedido de venda"},
    {TAto::AlteracaoPedido, "TFrmPedidoVendas", D::Editar, "alterar pedido de venda"},
    {TAto::CancelamentoPedido, "TFrmPedidoVendas", D::Excluir, "cancelar pedido de venda"},
    {TAto::RestauracaoBackup, "TFrmBackup", D::Excluir, "restaurar cópia de segurança"},
    {TAto::ImportacaoIBPT, "TFrmAtualizarIBPT", D::Incluir, "importar tabela IBPT"},
    {TAto::GeracaoTabelaPreco, "TFrmTabelaPreco", D::Incluir, "gerar tabela de preços"},
    {TAto::RecalculoTabelaPreco, "TFrmTabelaPreco", D::Editar, "recalcular preços da tabela"},
    {TAto::ExclusaoItensTabelaPreco, "TFrmTabelaPreco", D::Excluir, "excluir todos os itens da tabela de preços"},
    {TAto::CadastroPermissoes, "TFrmUsuarios", D::Incluir, "cadastrar permissões de usuário"},
    {TAto::AlteracaoPermissoes, "TFrmUsuarios", D::Editar, "alterar permissões de usuário"},
    {TAto::AlteracaoConfigEmpresa, "TFrmConfigEmpresa", D::Editar, "alterar as configurações da empresa e do terminal"},
    {TAto::CadastroEmpresa, "TFrmConfigEmpresa", D::Incluir, "cadastrar outra empresa"},
    {TAto::BaixaContaReceber, "TFrmContaReceber", D::Editar, "baixar título a receber"},
    {TAto::EstornoContaReceber, "TFrmContaReceber", D::Excluir, "estornar título a receber"},
    {TAto::BaixaContaPagar, "TFrmContaPagar", D::Editar, "baixar título a pagar"},
    {TAto::EstornoContaPagar, "TFrmContaPagar", D::Excluir, "estornar título a pagar"},
    {TAto::EmissaoNFe, "TFrmNotaFiscal", D::Incluir, "emitir NF-e"},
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

bool ExigirDireitoAto(TAto ato, int empresa)
{
    const TAtoCatalogo& a = AtoDoCatalogo(ato);
    const QString classe = QString::fromLatin1(a.Classe);
    const TDireitosTela d = DireitosTela(classe, empresa);
    if (Concedido(d, a.Direito))
        return true;
    if (!d.Falha.isEmpty()) {
        MsgInforma(d.Falha, QStringLiteral("Acesso negado"));
        return false;
    }
    const QString direito = a.Direito == TDireito::Incluir  ? QStringLiteral("Incluir")
                            : a.Direito == TDireito::Editar ? QStringLiteral("Editar")
                                                            : QStringLiteral("Excluir");
    MsgInforma(QStringLiteral("Você não tem permissão para %1 (\"%2\" em \"%3\").\r\n"
                              "Peça a liberação ao administrador do sistema.")
                   .arg(QString::fromUtf8(a.Nome), direito, d.Titulo.isEmpty() ? classe : d.Titulo),
               QStringLiteral("Acesso negado"));
    return false;
}
