#include "CrvIBPTax.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "CrvConsultaWeb.h"
#include "TextCodec.h"

namespace {
constexpr int kColunas = 13;
}

TCrvIBPTaxRegistro& TCrvIBPTaxRegistros::New()
{
    m_itens.push_back(std::make_unique<TCrvIBPTaxRegistro>());
    return *m_itens.back();
}

TCrvIBPTaxRegistro& TCrvIBPTaxRegistros::Items(int i) const
{
    if (i < 0 || i >= Count())
        throw ECrvIBPTax(QStringLiteral("Índice da lista fora dos limites (%1)").arg(i));
    return *m_itens[static_cast<size_t>(i)];
}

QString TCrvIBPTax::Decodificar(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8.decode(bytes);
    if (!utf8.hasError())
        return texto;
    return DeWin1252(bytes);
}

QStringList TCrvIBPTax::Dividir(const QString& linha)
{
    QStringList colunas;
    const int n = static_cast<int>(linha.size());
    if (n == 0)
        return colunas;
    int i = 0;
    while (true) {
        QString coluna;
        if (i < n && linha[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (linha[i] == QLatin1Char('"')) {
                    if (i + 1 < n && linha[i + 1] == QLatin1Char('"')) {
                        coluna += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                coluna += linha[i++];
            }
            while (i < n && linha[i] != QLatin1Char(';'))
                coluna += linha[i++];
        } else {
            while (i < n && linha[i] != QLatin1Char(';'))
                coluna += linha[i++];
        }
        colunas << coluna;
        if (i >= n)
            break;
        ++i; // the ';'
        while (i < n && linha[i] <= QLatin1Char(' '))
            ++i;
        if (i >= n) { // a line ending in ';' has an empty last column
            colunas << QString();
            break;
        }
    }
    return colunas;
}

Currency TCrvIBPTax::LerAliquota(const QString& texto)
{
    QString t = texto.trimmed();
    const int ultimo = static_cast<int>(std::max(t.lastIndexOf(QLatin1Char('.')), t.lastIndexOf(QLatin1Char(','))));
    QString limpo;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (i == ultimo)
                limpo += QLatin1Char('.');
        } else {
            limpo += c;
        }
    }
    bool ok = false;
    const Currency v = Currency::ParseXml(limpo, &ok);
    return ok ? v : Currency();
}

void TCrvIBPTax::NotificarErro(const QString& linha, const QString& erro)
{
    if (OnErroImportacao)
        OnErroImportacao(linha, erro);
}

bool TCrvIBPTax::AbrirTabela(const QString& AFileName)
{
    if (!AFileName.trimmed().isEmpty()) {
        QFile f(AFileName);
        if (!f.exists() || !f.open(QIODevice::ReadOnly))
            throw ECrvIBPTax(QStringLiteral("Arquivo informado \"%1\" não encontrando!").arg(AFileName));
        return AbrirTabelaConteudo(f.readAll());
    }
    if (Arquivo.isEmpty()) {
        if (URLDownload.trimmed().isEmpty())
            throw ECrvIBPTax(QStringLiteral("URL para download da tabela IBPT não foi informada!"));
        DownloadTabela();
        return Itens.Count() > 0;
    }
    return LerItens() > 0;
}

bool TCrvIBPTax::AbrirTabelaConteudo(const QByteArray& conteudo)
{
    QString texto = Decodificar(conteudo);
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList linhas = texto.split(QLatin1Char('\n'));
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    Arquivo = linhas;
    return LerItens() > 0;
}

bool TCrvIBPTax::AbrirTabelaLinhas(const QStringList& linhas)
{
    Arquivo = linhas;
    return LerItens() > 0;
}

bool TCrvIBPTax::DownloadTabela()
{
    if (URLDownload.trimmed().isEmpty())
        throw ECrvIBPTax(QStringLiteral("URL do arquivo .csv não foi informado em \"URLDownload!\""));
    // a state's table is a few megabytes: streamed to a file, not held in memory as it arrives
    QTemporaryDir pasta;
    if (!pasta.isValid())
        throw ECrvIBPTax(QStringLiteral("Não foi possível criar a pasta temporária do download da tabela IBPT."));
    const QString arquivo = pasta.filePath(QStringLiteral("tabela-ibpt.csv"));
    const TRespostaWeb r = BaixarArquivoWeb(URLDownload.trimmed(), TimeOut, arquivo, kLimiteDownload);
    if (!r.Conectou)
        throw ECrvIBPTax(ErroSemResposta(r, QStringLiteral("a tabela IBPT"), QStringLiteral("endereço da tabela IBPT"), TimeOut));
    if (r.Status != 200)
        throw ECrvIBPTax(QStringLiteral("O endereço da tabela IBPT respondeu com erro (HTTP %1)").arg(r.Status));
    AbrirTabela(arquivo);
    return true;
}

int TCrvIBPTax::LerItens()
{
    if (Arquivo.isEmpty())
        throw ECrvIBPTax(QStringLiteral("Arquivo de itens não foi baixado!"));
    VersaoArquivo.clear();
    Fonte.clear();
    ChaveArquivo.clear();
    VigenciaInicio = QDate();
    VigenciaFim = QDate();
    Itens.Clear();
    // A header alone reads as no items.
    if (Arquivo.size() < 2)
        return 0;
    const QStringList primeira = Dividir(Arquivo[1].trimmed());
    if (primeira.size() == kColunas) {
        VigenciaInicio = QDate::fromString(primeira[8].trimmed(), QStringLiteral("dd/MM/yyyy"));
        VigenciaFim = QDate::fromString(primeira[9].trimmed(), QStringLiteral("dd/MM/yyyy"));
        ChaveArquivo = primeira[10];
        VersaoArquivo = primeira[11];
        Fonte = primeira[12];
    }
    for (int i = 1; i < Arquivo.size(); ++i) {
        const int numero = i; // data lines counted from 1
        const QString& linha = Arquivo[i];
        QStringList c = Dividir(linha.trimmed());
        if (c.size() != kColunas && linha.contains(QLatin1String("\"Ex\""))) {
            QString corrigida = linha;
            corrigida.replace(corrigida.indexOf(QLatin1String("\"Ex\"")), 4, QStringLiteral("Ex"));
            c = Dividir(corrigida.trimmed());
        }
        if (c.isEmpty())
            break;
        if (c.size() == kColunas) {
            if (c[2].trimmed().isEmpty()) {
                NotificarErro(linha, QStringLiteral("Linha %1: Registro inválido, registro em branco!").arg(numero));
                continue;
            }
            TCrvIBPTaxRegistro& r = Itens.New();
            r.NCM = c[0].trimmed();
            r.Excecao = c[1].trimmed();
            bool ok = false;
            const int tipo = c[2].trimmed().toInt(&ok);
            if (!ok) {
                NotificarErro(linha, QStringLiteral("Linha %1: '%2' não é um valor inteiro válido").arg(numero + 1).arg(c[2].trimmed()));
                continue;
            }
            r.Tabela = static_cast<TCrvIBPTaxTabela>(tipo);
            r.Descricao = c[3].trimmed();
            r.FederalNacional = LerAliquota(c[4]);
            r.FederalImportado = LerAliquota(c[5]);
            r.Estadual = LerAliquota(c[6]);
            r.Municipal = LerAliquota(c[7]);
        } else {
            NotificarErro(linha, QStringLiteral("Linha %1: Registro inválido, quantidade de colunas \"%2\" diferente do esperado \"%3\"!")
                                     .arg(numero)
                                     .arg(c.size())
                                     .arg(kColunas));
        }
    }
    return Itens.Count();
}
