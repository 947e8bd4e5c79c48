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
    if (Usuario->ID() == 1 || !BaseDados)
        return true;
    TCrvQuery* q = BaseDados->QryConfiguraPermissao;
    if (!LocalizarPermissao(q, classe, Sistema->Empresa()))
        return true;
    return q->FieldByName(coluna).AsString() == QStringLiteral("SIM");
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
