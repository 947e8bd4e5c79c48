#include "CrvDFeSSL.h"

std::unique_ptr<TDFeSSLHttpClass> CriarTransporte(TSSLHttpLib lib, TDFeSSL* ssl)
{
    (void)lib;
    return std::make_unique<TDFeSSLHttpClass>(ssl);
}

std::unique_ptr<TDFeSSLXmlSignClass> CriarAssinador(TSSLXmlSignLib lib, TDFeSSL* ssl)
{
    (void)lib;
    return std::make_unique<TDFeSSLXmlSignClass>(ssl);
}
