#pragma once

// Reads the text of an NF-e or NFC-e (a bare NFe or an nfeProc, layouts 2.00 to
// 4.00) into the document model, group by group, with the text reader.
//
// Reading clears the model first, so groups absent from the document never keep
// earlier values. Absent fields read as empty or zero and unknown codes take the
// conversion's fallback; a number that is not a number, an unreadable item, or a
// missing document identity or version raises ECrvNFeException naming the tag.

#include "pcnLeitor.h"

class TNFe;

class TNFeR
{
public:
    explicit TNFeR(TNFe* AOwner);
    TNFeR(const TNFeR&) = delete;
    TNFeR& operator=(const TNFeR&) = delete;

    TLeitor Leitor; // Leitor.Arquivo holds the document text (UTF-8)
    TNFe* NFe;      // filled by LerXml; not owned

    // Reads Leitor.Arquivo into NFe; true when read.
    bool LerXml();
};
