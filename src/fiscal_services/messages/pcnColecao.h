#pragma once

#include <memory>

#include "CrvObjectList.h"

// An owned list of message items with New/Add (the document model's collections live with
// the model, whose header is kept out of the service messages).
template <class T>
class TColecaoMensagem : public TCrvObjectList<T>
{
public:
    T& New() { return this->Append(std::make_unique<T>()); }
    T& Add() { return New(); }
};
