#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base exception of the platform components and of the fiscal layer. Carries its message as
// text; what() gives it in UTF-8.
class ECrvException : public std::exception
{
public:
    explicit ECrvException(const QString& mensagem) : m_mensagem(mensagem), m_utf8(mensagem.toUtf8()) {}
    ~ECrvException() override = default;

    const QString& Message() const noexcept { return m_mensagem; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // What the log needs besides the message (e.g. the database's own text); empty by default.
    virtual QString DetalheParaLog() const { return QString(); }

protected:
    void DefinirMensagem(const QString& mensagem)
    {
        m_mensagem = mensagem;
        m_utf8 = mensagem.toUtf8();
    }

private:
    QString m_mensagem;
    QByteArray m_utf8;
};

// The text of any exception for a message or the log: our exceptions give their message, others
// their what() read as UTF-8. The one routine for it; MensagemDaExcecao is the same.
inline QString TextoDaExcecao(const std::exception& e)
{
    if (auto* c = dynamic_cast<const ECrvException*>(&e))
        return c->Message();
    return QString::fromUtf8(e.what());
}

inline QString MensagemDaExcecao(const std::exception& e) { return TextoDaExcecao(e); }
