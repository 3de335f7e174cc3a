/*
 * Reads a join plan from nested JSON and writes the diagnosis and the join result. Reading goes
 * from the outside in: leer_plan reads each step with leer_paso, which hands its parts to
 * leer_clave, leer_tipo_union and leer_limpieza, and failures travel back as a Resultado. Writing
 * nests in the same way, with diagnostico_a_json and resultado_union_a_json at the top. Only the
 * form of a plan is checked; whether its tables and columns exist is not asked here.
 */
#include "json_union.h"

#include <array>

#include "json_registros.h"

namespace hk {

namespace {

// Both arms are wrapped in json because the conditional operator needs one common type. An empty
// optional becomes null, not "".
json texto_o_nulo(const std::optional<std::string>& t) { return t ? json(*t) : json(nullptr); }

// Shared by the table profiles and both sides of a check, so a column has one JSON form wherever
// it appears.
json perfiles(const std::vector<PerfilColumna>& v) {
  json j = json::array();
  for (const auto& p : v) j.push_back(perfil_columna_a_json(p));
  return j;
}

json formas_a_json(const FormasColumna& f) {
  json j = json::object();
  j["enteros"] = f.enteros;
  j["ceros"] = f.ceros;
  j["decimales"] = f.decimales;
  j["decimal_cero"] = f.decimal_cero;
  j["miles"] = f.miles;
  j["cientifica"] = f.cientifica;
  j["fecha_iso"] = f.fecha_iso;
  j["fecha_us"] = f.fecha_us;
  j["fecha_otra"] = f.fecha_otra;
  j["si_no"] = f.si_no;
  j["espacios"] = f.espacios;
  j["minusculas"] = f.minusculas;
  j["mayusculas"] = f.mayusculas;
  j["dia_primero"] = f.dia_primero;
  j["mes_primero"] = f.mes_primero;
  return j;
}

json chequeo_a_json(const Chequeo& c) {
  json j = json::object();
  j["paso"] = c.paso;
  j["contra"] = c.contra;
  j["tabla"] = c.tabla;
  j["izq"] = perfiles(c.izq);
  j["der"] = perfiles(c.der);
  j["estado"] = c.estado;
  j["avisos"] = textos_a_json(c.avisos);
  // Written with the keys leer_limpieza accepts, so this object can be sent back unchanged as the
  // "limpieza" of a step.
  j["sugerida"] = limpieza_a_json(c.sugerida);
  j["filas_izq"] = c.filas_izq;
  j["unen_actual"] = c.unen_actual;
  j["unen_sugerida"] = c.unen_sugerida;
  j["filas_estimadas"] = c.filas_estimadas;
  j["grande"] = c.grande;
  return j;
}

json resumen_a_json(const ResumenPaso& r) {
  json j = json::object();
  j["contra"] = r.contra;
  j["tabla"] = r.tabla;
  j["filas_izq"] = r.filas_izq;
  j["filas_der"] = r.filas_der;
  j["unidas_izq"] = r.unidas_izq;
  j["unidas_der"] = r.unidas_der;
  j["solas_izq"] = r.solas_izq;
  j["solas_der"] = r.solas_der;
  j["vacias_izq"] = r.vacias_izq;
  j["vacias_der"] = r.vacias_der;
  j["repetidas_der"] = r.repetidas_der;
  j["filas_estimadas"] = r.filas_estimadas;
  j["orden_fecha_izq"] = texto_o_nulo(r.orden_fecha_izq);
  j["orden_fecha_der"] = texto_o_nulo(r.orden_fecha_der);
  json s = json::array();
  for (const auto& x : r.sugerencias) {
    json o = json::object();
    o["causa"] = x.causa;
    o["explicacion"] = x.explicacion;
    o["filas"] = x.filas;
    s.push_back(std::move(o));
  }
  j["sugerencias"] = std::move(s);
  j["ejemplos_izq"] = textos_a_json(r.ejemplos_izq);
  j["ejemplos_der"] = textos_a_json(r.ejemplos_der);
  return j;
}

}  // namespace

// leer_enumeracion gives the position of the text in kNombres, and that number is cast straight to
// TipoUnion: "full" is at 3 and becomes the enumerator with value 3. The order of kNombres must
// therefore follow the enumerators, and a new or moved one must change in both places.
Resultado<TipoUnion> leer_tipo_union(const json& v) {
  static constexpr std::array<std::string_view, 4> kNombres = {"inner", "left", "right", "full"};
  auto i = leer_enumeracion(v, kNombres);
  if (!i) return i.fallo();
  return static_cast<TipoUnion>(*i);
}

Resultado<Clave> leer_clave(const json& v) {
  Clave c;
  const Miembro m[] = {miembro("izq", true, c.izq, leer_texto), miembro("der", true, c.der, leer_texto)};
  HK_PROBAR(leer_registro(v, "struct Clave", m));
  return c;
}

Resultado<Salida> leer_salida(const json& v) {
  Salida s;
  const Miembro m[] = {miembro("tabla", true, s.tabla, leer_texto), miembro("columna", true, s.columna, leer_texto),
                       miembro("nombre", true, s.nombre, leer_texto)};
  HK_PROBAR(leer_registro(v, "struct Salida", m));
  return s;
}

Resultado<Paso> leer_paso(const json& v) {
  Paso p;
  // miembro takes a reader of one argument, while leer_lista also needs the reader of its
  // elements, so the lambda binds the two.
  auto claves = [](const json& x) { return leer_lista<Clave>(x, leer_clave); };
  // "limpieza" may be left out, and p.limpieza then keeps its default; the other four members are
  // required.
  const Miembro m[] = {miembro("contra", true, p.contra, leer_texto), miembro("tabla", true, p.tabla, leer_texto),
                       miembro("tipo", true, p.tipo, leer_tipo_union), miembro("claves", true, p.claves, claves),
                       miembro("limpieza", false, p.limpieza, leer_limpieza)};
  HK_PROBAR(leer_registro(v, "struct Paso", m));
  return p;
}

Resultado<Plan> leer_plan(const json& v) {
  Plan p;
  auto pasos = [](const json& x) { return leer_lista<Paso>(x, leer_paso); };
  // Null gives an empty optional, while a list that was read, even one without entries, gives an
  // optional that holds a vector. Code that uses the plan can thus tell no choice of columns from
  // a choice of none.
  auto columnas = [](const json& x) -> Resultado<std::optional<std::vector<Salida>>> {
    if (x.is_null()) return std::optional<std::vector<Salida>>();
    auto l = leer_lista<Salida>(x, leer_salida);
    if (!l) return l.fallo();
    return std::optional<std::vector<Salida>>(std::move(*l));
  };
  const Miembro m[] = {miembro("base", true, p.base, leer_texto), miembro("pasos", true, p.pasos, pasos),
                       miembro("columnas", false, p.columnas, columnas),
                       miembro("permitir_grande", false, p.permitir_grande, leer_bandera)};
  HK_PROBAR(leer_registro(v, "struct Plan", m));
  return p;
}

json perfil_columna_a_json(const PerfilColumna& p) {
  json j = json::object();
  j["nombre"] = p.nombre;
  j["tipo"] = p.tipo;
  j["descripcion"] = p.descripcion;
  j["total"] = p.total;
  j["vacias"] = p.vacias;
  j["distintos"] = p.distintos;
  j["formas"] = formas_a_json(p.formas);
  j["orden_fecha"] = texto_o_nulo(p.orden_fecha);
  j["ejemplos"] = textos_a_json(p.ejemplos);
  return j;
}

json perfil_tabla_a_json(const PerfilTabla& t) {
  json j = json::object();
  j["id"] = t.id;
  j["nombre"] = t.nombre;
  j["filas"] = t.filas;
  j["columnas"] = perfiles(t.columnas);
  return j;
}

json diagnostico_a_json(const Diagnostico& d) {
  json j = json::object();
  json t = json::array();
  for (const auto& x : d.tablas) t.push_back(perfil_tabla_a_json(x));
  json c = json::array();
  for (const auto& x : d.chequeos) c.push_back(chequeo_a_json(x));
  j["tablas"] = std::move(t);
  j["chequeos"] = std::move(c);
  return j;
}

json resultado_union_a_json(const ResultadoUnion& r) {
  json j = json::object();
  j["filas"] = r.filas;
  j["columnas"] = textos_a_json(r.columnas);
  json f = json::array();
  // Each source is a pair written as an array of two, table first and without key names: table "a"
  // and column "id" give ["a","id"].
  for (const auto& [tabla, columna] : r.fuentes) f.push_back(json::array({tabla, columna}));
  j["fuentes"] = std::move(f);
  json p = json::array();
  for (const auto& x : r.pasos) p.push_back(resumen_a_json(x));
  j["pasos"] = std::move(p);
  return j;
}

}  // namespace hk
