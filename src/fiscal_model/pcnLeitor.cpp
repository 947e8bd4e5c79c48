/*
 * Loads fiscal XML and hands out its groups and field values by element name. CarregarXml rewrites
 * the parsed document into one canonical text plus an index of byte ranges; the extraction methods
 * cut a group out of the level above it, and the field methods read from Grupo, the group last
 * cut. While the text searched is still a buffer known to the index, lookups are binary searches
 * over positions; otherwise, as after CarregarArquivo, the same calls search for the tags as plain
 * text. Extraction must run from level 1 inwards, because level n is searched inside what level
 * n-1 holds. GroupStore and GroupRestore keep a stack for coming back to an earlier Grupo.
 */
#include "pcnLeitor.h"
#include "TrechoTexto.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QTime>

#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CrvException.h"
#include "CrvUtil.h"
#include "CrvXmlDocument.h"
#include "TextCodec.h"

// Elements of a canonical text: where each non-empty element starts, where its content
// starts and ends, and where it ends; lists of them by upper-case name in document order.
struct TLeitor::Indice {
    // All positions are byte offsets into the canonical text. For <a>x</a> at the very start: ini
    // 0, conteudo 3, fimConteudo 4, fim 8.
    struct Elemento {
        int ini;
        int conteudo;
        int fimConteudo;
        int fim;
        int nome; // exact-case name
    };
    // Holds indexes into elementos. They stay sorted by start position because an element is
    // registered when it opens, and the binary searches depend on that order.
    struct Lista {
        std::vector<int> itens;
        // Ids start at 0. A new list holds -1 until its first name is registered, and
        // Canonico::nome sets -2 once a second spelling turns up.
        int nomeExato = -1;      // the one exact-case spelling, or -1 when there are several
    };
    // Being transparent, together with equal_to<>, lets the maps be searched with a string_view
    // without building a std::string for each lookup.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    QByteArray texto;
    std::vector<Elemento> elementos;
    // Canonico keeps pointers to these lists while it fills the map. That works because
    // unordered_map does not move its elements when it grows.
    std::unordered_map<std::string, Lista, Hash, std::equal_to<>> porNome;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> nomesExatos;
};

namespace {

using Indice = TLeitor::Indice;

// Folds ASCII letters only. The bytes of accented UTF-8 characters pass unchanged, so the length
// never varies.
constexpr char maiuscula(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string maiusculas(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = maiuscula(c);
    return r;
}

// Returns a view of the same bytes, without copying. The unsigned casts matter: where char is
// signed, UTF-8 bytes from 0x80 up would compare as negative and be trimmed as blanks.
QByteArrayView aparado(QByteArrayView s)
{
    qsizetype i = 0, j = s.size();
    while (i < j && static_cast<unsigned char>(s[i]) <= 32)
        ++i;
    while (j > i && static_cast<unsigned char>(s[j - 1]) <= 32)
        --j;
    return s.sliced(i, j - i);
}

// ---- canonical form

class Canonico
{
public:
    explicit Canonico(Indice& ind) : I(ind) {}

    void Documento(xmlDocPtr doc, qsizetype tamanho)
    {
        // Just a size hint, with slack because escaping can lengthen the text: an input of 800
        // bytes reserves 964.
        out.reserve(static_cast<size_t>(tamanho + tamanho / 8 + 64));
        // Only the element at the top is written, so the XML declaration and any comments around
        // it do not reach the canonical text.
        for (xmlNodePtr n = doc->children; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE)
                elemento(n, nullptr);
        I.texto = QByteArray(out.data(), static_cast<qsizetype>(out.size()));
    }

private:
    struct NomeCache {
        Indice::Lista* lista;
        int exato;
    };
    Indice& I;
    std::string out;
    // Keyed by the address of the name, not its characters. The same name at two addresses merely
    // takes two entries that lead to the same list and id.
    std::unordered_map<const xmlChar*, NomeCache> cache;

    void bruto(const char* s, qsizetype n) { out.append(s, static_cast<size_t>(n)); }
    void bruto(const char* s) { out.append(s); }
    void bruto(const xmlChar* s) { out.append(reinterpret_cast<const char*>(s)); }

    // Copies the stretches between special characters in one go: a<b is appended as "a", "&lt;"
    // and "b". Double quotes are escaped in attributes only, where they would end the value.
    void escapado(const xmlChar* s, bool atributo)
    {
        if (!s)
            return;
        const char* p = reinterpret_cast<const char*>(s);
        const char* run = p;
        for (; *p; ++p) {
            const char* troca = nullptr;
            switch (*p) {
            case '&': troca = "&amp;"; break;
            case '<': troca = "&lt;"; break;
            case '>': troca = "&gt;"; break;
            case '"': troca = atributo ? "&quot;" : nullptr; break;
            default: break;
            }
            if (troca) {
                bruto(run, p - run);
                bruto(troca);
                run = p + 1;
            }
        }
        bruto(run, p - run);
    }

    // Gives each exact spelling an id and each upper-case name a list. Names differing only in
    // case share a list but keep separate ids, so rTexto can ignore case while extrair respects
    // it.
    NomeCache& nome(const xmlChar* n)
    {
        auto it = cache.find(n);
        if (it != cache.end())
            return it->second;
        const std::string_view exato(reinterpret_cast<const char*>(n));
        auto ex = I.nomesExatos.find(exato);
        if (ex == I.nomesExatos.end())
            ex = I.nomesExatos.emplace(std::string(exato), static_cast<int>(I.nomesExatos.size())).first;
        Indice::Lista& lista = I.porNome[maiusculas(exato)];
        // The first spelling claims the list. A different one marks it as mixed for good, which
        // turns off the direct jump to the n-th item in extrair.
        if (lista.itens.empty() && lista.nomeExato == -1)
            lista.nomeExato = ex->second;
        else if (lista.nomeExato != ex->second)
            lista.nomeExato = -2;
        return cache.emplace(n, NomeCache{&lista, ex->second}).first->second;
    }

    // A null namespace and an empty one count as the same, so an element without a namespace under
    // another such element gets no xmlns.
    static bool mesmoHref(const xmlChar* a, const xmlChar* b)
    {
        if (a == b)
            return true;
        if (!a || !b)
            return (!a || !*a) && (!b || !*b);
        return xmlStrEqual(a, b);
    }

    // Writes the element and, recursively, its children. Element prefixes are dropped, and xmlns
    // is written only where the namespace differs from `herdado`, the parent's; the result can be
    // searched by local name whatever prefixes the source used.
    void elemento(xmlNodePtr no, const xmlChar* herdado)
    {
        const int ini = static_cast<int>(out.size());
        bruto("<", 1);
        bruto(no->name);
        const xmlChar* href = no->ns ? no->ns->href : nullptr;
        if (!mesmoHref(href, herdado)) {
            bruto(" xmlns=\"");
            escapado(href, true);
            bruto("\"", 1);
        }
        for (xmlAttrPtr a = no->properties; a; a = a->next) {
            bruto(" ", 1);
            if (a->ns && a->ns->prefix) {
                bruto(a->ns->prefix);
                bruto(":", 1);
            }
            bruto(a->name);
            bruto("=\"", 2);
            for (xmlNodePtr v = a->children; v; v = v->next)
                if (v->type == XML_TEXT_NODE)
                    escapado(v->content, true);
            bruto("\"", 1);
        }
        // An element without children is written as <x/> and left out of the index, so lookups
        // treat it just like an absent one.
        if (!no->children) {
            bruto("/>", 2);
            return;
        }
        bruto(">", 1);
        NomeCache& n = nome(no->name);
        // The position is taken before the children are visited, which puts a parent ahead of its
        // descendants in elementos. The two end offsets stay 0 until the closing tag is written.
        const int indice = static_cast<int>(I.elementos.size());
        I.elementos.push_back({ini, static_cast<int>(out.size()), 0, 0, n.exato});
        n.lista->itens.push_back(indice);
        for (xmlNodePtr c = no->children; c; c = c->next) {
            // CDATA is written as ordinary escaped text, so readers meet a single form of content.
            switch (c->type) {
            case XML_ELEMENT_NODE: elemento(c, href); break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE: escapado(c->content, false); break;
            default: break; // comments and processing instructions are not content
            }
        }
        // Looked up again by index because the children may have made the vector reallocate, which
        // would leave an earlier reference dangling.
        Indice::Elemento& e = I.elementos[static_cast<size_t>(indice)];
        e.fimConteudo = static_cast<int>(out.size());
        bruto("</", 2);
        bruto(no->name);
        bruto(">", 1);
        I.elementos[static_cast<size_t>(indice)].fim = static_cast<int>(out.size());
    }
};

// First element of `lista` inside [a, b), or null.
const Indice::Elemento* primeiroEm(const Indice& ind, const Indice::Lista& lista, int a, int b)
{
    // Elements nest, so the first one starting at or after `a` either lies wholly inside the range
    // or starts beyond it. An element starting exactly at `a` counts, which means a group can find
    // itself by its own name.
    const auto& v = lista.itens;
    auto it = std::lower_bound(v.begin(), v.end(), a,
                               [&](int i, int pos) { return ind.elementos[static_cast<size_t>(i)].ini < pos; });
    if (it == v.end())
        return nullptr;
    const Indice::Elemento& e = ind.elementos[static_cast<size_t>(*it)];
    return e.fim <= b ? &e : nullptr;
}

const Indice::Lista* listaDe(const Indice& ind, QByteArrayView nome)
{
    // Folding the name into a stack buffer avoids an allocation per lookup. A name longer than 128
    // bytes is reported as not found.
    char buf[128];
    if (nome.size() > static_cast<qsizetype>(sizeof buf))
        return nullptr;
    for (qsizetype i = 0; i < nome.size(); ++i)
        buf[i] = maiuscula(nome[i]);
    const auto it = ind.porNome.find(std::string_view(buf, static_cast<size_t>(nome.size())));
    return it == ind.porNome.end() ? nullptr : &it->second;
}

// ---- plain text search (text not taken from an indexed document)

qsizetype acharSemCaixa(QByteArrayView s, QByteArrayView agulha, qsizetype de = 0)
{
    const qsizetype n = agulha.size();
    // An empty search text matches at the starting position, as long as that lies within the text.
    if (n == 0)
        return de <= s.size() ? de : -1;
    const char c0 = maiuscula(agulha[0]);
    for (qsizetype i = de; i + n <= s.size(); ++i) {
        if (maiuscula(s[i]) != c0)
            continue;
        qsizetype k = 1;
        while (k < n && maiuscula(s[i + k]) == maiuscula(agulha[k]))
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// Position of the closing tag of `fim` in `s` from `de`, and its length.
qsizetype acharFechamento(QByteArrayView s, const QByteArray& fim, qsizetype de, qsizetype& tamanho)
{
    // The form </x> is searched through the whole remainder before </x: is tried, where the given
    // name is a prefix. `tamanho` is set even when nothing is found.
    QByteArray t = "</" + fim + ">";
    qsizetype p = s.indexOf(t, de);
    if (p < 0) {
        t = "</" + fim + ":";
        p = s.indexOf(t, de);
    }
    tamanho = t.size();
    return p;
}

QByteArray tagTexto(const QString& s) { return s.trimmed().toUtf8(); }

// Cuts a fixed-position number: from 2024-05-31, start 6 and length 2 give 5. An empty or
// non-numeric part throws, naming the tag.
int parteNumerica(const QString& conteudo, int inicio, int tamanho, const QString& tag)
{
    // inicio is 1-based, as the layouts count characters
    const QString parte = conteudo.mid(inicio - 1, tamanho);
    bool ok = false;
    const int v = parte.toInt(&ok);
    if (!ok)
        throw ECrvException(QStringLiteral("'%1' não é um valor numérico válido (tag <%2>)").arg(parte, tag));
    return v;
}

// A part that is missing or blank counts as 0, so a date without a time reads as midnight.
// Anything else that is not a number still throws.
int parteOpcional(const QString& conteudo, int inicio, int tamanho, const QString& tag)
{
    const QString parte = conteudo.mid(inicio - 1, tamanho);
    if (parte.trimmed().isEmpty())
        return 0;
    return parteNumerica(conteudo, inicio, tamanho, tag);
}

// Days and clock time counted directly: never through the machine's zone, where a day
// when clocks go forward has no midnight.
TDateTime montar(int ano, int mes, int dia, int hora, int minuto, int segundo, const QString& tag)
{
    const QDate d(ano, mes, dia);
    const QTime h(hora, minuto, segundo);
    // Impossible values are refused rather than rolled over: 30 February, hour 24 and second 60
    // all throw.
    if (!d.isValid() || !h.isValid())
        throw ECrvException(QStringLiteral("Data ou hora inválida na tag <%1>").arg(tag));
    return ParaTDateTime(QDateTime(d, h, Qt::UTC));
}

TDateTime montarHora(int hora, int minuto, int segundo, const QString& tag)
{
    const QTime h(hora, minuto, segundo);
    if (!h.isValid())
        throw ECrvException(QStringLiteral("Hora inválida na tag <%1>").arg(tag));
    // A time alone is the fraction of a day: 06:00:00 is 21600000 / 86400000 = 0.25.
    return h.msecsSinceStartOfDay() / 86400000.0;
}

// Text that cannot be read as a number yields 0 and does not throw, unlike the date parts.
double lerDecimal(QString c, int casas, bool inteiroComoTexto)
{
    if (c.isEmpty())
        return 0;
    if (inteiroComoTexto) {
        // The digits carry no separator, so the last `casas` of them are the decimals. With 2
        // places, 1234 becomes 12.34, and 5 is padded to 05 and becomes .05.
        QString d = c.rightJustified(casas, QLatin1Char('0'));
        d.insert(d.size() - casas, QLatin1Char('.'));
        bool ok = false;
        const double v = d.toDouble(&ok);
        return ok ? v : 0;
    }
    // Only the last separator is the decimal one; earlier ones are thousands marks. 1.234,56 turns
    // into 1.234.56 and then 1234.56, while a lone 1.234 stays a little over one.
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype ultimo = c.lastIndexOf(QLatin1Char('.'));
    if (ultimo >= 0) {
        QString antes = c.left(ultimo);
        antes.remove(QLatin1Char('.'));
        c = antes + c.mid(ultimo);
    }
    bool ok = false;
    const double v = c.toDouble(&ok);
    return ok ? v : 0;
}

} // namespace

TLeitor::TLeitor()
{
    // Creates entries 0 to 10, which extrair indexes without resizing: 0 for the whole text and 1
    // to 10 for the groups.
    for (int i = 0; i <= 10; ++i)
        Nivel.append(QByteArray());
}

bool TLeitor::CarregarArquivo(const QString& CaminhoArquivo)
{
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw ECrvException(QStringLiteral("Não foi possível abrir o arquivo \"%1\"").arg(CaminhoArquivo));
    QByteArray dados = f.readAll();
    // Stripped before decoding, so the fallback below does not receive the byte order mark as
    // text.
    if (dados.startsWith("\xEF\xBB\xBF"))
        dados.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString texto = utf8.decode(dados);
    // One invalid sequence is enough for the whole file to be decoded again as Windows-1252; the
    // two encodings are not mixed.
    if (utf8.hasError())
        texto = DeWin1252(dados);
    // The pairs must go first, or the next step would turn each CR LF into two line breaks. Every
    // line, the last included, ends up with CR LF.
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!texto.isEmpty() && !texto.endsWith(QLatin1Char('\n')))
        texto += QLatin1Char('\n');
    texto.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // This text has no index, so later lookups take the plain search. Nivel and Grupo keep their
    // contents until the next extraction.
    Arquivo = texto.toUtf8();
    return true;
}

void TLeitor::CarregarXml(const QByteArray& xml)
{
    // The tree is freed on return. Nothing kept afterwards points into it: the index holds its own
    // copies of the names and offsets into its own text.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(CrvXmlLerDocumento(xml), xmlFreeDoc);
    auto indice = std::make_shared<Indice>();
    Canonico(*indice).Documento(doc.get(), xml.size());
    // Arquivo and the index now share one buffer, and that shared address is how indiceValido
    // knows they belong together. Replacing this by a deep copy would disable the index.
    Arquivo = indice->texto;
    m_indice = std::move(indice);
    // Ranges and groups of the previous document must go, since their offsets mean nothing in the
    // new text.
    for (Faixa& f : m_nivel)
        f = Faixa();
    m_grupo = Faixa();
    for (QByteArray& n : Nivel)
        n.clear();
    Grupo.clear();
}

const TLeitor::Indice* TLeitor::indiceValido() const
{
    // Comparing addresses is enough: the index keeps its buffer alive, so no other text can occupy
    // it, and writing to Arquivo detaches it to a new address.
    if (!m_indice || Arquivo.constData() != m_indice->texto.constData() || Arquivo.size() != m_indice->texto.size())
        return nullptr;
    return m_indice.get();
}

// The range of the indexed text that `texto` is: the whole text, or a group cut from it that
// is still what was cut (its bytes are compared, so a replaced group never borrows a range).
bool TLeitor::faixaDe(const QByteArray& texto, const Faixa& f, int& ini, int& fim) const
{
    const Indice* ind = indiceValido();
    if (!ind)
        return false;
    if (texto.constData() == Arquivo.constData() && texto.size() == Arquivo.size()) {
        ini = 0;
        fim = static_cast<int>(Arquivo.size());
        return true;
    }
    // Address and size decide, so an equal text in another buffer does not match and goes to the
    // plain search instead.
    auto confere = [&](const Faixa& c) {
        if (c.texto.isNull() || c.texto.constData() != texto.constData() || c.texto.size() != texto.size())
            return false;
        ini = c.ini;
        fim = c.fim;
        return true;
    };
    if (confere(f) || confere(m_grupo))
        return true;
    // Grupo may have been restored from an outer level after a deeper cut. Its range is then still
    // found here, provided that level has not been cut again.
    for (const Faixa& c : m_nivel)
        if (confere(c))
            return true;
    return false;
}

QByteArray TLeitor::rExtrai(int nivel, const QString& TagInicio, const QString& TagFim, int item)
{
    const QByteArray inicio = tagTexto(TagInicio);
    const QByteArray fim = tagTexto(TagFim);
    // Without a closing name the opening one serves for both.
    return extrair(nivel, inicio, fim.isEmpty() ? QByteArrayView(inicio) : QByteArrayView(fim), item);
}

QByteArray TLeitor::rGrupo(int nivel, QByteArrayView Tag, int item)
{
    const QByteArrayView t = aparado(Tag);
    return extrair(nivel, t, t, item);
}

// Finds the item-th element, counting from 1, inside level nivel-1 and stores it as Nivel[nivel]
// and Grupo. A miss returns empty and clears Grupo but leaves Nivel[nivel] as it was, so check the
// result before going deeper.
QByteArray TLeitor::extrair(int nivel, QByteArrayView inicio, QByteArrayView fim, int item)
{
    if (nivel < 1 || nivel > 10)
        throw ECrvException(QStringLiteral("Índice de lista fora dos limites (%1)").arg(nivel));
    // Level 0 is refreshed on each call, so a text assigned to Arquivo since the last one is
    // picked up.
    Nivel[0] = Arquivo;
    if (m_nivel[0].texto.constData() != Arquivo.constData() || m_nivel[0].texto.size() != Arquivo.size())
        m_nivel[0] = Faixa{Arquivo, 0, static_cast<int>(Arquivo.size())};
    Grupo.clear();
    m_grupo = Faixa();

    int a = 0, b = 0;
    // The opening may carry an attribute, as in det nItem="1"; the part before the space is the
    // element name.
    const qsizetype espaco = inicio.indexOf(' ');
    const QByteArrayView nome = espaco < 0 ? inicio : inicio.first(espaco);
    // The index serves only when the closing name equals the bare element name. A search by
    // attribute therefore has to pass det as TagFim along with det nItem="1" as TagInicio.
    if (fim == nome && !nome.isEmpty() && faixaDe(Nivel[nivel - 1], m_nivel[nivel - 1], a, b)) {
        const Indice& ind = *m_indice;
        const Indice::Lista* lista = listaDe(ind, nome);
        if (!lista)
            return QByteArray();
        // The list mixes spellings, but a group must match the exact case, so a spelling that
        // never occurs ends the search here.
        const auto ex = ind.nomesExatos.find(std::string_view(nome.data(), static_cast<size_t>(nome.size())));
        if (ex == ind.nomesExatos.end())
            return QByteArray();
        const int exato = ex->second;
        const auto& v = lista->itens;
        auto it = std::lower_bound(v.begin(), v.end(), a,
                                   [&](int i, int pos) { return ind.elementos[static_cast<size_t>(i)].ini < pos; });
        // the n-th element straight away when every element of the list is spelled alike
        const bool direto = espaco < 0 && lista->nomeExato == exato;
        // Compares with what is left before moving, so the iterator never passes the end. For item
        // 3 it advances by two.
        if (direto && item > 1)
            it = item - 1 < v.end() - it ? it + (item - 1) : v.end();
        // After a jump the count starts one short, so the element landed on is accepted at once:
        // for item 3 it goes from 2 to 3.
        int conta = direto ? item - 1 : 0;
        for (; it != v.end(); ++it) {
            const Indice::Elemento& e = ind.elementos[static_cast<size_t>(*it)];
            if (e.ini >= b || e.fim > b)
                break;
            if (e.nome != exato)
                continue;
            if (espaco >= 0) {
                // The opening tag without its <, up to and including the >. The comparison is
                // textual, so the attribute must come first in the tag and be written with double
                // quotes, as the canonical text does; an xmlns written on the element comes before
                // it.
                const QByteArrayView abre(Arquivo.constData() + e.ini + 1, e.conteudo - e.ini - 1);
                if (!abre.startsWith(inicio))
                    continue;
                // The match has to end where an attribute or the tag ends, so det nItem alone does
                // not match det nItem="1".
                const char depois = abre.size() > inicio.size() ? abre[inicio.size()] : '\0';
                if (depois != '>' && depois != ' ' && depois != '/')
                    continue;
            }
            if (++conta == item) {
                // The result, Nivel, Grupo and the stored ranges all share this one buffer, which
                // lets faixaDe recognise the group later by its address.
                const QByteArray resultado = Arquivo.mid(e.ini, e.fim - e.ini);
                Nivel[nivel] = resultado;
                Grupo = resultado;
                m_grupo = Faixa{resultado, e.ini, e.fim};
                m_nivel[nivel] = m_grupo;
                return resultado;
            }
        }
        return QByteArray();
    }

    // Plain text: cut by the tags themselves.
    const QByteArray& origem = Nivel[nivel - 1];
    const QByteArray fimTag = fim.toByteArray();
    QByteArrayView s(origem);
    qsizetype tam = 0;
    // Skips earlier items by their closing tags, so with nested elements of one name the inner
    // counts before the outer, whereas the index counts by opening tags. When closings run out,
    // the search after the loop fails too and the result is empty.
    for (int i = 1; i < item; ++i) {
        const qsizetype p = acharFechamento(s, fimTag, 0, tam);
        s = p >= 0 ? s.sliced(p + tam) : s.sliced(qMin(tam, s.size()));
    }
    qsizetype p = acharFechamento(s, fimTag, 0, tam);
    if (p < 0)
        return QByteArray();
    s.truncate(p + tam);

    const QByteArray abreTag = "<" + inicio.toByteArray();
    // The character after the name is part of the search, so det does not match <detalhe>. A tag
    // without attributes is preferred even if one with attributes comes earlier.
    qsizetype ini = s.indexOf(abreTag + ">");
    if (ini < 0)
        ini = s.indexOf(abreTag + " ");
    if (ini < 0)
        ini = s.indexOf(abreTag + ":");
    if (ini < 0)
        return QByteArray();

    p = acharFechamento(s, fimTag, ini, tam);
    if (p < 0)
        return QByteArray();
    QByteArrayView r = s.sliced(ini, p + tam - ini);
    while (!r.isEmpty() && static_cast<unsigned char>(r.back()) <= 32)
        r.chop(1);
    const QByteArray resultado = r.toByteArray();
    Nivel[nivel] = resultado;
    Grupo = resultado;
    // A group cut from plain text has no range in the index, so reads and deeper cuts inside it
    // also use the plain search.
    m_nivel[nivel] = Faixa();
    return resultado;
}

// Returns the trimmed content of the first element of that name in Grupo, ignoring case, with
// entities still escaped. If the stop element comes before it, the result is empty; this keeps a
// field missing from the group itself from being read out of a later subgroup.
QByteArray TLeitor::rTexto(QByteArrayView TAG, QByteArrayView TAGparada)
{
    const QByteArrayView tag = aparado(TAG);
    const QByteArrayView parada = aparado(TAGparada);
    int a = 0, b = 0;
    if (faixaDe(Grupo, m_grupo, a, b)) {
        const Indice& ind = *m_indice;
        const Indice::Lista* lista = listaDe(ind, tag);
        const Indice::Elemento* e = lista ? primeiroEm(ind, *lista, a, b) : nullptr;
        if (!e)
            return QByteArray();
        if (!parada.isEmpty()) {
            const Indice::Lista* lp = listaDe(ind, parada);
            const Indice::Elemento* p = lp ? primeiroEm(ind, *lp, a, b) : nullptr;
            if (p && e->ini > p->ini)
                return QByteArray();
        }
        return aparado(QByteArrayView(Arquivo.constData() + e->conteudo, e->fimConteudo - e->conteudo)).toByteArray();
    }

    const QByteArray abre = "<" + tag.toByteArray() + ">";
    const QByteArray fecha = "</" + tag.toByteArray() + ">";
    const qsizetype inicio = acharSemCaixa(Grupo, abre);
    qsizetype pos;
    if (!parada.isEmpty()) {
        pos = acharSemCaixa(Grupo, "<" + parada.toByteArray() + ">");
        // Without a stop element the limit falls on the field itself, so the check below lets it
        // through.
        if (pos < 0)
            pos = inicio;
    } else {
        pos = acharSemCaixa(Grupo, fecha);
    }
    // Covers a field after the stop element and also, when no stop is given, an opening tag that
    // has no closing one.
    if (inicio > pos)
        return QByteArray();
    qsizetype de;
    // The search above wants a tag without attributes. Otherwise the value is taken from just
    // after the last > before the limit: with no stop, <v x="1">5</v> still gives 5.
    if (inicio >= 0)
        de = inicio + abre.size();
    else
        de = pos >= 0 ? Grupo.lastIndexOf('>', pos - 1) + 1 : 0;
    const qsizetype ate = acharSemCaixa(Grupo, fecha);
    if (ate >= 0 && ate >= de && (inicio >= 0 || pos >= 0))
        return Grupo.mid(de, ate - de).trimmed();
    return QByteArray();
}

QVariant TLeitor::rCampo(TpcnTipoCampo Tipo, const QString& TAG, const QString& TAGparada)
{
    const QByteArray tag = tagTexto(TAG);
    const QString conteudo = QString::fromUtf8(rTexto(tag, tagTexto(TAGparada)));
    const QString tagNome = QString::fromUtf8(tag.toUpper());

    switch (Tipo) {
    case tcStr:
        return DesescaparXml(conteudo);
    case tcEsp:
        return conteudo;
    case tcInt:
    case tcInt64: {
        if (conteudo.isEmpty())
            return Tipo == tcInt ? QVariant(0) : QVariant(qint64(0));
        const QString d = SomenteDigitos(conteudo);
        bool ok = false;
        if (Tipo == tcInt) {
            // A number that does not fit gives 0: 3000000000 is lost under tcInt but read in full
            // under tcInt64.
            const int v = d.toInt(&ok);
            return ok ? v : 0;
        }
        const qint64 v = d.toLongLong(&ok);
        return ok ? v : qint64(0);
    }
    // The number of places matters only when FloatIsIntString is set. Otherwise the separator in
    // the text decides, and extra decimals are kept.
    case tcDe2: return lerDecimal(conteudo, 2, FloatIsIntString);
    case tcDe3: return lerDecimal(conteudo, 3, FloatIsIntString);
    case tcDe4: return lerDecimal(conteudo, 4, FloatIsIntString);
    case tcDe5: return lerDecimal(conteudo, 5, FloatIsIntString);
    case tcDe6: return lerDecimal(conteudo, 6, FloatIsIntString);
    case tcDe7: return lerDecimal(conteudo, 7, FloatIsIntString);
    case tcDe8: return lerDecimal(conteudo, 8, FloatIsIntString);
    case tcDe10: return lerDecimal(conteudo, 10, FloatIsIntString);
    // These types cannot be read and throw whatever the content, even for an absent field.
    case tcBoolStr:
    case tcStrOrig:
    case tcNumStr:
    case tcDe1:
        throw ECrvException(QStringLiteral("Tag <") + tagNome + QStringLiteral("> com conteúdo inválido. ") + TrechoDe(conteudo));
    default:
        break;
    }

    // From here on the values are dates and times. An absent one becomes 0.0, which as a TDateTime
    // is 1899-12-30.
    if (conteudo.isEmpty())
        return 0.0;
    const QString& c = conteudo;
    const QString& t = tagNome;
    // Parts are taken by position and the separators are not checked. The date forms are
    // 2024-05-31 for tcDat, 20240531 for tcDatCFe, 31/05/2024 for tcDatVcto and 31052024 for
    // tcDatBol.
    switch (Tipo) {
    case tcDat:
        return montar(parteNumerica(c, 1, 4, t), parteNumerica(c, 6, 2, t), parteNumerica(c, 9, 2, t), 0, 0, 0, t);
    case tcDatCFe:
        return montar(parteNumerica(c, 1, 4, t), parteNumerica(c, 5, 2, t), parteNumerica(c, 7, 2, t), 0, 0, 0, t);
    case tcDatVcto:
        return montar(parteNumerica(c, 7, 4, t), parteNumerica(c, 4, 2, t), parteNumerica(c, 1, 2, t), 0, 0, 0, t);
    case tcDatBol:
        return montar(parteNumerica(c, 5, 4, t), parteNumerica(c, 3, 2, t), parteNumerica(c, 1, 2, t), 0, 0, 0, t);
    case tcDatHor: {
        // Seconds are lenient: missing or unreadable ones count as 0, while unreadable hours or
        // minutes throw.
        auto segundo = [&](int pos) {
            bool ok = false;
            const int s = c.mid(pos - 1, 2).toInt(&ok);
            return ok ? s : 0;
        };
        if (c.contains(QLatin1Char('/'))) {
            const int ano = parteNumerica(c, 7, 4, t), mes = parteNumerica(c, 4, 2, t), dia = parteNumerica(c, 1, 2, t);
            // The eleventh character tells whether a separator stands between date and time: the
            // hour starts at 12 in 31/05/2024 10:20 and at 11 in 31/05/202410:20.
            const QChar onze = c.size() >= 11 ? c[10] : QChar();
            if (onze == QLatin1Char('T') || onze == QLatin1Char(' '))
                return montar(ano, mes, dia, parteOpcional(c, 12, 2, t), parteOpcional(c, 15, 2, t), segundo(18), t);
            return montar(ano, mes, dia, parteOpcional(c, 11, 2, t), parteOpcional(c, 14, 2, t), segundo(17), t);
        }
        // Whatever follows the seconds, such as the offset -03:00, is ignored, so the result is
        // the clock time as written.
        return montar(parteNumerica(c, 1, 4, t), parteNumerica(c, 6, 2, t), parteNumerica(c, 9, 2, t),
                      parteOpcional(c, 12, 2, t), parteOpcional(c, 15, 2, t), segundo(18), t);
    }
    case tcDatHorCFe:
        // All fourteen digits are required, as in 20240531102030; a shorter text throws.
        return montar(parteNumerica(c, 1, 4, t), parteNumerica(c, 5, 2, t), parteNumerica(c, 7, 2, t),
                      parteNumerica(c, 9, 2, t), parteNumerica(c, 11, 2, t), parteNumerica(c, 13, 2, t), t);
    case tcHor:
        return montarHora(parteNumerica(c, 1, 2, t), parteNumerica(c, 4, 2, t), parteNumerica(c, 7, 2, t), t);
    case tcHorCFe:
        return montarHora(parteNumerica(c, 1, 2, t), parteNumerica(c, 3, 2, t), parteNumerica(c, 5, 2, t), t);
    default:
        return conteudo;
    }
}

QString TLeitor::rCampoCNPJCPF(const QString& TAGparada)
{
    QString r = rCampo(tcStr, QStringLiteral("CNPJ"), TAGparada).toString();
    // CPF is read only when CNPJ is absent or blank, under the same stop element.
    if (r.trimmed().isEmpty())
        r = rCampo(tcStr, QStringLiteral("CPF"), TAGparada).toString();
    return r;
}

QString TLeitor::rAtributo(const QString& Atributo, const QString& Tag)
{
    const QByteArray atributo = Atributo.trimmed().toUtf8();
    if (atributo.isEmpty())
        return QString();
    // An empty Tag, or one not present in Grupo, gives -1, and the attribute is then taken from
    // anywhere in the group.
    const qsizetype t = Tag.isEmpty() ? -1 : Grupo.indexOf(Tag.toUtf8());

    QByteArray nome;
    // Looks for the name directly followed by = and, failing that, by a space, as in Id = "x".
    // `nome` keeps the form that matched, since its length tells where the value search begins.
    auto procurar = [&](qsizetype de) -> qsizetype {
        if (atributo.endsWith('=')) {
            nome = atributo;
            return Grupo.indexOf(nome, de);
        }
        nome = atributo + "=";
        qsizetype p = Grupo.indexOf(nome, de);
        if (p < 0) {
            nome = atributo + " ";
            p = Grupo.indexOf(nome, de);
        }
        return p;
    };
    qsizetype a = procurar(0);
    // A hit before the tag belongs to an earlier element, so the search is repeated from the tag
    // onwards.
    if (t >= 0 && a < t)
        a = procurar(t);
    if (a < 0)
        return QString();

    const QByteArray resto = Grupo.mid(a + nome.size()).trimmed();
    const qsizetype aspas = resto.indexOf('"');
    const qsizetype apostrofo = resto.indexOf('\'');
    qsizetype q;
    char marca;
    // Whichever quote comes first delimits the value, so the other kind may appear inside it, as
    // in "D'Oeste".
    if (apostrofo >= 0 && (aspas < 0 || apostrofo < aspas)) {
        q = apostrofo;
        marca = '\'';
    } else {
        q = aspas;
        marca = '"';
    }
    if (q < 0)
        return QString();
    const qsizetype q2 = resto.indexOf(marca, q + 1);
    if (q2 < 0)
        return QString();
    const QString valor = QString::fromUtf8(resto.mid(q + 1, q2 - q - 1));
    // Inside CDATA entities are literal text, so such a value is returned without decoding.
    if (valor.contains(QLatin1String("<![CDATA[")))
        return valor;
    return DesescaparXml(valor);
}

// The result is 1-based, with 0 for not found or an empty SubStr. Overlapping matches count: "aa"
// in "aaa" gives 2.
int TLeitor::PosLast(const QByteArray& SubStr, const QByteArray& S)
{
    if (SubStr.isEmpty())
        return 0;
    qsizetype ultimo = -1;
    qsizetype p = S.indexOf(SubStr);
    while (p >= 0) {
        ultimo = p;
        p = S.indexOf(SubStr, p + 1);
    }
    return static_cast<int>(ultimo + 1);
}

void TLeitor::GroupStore() { Group.append(Grupo); }

void TLeitor::GroupRestore(bool ARemoveLast)
{
    // With nothing stored, the whole text becomes the group again.
    if (Group.isEmpty()) {
        Grupo = Arquivo;
        return;
    }
    // Only Grupo comes back; Nivel stays as the last extraction left it. Passing false keeps the
    // entry, so the same group can be restored again.
    Grupo = Group.last();
    if (ARemoveLast)
        Group.removeLast();
}
