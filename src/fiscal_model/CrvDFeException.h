#pragma once

#include "CrvException.h"

// Failures of the fiscal-document chain; the message is their only content.
class ECrvDFeException : public ECrvException
{
public:
    explicit ECrvDFeException(const QString& Msg) : ECrvException(Msg) {}
    // The message unchanged; `Dummy` only tells this form apart.
    ECrvDFeException(const QString& Msg, int Dummy) : ECrvException(Msg) { (void)Dummy; }
    static ECrvDFeException CreateDef(const QString& Msg, int Dummy = 0) { return ECrvDFeException(Msg, Dummy); }
};

// A certificate whose private key cannot be exported.
class ECrvDFeExceptionNoPrivateKey : public ECrvDFeException
{
public:
    using ECrvDFeException::ECrvDFeException;
};

// A web-service call that ran out of time.
class ECrvDFeExceptionTimeOut : public ECrvDFeException
{
public:
    using ECrvDFeException::ECrvDFeException;
};

// The authority answered a send with a status that settles nothing here (a rejection, a denial,
// a duplicate, a service status). Unlike a failure of the transport, the answer is known: the
// document was not taken under that status.
class ECrvDFeRespostaSefaz : public ECrvDFeException
{
public:
    ECrvDFeRespostaSefaz(const QString& Msg, int cStat) : ECrvDFeException(Msg), m_cStat(cStat) {}
    int cStat() const { return m_cStat; }

private:
    int m_cStat;
};

// Failures of the NF-e component.
class ECrvNFeException : public ECrvDFeException
{
public:
    using ECrvDFeException::ECrvDFeException;
};
