#include "CrvDFeHttpOpenSSL.h"
#include "CrvDFeSSL.h"
#include "CrvDFeXmlSignLibXml2.h"

std::unique_ptr<TDFeSSLHttpClass> CriarTransporte(TSSLHttpLib lib, TDFeSSL* ssl)
{
    // The Windows transports do not exist here: every real choice goes through libcurl.
    if (lib == httpNone)
        return std::make_unique<TDFeSSLHttpClass>(ssl);
    return std::make_unique<TDFeHttpOpenSSL>(ssl);
}

std::unique_ptr<TDFeSSLXmlSignClass> CriarAssinador(TSSLXmlSignLib lib, TDFeSSL* ssl)
{
    if (lib == xsLibXml2)
        return std::make_unique<TDFeSSLXmlSignLibXml2>(ssl);
    return std::make_unique<TDFeSSLXmlSignClass>(ssl);
}
