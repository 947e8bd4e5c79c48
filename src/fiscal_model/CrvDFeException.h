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

// Failures of the NF-e component.
class ECrvNFeException : public ECrvDFeException
{
public:
    using ECrvDFeException::ECrvDFeException;
};
