#pragma once

// E-mail of a stored NF-e or NFC-e: the XML file named in the sale's NFE_ARQUIVO, sent through
// the mail component linked to `componente` (whose document list is cleared and reloaded).
//
// `EnviarXMLContador` goes to the company's accountant when the company asks for it
// (EMAIL_ENVIA_XML "SIM"); `EnviarXMLCliente` goes to the sale's client with the DANFE as a PDF
// when the company sends to clients or `forcar` is on. Without a mail host nothing happens; a
// missing address or XML file is a notice when the person asked for the mail (`pedido`: the
// e-mail buttons), and only a line of the error log when the mail goes by itself after an issue
// or a cancellation; nothing is sent. A failure of the mail or of the DANFE raises to the caller,
// after the status window is closed.

class TCrvNFe;

// `flag` is accepted for the callers and not consulted.
void EnviarXMLContador(int codigoVenda, TCrvNFe& componente, bool flag = false);
void EnviarXMLCliente(int codigoVenda, TCrvNFe& componente, bool forcar = false, bool pedido = false);
