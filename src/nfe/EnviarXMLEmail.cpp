#include "EnviarXMLEmail.h"

#include <QFile>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.LogError.h"
#include "CrvMail.h"
#include "CrvQuery.h"
#include "DocumentosGuardados.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "uModuloNFe.h"

namespace {

// What keeps the mail from going: a notice when the person asked for the mail, only the log
// when it goes by itself after an issue or a cancellation (nobody there can act on it then).
void SemEnvio(bool pedido, const QString& texto)
{
    if (pedido)
        MsgInforma(texto, QStringLiteral("E-Mail"));
    else
        GetLogError().Log(QString(texto).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).simplified(), lsWarning);
}

// A component with no mail of its own (the counter's NFC-e component, the back office's) sends
// through the program's mail, with the company's settings, for this sending only.
class EmailDoPrograma
{
public:
    explicit EmailDoPrograma(TCrvNFe& c) : m_c(c)
    {
        if (m_c.MAIL() || !dmNFe)
            return;
        dmNFe->SetEmailConfig();
        m_c.SetMAIL(&dmNFe->CrvMail1);
        m_ligado = true;
    }
    ~EmailDoPrograma()
    {
        if (m_ligado)
            m_c.SetMAIL(nullptr);
    }
    EmailDoPrograma(const EmailDoPrograma&) = delete;
    EmailDoPrograma& operator=(const EmailDoPrograma&) = delete;

private:
    TCrvNFe& m_c;
    bool m_ligado = false;
};

// Every road that mails a stored document comes here: the component's own mail, or the program's.
void Enviar(int codigoVenda, TCrvNFe& componente, bool paraContador, bool pedido)
{
    const EmailDoPrograma email(componente);
    // no mail server configured: the shop does not send mail
    if (componente.MAIL() && componente.MAIL()->Host.trimmed().isEmpty())
        return;

    TQueryPtr venda = CriarQuery();
    venda->SetSQL(QStringLiteral("SELECT * FROM VENDAS WHERE CODIGO=:CODIGO"));
    venda->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigoVenda);
    venda->Open();

    const QString semEnvio = QStringLiteral(" \r\n\r\nNão foi possivel enviar XML da Nota Fiscal por email.");
    QString destinatario;
    if (paraContador) {
        destinatario = Parametros->NFE.EmailContador.trimmed();
        if (destinatario.isEmpty()) {
            SemEnvio(pedido, QStringLiteral("Email não cadastrado nas configurações.") + semEnvio);
            return;
        }
    } else {
        const int cliente = venda->FieldByName(QStringLiteral("ID_CLIENTE")).AsInteger();
        destinatario = BuscarCampoCliente(cliente, QStringLiteral("EMAIL")).trimmed();
        if (destinatario.isEmpty()) {
            SemEnvio(pedido, QStringLiteral("Cliente não tem email cadastrado.") + semEnvio);
            return;
        }
    }

    const QString numero = ZerosEsquerda(venda->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsString().trimmed(), 6);
    const QString assunto = QStringLiteral("Nota Fiscal Nº: ") + numero + QStringLiteral(" de ")
                            + Parametros->Empresa.NomeFantasia;
    const QString corpo = QStringLiteral("Segue em anexo o arquivo XML referente à Nota Fiscal de Número ") + numero;

    // the document as the database keeps it, whichever terminal issued it
    const QString arquivo = ArquivoDoDocumento(venda->FieldByName(QStringLiteral("NFE_ARQUIVO")).AsString().trimmed(),
                                               venda->FieldByName(QStringLiteral("NFE_CHAVEACESSO")).AsString().trimmed())
                                .trimmed();
    if (arquivo.isEmpty() || !QFile::exists(arquivo)) {
        if (pedido)
            MsgInforma(QStringLiteral("Arquivo XML não foi gerado para enviar por e-mail."));
        else
            SemEnvio(false, QStringLiteral("Arquivo XML não foi gerado para enviar por e-mail."));
        return;
    }

    componente.NotasFiscais().Clear();
    componente.NotasFiscais().LoadFromFile(arquivo, false);

    MostrarStatus(paraContador ? QStringLiteral("Enviando Nota Fiscal para contabilidade por email")
                               : QStringLiteral("Enviando Nota Fiscal por email"),
                  QStringLiteral("Aguarde.... enviando XML da NF: \"") + numero + QStringLiteral("\" para o email: \"")
                      + destinatario + QStringLiteral("\""),
                  true);
    struct Fechar {
        ~Fechar() { MostrarStatus(QString(), QString(), false); }
    } fecharStatus;
    componente.NotasFiscais().Items(0).EnviarEmail(destinatario, assunto, {corpo}, !paraContador);
}

} // namespace

void EnviarXMLContador(int codigoVenda, TCrvNFe& componente, bool)
{
    if (Parametros->NFE.EnviarEmailContador != QLatin1String("SIM"))
        return;
    Enviar(codigoVenda, componente, true, false);
}

void EnviarXMLCliente(int codigoVenda, TCrvNFe& componente, bool forcar, bool pedido)
{
    if (!Parametros->NFE.EnviarEmail && !forcar && !pedido)
        return;
    Enviar(codigoVenda, componente, false, pedido);
}
