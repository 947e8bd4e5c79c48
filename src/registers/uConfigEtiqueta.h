#pragma once

// The label layout editor: layouts (printer, port, sizes, columns, bar sizes) and their fields,
// an on-screen preview with sample products, and a test print of what the preview shows.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class TCrvQuery;
class TGradeDetalhe;

// The field kinds of the pick list, in order, and the queue column each one prints (empty for
// "PREÇO ATACADO", which has none).
const QStringList& TiposCampoEtiqueta();
QString CampoDoTipoEtiqueta(const QString& tipo);

// The ports offered: serial ports and USB printer devices found, the CUPS queues as "RAW:" +
// queue, then the fixed entries and a sample network printer.
QStringList PortasEtiqueta();

class TFrmConfigEtiqueta : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmConfigEtiqueta(QWidget* parent = nullptr);
    ~TFrmConfigEtiqueta() override;

    static constexpr int MaxCampos = 6;

    QStackedWidget* PageControl;
    QWidget* TabLista;
    QWidget* TabConfiguracoes;
    QTableView* GridEtiquetas;
    QPushButton* btnAlterar;
    QPushButton* btnNovo;
    QPushButton* btnSair;
    QLineEdit* edtDescricao;
    QLineEdit* edtEsquerda;
    QLineEdit* edtTopo;
    QComboBox* cbColunas;
    QLineEdit* edtBarraAltura;
    QLineEdit* edtBarraLargura;
    QLineEdit* edtBarraFina;
    QLineEdit* edtLargura;
    QLineEdit* edtAltura;
    QComboBox* cbModelo;
    QComboBox* cbPorta;
    QComboBox* cbBackFeed;
    QComboBox* cbDPI;
    QComboBox* cbOrigem;
    QComboBox* cbPagCodigo;
    TGradeDetalhe* GridCampos;
    QPushButton* btnVisualizar;
    QPushButton* btnImprimir;
    QPushButton* btnGravar;
    QPushButton* btnCancelar;
    QWidget* pnVisualizacao;
    QFrame* pnColuna[3];
    QLabel* lblTexto[3][5];
    QLabel* lblBarra[3];
    TCrvQuery* QryEtiquetas;
    TCrvQuery* QryCampos;

    QString nCopias; // the last answer of the test print

    void Alterar();
    void Novo();
    void Gravar();
    void Cancelar();
    // Starts a field row (after saving the layout being edited); silent when there are 6.
    void InserirCampo();
    void Visualizar();
    void Imprimir();

    // Sample texts of the preview, by column.
    static QString TextoAmostra(int coluna, int texto);

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    // Where the preview put each sample element, from which field row (the test print follows it).
    struct TElemento
    {
        bool visivel = true;
        int linha = 0;
        int coluna = 0;
        QString fonte;
    };
    TElemento m_textos[3][5];
    TElemento m_barra[3];
    bool m_colunaVisivel[3] = {true, true, true};
    bool m_visualizado = false;

    void SalvarEdicao();
};
