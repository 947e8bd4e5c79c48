#include "DBControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "CrvQuery.h"
#include "DialogService.h"
#include "LimitesDosNumeros.h"
#include "NumeroDigitado.h"

namespace {
const char* const kPropriedade = "_caravo_vinculo";
}

TDBVinculo::TDBVinculo(QWidget* w, TCrvQuery* ds, const QString& campo)
    : QObject(w), m_widget(w), m_ds(ds), m_campo(campo)
{
    w->setProperty(kPropriedade, QVariant::fromValue<QObject*>(this));
}

TDBVinculo* TDBVinculo::De(const QWidget* w)
{
    return w ? dynamic_cast<TDBVinculo*>(w->property(kPropriedade).value<QObject*>()) : nullptr;
}

void TDBVinculo::Conectar()
{
    if (!m_ds)
        return;
    // another row, a save or a cancel: a refused text is no longer this row's
    const auto outraLinha = [this] {
        if (m_atualizando)
            return;
        m_recusado.clear();
        Atualizar();
    };
    connect(m_ds, &TCrvQuery::RegistroMudou, this, outraLinha);
    connect(m_ds, &TCrvQuery::EstadoMudou, this, outraLinha);
    connect(m_ds, &TCrvQuery::modelReset, this, outraLinha);
    connect(m_ds, &TCrvQuery::CampoMudou, this, [this](TCrvField* f) {
        if (!f || f->FieldName().compare(m_campo, Qt::CaseInsensitive) == 0)
            Atualizar();
    });
    Atualizar();
}

TDBVinculo* TDBVinculo::Ligar(QLineEdit* w, TCrvQuery* ds, const QString& campo)
{
    auto* v = new TDBVinculo(w, ds, campo);
    connect(w, &QLineEdit::textEdited, v, [v](const QString& t) { v->GravarDigitado(t); });
    w->installEventFilter(v);
    v->Conectar();
    return v;
}

TDBVinculo* TDBVinculo::Ligar(QPlainTextEdit* w, TCrvQuery* ds, const QString& campo)
{
    auto* v = new TDBVinculo(w, ds, campo);
    connect(w, &QPlainTextEdit::textChanged, v, [v, w] {
        if (!v->m_atualizando)
            v->GravarDigitado(w->toPlainText());
    });
    w->installEventFilter(v);
    v->Conectar();
    return v;
}

TDBVinculo* TDBVinculo::Ligar(QComboBox* w, TCrvQuery* ds, const QString& campo)
{
    auto* v = new TDBVinculo(w, ds, campo);
    connect(w, &QComboBox::currentTextChanged, v, [v, w](const QString& t) {
        if (v->m_atualizando)
            return;
        // a choice whose items carry a code stores the code, not the caption
        const QVariant codigo = w->currentData();
        v->GravarDigitado(codigo.isValid() ? codigo.toString() : t);
    });
    v->Conectar();
    return v;
}

TDBVinculo* TDBVinculo::Ligar(QCheckBox* w, TCrvQuery* ds, const QString& campo, const QString& marcado,
    const QString& desmarcado)
{
    auto* v = new TDBVinculo(w, ds, campo);
    v->m_marcado = marcado;
    v->m_desmarcado = desmarcado;
    connect(w, &QCheckBox::toggled, v, [v](bool b) {
        if (!v->m_atualizando)
            v->GravarDigitado(b ? v->m_marcado : v->m_desmarcado);
    });
    v->Conectar();
    return v;
}

TCrvField* TDBVinculo::Field() const
{
    return m_ds && m_ds->Active() ? m_ds->FindField(m_campo) : nullptr;
}

void TDBVinculo::Atualizar()
{
    if (!m_widget || m_atualizando)
        return;
    m_atualizando = true;
    TCrvField* f = Field();
    const bool temLinha = f && (m_ds->State() != TDataSetState::dsBrowse || m_ds->RecNo() > 0);
    QString texto = temLinha && !f->IsNull() ? f->AsString() : QString();
    if (!m_recusado.isEmpty() && m_ds && m_ds->State() != TDataSetState::dsBrowse) {
        // what was typed and refused stays in view until it is corrected
    } else if (auto* e = qobject_cast<QLineEdit*>(m_widget)) {
        m_recusado.clear();
        // A read-only edit only shows the value: with the field's display format.
        if (e->isReadOnly() && temLinha && !f->IsNull() && !f->DisplayFormat().isEmpty())
            texto = f->DisplayText();
        if (e->text() != texto)
            e->setText(texto);
        m_mostrado = texto;
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(m_widget)) {
        if (p->toPlainText() != texto)
            p->setPlainText(texto);
    } else if (auto* c = qobject_cast<QComboBox*>(m_widget)) {
        const int i = c->count() > 0 && c->itemData(0).isValid() ? c->findData(texto) : c->findText(texto);
        if (c->isEditable())
            c->setEditText(texto);
        else
            c->setCurrentIndex(i);
    } else if (auto* k = qobject_cast<QCheckBox*>(m_widget)) {
        k->setChecked(texto == m_marcado);
    }
    m_atualizando = false;
}

bool TDBVinculo::ZeroPorSubstituir(const QLineEdit* e) const
{
    static const QRegularExpression zero(QStringLiteral("^-?0+([.,]0*)?$"));
    const TCrvField* f = Field();
    if (!f || e->isReadOnly() || e->hasSelectedText() || e->text() != m_mostrado)
        return false;
    switch (f->DataType()) {
    case TFieldType::ftBCD:
    case TFieldType::ftFloat:
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftLargeint:
        return zero.match(e->text()).hasMatch();
    default:
        return false;
    }
}

bool TDBVinculo::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::FocusOut && obj == m_widget && !m_recusado.isEmpty() && !m_avisando && !s_avisoEmCurso) {
        // leaving for another window (the message itself, another program) is not leaving the field
        const Qt::FocusReason motivo = static_cast<QFocusEvent*>(ev)->reason();
        if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason)
            AvisarRecusado();
        return QObject::eventFilter(obj, ev);
    }
    if (ev->type() == QEvent::KeyPress && obj == m_widget) {
        auto* e = qobject_cast<QLineEdit*>(m_widget);
        const QString t = static_cast<QKeyEvent*>(ev)->text();
        if (e && t.size() == 1 && (t[0].isDigit() || t[0] == u'-') && ZeroPorSubstituir(e))
            e->selectAll();
    }
    return QObject::eventFilter(obj, ev);
}

void TDBVinculo::Gravar(const QString& texto)
{
    if (m_atualizando || !m_ds || !m_ds->Active())
        return;
    m_atualizando = true;
    try {
        if (m_ds->State() == TDataSetState::dsBrowse)
            m_ds->Edit();
        TCrvField& f = m_ds->FieldByName(m_campo);
        if (texto.isEmpty())
            f.Clear();
        else if (const TLimiteNumero* limite = LimiteDoCampo(f.Origin(), f.FieldName());
                 limite || f.DataType() == TFieldType::ftBCD || f.DataType() == TFieldType::ftFloat)
            // read by the one rule, held to the column's bound (a whole day of the month too)
            f.SetAsString(TextoNumericoDigitado(texto, Rotulo(), limite));
        else
            f.SetAsString(texto);
    } catch (...) {
        m_atualizando = false;
        throw;
    }
    m_atualizando = false;
}

void TDBVinculo::GravarDigitado(const QString& texto)
{
    // Half-typed values (a date still being written) keep the field's last good value; what the
    // field refuses is told when the widget is left.
    try {
        Gravar(texto);
        m_recusado.clear();
    } catch (const std::exception& e) {
        m_recusado = texto;
        m_erroRecusado = QString::fromUtf8(e.what());
    }
}

QString TDBVinculo::Rotulo() const
{
    if (m_widget) {
        for (const QLabel* l : m_widget->window()->findChildren<QLabel*>())
            if (l->buddy() == m_widget) {
                static const QRegularExpression fim(QStringLiteral("\\s*:\\s*$"));
                const QString t = l->text().remove(QLatin1Char('&')).remove(fim).trimmed();
                if (!t.isEmpty())
                    return t;
            }
    }
    const TCrvField* f = Field();
    return f && !f->DisplayLabel().isEmpty() ? f->DisplayLabel() : m_campo;
}

namespace {

// A field whose window (or a box holding it) is being freed loses its focus on the way out: nobody
// left the field, and the children being taken out can no longer be searched for its caption.
bool EmLiberacao(const QObject* o)
{
    for (; o; o = o->parent())
        if (o->children().contains(nullptr))
            return true;
    return false;
}

} // namespace

bool TDBVinculo::s_avisoEmCurso = false;

void TDBVinculo::AvisarRecusado()
{
    if (m_recusado.isEmpty() || m_avisando || s_avisoEmCurso || !m_widget || EmLiberacao(m_widget))
        return;
    m_avisando = true;
    // one warning at a time across fields, until the focus is back on this one: going back makes
    // another refused field lose its focus, and its warning would send the focus back, for ever
    s_avisoEmCurso = true;
    // the dataset's text names the column; the person knows the field by its caption
    QString texto = m_erroRecusado;
    const TCrvField* f = Field();
    const QString coluna = f ? f->DisplayLabel() : m_campo;
    const QString fim = QStringLiteral(" campo %1.").arg(coluna);
    if (texto.endsWith(fim))
        texto = texto.left(texto.size() - fim.size()) + QStringLiteral(" campo %1.").arg(Rotulo());
    else if (texto.isEmpty())
        texto = QStringLiteral("'%1' não é um valor válido para o campo %2.").arg(m_recusado, Rotulo());
    TDialogo d;
    d.Tipo = TTipoDialogo::Atencao;
    d.Titulo = QStringLiteral("Atenção");
    d.Texto = texto;
    d.Icone = TIconeDialogo::Exclamacao;
    d.Botoes = {TBotaoDialogo::Ok};
    QWidget* dono = m_widget->window();
    try {
        TDialogService::Executar(d, [&d, dono] { return TDialogService::CaixaMensagem(d, dono); });
    } catch (const std::exception&) {
    }
    m_avisando = false;
    if (m_widget) {
        m_widget->setFocus(Qt::OtherFocusReason);
        if (auto* e = qobject_cast<QLineEdit*>(m_widget))
            e->selectAll();
    }
    s_avisoEmCurso = false;
}

bool TDBVinculo::ConfirmarDigitados(QWidget* raiz)
{
    if (!raiz)
        return true;
    for (QWidget* w : raiz->findChildren<QWidget*>())
        if (TDBVinculo* v = De(w); v && v->TemRecusado() && v->m_ds && v->m_ds->State() != TDataSetState::dsBrowse) {
            v->AvisarRecusado();
            return false;
        }
    return true;
}
