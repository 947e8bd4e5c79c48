#pragma once

#include <functional>

#include <QString>

#include "DialogService.h"

namespace caravo::test {

// Runs `f` while each box holding `trecho` (in its text or heading) is open, before the answerer
// installed earlier (a DialogAnswerer) answers it: what another terminal changes while the person
// reads the question. Made after that answerer and gone before it.
class EnquantoPergunta
{
public:
    EnquantoPergunta(const QString& trecho, std::function<void()> f)
    {
        m_anterior = TDialogService::InstalarRespondedor([this, trecho, f = std::move(f)](const TDialogo& d) {
            if (d.Texto.contains(trecho) || d.Cabecalho.contains(trecho))
                f();
            return m_anterior(d);
        });
    }
    ~EnquantoPergunta() { TDialogService::InstalarRespondedor(m_anterior); }
    EnquantoPergunta(const EnquantoPergunta&) = delete;
    EnquantoPergunta& operator=(const EnquantoPergunta&) = delete;

private:
    TRespondedorDialogo m_anterior;
};

} // namespace caravo::test
