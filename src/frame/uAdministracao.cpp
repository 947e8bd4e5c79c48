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
#include "uBaseHeranca.h"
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

TDireitosTela DireitosTela(const QString& classe)
{
    TDireitosTela d;
    if (Usuario->Master() || !BaseDados)
        return d;
    TCrvQuery* q = BaseDados->QryConfiguraPermissao;
    if (!q->Active()) // no login has loaded the rights
        return d;
    // read again: what another terminal changed counts at this opening (without a connection,
    // during a restore or a reconnection, the rows last read stand)
    if (BaseDados->DBConexao.Connected()) {
        q->Close();
        q->ParamByName(QStringLiteral("IDUSUARIO")).SetAsInteger(Usuario->ID());
        q->Open();
    }
    auto sim = [q](const char* coluna) {
        return q->FieldByName(QString::fromLatin1(coluna)).AsString() == QStringLiteral("SIM");
    };
    bool daEmpresa = false;
    for (q->First(); !q->Eof(); q->Next()) {
        if (q->FieldByName(QStringLiteral("NOME_FORMULARIO")).AsString() != classe)
            continue;
        const bool atual = q->FieldByName(QStringLiteral("IDEMPRESA")).AsInteger() == Sistema->Empresa();
        if (daEmpresa && !atual)
            continue;
        if (atual && !daEmpresa) { // the current company's row replaces what the others said
            daEmpresa = true;
            d = TDireitosTela();
        }
        d.Visualizar = d.Visualizar && sim("PERMISSAO_VISUALIZAR");
        d.Incluir = d.Incluir && sim("PERMISSAO_INCLUIR");
        d.Editar = d.Editar && sim("PERMISSAO_EDITAR");
        d.Excluir = d.Excluir && sim("PERMISSAO_EXCLUIR");
        d.Titulo = q->FieldByName(QStringLiteral("TITULO_FORMULARIO")).AsString().trimmed();
    }
    return d;
}

QString ClasseDosDireitos(const QString& nome)
{
    static const QList<QPair<QString, QString>> kVinculadas = {
        {QStringLiteral("TFrmRelCtaReceber"), QStringLiteral("TFrmContaReceber")},
    };
    // rights are kept under the class's own name; screens are opened by any case of it
    const TClasseRegistrada* registrada = ObterClasse(nome);
    const QString classe = registrada && registrada->Meta ? QString::fromLatin1(registrada->Meta->className()) : nome;
    for (const auto& [janela, tela] : kVinculadas)
        if (classe.compare(janela, Qt::CaseInsensitive) == 0)
            return tela;
    return classe;
}

bool TemPermissaoFormulario(const QString& classe, const QString& coluna)
{
    const TDireitosTela d = DireitosTela(classe);
    if (coluna == QLatin1String("PERMISSAO_INCLUIR"))
        return d.Incluir;
    if (coluna == QLatin1String("PERMISSAO_EDITAR"))
        return d.Editar;
    if (coluna == QLatin1String("PERMISSAO_EXCLUIR"))
        return d.Excluir;
    return d.Visualizar;
}

bool AberturaPermitida(const QString& nome)
{
    const QString classe = ClasseDosDireitos(nome);
    const TDireitosTela d = DireitosTela(classe);
    if (d.Visualizar)
        return true;
    MsgInforma(QStringLiteral("Você não tem permissão para abrir a tela \"%1\".\r\n"
                              "Peça a liberação ao administrador do sistema.")
                   .arg(d.Titulo.isEmpty() ? classe : d.Titulo),
               QStringLiteral("Acesso negado"));
    return false;
}

bool AcaoPermitida(const QString& classe, TDireito direito)
{
    const TDireitosTela d = DireitosTela(classe);
    const bool permitida = direito == TDireito::Incluir ? d.Incluir : direito == TDireito::Editar ? d.Editar : d.Excluir;
    if (permitida)
        return true;
    const QString acao = direito == TDireito::Incluir  ? QStringLiteral("incluir")
                         : direito == TDireito::Editar ? QStringLiteral("alterar")
                                                       : QStringLiteral("excluir");
    MsgInforma(QStringLiteral("Você não tem permissão para %1 em \"%2\".\r\n"
                              "Peça a liberação ao administrador do sistema.")
                   .arg(acao, d.Titulo.isEmpty() ? classe : d.Titulo),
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
