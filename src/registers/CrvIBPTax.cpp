/*
 * Turns the IBPT table, from a file, a byte array, a list of lines or a download, into records.
 * File, byte and download input goes through `LerTabela`, which cuts the device into bounded
 * lines, settles each line's encoding and hands accepted records to a callback; lines already in
 * `Arquivo` go through `LerItens`. Both use `LerLinha`, so the rules for columns and rates are the
 * same. Each reading first clears the table-wide fields, which the first data line then fills.
 */
#include "CrvIBPTax.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "CrvConsultaWeb.h"
#include "TextCodec.h"
#include "TrechoTexto.h"

namespace {
constexpr int kColunas = 13;
}

// Records are held by pointer, so a reference returned here stays valid while the list grows,
// until `Clear`.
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

// A small scanner for quoted columns: `"a;b"; c;` gives three columns, `a;b`, `c` and an empty
// one. Only an empty text gives no columns, which `LerLinha` relies on to recognise the end of the
// table.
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
                    // Two quotes inside a quoted column stand for one; a single quote closes the
                    // column.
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
            // Text between the closing quote and the next ';' is kept as part of the column:
            // `"ab"cd;` gives `abcd`.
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
        // Blanks after a separator are skipped so that a quote following them still opens a quoted
        // column.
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
    // `lastIndexOf` gives -1 when the separator is absent, so the larger index is the decimal
    // separator, or -1 when there is none. In "1.234,5" it is 5: the dot at 1 is dropped, the
    // comma becomes a dot, and "1234.5" is parsed.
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
    // whoever shows it gets the start of a bad line, not all of it
    if (OnErroImportacao)
        OnErroImportacao(TrechoDe(linha), erro);
}

namespace {

// Lines of a device split at CR LF, LF or CR, read in blocks. Each byte is looked at once, and a
// line longer than `kLimiteLinha` keeps only its start (flagged), so a file of any shape is read
// in linear time with one bounded line in memory.
class TLinhasDispositivo
{
public:
    static constexpr qsizetype kLimiteLinha = 64 * 1024;

    explicit TLinhasDispositivo(QIODevice& d) : m_d(d) {}

    // Gives the next line without its break, or returns false at the end of the data. Each turn
    // searches the buffered bytes for a break; when none can be used, the buffer is compacted and
    // one more block is read. `longa` tells the caller that `linha` holds only the start of the
    // line.
    bool Proxima(QByteArray& linha, bool& longa)
    {
        while (true) {
            // Taken afresh in each turn, since the buffer is changed at the bottom of the loop.
            const char* inicio = m_buf.constData() + m_pos;
            const char* fim = m_buf.constData() + m_buf.size();
            // The search resumes after the bytes already examined, which keeps a line spread over
            // several blocks from being scanned again from its start.
            const char* quebra = std::find_if(inicio + m_varrido, fim, [](char c) { return c == '\r' || c == '\n'; });
            // a CR closing the block may be the first half of CR LF
            if (quebra != fim && !(*quebra == '\r' && quebra + 1 == fim && !m_fimDados)) {
                // `inicio` points into the buffer, so the line is copied out before the position
                // moves past it.
                Entregar(linha, longa, QByteArray(inicio, quebra - inicio));
                m_pos = quebra - m_buf.constData() + 1;
                if (*quebra == '\r' && quebra + 1 != fim && quebra[1] == '\n')
                    ++m_pos;
                return true;
            }
            if (m_fimDados) {
                // A last line without a break is still delivered, while a file ending in a break
                // gives no extra empty line. `m_longa` covers a long line whose start was set
                // aside and whose remaining bytes are gone from the buffer.
                if (m_pos >= m_buf.size() && !m_longa)
                    return false;
                Entregar(linha, longa, m_buf.mid(m_pos));
                m_pos = m_buf.size();
                return true;
            }
            // Delivered lines are removed only once no further complete line is found, so the
            // buffer is shifted once per block and not once per line.
            m_buf.remove(0, m_pos);
            m_pos = 0;
            // a CR left at the end is looked at again with the byte after it
            m_varrido = m_buf.endsWith('\r') ? m_buf.size() - 1 : m_buf.size();
            if (m_buf.size() > kLimiteLinha) {
                // keep the start of an endless line for the report, drop the rest as it comes
                if (!m_longa)
                    m_inicioLonga = m_buf.left(kLimiteLinha);
                m_longa = true;
                m_buf.clear();
                m_varrido = 0;
            }
            const QByteArray bloco = m_d.read(kBloco);
            // An empty read is taken as the end; the loop then turns once more to deliver what is
            // still buffered.
            if (bloco.isEmpty())
                m_fimDados = true;
            m_buf += bloco;
        }
    }

private:
    // Hands over a line and resets the scanning state for the next one. When the start of a long
    // line was set aside, that start is what the caller gets and `resto`, its tail, is dropped.
    void Entregar(QByteArray& linha, bool& longa, QByteArray&& resto)
    {
        m_varrido = 0;
        // A line can pass the limit without `m_longa` when its break arrives in the same block
        // that makes it too long; it is cut here.
        longa = m_longa || resto.size() > kLimiteLinha;
        if (m_longa) {
            linha = std::move(m_inicioLonga);
            m_inicioLonga.clear();
            m_longa = false;
        } else {
            linha = longa ? resto.left(kLimiteLinha) : std::move(resto);
        }
    }

    static constexpr qint64 kBloco = 64 * 1024;
    QIODevice& m_d;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qsizetype m_varrido = 0; // bytes after m_pos already known to hold no line break
    bool m_fimDados = false;
    bool m_longa = false;
    QByteArray m_inicioLonga;
};

// The first control byte of a line (tab aside), or -1.
int ByteDeControle(const QByteArray& linha)
{
    for (const char c : linha) {
        // `char` may be signed: without the cast, accented bytes from 0x80 up would be negative
        // and count as control bytes.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7F)
            return b;
    }
    return -1;
}

bool Utf8Valido(const QByteArray& bytes)
{
    // `decode` returns a lazy object; the conversion to QString is what runs the decoder, and only
    // then can `hasError` report anything.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8.decode(bytes));
    return !utf8.hasError();
}

} // namespace

// Chooses among three sources: the named file, the lines already in `Arquivo`, or the download
// when both are missing. The last one comes back here with the name of the downloaded file, which
// fills `Itens`.
bool TCrvIBPTax::AbrirTabela(const QString& AFileName)
{
    if (!AFileName.trimmed().isEmpty()) {
        // Emptied before the file is opened, so a missing file leaves no lines or items of an
        // earlier table behind.
        Arquivo.clear();
        Itens.Clear();
        LerArquivo(AFileName, [this](const TCrvIBPTaxRegistro& r) { Itens.New() = r; });
        return Itens.Count() > 0;
    }
    if (Arquivo.isEmpty()) {
        if (URLDownload.trimmed().isEmpty())
            throw ECrvIBPTax(QStringLiteral("URL para download da tabela IBPT não foi informada!"));
        DownloadTabela();
        return Itens.Count() > 0;
    }
    return LerItens() > 0;
}

int TCrvIBPTax::LerArquivo(const QString& arquivo, const std::function<void(const TCrvIBPTaxRegistro&)>& aoLer)
{
    QFile f(arquivo);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        throw ECrvIBPTax(QStringLiteral("Arquivo informado \"%1\" não encontrando!").arg(arquivo));
    return LerTabela(f, aoLer);
}

bool TCrvIBPTax::AbrirTabelaConteudo(const QByteArray& conteudo)
{
    // QBuffer takes a pointer to a non-const array, hence this local, which must outlive the
    // buffer.
    QByteArray bytes = conteudo; // shared, not copied
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    Arquivo.clear();
    Itens.Clear();
    LerTabela(b, [this](const TCrvIBPTaxRegistro& r) { Itens.New() = r; });
    return Itens.Count() > 0;
}

bool TCrvIBPTax::AbrirTabelaLinhas(const QStringList& linhas)
{
    // The lines stay in `Arquivo`, so `AbrirTabela` with a blank name can read them again. An
    // empty list raises in `LerItens`.
    Arquivo = linhas;
    return LerItens() > 0;
}

// Failures to create the folder, to connect or to get status 200 raise; true means the file was
// fetched and read, while the number of records is in `Itens`.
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
    // Must run before `pasta` goes out of scope, because QTemporaryDir deletes the folder and the
    // file with it.
    AbrirTabela(arquivo);
    return true;
}

void TCrvIBPTax::LimparCabecalho()
{
    VersaoArquivo.clear();
    Fonte.clear();
    ChaveArquivo.clear();
    VigenciaInicio = QDate();
    VigenciaFim = QDate();
}

int TCrvIBPTax::LerTabela(QIODevice& origem, const std::function<void(const TCrvIBPTaxRegistro&)>& aoLer)
{
    LimparCabecalho();
    // A BOM makes the file UTF-8 and a line that is not UTF-8 an error. Without one, each line is
    // UTF-8 when it decodes cleanly, else Windows-1252: a file edited in two programs keeps both.
    const bool bom = origem.peek(3) == QByteArray("\xEF\xBB\xBF");
    if (bom)
        origem.read(3);
    TLinhasDispositivo linhas(origem);
    QByteArray bytes;
    bool longa = false;
    int lidos = 0;
    // `numero` advances for rejected lines too, so the messages name the real line of the file,
    // counted from 1.
    for (int numero = 0; linhas.Proxima(bytes, longa); ++numero) {
        // Tested first: `bytes` holds only the start of such a line, so nothing further may be
        // concluded from it.
        if (longa) {
            NotificarErro(TrechoDe(bytes), QStringLiteral("Linha %1: Registro inválido, linha com mais de %2 caracteres!")
                                               .arg(numero + 1)
                                               .arg(TLinhasDispositivo::kLimiteLinha));
            continue;
        }
        const int controle = ByteDeControle(bytes);
        if (controle >= 0) {
            NotificarErro(DeWin1252(bytes),
                          QStringLiteral("Linha %1: Registro inválido, caractere de controle (código %2) na linha!")
                              .arg(numero + 1)
                              .arg(controle));
            continue;
        }
        const bool utf8 = Utf8Valido(bytes);
        if (bom && !utf8) {
            NotificarErro(DeWin1252(bytes),
                          QStringLiteral("Linha %1: Registro inválido, texto fora da codificação UTF-8 do arquivo!").arg(numero + 1));
            continue;
        }
        // A fresh record for each line, so no field of the previous one can remain.
        TCrvIBPTaxRegistro r;
        const TLinhaLida l = LerLinha(numero, utf8 ? QString::fromUtf8(bytes) : DeWin1252(bytes), r);
        if (l == TLinhaLida::Fim) {
            int depois = 0;
            // The rest of the device is read only to count its non-blank lines for the warning.
            while (linhas.Proxima(bytes, longa))
                depois += bytes.trimmed().isEmpty() ? 0 : 1;
            AvisarLinhasNaoLidas(numero, depois);
            break;
        }
        if (l == TLinhaLida::Item) {
            // the reader may refuse one line (a field longer than its column): that line is
            // reported, the others are read on
            try {
                aoLer(r);
                // Reached only when `aoLer` did not raise, so refused records are left out of the
                // returned count.
                ++lidos;
            } catch (const ECrvIBPTax& e) {
                NotificarErro(utf8 ? QString::fromUtf8(bytes) : DeWin1252(bytes),
                              QStringLiteral("Linha %1: %2").arg(numero + 1).arg(e.Message()));
            }
        }
    }
    return lidos;
}

// Parses the lines held in `Arquivo` by the same line rules, replacing the items and table-wide
// fields of an earlier reading. Without lines it raises before anything is cleared.
int TCrvIBPTax::LerItens()
{
    if (Arquivo.isEmpty())
        throw ECrvIBPTax(QStringLiteral("Arquivo de itens não foi baixado!"));
    LimparCabecalho();
    Itens.Clear();
    for (int i = 0; i < Arquivo.size(); ++i) {
        TCrvIBPTaxRegistro r;
        const TLinhaLida l = LerLinha(i, Arquivo[i], r);
        if (l == TLinhaLida::Fim) {
            const auto resto = Arquivo.mid(i + 1);
            AvisarLinhasNaoLidas(i, int(std::count_if(resto.begin(), resto.end(), [](const QString& t) { return !t.trimmed().isEmpty(); })));
            break;
        }
        if (l == TLinhaLida::Item)
            Itens.New() = r;
    }
    return Itens.Count();
}

// A blank line ends the table: the lines after it are not read, and the list of errors says so.
void TCrvIBPTax::AvisarLinhasNaoLidas(int numero, int depois)
{
    if (depois > 0)
        NotificarErro(QString(), QStringLiteral("Linha %1: Registro em branco, fim da tabela; linhas seguintes não lidas: %2!")
                                     .arg(numero + 1)
                                     .arg(depois));
}

// Classifies one line: `Ignorada` for the header and reported lines, `Fim` for a blank one, `Item`
// when `r` is to be kept.
TCrvIBPTax::TLinhaLida TCrvIBPTax::LerLinha(int numero, const QString& linha, TCrvIBPTaxRegistro& r)
{
    if (numero == 0)
        return TLinhaLida::Ignorada; // the header
    QStringList c = Dividir(linha.trimmed());
    // Validity dates, key, version and source repeat on the rows, so they are taken from the first
    // data line alone. A date in another format gives an invalid QDate.
    if (numero == 1 && c.size() == kColunas) {
        VigenciaInicio = QDate::fromString(c[8].trimmed(), QStringLiteral("dd/MM/yyyy"));
        VigenciaFim = QDate::fromString(c[9].trimmed(), QStringLiteral("dd/MM/yyyy"));
        ChaveArquivo = c[10];
        VersaoArquivo = c[11];
        Fonte = c[12];
    }
    // Undoubled quotes around Ex inside a quoted description close the column early: `"A "Ex" b;
    // c"` would split at the inner ';'. Dropping that pair and splitting again gives the single
    // column `A Ex b; c`. Only the first occurrence is replaced.
    if (c.size() != kColunas && linha.contains(QLatin1String("\"Ex\""))) {
        QString corrigida = linha;
        corrigida.replace(corrigida.indexOf(QLatin1String("\"Ex\"")), 4, QStringLiteral("Ex"));
        c = Dividir(corrigida.trimmed());
    }
    if (c.isEmpty())
        return TLinhaLida::Fim;
    if (c.size() != kColunas) {
        NotificarErro(linha, QStringLiteral("Linha %1: Registro inválido, quantidade de colunas \"%2\" diferente do esperado \"%3\"!")
                                 .arg(numero + 1)
                                 .arg(c.size())
                                 .arg(kColunas));
        return TLinhaLida::Ignorada;
    }
    if (c[2].trimmed().isEmpty()) {
        NotificarErro(linha, QStringLiteral("Linha %1: Registro inválido, registro em branco!").arg(numero + 1));
        return TLinhaLida::Ignorada;
    }
    // Line, code and exception are set before the table number is converted, so they are what a
    // record with an unreadable number keeps; its rates stay at 0.
    r.Linha = numero + 1;
    r.NCM = c[0].trimmed();
    r.Excecao = c[1].trimmed();
    bool ok = false;
    const int tipo = c[2].trimmed().toInt(&ok);
    if (!ok) {
        // the item stays with what was read before the failure
        NotificarErro(linha, QStringLiteral("Linha %1: '%2' não é um valor inteiro válido").arg(numero + 1).arg(c[2].trimmed()));
        return TLinhaLida::Item;
    }
    r.Tabela = static_cast<TCrvIBPTaxTabela>(tipo);
    r.Descricao = c[3].trimmed();
    r.FederalNacional = LerAliquota(c[4]);
    r.FederalImportado = LerAliquota(c[5]);
    r.Estadual = LerAliquota(c[6]);
    r.Municipal = LerAliquota(c[7]);
    return TLinhaLida::Item;
}
