#include "uAdministracao.h"

#include <QCoreApplication>
#include <QLabel>

#include "App.Mensagens.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "RegistroClasses.h"
#include "uAboutBox.h"
#include "uAtualiza.h"
#include "uBackup.h"
#include "uBaseDados.h"
#include "uServidorSistema.h"
#include "uUsuarioLog.h"
#include "uUsuariosOnLine.h"
#include "uUsuarios.h"

void MensagemPlataforma(const QString& texto, TIconeDialogo icone)
{
    TDialogo d;
    d.Tipo = icone == TIconeDialogo::Erro ? TTipoDialogo::Erro : TTipoDialogo::Mensagem;
    d.Titulo = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Caravo")
                                                             : QCoreApplication::applicationName();
    d.Texto = texto;
    d.Icone = icone;
    d.Botoes = {TBotaoDialogo::Ok};
    TDialogo tela = d;
    tela.Texto = TextoParaTela(texto);
    TDialogService::Executar(d, [&tela] { return TDialogService::CaixaMensagem(tela); });
}

bool TemPermissaoFormulario(const QString& classe, const QString& coluna)
{
    if (Usuario->Master() || !BaseDados)
        return true;
    TCrvQuery* q = BaseDados->QryConfiguraPermissao;
    if (!LocalizarPermissao(q, classe, Sistema->Empresa()))
        return true;
    return q->FieldByName(coluna).AsString() == QStringLiteral("SIM");
}

bool AberturaPermitida(const QString& nome)
{
    // rights are kept under the class's own name; screens are opened by any case of it
    const TClasseRegistrada* registrada = ObterClasse(nome);
    const QString classe = registrada && registrada->Meta ? QString::fromLatin1(registrada->Meta->className()) : nome;
    if (TemPermissaoFormulario(classe, QStringLiteral("PERMISSAO_VISUALIZAR")))
        return true;
    // the row located above names the screen as the rights grid shows it
    const QString titulo = BaseDados->QryConfiguraPermissao->FieldByName(QStringLiteral("TITULO_FORMULARIO")).AsString().trimmed();
    MsgInforma(QStringLiteral("Você não tem permissão para abrir a tela \"%1\".\r\n"
                              "Peça a liberação ao administrador do sistema.")
                   .arg(titulo.isEmpty() ? classe : titulo),
               QStringLiteral("Acesso negado"));
    return false;
}

void PrepararJanela(TFrmBaseHeranca* form, const QString& titulo, Qt::WindowFlags flags)
{
    form->setWindowTitle(titulo);
    form->FrmFrameBarraTop1->LblBarraTitulo->setText(titulo);
    if (flags) {
        form->setWindowFlags(flags);
        form->setWindowModality(Qt::ApplicationModal);
    }
}

void RegistrarFormulariosAdministracao()
{
    RegistrarClasse<TFrmUsuarios>();
    RegistrarClasse<TFrmUsuarioLog>();
    RegistrarClasse<TFrmUsuariosOnLine>();
    RegistrarClasse<TFrmBackup>();
    RegistrarClasse<TFrmServidorSistema>();
    RegistrarClasse<TFrmAtualiza>();
    RegistrarClasse<TFrmAboutBox>();
}
