/*
 * Finds where the fields of a cheque are printed, by bank number. Construction reads no layout:
 * the first FindPosCheque calls Load, which takes the INI file on disk or else the built-in
 * resource, fills the list and settles which bank is the default. SetFileName only marks the list
 * as stale, and the next search reloads it.
 */
#include "posprinter/CrvPosCheques.h"

#include <QFileInfo>

#include "CaravoRoot.h"
#include "CrvException.h"
#include "IniFile.h"

// A linker can drop the resource's automatic registration when it sits in a static library, hence
// the explicit call. The macro must be used outside any namespace, which this free function
// ensures.
static void IniciarRecursoCheques() { Q_INIT_RESOURCE(CrvPosCheque); }

TCrvPosCheques::TCrvPosCheques(const QString& arquivoIni, const QString& recurso)
{
    IniciarRecursoCheques();
    m_arquivo = arquivoIni.isEmpty() ? PastaExecutavel() + QStringLiteral("CrvPosCheque.ini") : arquivoIni;
    if (!recurso.isEmpty())
        ResourceName = recurso;
    Limpar();
}

void TCrvPosCheques::SetFileName(const QString& nome)
{
    if (nome == m_arquivo)
        return;
    // Thrown before any member changes, so the previous file and its loaded layouts stay in use.
    if (!nome.isEmpty() && !QFileInfo(nome).isFile())
        throw ECrvException(QStringLiteral("Arquivo: %1 não encontrado").arg(nome));
    m_arquivo = nome;
    m_carregado = false;
}

void TCrvPosCheques::Limpar()
{
    m_itens.clear();
    Dimensao = QPoint(154, 93);
    BancoPadrao = 0;
}

// "145, 60" gives (145, 60) and "12" gives (12, 0); "1,2,3" gives (1, 0), because the second part
// "2,3" is not a number.
QPoint TCrvPosCheques::LerPonto(const QString& texto)
{
    const int virgula = texto.indexOf(QLatin1Char(','));
    const QString xs = virgula < 0 ? texto : texto.left(virgula);
    const QString ys = virgula < 0 ? QString() : texto.mid(virgula + 1);
    return QPoint(xs.trimmed().toInt(), ys.trimmed().toInt());
}

void TCrvPosCheques::Load()
{
    Limpar();
    QString origem;
    if (!m_arquivo.isEmpty() && QFileInfo(m_arquivo).isFile())
        origem = m_arquivo;
    else if (QFileInfo::exists(QStringLiteral(":/%1/%1.ini").arg(ResourceName)))
        origem = QStringLiteral(":/%1/%1.ini").arg(ResourceName);
    // Set before the throw, so a failed load is reported once: later searches do not try again and
    // find an empty list, until SetFileName names another file or Load is called directly.
    m_carregado = true;
    if (origem.isEmpty())
        throw ECrvException(QStringLiteral("Erro ao carregar Posições de Cheques"));
    const TIniFile ini(origem);
    Dimensao = LerPonto(ini.ReadString(QStringLiteral("Cheque"), QStringLiteral("Dimensao"), QStringLiteral("154,93")));
    BancoPadrao = ini.ReadInteger(QStringLiteral("Cheque"), QStringLiteral("BancoPadrao"), 0);
    for (const QString& secao : ini.ReadSections()) {
        bool ok = false;
        const int banco = secao.trimmed().toInt(&ok);
        // Leaves out "Cheque", which holds the general settings, and any other section whose name
        // is not a positive bank number.
        if (!ok || banco <= 0)
            continue;
        TCrvPosCheque c;
        c.CodBanco = banco;
        const auto ponto = [&](const char* chave) { return LerPonto(ini.ReadString(secao, QString::fromLatin1(chave))); };
        c.Nome = ini.ReadString(secao, QStringLiteral("Nome"));
        c.Valor = ponto("Valor");
        c.Extenso = ponto("Extenso");
        c.Favorecido = ponto("Favorecido");
        c.Cidade = ponto("Cidade");
        c.Dia = ponto("Dia");
        c.Mes = ponto("Mes");
        c.Ano = ponto("Ano");
        c.Complemento = ponto("Complemento");
        m_itens << c;
    }
    // From here BancoPadrao is made to match an entry. If its bank has no section, the first bank
    // read takes its place; with no bank at all, a fixed layout is added whose CodBanco stays 0,
    // the same value BancoPadrao is given.
    for (const TCrvPosCheque& c : m_itens)
        if (c.CodBanco == BancoPadrao)
            return;
    if (!m_itens.isEmpty()) {
        BancoPadrao = m_itens.first().CodBanco;
        return;
    }
    BancoPadrao = 0;
    TCrvPosCheque padrao;
    padrao.Nome = QStringLiteral("PADRAO");
    padrao.Valor = {43, 63};
    padrao.Extenso = {145, 60};
    padrao.Favorecido = {165, 45};
    padrao.Cidade = {100, 38};
    padrao.Dia = {70, 38};
    padrao.Mes = {55, 38};
    padrao.Ano = {17, 38};
    padrao.Complemento = {165, 10};
    m_itens.prepend(padrao);
}

// The pointer refers to an element of m_itens, so it is valid only until the next Load. When a
// bank number occurs twice, the first entry wins.
const TCrvPosCheque* TCrvPosCheques::FindPosCheque(int codBanco, bool usaPadraoSeNaoAchar)
{
    if (!m_carregado)
        Load();
    for (const TCrvPosCheque& c : m_itens)
        if (c.CodBanco == codBanco)
            return &c;
    if (usaPadraoSeNaoAchar)
        for (const TCrvPosCheque& c : m_itens)
            if (c.CodBanco == BancoPadrao)
                return &c;
    return nullptr;
}
