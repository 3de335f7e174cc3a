/*
 * Reads and writes settings and cleanups as JSON, and writes previews and open tables. Each reader
 * starts from a record with its defaults, builds entries of type Miembro that refer to the
 * record's fields, and lets leer_registro fill them before the record is returned. The writers use
 * the readers' key names, so what preferencias_a_json writes has the shape leer_preferencias
 * takes. Permitted ranges are not enforced here; sanear_preferencias does that as a separate call.
 */
#include "json_registros.h"

#include "base/unicode.h"

namespace hk {

// The replace handler matters: with the default strict one, dump throws on invalid UTF-8 and no
// answer could be written.
std::string json_compacto(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

namespace {

// The entry holds a reference to destino, not a copy, so it must not outlive the record it fills.
// A value that fails to read leaves destino as it was.
Miembro bandera(std::string_view nombre, bool& destino) {
  return {nombre, false, [&destino](const json& v) -> Resultado<void> {
            auto b = leer_bandera(v);
            if (!b) return b.fallo();
            destino = *b;
            return exito();
          }};
}

Miembro texto(std::string_view nombre, bool requerido, std::string& destino) {
  return miembro(nombre, requerido, destino, leer_texto);
}

// For a nested record that may be absent. The readers passed in build a fresh value, so members
// missing inside it take that type's defaults and not what destino held.
template <class T, class F>
Miembro registro(std::string_view nombre, T& destino, F leer) {
  return miembro(nombre, false, destino, leer);
}

Resultado<OpcionesCsv> leer_opciones_csv(const json& v) {
  OpcionesCsv o;
  const Miembro m[] = {
      {"separador", false,
       [&o](const json& x) -> Resultado<void> {
         auto c = leer_caracter(x);
         if (!c) return c.fallo();
         o.separador = *c;
         return exito();
       }},
      bandera("encabezado", o.encabezado),
      bandera("bom", o.bom),
      bandera("proteger_formulas", o.proteger_formulas),
  };
  HK_PROBAR(leer_registro(v, "struct OpcionesCsv", m));
  return o;
}

Resultado<Contacto> leer_contacto(const json& v) {
  Contacto c;
  const Miembro m[] = {texto("nombre", false, c.nombre), texto("correo", false, c.correo),
                       texto("telefono", false, c.telefono)};
  HK_PROBAR(leer_registro(v, "struct Contacto", m));
  return c;
}

Resultado<Caso> leer_caso(const json& v) {
  Caso c;
  const Miembro m[] = {texto("numero", true, c.numero), texto("asunto", true, c.asunto), texto("fecha", true, c.fecha)};
  HK_PROBAR(leer_registro(v, "struct Caso", m));
  return c;
}

Resultado<Novedades> leer_novedades(const json& v) {
  Novedades n;
  const Miembro m[] = {texto("version", true, n.version), texto("notas", true, n.notas)};
  HK_PROBAR(leer_registro(v, "struct Novedades", m));
  return n;
}

// Assigned to JSON directly, a char32_t would become a number: a comma would be written as 44
// instead of ",".
std::string caracter_texto(char32_t c) {
  std::string s;
  utf8_agregar(s, c);
  return s;
}

}  // namespace

// leer_paso reads the cleanup of a join step through here too, so a key renamed in this table
// changes both the settings and the join plans, and must change in limpieza_a_json as well.
Resultado<Limpieza> leer_limpieza(const json& v) {
  Limpieza l;
  const Miembro m[] = {bandera("espacios", l.espacios), bandera("mayusculas", l.mayusculas),
                       bandera("ceros", l.ceros),       bandera("decimales", l.decimales),
                       bandera("fechas", l.fechas),     bandera("numeros", l.numeros)};
  HK_PROBAR(leer_registro(v, "struct Limpieza", m));
  return l;
}

json limpieza_a_json(const Limpieza& l) {
  json j = json::object();
  j["espacios"] = l.espacios;
  j["mayusculas"] = l.mayusculas;
  j["ceros"] = l.ceros;
  j["decimales"] = l.decimales;
  j["fechas"] = l.fechas;
  j["numeros"] = l.numeros;
  return j;
}

Resultado<Preferencias> leer_preferencias(const json& v) {
  // Starting from the factory values lets an object that lacks some members still give full
  // settings: {"tema":"dark"} keeps filas_vista at 1000 and tipo_union at "left".
  Preferencias p = preferencias_de_fabrica();
  const Miembro m[] = {
      texto("tipo_union", false, p.tipo_union),
      registro("limpieza", p.limpieza, leer_limpieza),
      {"filas_vista", false,
       [&p](const json& x) -> Resultado<void> {
         auto n = leer_cuenta(x);
         if (!n) return n.fallo();
         p.filas_vista = *n;
         return exito();
       }},
      registro("csv", p.csv, leer_opciones_csv),
      texto("tema", false, p.tema),
      bandera("actualizar_auto", p.actualizar_auto),
      {"novedades", false,
       [&p](const json& x) -> Resultado<void> {
         // Null is a value of its own: preferencias_a_json writes it when novedades is empty, so
         // it must clear the field rather than fail as a bad record.
         if (x.is_null()) {
           p.novedades.reset();
           return exito();
         }
         auto n = leer_novedades(x);
         if (!n) return n.fallo();
         p.novedades = std::move(*n);
         return exito();
       }},
      registro("contacto", p.contacto, leer_contacto),
      {"casos", false,
       [&p](const json& x) -> Resultado<void> {
         // The list is built apart and moved in only once it has been read in full, so a bad entry
         // does not leave p.casos half filled.
         auto l = leer_lista<Caso>(x, leer_caso);
         if (!l) return l.fallo();
         p.casos = std::move(*l);
         return exito();
       }},
  };
  HK_PROBAR(leer_registro(v, "struct Preferencias", m));
  return p;
}

json preferencias_a_json(const Preferencias& p) {
  json j = json::object();
  j["tipo_union"] = p.tipo_union;
  j["limpieza"] = limpieza_a_json(p.limpieza);
  j["filas_vista"] = p.filas_vista;
  json csv = json::object();
  csv["separador"] = caracter_texto(p.csv.separador);
  csv["encabezado"] = p.csv.encabezado;
  csv["bom"] = p.csv.bom;
  csv["proteger_formulas"] = p.csv.proteger_formulas;
  j["csv"] = std::move(csv);
  j["tema"] = p.tema;
  j["actualizar_auto"] = p.actualizar_auto;
  if (p.novedades) {
    json n = json::object();
    n["version"] = p.novedades->version;
    n["notas"] = p.novedades->notas;
    j["novedades"] = std::move(n);
  } else {
    j["novedades"] = nullptr;
  }
  json c = json::object();
  c["nombre"] = p.contacto.nombre;
  c["correo"] = p.contacto.correo;
  c["telefono"] = p.contacto.telefono;
  j["contacto"] = std::move(c);
  json casos = json::array();
  for (const auto& k : p.casos) {
    json x = json::object();
    x["numero"] = k.numero;
    x["asunto"] = k.asunto;
    x["fecha"] = k.fecha;
    casos.push_back(std::move(x));
  }
  j["casos"] = std::move(casos);
  return j;
}

std::string preferencias_texto_bonito(const Preferencias& p) {
  return preferencias_a_json(p).dump(2, ' ', false, json::error_handler_t::replace);
}

json vista_previa_a_json(const VistaPrevia& v) {
  json j = json::object();
  j["columnas"] = v.columnas;
  json filas = json::array();
  for (const auto& f : v.filas) {
    json fila = json::array();
    // A cell without a value becomes null, which keeps it apart from a cell holding empty text,
    // written as "".
    for (const auto& c : f) fila.push_back(c ? json(*c) : json(nullptr));
    filas.push_back(std::move(fila));
  }
  j["filas"] = std::move(filas);
  j["total"] = v.total;
  return j;
}

json tabla_a_json(const Tabla& t) {
  json j = json::object();
  j["id"] = t.id;
  j["nombre"] = t.nombre;
  j["ruta"] = t.ruta;
  j["hoja"] = t.hoja ? json(*t.hoja) : json(nullptr);
  j["columnas"] = t.columnas;
  j["filas"] = t.filas;
  return j;
}

json textos_a_json(const std::vector<std::string>& v) {
  json j = json::array();
  for (const auto& t : v) j.push_back(t);
  return j;
}

}  // namespace hk
