#pragma once

// Registers the register screens by class name (start-up), so the menus and the form
// catalogue find them.
void RegistrarFormulariosCadastros();
