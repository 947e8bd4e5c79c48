// The end of a paid sale: its document, the write-back with the cash movements, the printing, the
// release and the drawer.
#include "uPDV.h"
#include "FalhaMostrada.h"

#include "ConclusaoVenda.h"
#include "ConfiguracaoTerminal.h"

#include <QDateTime>
#include <optional>
#include <QLabel>
#include <QLineEdit>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CaixaPDV.h"
#include "CatalogoAtos.h"
#include "Classe.LogError.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "DestinoDocumento.h"
#include "RepetirEmConflito.h"
#include "posprinter/CrvPosPrinter.h"
#include "uBaseDados.h"
#include "uBaseHeranca.h"
#include "uPDVPrint.h"
#include "webservices/ResultadoSefaz.h"
#include "TextosPDV.h"

namespace {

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

// What follows from the F5 act (the conclusion of what SEFAZ holds): marked in the same company,
// the standing not read again, so a later check never refuses what the first one allowed.
TAtoEmCurso SeguirAto(const TAtoEmCurso& origem, const char* nome, int venda)
{
    if (!origem)
        return {};
    return SeguirAtoSemDireito(nome, Sistema->Empresa(), nullptr, venda);
}

QString NomeDoOperador(int operador)
{
    if (operador == Usuario->ID())
        return Usuario->Nome();
    TQueryPtr q = AbrirQuery(P("SELECT NOME FROM CAD_USUARIO WHERE CODIGO=:U"), {{P("U"), operador}});
    return q->IsEmpty() ? QString::number(operador) : q->Fields(0).AsString().trimmed();
}

} // namespace

bool ConcluirVendaNoCaixa(int codigo, const TConclusaoDocumento& conclusao, const TConclusaoVenda& venda)
{
    const QString origem = conclusao.Fiscal ? P("NFCE") : P("PDV");
    const QString& terminal = venda.Terminal;
    return ConcluirDocumento(codigo, conclusao, [&](TCrvConexao& c) {
        auto v = std::make_unique<TCrvQuery>(&c);
        // only what the write-back reads: a statement over every column costs more to prepare
        v->SetSQL(P("SELECT EMPRESA, ID_CAIXA, NUMERO_NOTAFISCAL, ID_CLIENTE, ID_FORMAPAGTO, ID_PEDIDO, VLR_PIX, VALORDINHEIRO, "
                    "VALORCARTAODEBITO, VALORCARTAOCREDITO, VALORPRAZO, VALORCHEQUE FROM VENDAS WHERE CODIGO=:CODIGO"));
        v->ParamByName(P("CODIGO")).SetAsInteger(codigo);
        v->Open();
        // under the row's lock: another company's sale is never concluded here (its register, stock and number)
        if (v->FieldByName(P("EMPRESA")).AsInteger() != Sistema->Empresa()) {
            TEstadoDocumento d;
            d.Existe = true;
            d.Codigo = codigo;
            d.Empresa = v->FieldByName(P("EMPRESA")).AsInteger();
            ExigirVendaDaEmpresa(d);
        }
        // into an open register of the operator's: a sale taken up from one closed since goes to hers
        const int caixa =
            TravarCaixaDoOperador(c, v->FieldByName(P("ID_CAIXA")).AsInteger(), venda.Operador, Sistema->Empresa(), terminal);
        if (caixa == 0)
            throw ECrvException(QStringLiteral("O caixa da venda %1 está fechado e não há caixa aberto do(a) operador(a) %2 "
                                               "neste terminal: abra o caixa e conclua a venda com F5.")
                                    .arg(codigo)
                                    .arg(NomeDoOperador(venda.Operador)));
        if (caixa != v->FieldByName(P("ID_CAIXA")).AsInteger())
            c.ExecSQL(P("UPDATE VENDAS SET ID_CAIXA=:C WHERE CODIGO=:V"), {{P("C"), caixa}, {P("V"), codigo}});
        const int numero = v->FieldByName(P("NUMERO_NOTAFISCAL")).AsInteger();
        const int cliente = v->FieldByName(P("ID_CLIENTE")).AsInteger();
        const int forma = v->FieldByName(P("ID_FORMAPAGTO")).AsInteger();
        const QString base = P("ORIGEM: ") + origem + QStringLiteral(" | CÓDIGO DA VENDA: ") + QString::number(codigo);
        for (const TEspecieVenda& e : kEspecies) {
            const Currency valor = v->FieldByName(P(e.Coluna)).AsCurrency();
            if (valor <= Currency())
                continue;
            const QString tipo = QString::fromUtf8(e.Tipo);
            GravarMovimentoCaixa(codigo, numero, cliente, terminal, venda.Operador, Currency(), valor, P(e.Especie), P("SIM"),
                                 tipo, P("CREDITO"), base + QStringLiteral(" | TIPO DE MOVIMENTAÇÃO: ") + tipo, 0, caixa, forma);
        }
        const Currency pix = v->FieldByName(P("VLR_PIX")).AsCurrency();
        if (pix > Currency()) {
            const QString historico = P("RECEBIMENTO PIX ORIGEM: ") + origem + P(" | NOTA FISCAL: ") + QString::number(numero);
            GravarMovimentoContaCorrente(P("SIM"), Parametros->PlanoContas.VendaPIX, P("CREDITO"), Currency(), pix, historico,
                                         origem + P(": ") + QString::number(codigo), terminal, Parametros->Empresa.IDBancoPIX,
                                         venda.Operador);
            GravarMovimentoCaixa(codigo, numero, cliente, terminal, venda.Operador, Currency(), pix, P("PIX"), P("SIM"), P("PIX"),
                                 P("CREDITO"), historico, 0, caixa, forma);
        }
        if (venda.Cliente > 0 && !venda.Documento.trimmed().isEmpty())
            AtualizarClienteVenda(codigo, venda.Cliente, venda.Documento);
        const int pedido = v->FieldByName(P("ID_PEDIDO")).AsInteger();
        if (pedido > 0)
            AtualizarSituacaoPedido(pedido, P("FATURADO"));
    });
}

bool TFrmPDV::GravarConclusaoVenda(int codigo, const TRetornoNFCe* retorno, const TAtoEmCurso* emissao)
{
    TConclusaoDocumento conclusao;
    if (retorno) {
        conclusao.Fiscal = true;
        conclusao.Offline = retorno->Contingencia;
        conclusao.Sefaz = {retorno->Chave, retorno->Status, retorno->Protocolo, retorno->Motivo, retorno->Arquivo};
    }
    // the register's entries, the bank's, the client and the order go with the sale's act; once the
    // F5 act has sent the document, its conclusion follows from it and asks nothing again
    const TAtoEmCurso ato = emissao ? SeguirAto(*emissao, "VendaBalcao", codigo)
                                    : IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, codigo);
    if (!ato)
        throw ECrvException(QStringLiteral("O usuário não pode concluir a venda agora."));
    return ConcluirVendaNoCaixa(codigo, conclusao, {Usuario->ID(), TerminalNome(), mCliente.IDCliente, mCliente.Documento});
}

void TFrmPDV::FinalizarVenda()
{
    // its many reads (settings, rights, states) cost the server no transaction of their own
    const TLeiturasDosDados leituras(*ConexaoPrincipal());
    // the terminal's settings as of F5, read once for the document; the questions and the printing
    // that follow read them again
    std::optional<TConfiguracaoTerminalLida> terminal;
    terminal.emplace();
    // and the company's (environment, certificate, CSC, PIX account), once for the document and its books
    const TConfiguracaoEmpresaLida empresa;
    RelerConfiguracaoFiscal();
    const int codigo = CodigoVenda();
    const TEstadoDocumento antes = LerEstadoDocumento(codigo);
    ExigirVendaDaEmpresa(antes);
    const bool fiscal = FTipoVendaFiscal;
    TRetornoNFCe retorno;
    // The F5 act: its start read the cashier's standing; what SEFAZ then holds is concluded under it
    // whatever that standing became meanwhile, so the fiscal and cash books never part.
    std::optional<TAtoEmCurso> emissao;
    if (fiscal) {
        // another fiscal kind stops after the payment columns
        if (FNaturezaFiscal != u"NFCE")
            return;
        emissao.emplace(IniciarAtoSemDireito("EmissaoNFCe", Sistema->Empresa(), nullptr, codigo));
        if (!*emissao)
            return;
        if (!(AoEmitirNFCe ? AoEmitirNFCe(*this, retorno) : EmitirNFCe(retorno))) {
            emissao.reset();
            ImprimirNFCeOffline(retorno);
            ResolverPendentesNaSefaz(false, true); // SEFAZ may have answered: the keys waiting are asked again
            return;
        }
    }
    EdtProdutoP->setEnabled(false);
    // Receipt, mail and drawer belong to a conclusion written here: one that failed wrote nothing
    // (the sale stays open for F5), one that found the sale concluded already had them then.
    bool concluida = false;
    try {
        concluida = GravarConclusaoVenda(codigo, fiscal ? &retorno : nullptr, emissao ? &*emissao : nullptr);
        emissao.reset();
    } catch (const std::exception& e) {
        emissao.reset();
        EdtProdutoP->setEnabled(true);
        MostrarFalha((retorno.ImprimirDuasVias ? QStringLiteral("A venda não foi concluída e a gaveta não foi aberta:\r")
                                               : QStringLiteral("A venda não foi concluída; nada foi impresso e a gaveta "
                                                                "não foi aberta:\r")) +
                         MensagemDaExcecao(e),
                     e, [](const QString& t) { MsgInforma(t, P("PDV")); });
        ImprimirNFCeOffline(retorno);
        return;
    }
    if (!concluida) {
        MsgInforma(QStringLiteral("A venda %1 já estava concluída ou não existe mais; nada foi impresso e a gaveta não "
                                  "foi aberta.")
                       .arg(codigo),
                   P("PDV"));
        EncerrarVenda();
        return;
    }
    // an NFC-e issued offline, or under another number than the sale had, is said on the screen
    // without stopping the cashier
    QString aviso;
    if (fiscal) {
        // the key names the number the document went under
        const int numero = Chave44(retorno.Chave) ? retorno.Chave.mid(25, 9).toInt() : antes.Numero;
        if (retorno.SefazVoltou && !retorno.Contingencia)
            aviso = QStringLiteral("A SEFAZ voltou a responder: a NFC-e %1 foi enviada normalmente.").arg(numero);
        if (retorno.Contingencia)
            aviso = QStringLiteral("NFC-e %1 emitida offline (contingência): será enviada à SEFAZ depois.").arg(numero);
        if (retorno.SemDocumento)
            aviso = QStringLiteral("A NFC-e %1 está autorizada e a venda foi concluída pelo registro da chave; o arquivo XML "
                                   "dela não pôde ser lido e o DANFCe não foi impresso.")
                        .arg(numero);
        if (antes.Numero > 0 && numero > 0 && numero != antes.Numero)
            aviso += (aviso.isEmpty() ? QString() : P(" ")) +
                     QStringLiteral("O número %1 ficou pendente na SEFAZ; a venda saiu como NFC-e %2.")
                         .arg(antes.Numero)
                         .arg(numero);
    }
    // the sale is concluded: printing, mail and the drawer can no longer undo it; the print question
    // is no part of the reading of F5
    terminal.reset();
    auto depois = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    };
    if (!fiscal)
        depois([&] { ImprimirRelatorioPDV(LinhasCupomNaoFiscal(codigo)); });
    else if (retorno.ImprimirDuasVias)
        ImprimirNFCeOffline(retorno);
    else if (retorno.Imprimir)
        depois([&] {
            if (ExibirPergunta(P("PDV"), QString(), P("Deseja Imprimir a NFCe?"), P("PERGUNTA"), QString()))
                ImprimirNFCe(false);
        });
    if (fiscal && AoVendaConcluida)
        depois([&] { AoVendaConcluida(*this, codigo); });
    else if (fiscal && !retorno.SemDocumento)
        depois([&] { EnviarEmailsNFCe(codigo, retorno.Contingencia); });
    EncerrarVenda();
    if (!aviso.isEmpty())
        lbStatus->setText(aviso);
    depois([this] { AbrirGaveta(); });
    if (fiscal && retorno.Contingencia && !m_avisouOffline) {
        // once per outage, in words a cashier acts on; the technical rest goes to the lists and the log
        m_avisouOffline = true;
        MsgInforma(QStringLiteral("A SEFAZ não respondeu: a venda foi emitida offline (NFC-e em contingência) e o cupom "
                                  "saiu em duas vias. Entregue uma via ao cliente.\r"
                                  "As NFC-e offline são enviadas sozinhas quando a SEFAZ voltar a responder; a linha de "
                                  "baixo da tela diz quantas aguardam e desde quando."),
                   P("PDV"));
    } else if (fiscal && !retorno.Contingencia) {
        m_avisouOffline = false;
    }
    if (fiscal)
        ResolverPendentesNaSefaz(false, true);
}

// An NFC-e signed offline is the customer's document whether or not the sale's conclusion was then
// written: its two copies are offered once the emission's act has ended, on every road.
void TFrmPDV::ImprimirNFCeOffline(const TRetornoNFCe& retorno)
{
    if (!retorno.ImprimirDuasVias)
        return;
    try {
        if (ExibirPergunta(P("PDV"), QString(), P("Deseja Imprimir a NFCe?"), P("PERGUNTA"), QString()))
            ImprimirNFCe(true);
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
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
