/*
 * Fetches a company's registry entry by CNPJ and spreads it over the object's public fields.
 * Consulta validates the number before any network traffic, turns transport and HTTP failures into
 * exceptions, and then reads the answer. The company name sits at the top level of the JSON, while
 * the address, contacts and opening date come from the nested "estabelecimento" object.
 */
#include "CrvConsultaCNPJ.h"

#include <QJsonObject>

#include "CrvConsultaWeb.h"
#include "CrvUtil.h"
#include "CrvValidador.h"

namespace {

// "detalhes" (or "titulo") of an error answer, when the body carries one.
QString DetalheErro(const QByteArray& corpo)
{
    // A body that is not a JSON object, such as an HTML error page, yields no detail and the
    // caller's message goes out without one.
    bool ok = false;
    const QJsonObject obj = LerObjetoJson(corpo, &ok);
    if (!ok)
        return {};
    QString d = TextoJson(obj, QStringLiteral("detalhes"));
    if (d.isEmpty())
        d = TextoJson(obj, QStringLiteral("titulo"));
    // Cut to 300 characters so that a long service text cannot swell the message.
    return d.left(300);
}

} // namespace

TCrvConsultaCNPJ::TCrvConsultaCNPJ()
    : URLBase(URLConfigurada(QStringLiteral("URLCNPJ"), URLPadrao()))
{
}

QString TCrvConsultaCNPJ::URLPadrao()
{
    return QStringLiteral("https://publica.cnpj.ws/cnpj/");
}

// Has to name each result field: one left out would carry the previous company's value into the
// next look-up. The settings are not touched.
void TCrvConsultaCNPJ::Limpar()
{
    CNPJ.clear();
    RazaoSocial.clear();
    Fantasia.clear();
    Endereco.clear();
    Numero.clear();
    Complemento.clear();
    Cidade.clear();
    CEP.clear();
    Bairro.clear();
    UF.clear();
    Telefone.clear();
    EndEletronico.clear();
    Abertura = QDate();
    CodigoIBGE.clear();
}

bool TCrvConsultaCNPJ::Consulta(const QString& cnpj)
{
    using E = ECrvConsultaCNPJException;
    Limpar();
    if (Provedor != cwsCNPJWS)
        throw E(QStringLiteral("Nenhum provedor de consulta de CNPJ definido"));
    const QString erro = ErroDocumento(docCNPJ, cnpj);
    if (!erro.isEmpty())
        throw E(erro);
    const QString digitos = SomenteDigitos(cnpj);

    const TRespostaWeb r = ConsultarWeb(ComBarraFinal(URLBase) + digitos, TimeOut, ArquivoCA);
    if (!r.Conectou)
        throw E(ErroSemResposta(r, QStringLiteral("o CNPJ"), QStringLiteral("serviço de consulta de CNPJ"), TimeOut));
    // Unlike the postcode look-up, an unknown number is an exception here, with the service's own
    // explanation added when it gives one.
    if (r.Status == 404) {
        const QString d = DetalheErro(r.Corpo);
        throw E(QStringLiteral("CNPJ não encontrado") + (d.isEmpty() ? QString() : QStringLiteral(": ") + d));
    }
    if (r.Status != 200) {
        const QString d = DetalheErro(r.Corpo);
        throw E(QStringLiteral("O serviço de consulta de CNPJ respondeu com erro (HTTP %1)").arg(r.Status)
                + (d.isEmpty() ? QString() : QStringLiteral(": ") + d));
    }

    bool ok = false;
    const QJsonObject obj = LerObjetoJson(r.Corpo, &ok);
    if (!ok)
        throw E(QStringLiteral("Resposta inválida do serviço de consulta de CNPJ"));
    // A missing or non-object value becomes an empty object, so the fields read from it come out
    // empty instead of failing.
    const QJsonObject est = obj.value(QStringLiteral("estabelecimento")).toObject();
    RazaoSocial = TextoJson(obj, QStringLiteral("razao_social"));
    // The name decides whether there is a company; the other fields are filled after this test and
    // so are still clear on false.
    if (RazaoSocial.isEmpty())
        return false;

    // Taken from the number asked for, not from the answer.
    CNPJ = FormatarCNPJ(digitos);
    Fantasia = TextoJson(est, QStringLiteral("nome_fantasia"));
    // Trimming drops the joining blank when the type or the street is missing.
    Endereco = (TextoJson(est, QStringLiteral("tipo_logradouro")) + QLatin1Char(' ')
                + TextoJson(est, QStringLiteral("logradouro"))).trimmed();
    Numero = TextoJson(est, QStringLiteral("numero"));
    Complemento = TextoJson(est, QStringLiteral("complemento"));
    Bairro = TextoJson(est, QStringLiteral("bairro"));
    CEP = FormatarCEP(TextoJson(est, QStringLiteral("cep")));
    const QJsonObject cidade = est.value(QStringLiteral("cidade")).toObject();
    Cidade = TextoJson(cidade, QStringLiteral("nome"));
    if (PesquisarIBGE)
        CodigoIBGE = TextoJson(cidade, QStringLiteral("ibge_id"));
    UF = TextoJson(est.value(QStringLiteral("estado")).toObject(), QStringLiteral("sigla")).toUpper();
    Telefone = FormatarFone(TextoJson(est, QStringLiteral("ddd1")) + TextoJson(est, QStringLiteral("telefone1")));
    EndEletronico = TextoJson(est, QStringLiteral("email"));
    // A missing or malformed date leaves Abertura invalid, and the look-up still succeeds.
    Abertura = QDate::fromString(TextoJson(est, QStringLiteral("data_inicio_atividade")), Qt::ISODate);
    return true;
}
