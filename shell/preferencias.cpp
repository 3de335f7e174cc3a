/*
 * Supplies the factory settings from the member initialisers of Preferencias, and mends given
 * settings field by field, so one bad value does not cost the others.
 */
#include "preferencias.h"

namespace hk {

Preferencias preferencias_de_fabrica() { return Preferencias{}; }

Preferencias sanear_preferencias(Preferencias p) {
  const Preferencias fabrica;
  if (p.tipo_union != "left" && p.tipo_union != "full" && p.tipo_union != "inner" && p.tipo_union != "right")
    p.tipo_union = fabrica.tipo_union;
  // For example, 250 becomes 1000, while 5000 is kept.
  if (p.filas_vista != 100 && p.filas_vista != 1000 && p.filas_vista != 5000) p.filas_vista = fabrica.filas_vista;
  char32_t s = p.csv.separador;
  if (s != U'\t' && s != U',' && s != U';' && s != U'|') p.csv.separador = fabrica.csv.separador;
  if (p.tema != "dark" && p.tema != "light" && p.tema != "system") p.tema = fabrica.tema;
  return p;
}

}  // namespace hk
