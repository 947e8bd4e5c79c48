/* The states whose law computes the destination's share of a sale to a consumer on the double base
   (the destination's tax inside its own base), as the company's accountant names them, separated by
   spaces ("MG PR"). Empty, the default: every state on the agreement's single base. */
ALTER TABLE CONFIG_EMPRESAS ADD DIFAL_BASE_DUPLA VARCHAR(120);
