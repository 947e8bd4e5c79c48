#include "FalhaMostrada.h"

#include <QApplication>
#include <QWidget>

#include "App.Mensagens.h"
#include "Classe.LogError.h"
#include "CrvException.h"

void RegistrarFalha(const QString& texto, const std::exception& e)
{
    try {
        const QWidget* janela = QApplication::activeWindow();
        QString linha = janela && !janela->windowTitle().isEmpty()
                            ? QStringLiteral("Erro em \"%1\": ").arg(janela->windowTitle())
                            : QStringLiteral("Erro: ");
        linha += texto;
        // the exception's own words when the text shown left them out, and the database's detail
        const QString propria = TextoDaExcecao(e);
        if (!propria.isEmpty() && !texto.contains(propria))
            linha += QStringLiteral(" - Exception: ") + propria;
        if (const auto* c = dynamic_cast<const ECrvException*>(&e); c && !c->DetalheParaLog().isEmpty())
            linha += QStringLiteral(" - Detalhe: ") + c->DetalheParaLog();
        // one line per entry
        linha.replace(QLatin1String("\r\n"), QLatin1String(" "));
        linha.replace(u'\r', u' ');
        linha.replace(u'\n', u' ');
        GetLogError().Log(linha, lsError);
    } catch (...) {
        // the log never replaces the error being shown
    }
}

void MostrarFalha(const QString& texto, const std::exception& e, const std::function<void(const QString&)>& mostrar)
{
    RegistrarFalha(texto, e);
    if (mostrar)
        mostrar(texto);
    else
        MsgErro(texto);
}
