#pragma once

// Data-aware controls: a plain Qt widget bound to one field of a dataset. The
// widget shows the field of the current row and follows row moves, state
// changes and new values; what the user types is written to the field (the
// dataset goes into edit mode first when it is browsing). Empty text is a
// null value, so required-field checks see an emptied field as missing.
// A choice whose items carry data (a code as text) stores and shows by code.
// A number field showing zero is typed over: the first digit replaces the "0".
// Typed text the field refuses ("sa" in a price) is kept in the widget, the field keeps its last
// good value, and leaving the widget (or `ConfirmarDigitados` before a save) says which field
// refused it and gives the widget the focus back: nothing typed is lost, nothing is thrown.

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
    // Writes a text to the field (edit mode first). Raises what the field raises.
    void Gravar(const QString& texto);
    // Writes a typed text as typing does: a text the field refuses is kept as pending, never thrown.
    void GravarDigitado(const QString& texto);
    // The text typed that the field refused, while the widget still shows it.
    bool TemRecusado() const { return !m_recusado.isEmpty(); }
    // Tells the person which field refused what was typed and gives the widget the focus.
    void AvisarRecusado();
    // The caption a person sees for the widget (its label), else the field's display label.
    QString Rotulo() const;
    // Every binding under `raiz` holding a refused text: the first one is told and focused, and
    // false returned (a save stops there); true when all typed values are in their fields.
    static bool ConfirmarDigitados(QWidget* raiz);

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    TDBVinculo(QWidget* w, TCrvQuery* ds, const QString& campo);
    // A number field showing the zero it was given: the first digit typed replaces it.
    bool ZeroPorSubstituir(const QLineEdit* e) const;
    void Conectar();

    QPointer<QWidget> m_widget;
    QPointer<TCrvQuery> m_ds;
    QString m_campo;
    QString m_marcado;
    QString m_desmarcado;
    bool m_atualizando = false;
    QString m_mostrado; // the text the edit was last given
    QString m_recusado; // the text typed that the field refused ("" when none)
    QString m_erroRecusado; // why it was refused
    bool m_avisando = false;
    static bool s_avisoEmCurso; // a warning of any field is being shown, focus not yet back
};
