// The end of a paid sale: its document, the write-back with the cash movements, the printing, the
// release and the drawer.
#include "uPDV.h"

#include <QDateTime>
#include <QLineEdit>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.LogError.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "DestinoDocumento.h"
#include "RepetirEmConflito.h"
#include "posprinter/CrvPosPrinter.h"
#include "uBaseHeranca.h"
#include "uPDVPrint.h"
#include "webservices/ResultadoSefaz.h"

namespace {

QString P(const char* n) { return QString::fromLatin1(n); }

struct TEspecieVenda
{
    const char* Coluna;
    const char* Especie;
    const char* Tipo; // TIPO_MOVIMENTO and the history's suffix
};

// In the order the movements are written.
const TEspecieVenda kEspecies[] = {
    {"VALORDINHEIRO", "DINHEIRO", "A VISTA"},
    {"VALORCARTAODEBITO", "C-DEBITO", "CARTÃO DÉBITO"},
    {"VALORCARTAOCREDITO", "C-CREDITO", "CARTÃO CRÉDITO"},
    {"VALORPRAZO", "PRAZO", "A PRAZO"},
    {"VALORCHEQUE", "CHEQUE", "CHEQUE"},
};

} // namespace

bool TFrmPDV::GravarConclusaoVenda(int codigo, const TRetornoNFCe* retorno)
{
    const QString origem = retorno ? P("NFCE") : P("PDV");
    const QString terminal = TerminalNome();
    TConclusaoDocumento conclusao;
    if (retorno) {
        conclusao.Fiscal = true;
        conclusao.Offline = retorno->Contingencia;
        conclusao.Sefaz = {retorno->Chave, retorno->Status, retorno->Protocolo, retorno->Motivo, retorno->Arquivo};
    }
    return ConcluirDocumento(codigo, conclusao, [&](TCrvConexao& c) {
        auto v = std::make_unique<TCrvQuery>(&c);
        // only what the write-back reads: a statement over every column costs more to prepare
        v->SetSQL(P("SELECT ID_CAIXA, NUMERO_NOTAFISCAL, ID_CLIENTE, ID_FORMAPAGTO, ID_PEDIDO, VLR_PIX, VALORDINHEIRO, "
                    "VALORCARTAODEBITO, VALORCARTAOCREDITO, VALORPRAZO, VALORCHEQUE FROM VENDAS WHERE CODIGO=:CODIGO"));
        v->ParamByName(P("CODIGO")).SetAsInteger(codigo);
        v->Open();
        const int caixa = v->FieldByName(P("ID_CAIXA")).AsInteger();
        const int numero = v->FieldByName(P("NUMERO_NOTAFISCAL")).AsInteger();
        const int cliente = v->FieldByName(P("ID_CLIENTE")).AsInteger();
        const int forma = v->FieldByName(P("ID_FORMAPAGTO")).AsInteger();
        const QString base = P("ORIGEM: ") + origem + QStringLiteral(" | CÓDIGO DA VENDA: ") + QString::number(codigo);
        for (const TEspecieVenda& e : kEspecies) {
            const Currency valor = v->FieldByName(P(e.Coluna)).AsCurrency();
            if (valor <= Currency())
                continue;
            const QString tipo = QString::fromUtf8(e.Tipo);
            GravarMovimentoCaixa(codigo, numero, cliente, terminal, Usuario->ID(), Currency(), valor, P(e.Especie), P("SIM"), tipo,
                                 P("CREDITO"), base + QStringLiteral(" | TIPO DE MOVIMENTAÇÃO: ") + tipo, 0, caixa, forma);
        }
        const Currency pix = v->FieldByName(P("VLR_PIX")).AsCurrency();
        if (pix > Currency()) {
            const QString historico = P("RECEBIMENTO PIX ORIGEM: ") + origem + P(" | NOTA FISCAL: ") + QString::number(numero);
            GravarMovimentoContaCorrente(P("SIM"), Parametros->PlanoContas.VendaPIX, P("CREDITO"), Currency(), pix, historico,
                                         origem + P(": ") + QString::number(codigo), terminal, Parametros->Empresa.IDBancoPIX,
                                         Usuario->ID());
            GravarMovimentoCaixa(codigo, numero, cliente, terminal, Usuario->ID(), Currency(), pix, P("PIX"), P("SIM"), P("PIX"),
                                 P("CREDITO"), historico, 0, caixa, forma);
        }
        if (mCliente.IDCliente > 0 && !mCliente.Documento.trimmed().isEmpty())
            AtualizarClienteVenda(codigo, mCliente.IDCliente, mCliente.Documento);
        const int pedido = v->FieldByName(P("ID_PEDIDO")).AsInteger();
        if (pedido > 0)
            AtualizarSituacaoPedido(pedido, P("FATURADO"));
    });
}

void TFrmPDV::FinalizarVenda()
{
    const int codigo = CodigoVenda();
    const bool fiscal = FTipoVendaFiscal;
    TRetornoNFCe retorno;
    if (fiscal) {
        // another fiscal kind stops after the payment columns
        if (FNaturezaFiscal != u"NFCE")
            return;
        if (!(AoEmitirNFCe ? AoEmitirNFCe(*this, retorno) : EmitirNFCe(retorno))) {
            ResolverPendentesNaSefaz(false, true); // SEFAZ may have answered: the keys waiting are asked again
            return;
        }
    }
    EdtProdutoP->setEnabled(false);
    GravarConclusaoVenda(codigo, fiscal ? &retorno : nullptr);
    // the sale is concluded: printing, mail and the drawer can no longer undo it
    auto depois = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    };
    if (!fiscal)
        depois([&] { ImprimirRelatorioPDV(LinhasCupomNaoFiscal(codigo)); });
    else if (AoVendaConcluida)
        depois([&] { AoVendaConcluida(*this, codigo); });
    else
        depois([&] { EnviarEmailsNFCe(codigo, retorno.Contingencia); });
    EncerrarVenda();
    depois([this] { AbrirGaveta(); });
    if (fiscal)
        ResolverPendentesNaSefaz(false, true);
}

void TFrmPDV::AbrirGaveta()
{
    if (!TerminalFiscal() || CampoTerminal("ABRIRGAVETA") == u"NAO")
        return;
    TCrvPosPrinter impressora;
    impressora.SetModelo(TCrvPosPrinterModelo(ModeloPosPrinter(CampoTerminal("MODELOESCPOS"))));
    impressora.SetPorta(CampoTerminal("PORTAESCPOS"));
    // The printer's pause after the drawer command spaces it from the next command on this
    // printer; the port closes right after it, so the cashier does not wait the pause out.
    impressora.Esperar = nullptr;
    impressora.Ativar();
    TDesativarPosPrinter desativar(impressora);
    impressora.AbrirGaveta(1);
}
