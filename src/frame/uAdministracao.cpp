#include "uAdministracao.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include "App.Mensagens.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "Classe.LogError.h"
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

namespace {

// an outage already told the person, until the event loop or a good read
bool g_quedaAvisada = false;

TDireitosTela Recusados(const QString& falha)
{
    TDireitosTela d;
    d.Visualizar = d.Incluir = d.Editar = d.Excluir = false;
    d.Falha = falha;
    return d;
}

} // namespace

TDireitosTela DireitosTela(const QString& classe) { return DireitosTela(classe, Sistema->Empresa()); }

TDireitosTela DireitosTela(const QString& classe, int empresa)
{
    if (Usuario->Master())
        return {};
    if (!Usuario->Logado())
        return Recusados(QStringLiteral("Nenhum usuário está conectado. Entre no sistema para continuar."));
    // read at every check, never taken from an earlier read: a read that fails refuses, and the
    // next check reads again
    const auto naoLidos = [](const QString& motivo) {
        return Recusados(QStringLiteral("Não foi possível ler as permissões do usuário no banco de dados (%1).\r\n"
                                        "Nada foi feito; tente novamente.")
                             .arg(motivo));
    };
    if (!BaseDados)
        return naoLidos(QStringLiteral("sem conexão com o banco de dados"));
    // the user's own row and whether the screen is in the catalogue at all
    TCrvQuery situacao(&BaseDados->DBConexao);
    // the data module's statement of the user's rights narrowed to this screen in this company:
    // every act starts here, and the rows of every screen in every company are not its business
    TCrvQuery direitos(&BaseDados->DBConexao);
    TCrvQuery* q = &direitos;
    try {
        if (!BaseDados->DBConexao.Connected())
            throw EDatabaseError(QStringLiteral("sem conexão com o banco de dados"));
        // read as last committed, in the connection's reading transaction: every act starts here,
        // an item at the counter included, and costs the server no transaction of its own
        const TLeituraNaConexao leitura(BaseDados->DBConexao);
        situacao.SetSQL(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM CAD_USUARIO WHERE CODIGO = :USUARIO) AS EXISTE, "
            "(SELECT FIRST 1 UPPER(TRIM(COALESCE(ATIVO, ''))) FROM CAD_USUARIO WHERE CODIGO = :USUARIO) AS ATIVO, "
            "(SELECT COUNT(*) FROM FORMULARIO WHERE NOME_FORMULARIO = :CLASSE) AS CATALOGADA, "
            "(SELECT FIRST 1 TRIM(TITULO_FORMULARIO) FROM FORMULARIO WHERE NOME_FORMULARIO = :CLASSE) AS TITULO "
            "FROM RDB$DATABASE"));
        situacao.ParamByName(QStringLiteral("USUARIO")).SetAsInteger(Usuario->ID());
        situacao.ParamByName(QStringLiteral("CLASSE")).SetAsString(classe);
        situacao.Open();
        // an act with no right of its own asks the user's standing alone, not every screen's rights
        if (!classe.isEmpty()) {
            q->SetSQL(BaseDados->QryConfiguraPermissao->SQL() +
                      QStringLiteral(" AND PERMISSAO_USUARIO.IDEMPRESA = :EMPRESA AND FORMULARIO.NOME_FORMULARIO = :CLASSE "
                                     "ORDER BY PERMISSAO_USUARIO.IDPERMISSAO_USUARIO"));
            q->ParamByName(QStringLiteral("IDUSUARIO")).SetAsInteger(Usuario->ID());
            q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
            q->ParamByName(QStringLiteral("CLASSE")).SetAsString(classe);
            q->Open();
        }
    } catch (const std::exception& e) {
        try {
            q->Close(); // what a failed read left is never taken for rights
        } catch (const std::exception&) {
        }
        GetLogError().LogException(QStringLiteral("Erro ao ler as permissões do usuário:"), e, lsError);
        const auto* erro = dynamic_cast<const EDatabaseError*>(&e);
        if (erro && erro->Tipo() == TTipoErroBanco::ConexaoPerdida) {
            TDireitosTela d = Recusados(erro->Mensagem());
            d.Queda = true;
            return d;
        }
        return naoLidos(erro ? erro->Mensagem() : MensagemDaExcecao(e));
    }
    g_quedaAvisada = false;
    // a user deactivated or deleted on any terminal loses everything at the next act
    if (situacao.FieldByName(QStringLiteral("EXISTE")).AsInteger() == 0)
        return Recusados(QStringLiteral("O usuário %1 não está mais cadastrado no sistema: nenhuma operação é permitida.\r\n"
                                        "Entre novamente com um usuário cadastrado.")
                             .arg(Usuario->Nome()));
    if (situacao.FieldByName(QStringLiteral("ATIVO")).AsString() == QLatin1String("NAO"))
        return Recusados(QStringLiteral("O usuário %1 está inativo: nenhuma operação é permitida.\r\n"
                                        "Por favor, informe ao administrador do sistema.")
                             .arg(Usuario->Nome()));
    // no screen named: the user's standing alone (an act with no right of its own)
    if (classe.isEmpty())
        return {};
    // a screen no rights row names grants nothing: a right nobody granted is never given
    if (situacao.FieldByName(QStringLiteral("CATALOGADA")).AsInteger() == 0)
        return Recusados(QStringLiteral("A tela \"%1\" não está no cadastro de permissões: nela nenhuma operação é "
                                        "permitida.\r\nEntre novamente no sistema para que ela seja cadastrada e peça a "
                                        "liberação ao administrador do sistema.")
                             .arg(classe));
    const QString titulo = situacao.FieldByName(QStringLiteral("TITULO")).AsString().trimmed();
    auto sim = [q](const char* coluna) {
        return q->FieldByName(QString::fromLatin1(coluna)).AsString() == QStringLiteral("SIM");
    };
    // only the company's own row counts: what other companies grant is theirs
    for (q->First(); !q->Eof(); q->Next()) {
        if (q->FieldByName(QStringLiteral("NOME_FORMULARIO")).AsString() != classe
            || q->FieldByName(QStringLiteral("IDEMPRESA")).AsInteger() != empresa)
            continue;
        TDireitosTela d;
        d.Visualizar = sim("PERMISSAO_VISUALIZAR");
        d.Incluir = sim("PERMISSAO_INCLUIR");
        d.Editar = sim("PERMISSAO_EDITAR");
        d.Excluir = sim("PERMISSAO_EXCLUIR");
        d.Titulo = q->FieldByName(QStringLiteral("TITULO_FORMULARIO")).AsString().trimmed();
        return d;
    }
    TDireitosTela d = Recusados(QStringLiteral("Você não tem permissões cadastradas na empresa %1 para \"%2\".\r\n"
                                               "Peça a liberação ao administrador do sistema.")
                                    .arg(empresa)
                                    .arg(titulo.isEmpty() ? classe : titulo));
    d.Titulo = titulo;
    return d;
}

void AvisarFalhaDireitos(const TDireitosTela& d)
{
    if (d.Queda)
        AvisarQuedaDoServidor(d.Falha);
    else
        MsgInforma(d.Falha, QStringLiteral("Acesso negado"));
}

void AvisarQuedaDoServidor(const QString& texto)
{
    if (g_quedaAvisada)
        return;
    g_quedaAvisada = true;
    GetLogError().Log(QStringLiteral("Conexão perdida: ") + texto, lsError);
    MsgInforma(texto, QStringLiteral("Conexão perdida"));
    // the same key press meets the outage again and again: the next one, back in the loop, says it again
    QTimer::singleShot(0, [] { g_quedaAvisada = false; });
}

QString ClasseDosDireitos(const QString& nome)
{
    static const QList<QPair<QString, QString>> kVinculadas = {
        {QStringLiteral("TFrmRelCtaReceber"), QStringLiteral("TFrmContaReceber")},
        // the sale screen's register and NFC-e dialogs: the register's and the NFC-e manager's
        {QStringLiteral("TFrmAbreCaixa"), QStringLiteral("TFrmCaixa")},
        {QStringLiteral("TFrmRetiradaPDV"), QStringLiteral("TFrmCaixa")},
        {QStringLiteral("TFrmReforcoCaixaPDV"), QStringLiteral("TFrmCaixa")},
        {QStringLiteral("TFrmManutencaoNFCePDV"), QStringLiteral("TFrmConsultaNFCe")},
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

bool AberturaPermitida(const QString& nome) { return AberturaPermitida(nome, Sistema->Empresa()); }

bool AberturaPermitida(const QString& nome, int empresa)
{
    const QString classe = ClasseDosDireitos(nome);
    const TDireitosTela d = DireitosTela(classe, empresa);
    if (d.Visualizar)
        return true;
    if (!d.Falha.isEmpty()) {
        AvisarFalhaDireitos(d);
        return false;
    }
    MsgInforma(QStringLiteral("Você não tem permissão para abrir a tela \"%1\".\r\n"
                              "Peça a liberação ao administrador do sistema.")
                   .arg(d.Titulo.isEmpty() ? classe : d.Titulo),
               QStringLiteral("Acesso negado"));
    return false;
}

bool AcaoPermitida(const QString& classe, TDireito direito) { return AcaoPermitida(classe, direito, Sistema->Empresa()); }

bool AcaoPermitida(const QString& classe, TDireito direito, int empresa)
{
    const TDireitosTela d = DireitosTela(classe, empresa);
    const bool permitida = direito == TDireito::Incluir ? d.Incluir : direito == TDireito::Editar ? d.Editar : d.Excluir;
    if (permitida)
        return true;
    if (!d.Falha.isEmpty()) {
        AvisarFalhaDireitos(d);
        return false;
    }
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
