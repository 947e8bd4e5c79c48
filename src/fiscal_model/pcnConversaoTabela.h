#pragma once

// Internal: conversion tables as arrays of (code, value) rows, walked in full on every lookup.

#include <QLatin1StringView>
#include <QString>
#include <cstddef>

#include "pcnConversao.h"

namespace pcn_detalhe {

bool CodigoIgual(const QString& texto, QLatin1StringView codigo);

template <typename E>
struct Linha
{
    const char* codigo;
    E valor;
};

// Last matching row wins; no match gives the first row with ok = false.
template <typename E, std::size_t N>
E StrToTab(bool& ok, const QString& s, const Linha<E> (&tab)[N])
{
    int resultado = -1;
    for (const Linha<E>& l : tab)
        if (CodigoIgual(s, QLatin1StringView(l.codigo)))
            resultado = static_cast<int>(l.valor);
    ok = resultado != -1;
    return ok ? static_cast<E>(resultado) : tab[0].valor;
}

template <typename E, std::size_t N>
QString ToStrTab(E v, const Linha<E> (&tab)[N])
{
    const char* resultado = "";
    for (const Linha<E>& l : tab)
        if (l.valor == v)
            resultado = l.codigo;
    return QString::fromUtf8(resultado);
}

// Plain selection by value (descriptions, identifiers): first row of the value, `padrao` when none.
template <typename E, std::size_t N>
QString SelecionarTab(E v, const Linha<E> (&tab)[N], const QString& padrao = QString())
{
    for (const Linha<E>& l : tab)
        if (l.valor == v)
            return QString::fromUtf8(l.codigo);
    return padrao;
}

// Strict pair: the code at the ordinal; "" beyond the list.
template <std::size_t N>
QString CodigoPorIndice(int ordinal, const char* const (&codigos)[N])
{
    return (ordinal >= 0 && static_cast<std::size_t>(ordinal) < N) ? QString::fromUtf8(codigos[ordinal]) : QString();
}

// Strict pair: exact, case-sensitive search; throws ECrvException with the type's message.
int IndicePorCodigoEstrito(const QString& s, const char* const* codigos, std::size_t n, const char* nomeTipo);

} // namespace pcn_detalhe

#define PCN_PAR(Nome, Tipo, tabela)                                                      \
    QString Nome##ToStr(Tipo t) { return pcn_detalhe::ToStrTab(t, tabela); }             \
    Tipo StrTo##Nome(bool& ok, const QString& s) { return pcn_detalhe::StrToTab(ok, s, tabela); }
