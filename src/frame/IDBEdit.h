#pragma once

// The lookup edit used for every code field: an edit bound to a dataset field,
// with a search button and a label. Typing a code looks up its description in
// a companion control; the button or the configured key opens the search
// dialog, and the code of the picked row is written back into the bound field.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "CrvQuery.h"
#include "EstSearchDialog.h"
#include "EstSearchDialogTypes.h"

class QLabel;
class QLineEdit;
class QToolButton;
class TDBVinculo;

// Every setting of a lookup edit (copied whole when one edit is copied onto another).
struct TIDBEditSettings : TEstSearchDialogOptions {
    // Live lookup.
    bool SQLdbFazBusca = false;
    QPointer<QWidget> SQLdbFocusControl;
    QStringList SQLdbSQL;
    QString SQLdbCampoParametro;
    QString SQLdbCampoRetorno;
    QString SQLdbRetornoVazio = QStringLiteral(" *** ");
    int SQLdbMaxLenght = 10;
    TCrvConexao* ConnectionDialog = nullptr;

    // Button and key.
    bool ButtonSearchDialog = true;
    bool ButtonKeyActive = true;
    TShortCut ButtonKeyClickBtn = 0; // 119 = F8
    QString ButtonClickForm;
    std::function<void(QObject*)> OnClickBtn;

    // Handed to the search dialog.
    QStringList SearchQuery;
    QStringList CountQuery;
    TEstSearchDialogFieldList SearchDialogFieldList;
    TEstSearchPresetList SearchPresetList;
    QString DialogCaption = SearchDialogIntl()->FCaptionDialog;
    int DialogWidth = 0;
    int DialogHeight = 0;
    TEstSearchDialogStore Store = dsFields;
    int StoreVersion = 0;
    QString AdditionalWhere;
    int StartPreset = -1;
    const TEstSearchDialogDefaults* Defaults = nullptr;
    TEstSearchDialogDefaultSet DefaultSet;
    bool ShowHint = false;

    // Events.
    std::function<bool(TCrvQuery&)> OnFilterRecord;
    std::function<void(QObject* Sender, const QString& SQL)> OnBeforeExecuteSearchQuery;
    std::function<void(QObject* Sender, const QString& SQL, TCrvQuery* DataSet)> OnAfterExecuteSearchQuery;
    std::function<void(QObject* Sender, const QString& SQL)> OnBeforeExecuteCountQuery;
    std::function<void(QObject* Sender, const QString& SQL, TCrvQuery* DataSet)> OnAfterExecuteCountQuery;
    TFrmEstSearchDialog::TInitControlsEvent OnInitControls;
    std::function<void(QObject*)> OnSelect;
    std::function<void(QObject*)> OnClose;

    int CriteriaCount() const { return m_criteriaCount; }
    int MaxCriteria() const { return m_maxCriteria; }
    // Both at least 1; raising the count raises the maximum, lowering the maximum lowers the count.
    void SetCriteriaCount(int v);
    void SetMaxCriteria(int v);

private:
    int m_criteriaCount = 1;
    int m_maxCriteria = 1;
};

class TIDBEdit : public QWidget, public TIDBEditSettings
{
public:
    explicit TIDBEdit(QWidget* parent = nullptr);
    ~TIDBEdit() override;

    // The pack's part: bound field, text, label and button.
    void SetDataSource(TCrvQuery* ds);
    TCrvQuery* DataSource() const { return m_dataSource; }
    void SetDataField(const QString& campo);
    const QString& DataField() const { return m_dataField; }
    QString Text() const;
    void SetText(const QString& t);
    QLabel* EditLabel;
    QLineEdit* Edit;
    QToolButton* Button;

    void SetConnectionDialog(TCrvConexao* c) { ConnectionDialog = c; }

    virtual void SearchButtonClick();
    bool Execute();
    void Close();
    QString FullRegistryPath() const;
    void ApplyDefaults();
    // Copies the connection, every setting, both lists and every event.
    virtual void Assign(const TIDBEdit& outro);

    TEstSearchDialogResultRecord ResultRecord;
    QString ResultQuery;
    QString ResultFieldAsString(const QString& FieldName) const;
    QString ResultFieldAsString(const QString& FieldName, const QString& Default) const;
    int ResultFieldAsInteger(const QString& FieldName) const;
    int ResultFieldAsInteger(const QString& FieldName, int Default) const;
    double ResultFieldAsFloat(const QString& FieldName) const;
    double ResultFieldAsFloat(const QString& FieldName, double Default) const;
    QDateTime ResultFieldAsDateTime(const QString& FieldName) const;
    QDateTime ResultFieldAsDateTime(const QString& FieldName, const QDateTime& Default) const;
    bool ResultFieldExists(const QString& FieldName) const;
    bool ResultFieldIsNull(const QString& FieldName) const;

    // The dialog while it is open.
    TFrmEstSearchDialog* Dialogo() const { return m_dialogo; }

    // How a modal dialog is run (tests drive it without a nested event loop).
    using TExecutarModal = std::function<int(TFrmEstSearchDialog&)>;
    static void DefinirExecutarModal(TExecutarModal f);

protected:
    virtual TCrvQuery* GetSearchDataSet() = 0;
    virtual TCrvQuery* GetCountDataSet() = 0;
    virtual void SetSearchSql(const QString& sql) { m_lastSearchSql = sql; }
    virtual void SetCountSql(const QString& sql) { m_lastCountSql = sql; }
    virtual bool ConnectionValid() const = 0;
    virtual void SetupDialog(TFrmEstSearchDialog& d);
    void DialogOK(QObject* Sender);
    void DialogCancel(QObject* Sender);
    void DialogClose();
    void LookupDescription();
    bool eventFilter(QObject* obj, QEvent* ev) override;

    QString m_lastSearchSql;
    QString m_lastCountSql;

private:
    const TEstSearchDialogResultField* Resultado(const QString& nome) const;

    QPointer<TCrvQuery> m_dataSource;
    QString m_dataField;
    TDBVinculo* m_vinculo = nullptr;
    TCrvQuery* m_lookup = nullptr;
    QPointer<TFrmEstSearchDialog> m_dialogo;
};

// The lookup edit the screens place: its search and count queries run on `Connection`.
class TIDBEditDialog : public TIDBEdit
{
public:
    explicit TIDBEditDialog(QWidget* parent = nullptr);
    ~TIDBEditDialog() override;

    TCrvConexao* Connection() const { return m_connection; }
    void SetConnection(TCrvConexao* c);
    void Assign(const TIDBEdit& outro) override;

    TCrvQuery* SearchDataSet() const { return m_search; }
    TCrvQuery* CountDataSet() const { return m_count; }

protected:
    TCrvQuery* GetSearchDataSet() override { return m_search; }
    TCrvQuery* GetCountDataSet() override { return m_count; }
    void SetSearchSql(const QString& sql) override;
    void SetCountSql(const QString& sql) override;
    bool ConnectionValid() const override { return m_connection != nullptr; }

private:
    TCrvConexao* m_connection = nullptr;
    TCrvQuery* m_search;
    TCrvQuery* m_count;
};
