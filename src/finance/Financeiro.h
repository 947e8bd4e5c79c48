#pragma once

// Registers the finance screens by class name (start-up).
void RegistrarFormulariosFinanceiro();
