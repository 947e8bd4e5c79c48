#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

#include "CrvQuery.h"

// The main data module: the program's single connection and the queries many
// screens share (this terminal's row, the company, the user's open cash
// register, the form catalogue and the user's permissions).
class TBaseDados : public QObject
{
    Q_OBJECT
public:
    explicit TBaseDados(QObject* parent = nullptr);
    ~TBaseDados() override;

    TCrvConexao DBConexao;
    TCrvQuery* QryTerminal;
    TCrvQuery* QryConsulta;
    TCrvQuery* QryEmpresa;
    TCrvQuery* QryParametros;
    TCrvQuery* QryConfiguraPermissao;
    TCrvQuery* QryFormularios;
    TCrvQuery* QryExecute;
    TCrvQuery* QryCaixaUsuario;
    TCrvQuery* QryNFCe_OFF;

    // This computer's name (host name, upper case, at most 15 characters).
    QString NomeTerminal;

    // Registers this computer in CONFIG_TERMINAIS, or refreshes its IP.
    void CriaTerminal();
    // Marks the connection as this computer's terminal and says whether another connection to
    // the database (another copy of the program, here or on a computer of the same name) already
    // holds that name.
    bool TerminalJaAberto();
    // Adds missing screens to FORMULARIO, then GravarPermissoesPadrao.
    void ReadFormsAndCreateGrants();
    // First access of a user with no rights rows at all (any company): "SIM" in the four
    // rights of every catalogued form, in the session's company. A user who has rows gets
    // none (a screen added later is granted by the administrator, never by the login).
    void GravarPermissoesPadrao();
    QString Getcomputer() const;
    // First non-loopback IPv4 address of this computer.
    static QString IPLocal();
};

// The ID of the logged user's open cash register on this terminal (the main data module's
// query, opened again), 0 when there is none.
int CaixaAbertoUsuario();

// The first access's rows: every catalogued screen, all four rights, for `usuario` in `empresa`
// (where he has no row for it). The caller holds the act that writes them (the login's own).
void GravarPermissoesPrimeiroAcesso(TCrvConexao& conexao, int usuario, int empresa);

// Global data module (created at start-up; null before).
extern TBaseDados* BaseDados;

// Screens subject to permissions, with their captions, as FORMULARIO lists them.
struct TFormularioCatalogo
{
    const char* Nome;
    const char* Titulo;
};
const QList<TFormularioCatalogo>& CatalogoFormularios();

// The cash voucher: the lines that ImprimirComprovante hands to the printer.
QStringList LinhasComprovante(const QString& titulo, const QString& texto);
// Where vouchers are printed (the point-of-sale text printer plugs in here).
using TImpressoraComprovante = std::function<void(const QStringList& linhas)>;
void DefinirImpressoraComprovante(TImpressoraComprovante impressora);
// Prints a voucher headed by the company's name, CNPJ, IE and address.
void ImprimirComprovante(const QString& titulo, const QString& texto);
