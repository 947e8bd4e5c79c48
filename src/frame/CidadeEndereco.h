#pragma once

class TCrvQuery;

// The record's state (END_IDUF, END_UF) and city name (END_CIDADE) follow its city code
// (END_IDCIDADE) however the code is set: typed, picked in the search or filled from the postcode.
// An unknown code clears the state.
void SeguirCidade(TCrvQuery* ds);
