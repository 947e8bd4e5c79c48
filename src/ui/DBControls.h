#pragma once

// Data-aware controls: a plain Qt widget bound to one field of a dataset. The
// widget shows the field of the current row and follows row moves, state
// changes and new values; what the user types is written to the field (the
// dataset goes into edit mode first when it is browsing). Empty text is a
// null value, so required-field checks see an emptied field as missing.
// A choice whose items carry data (a code as text) stores and shows by code.
// A number field showing zero is typed over: the first digit replaces the "0".

#include <QObject>
#include <QPointer>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TCrvQuery;
class TCrvField;

class TDBVinculo : public QObject
{
public:
    // The binding is owned by the widget.
    static TDBVinculo* Ligar(QLineEdit* w, TCrvQuery* ds, const QString& campo);
    static TDBVinculo* Ligar(QPlainTextEdit* w, TCrvQuery* ds, const QString& campo);
    static TDBVinculo* Ligar(QComboBox* w, TCrvQuery* ds, const QString& campo);
    // The field holds `marcado` or `desmarcado` ('SIM'/'NAO' in the program's tables).
    static TDBVinculo* Ligar(QCheckBox* w, TCrvQuery* ds, const QString& campo,
        const QString& marcado = QStringLiteral("SIM"), const QString& desmarcado = QStringLiteral("NAO"));
    // The binding of a widget, or nullptr.
    static TDBVinculo* De(const QWidget* w);

    TCrvQuery* DataSet() const { return m_ds; }
    const QString& Campo() const { return m_campo; }
    // The bound field of the open dataset, or nullptr.
    TCrvField* Field() const;
    // Shows the field's current value in the widget.
    void Atualizar();
    // Writes a text to the field (edit mode first), as typing does.
    void Gravar(const QString& texto);

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    TDBVinculo(QWidget* w, TCrvQuery* ds, const QString& campo);
    // A number field showing the zero it was given: the first digit typed replaces it.
    bool ZeroPorSubstituir(const QLineEdit* e) const;
    void Conectar();
    void GravarDigitado(const QString& texto);

    QPointer<QWidget> m_widget;
    QPointer<TCrvQuery> m_ds;
    QString m_campo;
    QString m_marcado;
    QString m_desmarcado;
    bool m_atualizando = false;
    QString m_mostrado; // the text the edit was last given
};
