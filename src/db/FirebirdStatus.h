#pragma once

#include <QString>
#include <ibase.h>

// The client library's text for a status vector, its lines joined by blanks.
QString TextoStatusFirebird(const ISC_STATUS* status);
