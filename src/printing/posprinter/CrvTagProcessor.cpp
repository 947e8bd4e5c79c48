/*
 * Walks a byte string from left to right, copying plain text and replacing each known tag with
 * what the handlers return. Single tags go through TraduzirTag; blocks go through
 * TraduzirTagBloco, which runs the scanner again on the content before its handler sees it. The
 * counter m_chamada holds the depth of these calls. The tag table must be filled before decoding,
 * since it alone decides what counts as a tag or a block.
 */
#include "CrvTagProcessor.h"

#include "DadoDispositivo.h"

void TCrvTag::SetNome(const QByteArray& nome)
{
    // AcharTag lower-cases only the name it is asked for, so the stored one must be normalised
    // here: " QRCode" is kept as "<qrcode>".
    QByteArray n = nome.trimmed().toLower();
    if (!n.startsWith('<'))
        n.prepend('<');
    if (!n.endsWith('>'))
        n.append('>');
    m_nome = n;
}

TCrvTag* TCrvTags::New()
{
    auto tag = std::make_unique<TCrvTag>();
    TCrvTag* p = tag.get();
    Add(std::move(tag));
    return p;
}

void TCrvTags::Add(std::unique_ptr<TCrvTag> tag)
{
    m_itens.push_back(std::move(tag));
    m_itens.back()->Sequencia = int(m_itens.size());
}

TCrvTag* TCrvTags::AcharTag(const QByteArray& nomeTag) const
{
    const QByteArray nome = nomeTag.toLower();
    for (const auto& t : m_itens)
        if (t->Nome() == nome)
            return t.get();
    return nullptr;
}

namespace {

// Next tag from `pos` (0-based): its start, and its text lower-cased; false when none.
bool AcharProximaTag(const QByteArray& s, qsizetype pos, qsizetype& inicio, QByteArray& tag)
{
    const qsizetype abre = s.indexOf('<', pos);
    if (abre < 0)
        return false;
    const qsizetype fecha = s.indexOf('>', abre + 1);
    if (fecha < 0)
        return false;
    // The last "<" before the ">" starts the tag.
    const qsizetype ultimo = s.lastIndexOf('<', fecha);
    // In "a < b <n>" the first "<" is at 2, but the tag reported is "<n>" at 6, and the caller
    // copies "a < b " as text.
    inicio = ultimo;
    tag = s.mid(ultimo, fecha - ultimo + 1).toLower();
    return true;
}

} // namespace

QByteArray TCrvTagProcessor::DecodificarTagsFormatacao(const QByteArray& texto)
{
    if (!TraduzirTags)
        return texto;

    struct Nivel {
        int& c;
        // The destructor undoes the count even when a handler throws; otherwise the next outermost
        // call would be taken for a nested one.
        explicit Nivel(int& ref) : c(ref) { ++c; }
        ~Nivel() { --c; }
    } nivel(m_chamada);

    // A nested call's output reaches the outer call as part of the block's translation, so
    // reporting it here too would deliver it twice.
    const bool externo = m_chamada == 1 && OnAdicionarBlocoResposta;
    QByteArray resultado;
    resultado.reserve(texto.size() + texto.size() / 4);
    auto anexar = [&](const QByteArray& pedaco) {
        resultado += pedaco;
        if (externo)
            OnAdicionarBlocoResposta(pedaco);
    };

    qsizetype pos = 0;
    qsizetype inicio = 0;
    QByteArray tag;
    while (AcharProximaTag(texto, pos, inicio, tag)) {
        anexar(texto.mid(pos, inicio - pos));
        const qsizetype fimTag = inicio + tag.size();
        const TCrvTag* t = Tags.AcharTag(tag);
        if (!t) {
            anexar(tag);
            pos = fimTag;
            continue;
        }
        if (!t->EhBloco) {
            anexar(TraduzirTag(tag));
            pos = fimTag;
            continue;
        }
        const QByteArray fechamento = "</" + tag.mid(1);
        qsizetype p = fimTag;
        qsizetype iniFecha = -1;
        QByteArray outra;
        while (AcharProximaTag(texto, p, iniFecha, outra)) {
            if (outra == fechamento)
                break;
            p = iniFecha + outra.size();
            // AcharProximaTag leaves its outputs untouched when it finds nothing, so this reset is
            // what marks the block as unclosed after the loop.
            iniFecha = -1;
        }
        if (iniFecha < 0) {
            pos = fimTag; // unclosed block: only its opening tag is lost
            continue;
        }
        anexar(TraduzirTagBloco(tag, texto.mid(fimTag, iniFecha - fimTag)));
        pos = iniFecha + fechamento.size();
    }
    anexar(texto.mid(pos));
    return resultado;
}

QByteArray TCrvTagProcessor::TraduzirTag(const QByteArray& tag)
{
    QByteArray r;
    if (!tag.isEmpty() && !IgnorarTags && OnTraduzirTag)
        OnTraduzirTag(tag, r);
    return r;
}

QByteArray TCrvTagProcessor::TraduzirTagBloco(const QByteArray& tag, const QByteArray& conteudo)
{
    // With IgnorarTags set, or inside "<ignorar_tags>", the content goes out undecoded;
    // TagsComoTexto depends on this.
    QByteArray r = conteudo;
    if (!tag.isEmpty() && !IgnorarTags && tag != "<ignorar_tags>") {
        const QByteArray decodificado = DecodificarTagsFormatacao(conteudo);
        r = decodificado;
        // The result already holds the decoded content, so a handler that leaves it alone keeps
        // the text.
        if (OnTraduzirTagBloco)
            OnTraduzirTagBloco(tag, decodificado, r);
    }
    return r;
}

void TCrvTagProcessor::RetornarTags(QStringList& lista, bool incluiAjuda) const
{
    lista.clear();
    for (int i = 0; i < Tags.Count(); ++i) {
        const TCrvTag* t = Tags[i];
        QString linha = QString::fromLatin1(t->Nome());
        if (incluiAjuda) {
            if (t->EhBloco)
                linha += QStringLiteral(" - Bloco");
            linha += QStringLiteral(" - ") + t->Ajuda;
        }
        lista << linha;
    }
}

void TCrvTagProcessor::AddTags(const QList<QByteArray>& tags, const QStringList& ajudas, bool tagEhBloco)
{
    for (int i = 0; i < tags.size(); ++i) {
        TCrvTag* t = Tags.New();
        t->SetNome(tags[i]);
        if (i < ajudas.size())
            t->Ajuda = ajudas[i];
        t->EhBloco = tagEhBloco;
    }
}

QByteArray TagsComoTexto(const QByteArray& dado)
{
    const QByteArray valor = DadoSemControles(dado);
    if (!valor.contains('<'))
        return valor;
    // For "a<b" the scanner meets "<</ignorar_tags>" after the opening tag, takes the last "<" as
    // the start of the closing tag, and so returns the first one as content.
    QByteArray r;
    r.reserve(valor.size() + 32);
    for (char c : valor) {
        if (c == '<')
            r += "<ignorar_tags><</ignorar_tags>";
        else
            r += c;
    }
    return r;
}
