#include "ComportamentoTelas.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QShortcut>
#include <QWheelEvent>

#include "CaravoRoot.h"

namespace {

const char* const kTeclaLigada = "crvTeclaDaLegenda";

bool GiraComRoda(QObject* o)
{
    return qobject_cast<QComboBox*>(o) || qobject_cast<QAbstractSpinBox*>(o);
}

// The wheel over a control that does not have the focus goes on to what holds it, as an
// ignored wheel does: the first ancestor that takes it (a scroll area) scrolls.
void PassarRodaAdiante(QWidget* controle, QWheelEvent* e)
{
    QPoint pos = e->position().toPoint();
    QWidget* w = controle;
    while (!w->isWindow() && !w->testAttribute(Qt::WA_NoMousePropagation)) {
        pos += w->pos();
        w = w->parentWidget();
        if (!w)
            return;
        QWheelEvent repasse(QPointF(pos), e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(),
                            e->modifiers(), e->phase(), e->inverted(), e->source());
        repasse.setAccepted(true);
        QCoreApplication::sendEvent(w, &repasse);
        if (repasse.isAccepted())
            return;
    }
}

void LigarTeclasDosBotoes(QDialog* dialogo)
{
    if (dialogo->property("crvPreviaTeclas").toBool())
        return;
    for (QAbstractButton* b : dialogo->findChildren<QAbstractButton*>()) {
        const int tecla = TeclaDaLegenda(b->text());
        auto* atual = b->property(kTeclaLigada).value<QObject*>();
        auto* atalho = qobject_cast<QShortcut*>(atual);
        if (atalho && atalho->key() == QKeySequence(tecla))
            continue;
        delete atalho;
        b->setProperty(kTeclaLigada, QVariant());
        if (!tecla)
            continue;
        // a shortcut of its own, so the caption's accelerator letter keeps working; it follows
        // the button: hidden or disabled, the key goes to the focused control as before
        atalho = new QShortcut(QKeySequence(tecla), b, nullptr, nullptr, Qt::WindowShortcut);
        QPointer<QAbstractButton> botao(b);
        QObject::connect(atalho, &QShortcut::activated, b, [botao] {
            if (botao && botao->isEnabled() && botao->isVisible())
                botao->click();
        });
        b->setProperty(kTeclaLigada, QVariant::fromValue<QObject*>(atalho));
    }
}

class TComportamentoTelas : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        switch (ev->type()) {
        case QEvent::Polish:
            // a wheel passing over must not take the focus either
            if (GiraComRoda(obj)) {
                auto* w = static_cast<QWidget*>(obj);
                if (w->focusPolicy() == Qt::WheelFocus)
                    w->setFocusPolicy(Qt::StrongFocus);
            }
            break;
        case QEvent::Wheel:
            if (GiraComRoda(obj) && !static_cast<QWidget*>(obj)->hasFocus()) {
                PassarRodaAdiante(static_cast<QWidget*>(obj), static_cast<QWheelEvent*>(ev));
                return true;
            }
            break;
        case QEvent::Show:
            if (auto* d = qobject_cast<QDialog*>(obj))
                LigarTeclasDosBotoes(d);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void InstalarComportamentoTelas()
{
    static QPointer<TComportamentoTelas> instalado;
    if (instalado || !qApp)
        return;
    instalado = new TComportamentoTelas(qApp);
    qApp->installEventFilter(instalado);
}

int TeclaDaLegenda(const QString& legenda)
{
    // "(F4)", "| F5", "F5 - ...": an F key standing apart from the words
    static const QRegularExpression re(QStringLiteral("(?:^|[\\s(|])F(1[0-2]|[1-9])(?=$|[\\s)|.\\-])"));
    const QRegularExpressionMatch m = re.match(legenda);
    return m.hasMatch() ? Qt::Key_F1 + m.captured(1).toInt() - 1 : 0;
}

QString PastaDialogoArquivo(const QString& proposta)
{
    if (!proposta.isEmpty() && QFileInfo(proposta).isAbsolute())
        return proposta;
    const QString raiz = RaizCaravo();
    return proposta.isEmpty() ? raiz : QDir(raiz).filePath(proposta);
}
