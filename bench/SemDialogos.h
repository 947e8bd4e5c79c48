#pragma once

// A benchmark never waits on a person: a modal message reached during a run is a fault of its
// set-up (a write refused, a user unknown...), so the process ends at once, printing the message,
// instead of timing a box nobody closes. A benchmark that plays the person through one question
// names it with its answer.

#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "DialogService.h"

namespace caravo::bench {

// (a piece of the question's text, the answer) of the questions a run expects.
using TRespostasEsperadas = QList<std::pair<QString, TBotaoDialogo>>;

inline void RecusarDialogos(TRespostasEsperadas esperadas = {})
{
    TDialogService::InstalarRespondedor([esperadas](const TDialogo& d) {
        for (const auto& [trecho, botao] : esperadas)
            if (d.Cabecalho.contains(trecho) || d.Texto.contains(trecho)) {
                TRespostaDialogo r;
                r.Botao = botao;
                return r;
            }
        std::fprintf(stderr, "Caixa de mensagem durante o benchmark (ele não espera por ninguém): %s %s %s\n",
                     qPrintable(d.Titulo), qPrintable(d.Cabecalho), qPrintable(d.Texto));
        std::fflush(stderr);
        std::_Exit(3);
    });
}

} // namespace caravo::bench
