/*
 * Converts comparison data between JSON and the program's records. Reading goes through the shared
 * record and list readers, which stop at the first problem and return its text; writing fills an
 * ordered object, so the sequence of assignments is the sequence of keys in the output.
 */
#include "json_comparar.h"

#include <array>

#include "json_registros.h"
#include "json_union.h"

namespace hk {

namespace {

// The length is checked before indexing: `["a"]` fails with "invalid length 1, expected a tuple of
// size 2", and a non-text element fails with leer_texto's own error.
Resultado<std::pair<std::string, std::string>> leer_par(const json& v) {
  static constexpr std::string_view kPar = "a tuple of size 2";
  if (!v.is_array()) return tipo_invalido(v, kPar);
  if (v.size() != 2) return fallo("invalid length " + std::to_string(v.size()) + ", expected " + std::string(kPar));
  auto a = leer_texto(v[0]);
  if (!a) return a.fallo();
  auto b = leer_texto(v[1]);
  if (!b) return b.fallo();
  return std::pair<std::string, std::string>(std::move(*a), std::move(*b));
}

}  // namespace

// Each member holds a reference into `p`, so `p` must outlive the array. The array's order is also
// the positional form's order: `["a","b",[]]` fills the three required members and leaves the last
// two at their defaults.
Resultado<PlanComparar> leer_plan_comparar(const json& v) {
  PlanComparar p;
  // Binds the element reader, giving the one-argument form that miembro expects.
  auto claves = [](const json& x) { return leer_lista<Clave>(x, leer_clave); };
  const std::array<Miembro, 5> miembros{{
      miembro("viejo", true, p.viejo, leer_texto),
      miembro("nuevo", true, p.nuevo, leer_texto),
      miembro("claves", true, p.claves, claves),
      miembro("limpieza", false, p.limpieza, leer_limpieza),
      miembro("ignorar_espacios", false, p.ignorar_espacios, leer_bandera),
  }};
  HK_PROBAR(leer_registro(v, "struct PlanComparar", miembros));
  return p;
}

json informe_comparacion_a_json(const InformeComparacion& r) {
  json j = json::object();
  j["filas_viejo"] = r.filas_viejo;
  j["filas_nuevo"] = r.filas_nuevo;
  j["iguales"] = r.iguales;
  j["cambiadas"] = r.cambiadas;
  j["nuevas"] = r.nuevas;
  j["borradas"] = r.borradas;
  j["celdas_cambiadas"] = r.celdas_cambiadas;
  j["mismo_valor"] = r.mismo_valor;
  j["repetidas_viejo"] = r.repetidas_viejo;
  j["repetidas_nuevo"] = r.repetidas_nuevo;
  j["sin_clave_viejo"] = r.sin_clave_viejo;
  j["sin_clave_nuevo"] = r.sin_clave_nuevo;
  j["solo_mayusculas"] = r.solo_mayusculas;
  j["vacio_vs_nulo"] = r.vacio_vs_nulo;
  j["columnas"] = textos_a_json(r.columnas);
  j["solo_viejo"] = textos_a_json(r.solo_viejo);
  j["solo_nuevo"] = textos_a_json(r.solo_nuevo);
  j["columnas_ambiguas"] = textos_a_json(r.columnas_ambiguas);
  // Created as an array up front, so that no columns gives `[]` rather than null.
  json pc = json::array();
  for (const auto& c : r.por_columna) {
    json o = json::object();
    o["columna"] = c.columna;
    o["cambios"] = c.cambios;
    pc.push_back(std::move(o));
  }
  j["por_columna"] = std::move(pc);
  return j;
}

Resultado<std::vector<std::pair<std::string, std::string>>> leer_pares_de_textos(const json& v) {
  return leer_lista<std::pair<std::string, std::string>>(v, leer_par);
}

}  // namespace hk
