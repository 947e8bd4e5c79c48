#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "Classe.ClienteRecord.h"
#include <QElapsedTimer>

#include "Currency.h"
#include "NFCeDaVenda.h"
#include "uBaseHeranca.h"

class QLabel;
class TAtoEmCurso;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QFrame;
class TCrvBAL;
class TCrvQuery;
class TIDBEditDialog;
class TFrmPgtoPDV;
class TCrvNFe;
struct TEstadoDocumento;

// What the issuing of a sale's NFC-e gives back for the sale row: file, access key, protocol,
// SEFAZ status and reason, and whether it was issued offline.
struct TRetornoNFCe
{
    QString Arquivo, Chave, Protocolo, Motivo;
    int Status = 0;
    bool Contingencia = false;
    // the screen was offline and SEFAZ answered its status again before this sale
    bool SefazVoltou = false;
    // an authorised document's receipt, printed once the sale's conclusion is written
    bool Imprimir = false;
    // an offline document's receipt (two copies), offered once the emission's act has ended: no
    // question is asked inside an act
    bool ImprimirDuasVias = false;
    // authorised, but no copy of its document could be read: concluded from its record, no receipt
    bool SemDocumento = false;
};

// The point-of-sale screen: one per workstation. Everything that must survive
// lives in the database: the open sale is this terminal's VENDAS row with
// STATUS 'ABERTO' and its VENDAS_ITENS lines; the screen only mirrors it.
class TFrmPDV : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmPDV(QWidget* parent = nullptr);
    ~TFrmPDV() override;

    // Screen state (reset on creation).
    bool FVendaIniciada = false;
    bool FPagamentoIniciado = false;
    bool FContigencia = false;
    // this outage's cashier was told, once, that sales go out offline
    bool m_avisouOffline = false;
    bool FLeituraPeso = false;
    bool FTipoVendaFiscal = false;
    QString FNaturezaFiscal;
    int mNumeroNFCe = 0;
    int FItemID = 0;
    QString FSituacaoCaixa;
    TClienteRecord mCliente;
    QString vSql, vPesquisa;
    int vPosicao = 0;

    // Queries.
    TCrvQuery* QryVenda;
    TCrvQuery* QryVendaItem;
    TCrvQuery* QryMovimento;
    TCrvQuery* QryPesqProd;
    TCrvQuery* QryFBProduto;
    TCrvQuery* QryPedidoVenda;
    TCrvQuery* QryPedidoVendaItens;
    TIDBEditDialog* PedidoProcurar; // F12: the open orders' search
    TCrvQuery* QryTerminalPDV; // this workstation's CONFIG_TERMINAIS row

    // Controls.
    QLineEdit* EdtProdutoP;
    QLineEdit* EditQtde;
    QLineEdit* EditValorVenda;
    QLabel* lblPrecoUnit;
    QLabel* lblQtde;
    QLabel* lblTotalItem;
    QLabel* lblValorTotal;
    QLabel* lblEmpresa;
    QLabel* lblDocumento;
    QLabel* lbDataHora;
    QLabel* lbCaixa;
    QLabel* lbUsuario;
    QLabel* lbVendedor;
    QLabel* lbStatus;
    // How many NFC-e issued offline wait to be sent, and since when (empty when none waits).
    QLabel* lbOffline = nullptr;
    QTableView* JvDBGrid1;
    QTableView* DBGridBuscaP;
    QFrame* PnlMenuLateral;
    QFrame* PnlCaixa;
    QFrame* PnlClientes;
    QFrame* PnlProdutos;
    QPushButton* btnAbrirGaveta;
    QTimer* Timer1;
    QTimer* Timer2;
    QTimer* TimerPesquisa;
    // Sends what waits for SEFAZ (NFC-e issued offline, keys to settle) once it answers again,
    // without a sale or a person asking (IntervaloEnvioPendentesMs); runs while the screen shows.
    QTimer* TimerEnvioSefaz;
    TCrvBAL* CrvBAL1;
    TFrmPgtoPDV* FrmPgtoPDV = nullptr; // made on the first F5 of a sale, kept until it ends

    // Operations other screens of the sale call.
    void CheckTblMovimento();
    void CheckCaixaFechado();
    void CheckOperador();
    void CheckCaixaAberto();
    bool VerificarCertificado();
    void HabilitarEntrada(bool habilitar);
    void ReabrirTabela();
    // The sale read again after a change of its row alone; its lines stay as they were read.
    void RelerVenda();
    void AbrirItens();
    void EncerrarVenda();
    void AbrirGaveta();
    // Shift+G and "Abrir Gaveta": the drawer, or why it stays shut on this terminal.
    void AbrirGavetaPedida();
    void CalcularVenda();
    void AtualizarTotais();
    bool VerificarItemPesado();
    void ExcluirItem(int idVenda, int item, const QString& descricao, const QString& codigoBarra);
    void ConfigurarBalanca();
    void LimparPagamentos();
    void CarregarCliente(int idCliente);
    // The sale's consumer as its row holds it, whoever set it (F9, an order, the client of a
    // payment dialog): the one its document and receipts name.
    void CarregarClienteDaVenda();
    int CodigoVenda() const;

    // Keyed actions.
    void NovaVenda();
    void CancelarVenda();
    void ImportarPedido();
    void ConcluirVenda();
    void SairPDV();
    void AdicionarItem();
    void InformarQuantidade();
    void InformarPreco();
    void LimparEntrada();
    void PesarItem();
    void CancelarItem();
    void RemoverPorCodigoBarras();
    void DescontoItem();
    void PesquisaAvancada();
    void InformarCPF();
    void SelecionarVendedor();
    QString LerDocumentoCliente();
    Currency InformarPesoManual();
    void btnAbreCaixaClick();
    void AbrirRetirada();
    void AbrirReforco();
    // A screen registered by that name, shown modally (nothing when not registered).
    void AbrirTela(const QString& classe, bool comUsuario = false);

    // The sale receipt of a non-fiscal terminal: printed, then the sale (its CODIGO) is concluded.
    void CupomNaoFiscal(int aNumeroNota);
    QStringList LinhasCupomNaoFiscal(int aNumeroNota);
    // The cash summary of the user's register on this terminal ("RESUMO"; no date: today).
    QStringList GerarResumoCaixa(const QString& tipo, const QDate& data);
    // F7: the summary on the voucher printer.
    void ImprimirResumoCaixa();

    // Runs the product search for the field's text now (pending search included).
    void PesquisarProdutos();

    // The conclusion after a paid F5: the document (NFC-e or the non-fiscal receipt), the sale's
    // write-back with its cash and PIX movements, consumer and order in one transaction, then
    // the printing, the release and the drawer.
    void FinalizarVenda();
    // The write-back transaction of a paid sale (`retorno` null on a non-fiscal terminal); false
    // when the sale was no longer open (nothing written). `emissao`: the F5 act that sent the
    // document, which the conclusion follows from without asking the standing again.
    bool GravarConclusaoVenda(int codigo, const TRetornoNFCe* retorno, const TAtoEmCurso* emissao = nullptr);

    // Work that later parts of the sale plug in (no-ops until then): the NFC-e of a paid sale
    // (false: the sale stays open with its payments), what follows a concluded fiscal sale's
    // commit (mail), work when a sale is released, the fiscal set-up steps of the showing.
    static std::function<bool(TFrmPDV&, TRetornoNFCe&)> AoEmitirNFCe;
    // Runs after the screen configures its fiscal component (tests aim it at their SEFAZ).
    static std::function<void(TCrvNFe&)> AoConfigurarNFCe;

    // The screen's own fiscal component (made on first use).
    TCrvNFe& ComponenteNFCe();
    // Configures it for the NFC-e from the company and terminal.
    void SetCertificado();
    // Mail settings and the component, when the screen shows.
    void PrepararFiscal();
    // Builds the document of the open sale with that number (written to the sale first).
    void GerarNFCe(int numero);
    // Issues the open sale's NFC-e: offline (signed, validated, saved) or sent; false when the
    // send did not return.
    bool EmitirNFCe(TRetornoNFCe& retorno);
    // "Deseja Imprimir a NFCe?" and its two copies, for a document signed offline; asked outside any act
    void ImprimirNFCeOffline(const TRetornoNFCe& retorno);
    // SEFAZ answers its status request with "in operation" (107), within a short wait.
    bool SefazEmOperacao();
    // The company's NFC-e keys still to settle (pending, or a cancellation whose answer was lost)
    // asked about: `manual` by the cashier (says what happened, or that nothing waits), else without
    // anyone asking (only when SEFAZ can be reached; says only what was settled). `depoisDeResposta`:
    // only when SEFAZ answered something since the keys were last tried (after an exchange).
    void ResolverPendentesNaSefaz(bool manual, bool depoisDeResposta = false);
    // TimerEnvioSefaz's turn: outside every act and modal window, with no sale with items in
    // course, on a fiscal NFC-e terminal with something waiting, the screen gone offline asks
    // SEFAZ's status first and goes back to sending when it answers; then the settling road sends
    // what waits. Each turn reads the status line's count again.
    void EnviarPendentesSozinho();
    // The status line's count of offline NFC-e still waiting to be sent, read again.
    void AtualizarAvisoOffline();
    // The XML to the consumer (with its DANFCe) and, unless offline, to the accountant.
    void EnviarEmailsNFCe(int codigo, bool contingencia);
    // The open sale holds a signed NFC-e whose send is not resolved: its payments stay, F5 takes
    // it up without the payment screen, and it is never discarded.
    bool VendaAssinada() const;
    // True, after saying so, when the open sale is signed: what was signed is what is sold.
    bool RecusarVendaAssinada();
    // Records the signed document's file and key on the sale (empty: the mark cleared).
    void MarcarNFCeAssinada(const QString& arquivo, const QString& chave, bool reler = true);
    void MarcarNFCeEnviada(const QString& chave);
    // SEFAZ refused the document: not signed any more, its number, key and file kept, the status
    // and reason recorded.
    void MarcarNFCeRejeitada(int status, const QString& motivo);
    // SEFAZ answered 539 to the send of `chave`: the key it names is asked about (false: the
    // sale stays open, under the next number when SEFAZ holds that key).
    bool DuplicidadeComOutraChave(const QString& chave, const QString& arquivo, int status, const QString& motivo);
    // The receipt on the receipt printer (consumer copy; and the establishment's when asked).
    void ImprimirNFCe(bool duasVias);
    void ImprimirNFCeRelatorio();
    // Prints the NFC-e in `arquivo` (of sale `codigo`) again through this terminal's DANFCe, the
    // report in its preview, with the taxes of that document.
    void ReimprimirNFCe(const QString& arquivo, int codigo);
    static std::function<void(TFrmPDV&, int codigo)> AoVendaConcluida;
    static std::function<void(TFrmPDV&)> AoEncerrarVenda;
    // Runs between taking a new sale's number and writing its row (tests stop the terminal there).
    static std::function<void(int numero)> AoNumerarVenda;
    static std::function<void(TFrmPDV&)> AoPrepararFiscal;
    // Expiry date of a certificate file (invalid when it cannot be read).
    static std::function<QDate(const QString& arquivo, const QString& senha)> ValidadeCertificado;

    // How long one weight reading waits (ms).
    static int TempoLeituraPeso;
    // The certificate warning (the one-shot timer's work); public for tests.
    void AvisarVencimentoCertificado(const QDate& hoje);

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void MontarTela();
    void PrepararPesquisaProduto();
    void CriarPastas();
    void GetInformacoes();
    // "Caixa: " + the open register, on the terminals that show it; follows every reading of it
    void MostrarCaixa();
    void AbrirTerminal();
    void IniciarVenda(bool importando);
    bool ExisteVendaAberta(int& codigo);
    void RestaurarVenda(int codigo);
    // The sale into the operator's open register when `caixaDaVenda` is not it; the register it is
    // in then (0: none open).
    int LevarAoCaixaAberto(int codigo, int caixaDaVenda);
    // The sale given up with its number's fate (DescartarDocumento). False, with nothing changed,
    // when its number would be voided and the user lacks the voiding right.
    bool DescartarVenda(int codigo, int numero);
    // The row's number is still the last its company's sequence handed out (it would go back).
    static bool UltimoNumeroDaSequencia(const TEstadoDocumento& estado);
    // A number given up that cannot go back to the sequence (listed 'G'): its voiding recorded as
    // asked and sent (PedirEEnviarInutilizacao), settled later by the road of what waits at SEFAZ
    // when its answer is lost; without the internet it stays listed. `direito`: the voiding right
    // was asked already.
    void InutilizarNumeroLivre(int numero, const QString& serie, int ano, const QString& justificativa, bool direito);
    bool ImportarItensPedido(int pedido);
    // Another open sale (another terminal's) holds the order.
    static bool PedidoEmOutraVenda(int pedido, int venda);
    void ImportarDadosPedido();
    void AplicarPeso(Currency peso);
    void MoverLista(int passo);
    void AoMudarTextoProduto(const QString& texto);
    void MostrarSubPainel(QFrame* painel);
    void AbrirMovimentoCaixa(const QString& classe);
    // Line changes are refused once payments are recorded (with the message).
    bool RecusarComPagamento();
    // After a line change: lines, sale row and labels again, last line current.
    void RecarregarItens();
    // The product whose reference, else one of whose barcodes, else whose code is `texto` (or
    // whose code is `codigo`) into m_qryProduto (one statement, with SEM_NCM 1 when its NCM is not
    // in the NCM table); false when none.
    bool LerProduto(const QString& texto, int codigo = -1);
    // A line just written: its row added to the grid and the sale row's totals read again,
    // instead of reopening both; false when the grids do not show that sale.
    bool MostrarItemLancado(int venda, int item);
    void Acao(const std::function<void()>& f);
    // The window active again and the keyboard on it after an action (its dialogs closed).
    void RetomarTeclado();
    QString TerminalNome() const;
    bool TerminalFiscal() const;
    // FTipoVendaFiscal read again from the terminal's row (each new sale), and the label with it
    void AtualizarTipoFiscal();
    void MostrarDocumento();
    int CampoTerminalInt(const char* nome) const;
    QString CampoTerminal(const char* nome) const;
    // The document loaded in the component on the receipt printer, or as the roll report.
    void ImprimirDANFCeEscPos(const TTributosNFCe& tributos, bool duasVias);
    void ImprimirDANFCeRelatorio(const TTributosNFCe& tributos, bool preview);

    bool m_listaMovida = false;
    // A product picked in the advanced search (F8) waits in the field for Enter, shown by its
    // description; a quantity typed after it ("3*") is its quantity.
    int m_escolhaCodigo = 0;
    QString m_escolhaTexto;
    // A quantity was given with "N*" (a weighed product then takes it as its weight).
    bool m_quantidadeDada = false;
    bool m_enviandoSozinho = false; // EnviarPendentesSozinho under way (its status window spins events)
    int m_acoesEmCurso = 0;          // Acao depth (a dialog of an action spins the event loop)
    QElapsedTimer m_semAcao;         // since the screen's last key or action: the timer's turn waits for a still screen
    TCrvQuery* m_qryProduto = nullptr; // the product of the line being added
    std::unique_ptr<TCrvNFe> CrvNFe1;
    QString m_certificadoDoComponente; // the certificate settings the component read its key under
    // the registers of the lines' products EmitirNFCe's check read, for the document GerarNFCe
    // builds next from the same lines (the sale's code and the registers)
    std::pair<int, std::shared_ptr<TProdutosDasLinhas>> m_registrosDaVenda;
    TTributosNFCe m_tributosNFCe; // the operator moved in the product list since the last text change
};

// An action of the sale screen stopped after its message was shown (an act refused at its start):
// the screen's action ends without more noise.
struct EAbortSilencioso
{
};

// Runs a short unit of work on the shared connection through RepetirEmConflito
// (its own transaction, run again on a lock or update conflict, bounded);
// other failures pass through.
bool RepetirSeConflito(const std::function<bool()>& unidade);
// Item entry as the sale screen does it: line `item` of the open sale `venda` (the product row of
// `produto` at `preco`, the product's own price when zero), the sale's totals and the stock, in one
// read-committed transaction (TIsolamento::Confirmado) run again on a conflict. False, and nothing
// written, when `exigirSaldo` and the stock does not hold the quantity.
bool LancarItemVenda(int venda, int item, Currency quantidade, const TCrvQuery& produto, Currency preco, bool exigirSaldo);
// Writes the totals of sale `idVenda`'s lines into its row (zero with no line), in the caller's unit.
// The total includes the substitution the lines owe: as each line was sold, or as the NFC-e will
// state it from the products' settings now (`substituicaoDoDocumento`, or a surcharge spread over
// lines that owe it).
void GravarTotaisVenda(int idVenda, bool substituicaoDoDocumento = false);
// Refuses (EDestinoRecusado) a sale row of a company other than the session's: the counter never
// takes up, numbers, voids or concludes another company's sale.
struct TEstadoDocumento;
void ExigirVendaDaEmpresa(const TEstadoDocumento& estado);

// Registers the point-of-sale screens by name (start-up).
void RegistrarFormulariosPDV();
