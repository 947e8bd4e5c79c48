#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "pcnConversao.h"

// Options of the XML text generator.
class TGeradorOpcoes
{
public:
    QChar DecimalChar = QLatin1Char('.');
    bool SomenteValidar = false;
    bool IdentarXML = false;
    bool RetirarEspacos = true;
    bool RetirarAcentos = true;
    int NivelIdentacao = 0;
    int TamanhoIdentacao = 3;
    bool SuprimirDecimais = false;
    bool TagVaziaNoFormatoResumido = true;
    QString FormatoAlerta = QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    QString QuebraLinha;
};

enum TpcnFormatoGravacao { fgXML, fgTXT };

// Writes fiscal XML as text, one element at a time. Bad values never stop the
// writing: each becomes a line of ListaDeAlertas, and the caller decides from
// the list whether the document is good.
//
// Values are passed as QVariant: QString, int, qint64, double, bool, Currency
// (fixed point, formatted without going through double), or a date-time given
// as TDateTime (double days since 1899-12-30) or QDateTime/QDate.
// The output is UTF-8.
class TGerador
{
public:
    TGerador();

    QByteArray ArquivoFormatoXML;
    QString ArquivoFormatoTXT;
    QStringList LayoutArquivoTXT;
    QStringList ListaDeAlertas;
    QString TagNivel;
    QString IDNivel;
    TGeradorOpcoes Opcoes;
    QString Prefixo;
    QString IgnorarTagNivel;
    QString IgnorarTagIdentacao;

    void wGrupo(const QString& TAG, const QString& ID = QString(), bool Identar = true);
    void wCampo(TpcnTipoCampo Tipo, const QString& ID, const QString& TAG, int min, int max,
                int ocorrencias, const QVariant& valor, const QString& Descricao = QString(),
                bool ParseTextoXML = true, const QString& Atributo = QString());
    // A field the layout rules ask for (`ocorrencias` 1) in an element the schema may leave out:
    // a missing value is alerted as for wCampo, but no empty element is written (the schema
    // refuses one).
    void wCampoOpcionalNoEsquema(TpcnTipoCampo Tipo, const QString& ID, const QString& TAG, int min, int max,
                                 int ocorrencias, const QVariant& valor, const QString& Descricao = QString());
    void wCampoCNPJCPF(const QString& ID1, const QString& ID2, const QString& CNPJCPF,
                       bool obrigatorio = true, bool PreencheZeros = true);
    void wCampoCNPJ(const QString& ID, const QString& CNPJ, int cPais, bool obrigatorio);
    void wCampoCPF(const QString& ID, const QString& CPF, int cPais, bool obrigatorio);
    void wAlerta(const QString& ID, const QString& TAG, const QString& Descricao, const QString& Alerta);
    void wTexto(const QString& Texto);
    void wTexto(const QByteArray& TextoUtf8);

    bool SalvarArquivo(const QString& CaminhoArquivo, TpcnFormatoGravacao FormatoGravacao = fgXML);

    // Starts a new document: text, alerts, the open-tag path and the indentation level go back
    // to nothing (options and ignore lists stay). A generator that writes the same document
    // again must not carry what the last write left.
    void Reiniciar();

    // TXT layout hooks: inert while LayoutArquivoTXT is empty (always, here).
    void gtNivel(const QString& ID);
    void gtCampo(const QString& Tag, const QString& ConteudoProcessado);
    void gtAjustarRegistros(const QString& ID);

private:
    QString identacao() const;
    bool m_semElementoVazio = false;
};

// The generator's text filter: accents removed, XML special characters
// escaped, repeated blanks collapsed, line breaks replaced, trimmed.
QString FiltrarTextoXML(bool RetirarEspacos, const QString& aTexto, bool aRetirarAcentos = true,
                        const QString& aQuebraLinha = QString(), bool SubstituirQuebrasLinha = true);

// Escapes the five XML special characters of a value put inside an attribute
// written as part of a tag text.
QString EscaparAtributoXML(const QString& valor);

// Text of a value as the alert lines show it (numbers with a decimal comma).
QString TextoDoValor(const QVariant& valor);

// Date-time helpers over TDateTime (days since 1899-12-30).
QDateTime DataHoraDeValor(const QVariant& valor);
