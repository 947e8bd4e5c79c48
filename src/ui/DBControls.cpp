#include "DBControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "CrvQuery.h"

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
    connect(m_ds, &TCrvQuery::RegistroMudou, this, &TDBVinculo::Atualizar);
    connect(m_ds, &TCrvQuery::EstadoMudou, this, &TDBVinculo::Atualizar);
    connect(m_ds, &TCrvQuery::modelReset, this, &TDBVinculo::Atualizar);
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
    if (auto* e = qobject_cast<QLineEdit*>(m_widget)) {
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
    // Half-typed values (a date still being written) keep the field's last good value.
    try {
        Gravar(texto);
    } catch (const std::exception&) {
    }
}
