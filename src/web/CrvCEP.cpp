/*
 * Looks up one postcode and turns the JSON answer into at most one address. BuscarPorCEP checks
 * the settings and the digits before any network traffic, fetches through ConsultarWeb, which
 * blocks until the answer or the time-out, and then sorts the outcome into an exception, an empty
 * list or one entry. The signal goes out once the list is final, so a slot can read Enderecos
 * directly.
 */
#include "CrvCEP.h"

#include <QStringList>

#include "CrvConsultaWeb.h"
#include "CrvUtil.h"
#include "CrvValidador.h"

namespace {

// Accented and plain spellings are both listed because the comparison ignores case but not
// accents. Entries are single words: only the first word of the street is tested.
const char* const kTiposLogradouro[] = {
    "Rua", "Avenida", "Av.", "Travessa", "Praça", "Praca", "Alameda", "Rodovia", "Estrada",
    "Largo", "Viela", "Beco", "Ladeira", "Vila", "Quadra", "Via", "Passagem", "Viaduto",
    "Servidão", "Servidao", "Setor", "Conjunto", "Acesso", "Caminho", "Trevo", "Ponte",
    "Marginal", "Parque", "Esplanada", "Loteamento", "Residencial", "Condomínio", "Condominio",
};

// The service gives the street with its type in front ("Praça da Sé"); the address record
// keeps them apart so that "type + blank + street" reads as the original.
void SepararTipo(const QString& rua, QString& tipo, QString& logradouro)
{
    const qsizetype espaco = rua.indexOf(QLatin1Char(' '));
    if (espaco > 0) {
        const QString primeira = rua.left(espaco);
        for (const char* t : kTiposLogradouro) {
            if (primeira.compare(QString::fromUtf8(t), Qt::CaseInsensitive) == 0) {
                // The type keeps the service's spelling: "AV. Paulista" gives "AV." and
                // "Paulista".
                tipo = primeira;
                logradouro = rua.mid(espaco + 1).trimmed();
                return;
            }
        }
    }
    // With no blank, or an unlisted first word, the whole text stays in the street: "Rua" alone is
    // not taken as a type.
    tipo.clear();
    logradouro = rua;
}

} // namespace

TCrvCEP::TCrvCEP(QObject* parent)
    : QObject(parent), URLBase(URLConfigurada(QStringLiteral("URLCEP"), URLPadrao()))
{
}

QString TCrvCEP::URLPadrao()
{
    return QStringLiteral("https://opencep.com/v1/");
}

int TCrvCEP::BuscarPorCEP(const QString& cep)
{
    // Cleared before the checks, so a failed search does not leave the previous address behind.
    Enderecos.clear();
    if (WebService != wsOpenCep)
        throw ECrvCEPException(QStringLiteral("Nenhum serviço de consulta de CEP definido"));
    // "01001-000" becomes "01001000", and only these digits are added to the service address.
    const QString digitos = SomenteDigitos(cep);
    if (!ValidarCEP(cep) || digitos.size() != 8)
        throw ECrvCEPException(QStringLiteral("CEP inválido: \"%1\"").arg(cep.trimmed()));

    const TRespostaWeb r = ConsultarWeb(ComBarraFinal(URLBase) + digitos, TimeOut, ArquivoCA);
    if (!r.Conectou)
        throw ECrvCEPException(ErroSemResposta(r, QStringLiteral("o CEP"), QStringLiteral("serviço de CEP"), TimeOut));
    if (r.Status == 404) {
        // Unknown postcode: an answer without addresses.
        emit BuscaEfetuada();
        return 0;
    }
    if (r.Status != 200)
        throw ECrvCEPException(QStringLiteral("O serviço de CEP respondeu com erro (HTTP %1)").arg(r.Status));

    bool ok = false;
    const QJsonObject obj = LerObjetoJson(r.Corpo, &ok);
    if (!ok)
        throw ECrvCEPException(QStringLiteral("Resposta inválida do serviço de CEP"));
    // Some answers report "not found" inside a 200.
    const bool semEndereco = obj.contains(QStringLiteral("erro")) || obj.contains(QStringLiteral("error"));
    if (!semEndereco) {
        TCrvCEPEndereco e;
        e.CEP = FormatarCEP(TextoJson(obj, QStringLiteral("cep")));
        SepararTipo(TextoJson(obj, QStringLiteral("logradouro")), e.Tipo_Logradouro, e.Logradouro);
        e.Complemento = TextoJson(obj, QStringLiteral("complemento"));
        e.Bairro = TextoJson(obj, QStringLiteral("bairro"));
        e.Municipio = TextoJson(obj, QStringLiteral("localidade"));
        e.UF = TextoJson(obj, QStringLiteral("uf")).toUpper();
        if (PesquisarIBGE)
            e.CodigoIBGE = TextoJson(obj, QStringLiteral("ibge"));
        // A JSON object with none of these fields is no address; throwing before the append keeps
        // the list empty.
        if (e.CEP.isEmpty() && e.Municipio.isEmpty() && e.UF.isEmpty())
            throw ECrvCEPException(QStringLiteral("Resposta inválida do serviço de CEP"));
        Enderecos.append(e);
    }
    emit BuscaEfetuada();
    return int(Enderecos.size());
}
