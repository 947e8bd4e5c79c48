#pragma once

// The search window behind every lookup edit: criteria lines ("field,
// comparison, value", joined by and/or) become a WHERE condition with bound
// values, put in place of "%WHERE%" in the owner's query; the rows are shown
// in a grid and the picked one is handed back. Presets and the last search
// are kept in the current user's settings.

#include <QDialog>
#include <QHash>
#include <functional>

#include "CrvQuery.h"
#include "EstSearchDialogTypes.h"
#include "EstSearchDialogWhere.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTableView;
class QVBoxLayout;
class TKeyPreview;

// The small window that stores the current criteria as a preset or removes one.
class TFrmEstSearchDialogPresetCustomize : public QDialog
{
public:
    explicit TFrmEstSearchDialogPresetCustomize(QWidget* parent = nullptr);

    void AddCustomPreset(TEstSearchPresetItem* item);
    bool AddSelected() const;
    TEstSearchPresetItem* ItemToRemove() const;
    QString NewName() const;
    TShortCut NewShortCut() const;
    // OK with "store": checks the description and shortcut; false keeps the window open.
    bool Validar();
    void accept() override;

    QRadioButton* radStore;
    QRadioButton* radRemove;
    QLineEdit* edtDescription;
    QKeySequenceEdit* edtShortcutKey;
    QListWidget* lbxRemove;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    QList<TEstSearchPresetItem*> m_presets;
};

// Makes the preset window; tests give their own.
using TFabricaPresetCustomize = std::function<TFrmEstSearchDialogPresetCustomize*(QWidget*)>;

// What the dialog does with an error it cannot recover from (the application's
// default handler: the text is shown and the dialog stays open).
using TExibirErroPesquisa = std::function<void(const QString&)>;
void DefinirExibirErroPesquisa(TExibirErroPesquisa f);
void ExibirErroPesquisa(const QString& texto);

class TFrmEstSearchDialog : public QDialog, public TEstSearchDialogOptions
{
    Q_OBJECT
public:
    using TSetupEvent = std::function<void(TFrmEstSearchDialog&)>;
    using TSqlEvent = std::function<void(QObject* Sender, const QString& SQL)>;
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    using TInitControlsEvent = std::function<void(QObject* Sender, const TEstSearchDialogField* Field,
        QComboBox* FieldControl, int Comparison, QComboBox* ComparisonControl, QLineEdit* ValueControl,
        bool UsingOperator, QComboBox* OperatorControl)>;

    TFrmEstSearchDialog(QWidget* owner, TSetupEvent setup = {}, bool mdi = false);
    ~TFrmEstSearchDialog() override;

    // Settings the owner fills in its setup step (besides TEstSearchDialogOptions).
    int MaxCriteria = 1;
    int CriteriaCount = 1; // wanted lines at show time; the current count afterwards
    QString SearchQuery;
    QString CountQuery;
    TEstSearchDialogStore Store = dsNone;
    int StoreVersion = 0;
    TCrvQuery* SearchDataSet = nullptr;
    TCrvQuery* CountDataSet = nullptr;
    TSqlEvent OnSetSearchSql;
    TSqlEvent OnSetCountSql;
    QString AdditionalWhere;
    int StartPreset = -1;
    TNotifyEvent OnOK;
    TNotifyEvent OnCancel;
    TInitControlsEvent OnInitControls;
    TFabricaPresetCustomize PresetCustomizeClass;

    void SetSearchDialogFieldList(const TEstSearchDialogFieldList& lista);
    void SetSearchPresetList(const TEstSearchPresetList& lista);
    const TEstSearchDialogFieldList& FieldList() const { return m_campos; }
    TEstSearchPresetList& PresetList() { return m_presets; }

    TEstSearchDialogResultRecord GetResultRecord() const;
    QStringList GetResultList() const;
    QString GetResultQuery() const { return m_resultQuery; }

    // The steps of the window (public so owners and tests can drive them).
    void InitControls();
    void AddCriteriaLine(int FieldIndex);
    void RemoveCriteriaLine();
    void RunSearch();
    QString BuildWhere();
    TSearchWhere BuildWhereBound();
    QString ReplaceWhere(const QString& consulta);
    void SetSearchDefault();
    void SetOKDefault();
    void DoOK();
    void DoCancel();
    void Customize();
    void ApplySelectedPreset();
    bool OkIsDefault() const { return m_okPadrao; }
    bool TooManyShown() const { return m_muitos; }
    // The values bound by the last ReplaceWhere.
    const TSearchParams& LastParams() const { return m_ultimosParametros; }

    // Controls of line n (1-based), found by name.
    QComboBox* cbxField(int n) const;
    QComboBox* cbxComparison(int n) const;
    QLineEdit* edtValue(int n) const;
    QComboBox* cbxOperator(int n) const;

    QLabel* LblBarraTitulo;
    QGroupBox* RDGPesquisar_;
    QWidget* pnlCriteria;
    QWidget* pnlInput;
    QLabel* lblField;
    QLabel* lblComparison;
    QLabel* lblValue;
    QLabel* lblOperator;
    QComboBox* cbxPreset;
    QPushButton* btnCustomize;
    QPushButton* btnMore;
    QPushButton* btnLess;
    QPushButton* btnSearch;
    QTableView* grdResult;
    QStatusBar* stbInfo;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    QString Linha(int n) const { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
    QWidget* CriarLinha(int n);
    void FieldChanged(int n);
    void ComparisonChanged(int n);
    void UpdateValueColour(int n);
    void InitLineControls(int n);
    void UpdateMoreLess();
    void UpdateOperatorVisibility();
    void FormatResultColumns();
    const TEstSearchDialogField* CampoDaLinha(int n) const;
    void AddPresetToCombo(int indice);
    void SelecionarPreset(TEstSearchPresetItem* p);
    void LoadLastSearch(bool comValores);
    void SaveLastSearch(bool comValores);
    void LoadPresets();
    void SavePresets();
    bool TratarTecla(QKeyEvent* k, QWidget* alvo);
    bool TeclaNoValor(QKeyEvent* k, int linha);
    void MoverGrade(int linhas);
    void Escolher(); // double click / Enter on the grid
    void Executar(const std::function<void()>& acao);
    void AjustarLinhas(int quantidade);
    void Fechamento();

    TSetupEvent m_setup;
    bool m_mdi = false;
    bool m_muitos = false;
    bool m_iniciando = false;
    bool m_okPadrao = false;
    bool m_fechado = false;
    TEstSearchDialogFieldList m_campos;
    TEstSearchPresetList m_presets;
    QString m_resultQuery;
    TSearchParams m_ultimosParametros;
    QVBoxLayout* m_layoutLinhas = nullptr;
    TKeyPreview* m_teclas = nullptr;
    int m_linhasIniciais = -1;
    int m_alturaLinha = 24;
};
