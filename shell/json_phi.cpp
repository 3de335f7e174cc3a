/*
 * Turns findings into JSON objects, one for each finding and in the order of the vector; an empty
 * vector gives [] rather than null.
 */
#include "json_phi.h"

namespace hk {

json hallazgo_a_json(const Hallazgo& h) {
  json j = json::object();
  j["columna"] = h.columna;
  j["categoria"] = h.categoria;
  j["etiqueta"] = h.etiqueta;
  j["sugerida"] = std::string(nombre_accion(h.sugerida));
  j["confianza"] = h.confianza;
  j["motivo"] = h.motivo;
  return j;
}

json hallazgos_a_json(const std::vector<Hallazgo>& v) {
  json j = json::array();
  for (const auto& h : v) j.push_back(hallazgo_a_json(h));
  return j;
}

}  // namespace hk
