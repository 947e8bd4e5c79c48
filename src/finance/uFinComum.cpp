/*
 * Builds the widgets the finance screens share and runs their modal windows.
 * PrepararJanelaFinanceira installs the vertical layout that a screen then appends its own panels
 * to, so it has to run before the rest of the window is built. Showing goes through
 * ExecutarJanela, which uses a replaceable function kept in one static object, or the dialog's own
 * loop when that function is empty. MostrarEDescartar puts the window's destruction and a
 * follow-up step around that call.
 */
#include "uFinComum.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <memory>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

#include "App.SQL.h"
#include "CrvQuery.h"
#include "DBControls.h"
#include "IDBEdit.h"
#include "PintarGrade.h"
#include "uBaseCrud.h"
#include "uBaseDados.h"
#include "uBaseHeranca.h"



// The object name joins "edt" and the field name as given, so "VALOR" yields "edtVALOR", capitals
// included. The edit belongs to `pai`, and the returned pointer is valid only while that parent
// lives.
QLineEdit* EditCampo(QWidget* pai, TCrvQuery* ds, const char* campo, bool somenteLeitura)
{
    auto* e = new QLineEdit(pai);
    e->setObjectName(QStringLiteral("edt") + QLatin1String(campo));
    e->setReadOnly(somenteLeitura);
    TDBVinculo::Ligar(e, ds, QLatin1String(campo));
    return e;
}




void PrepararJanelaFinanceira(QDialog* janela, const QString& titulo)
{
    janela->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    janela->setWindowTitle(titulo);
    janela->setModal(true);
    auto* l = new QVBoxLayout(janela);
    auto* topo = new QLabel(titulo, janela);
    topo->setObjectName(QStringLiteral("lblTitulo"));
    topo->setStyleSheet(QStringLiteral("background-color: #1f3b57; color: white; font-weight: bold; padding: 8px;"));
    l->addWidget(topo);
}


namespace {
// Returned by reference so that the setter and the reader work on the same object. It is created
// empty on first use.
std::function<int(QDialog*)>& ExecutorJanela()
{
    static std::function<int(QDialog*)> f;
    return f;
}
} // namespace

int ExecutarJanela(QDialog* janela)
{
    // The test comes first because calling an empty std::function throws.
    return ExecutorJanela() ? ExecutorJanela()(janela) : janela->exec();
}

void DefinirExecutarJanela(std::function<int(QDialog*)> executar) { ExecutorJanela() = std::move(executar); }


QWidget* PaginaGrade(QStackedWidget* paginas, const char* nome, QTableView*& grade, const char* nomeGrade, TCrvQuery* q)
{
    auto* w = new QWidget(paginas);
    w->setObjectName(QLatin1String(nome));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    grade = GradeSomenteLeitura(w, nomeGrade, q);
    l->addWidget(grade, 1);
    paginas->addWidget(w);
    return w;
}


// `sincronizando` is captured by reference and must outlive both connections; `mudou` is copied
// into each of them.
void LigarCodigoEscolha(QLineEdit* codigo, QComboBox* escolha, bool& sincronizando, std::function<void()> mudou)
{
    QObject::connect(codigo, &QLineEdit::textEdited, escolha, [escolha, &sincronizando, mudou](const QString& t) {
        if (sincronizando)
            return;
        sincronizando = true;
        // " 12 " is trimmed and looks up 12. A code with no row gives -1 from findData, which
        // clears the choice; text that is no number is looked up as 0.
        escolha->setCurrentIndex(escolha->findData(t.trimmed().toInt()));
        sincronizando = false;
        // Runs once per edit, even when no row matched: the index change above met the raised flag
        // and returned early.
        ExecutarAcao(mudou);
    });
    QObject::connect(escolha, &QComboBox::currentIndexChanged, codigo, [codigo, escolha, &sincronizando, mudou] {
        if (sincronizando)
            return;
        sincronizando = true;
        codigo->setText(escolha->currentIndex() >= 0 ? escolha->currentData().toString() : QString());
        sincronizando = false;
        ExecutarAcao(mudou);
    });
}

// Takes ownership of `janela`. Either callback may be empty.
void MostrarEDescartar(QDialog* janela, const std::function<void()>& preparar, const std::function<void()>& depois)
{
    std::unique_ptr<QDialog> dono(janela);
    try {
        if (preparar)
            preparar();
        ExecutarJanela(janela);
    } catch (...) {
        // The window is destroyed before `depois` runs, on this path as on the normal one, so
        // `depois` must not touch it. The exception then goes on to the caller.
        dono.reset();
        if (depois)
            depois();
        throw;
    }
    dono.reset();
    if (depois)
        depois();
}


QHBoxLayout* LinhaAcoesTitulos(QWidget* pai, QPushButton*& incluir, QPushButton*& editar, QPushButton*& baixar,
                               QPushButton*& estornar, QPushButton*& visualizar)
{
    auto* acoes = new QHBoxLayout;
    incluir = BotaoFinanceiro(pai, "plIncluir", QStringLiteral("Incluir"));
    editar = BotaoFinanceiro(pai, "plEditar", QStringLiteral("Editar"));
    baixar = BotaoFinanceiro(pai, "plBaixar", QStringLiteral("Baixar"));
    estornar = BotaoFinanceiro(pai, "plEstornar", QStringLiteral("Estornar"));
    visualizar = BotaoFinanceiro(pai, "plVisualizar", QStringLiteral("Visualizar"));
    for (QPushButton* b : {incluir, editar, baixar, estornar, visualizar})
        acoes->addWidget(b);
    acoes->addStretch(1);
    return acoes;
}

QString SqlContasCorrentes(bool porEmpresa)
{
    // In SQL, joining NULL to text gives NULL, hence a COALESCE around each part. The hyphen
    // appears only with a check digit: account 1234 with digit 5 reads "1234-5", without one
    // "1234".
    return QStringLiteral("SELECT COALESCE(CODIGO, 1) AS ID, 'BANCO: ' || TRIM(COALESCE(BANCO, '')) || ' - ' || "
                          "TRIM(COALESCE(NOME_BANCO, '')) || ' / AGENCIA: ' || TRIM(COALESCE(AGENCIA, '')) || "
                          "' / CONTA CORRENTE: ' || TRIM(COALESCE(CTA_CORRENTE, '')) || "
                          "IIF(TRIM(COALESCE(CTA_CORRENTE_DIG, '')) = '', '', '-' || TRIM(CTA_CORRENTE_DIG)) || "
                          "' / CORRENTISTA: ' || TRIM(COALESCE(NOME_CORRENTISTA, '')) AS DADOS FROM VIEW_CONTA_CORRENTE_DADOS")
           + (porEmpresa ? QStringLiteral(" WHERE EMPRESA = :EMPRESA") : QString());
}
