/*
 * Builds the municipality table by joining two CSV resources on the state code, then answers
 * searches by scanning it from end to end. The table is shared by the whole process, while each
 * search object keeps its own result list, emptied at the start of every search.
 */
#include "CrvIBGE.h"

#include <QFile>
#include <QHash>

#include "CrvException.h"
#include "CrvUtil.h"

// Stays outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside one.
static void IniciarRecursoIBGE() { Q_INIT_RESOURCE(CrvIBGE); }

namespace {

QList<QByteArray> Campos(const QByteArray& linha)
{
    // The IBGE files carry no quoted fields.
    return linha.trimmed().split(',');
}

QByteArray LerRecurso(const QString& nome)
{
    QFile f(QStringLiteral(":/ibge/") + nome);
    if (!f.open(QIODevice::ReadOnly))
        throw ECrvException(QStringLiteral("Tabela de municípios do IBGE indisponível (%1).").arg(nome));
    QByteArray dados = f.readAll();
    if (dados.startsWith("\xEF\xBB\xBF"))
        dados.remove(0, 3);
    return dados;
}

QList<TCrvIBGECidade> Carregar()
{
    IniciarRecursoIBGE();
    QHash<int, QString> ufs;
    const QList<QByteArray> linhasUF = LerRecurso(QStringLiteral("estados.csv")).split('\n');
    // Row 0 is the column header in both files.
    for (qsizetype i = 1; i < linhasUF.size(); ++i) {
        const QList<QByteArray> c = Campos(linhasUF[i]);
        if (c.size() >= 2)
            ufs.insert(c[0].toInt(), QString::fromUtf8(c[1]));
    }
    QList<TCrvIBGECidade> tabela;
    const QList<QByteArray> linhas = LerRecurso(QStringLiteral("municipios.csv")).split('\n');
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const QList<QByteArray> c = Campos(linhas[i]);
        // Column 5 is read below, so six fields are needed; the empty piece after a final line
        // feed is dropped here too.
        if (c.size() < 6)
            continue;
        TCrvIBGECidade cidade;
        cidade.CodMunicipio = c[0].toInt();
        cidade.Municipio = QString::fromUtf8(c[1]);
        cidade.CodUF = c[5].toInt();
        cidade.UF = ufs.value(cidade.CodUF);
        tabela.append(cidade);
    }
    if (tabela.isEmpty())
        throw ECrvException(QStringLiteral("Tabela de municípios do IBGE vazia."));
    return tabela;
}

QString ChaveNome(const QString& nome)
{
    return RemoverAcentos(nome).trimmed().toUpper();
}

} // namespace

const QList<TCrvIBGECidade>& TCrvIBGE::Tabela()
{
    // Loaded once, even with several threads; if Carregar throws, the next call tries again.
    static const QList<TCrvIBGECidade> tabela = Carregar();
    return tabela;
}

int TCrvIBGE::BuscarPorCodigo(int codigo)
{
    m_cidades.clear();
    for (const TCrvIBGECidade& c : Tabela())
        if (c.CodMunicipio == codigo)
            m_cidades.append(c);
    return static_cast<int>(m_cidades.size());
}

int TCrvIBGE::BuscarPorNome(const QString& cidade, const QString& uf, bool exata)
{
    m_cidades.clear();
    const QString procurado = ChaveNome(cidade);
    const QString estado = uf.trimmed().toUpper();
    for (const TCrvIBGECidade& c : Tabela()) {
        if (!estado.isEmpty() && c.UF != estado)
            continue;
        // Both names go through ChaveNome, so "são paulo" finds "São Paulo". With `exata` false an
        // empty name matches every municipality of the state.
        const QString nome = ChaveNome(c.Municipio);
        if (exata ? nome == procurado : nome.startsWith(procurado))
            m_cidades.append(c);
    }
    return static_cast<int>(m_cidades.size());
}
