/*
 * Builds the list of output columns for a chain of tables and derives from it the SELECT terms,
 * the result names and the sources. The derived lists keep the order of the input, so position i
 * in each one describes the same output column. Names are compared in lower case throughout, while
 * their original spelling is what gets returned.
 */
#include "unir/salidas.h"

#include <map>
#include <set>

#include "base/sql_texto.h"
#include "base/unicode.h"
#include "leer/abrir_archivo.h"

namespace hk {

std::string raiz_nombre(std::string_view nombre) {
  std::string archivo = ultimo_componente(std::string(nombre));
  if (archivo.empty()) return std::string(nombre);
  size_t punto = archivo.rfind('.');
  if (punto == std::string::npos || punto == 0) return archivo;
  return archivo.substr(0, punto);
}

Resultado<std::vector<Salida>> salidas_por_defecto(const Sesion& s, const std::vector<std::string>& cadena) {
  std::vector<const Tabla*> tablas;
  for (const auto& id : cadena) {
    const Tabla* t = s.buscar(id);
    if (!t) return fallo("No open file with id " + id + ".");
    tablas.push_back(t);
  }
  // Counting must finish over the whole chain before any naming starts, so that the first table's
  // copy of a shared column is qualified too.
  std::map<std::string, int> veces;
  for (const Tabla* t : tablas)
    for (const auto& c : t->columnas) ++veces[minusculas(c)];
  std::set<std::string> tomados;
  std::vector<Salida> r;
  for (const Tabla* t : tablas) {
    std::string raiz = raiz_nombre(t->nombre);
    for (const auto& c : t->columnas) {
      // With "id" in ventas.csv and "ID" in clientes.csv the count is 2, giving "id (ventas)" and
      // "ID (clientes)".
      std::string base = veces[minusculas(c)] > 1 ? c + " (" + raiz + ")" : c;
      std::string candidato = base;
      // Two files with the same root still collide, so the second "id (ventas)" becomes "id
      // (ventas) 2".
      for (int n = 2; tomados.count(minusculas(candidato)); ++n) candidato = base + " " + std::to_string(n);
      tomados.insert(minusculas(candidato));
      r.push_back({t->id, c, candidato});
    }
  }
  return r;
}

std::vector<std::string> columnas_select(const std::vector<Salida>& salidas) {
  std::vector<std::string> r;
  r.reserve(salidas.size());
  for (const auto& s : salidas)
    r.push_back(comillas(s.tabla) + "." + comillas(s.columna) + " AS " + comillas(s.nombre));
  return r;
}

std::vector<std::string> nombres_de_salidas(const std::vector<Salida>& salidas) {
  std::vector<std::string> r;
  for (const auto& s : salidas) r.push_back(s.nombre);
  return r;
}

std::vector<std::pair<std::string, std::string>> fuentes_de_salidas(const std::vector<Salida>& salidas) {
  std::vector<std::pair<std::string, std::string>> r;
  for (const auto& s : salidas) r.emplace_back(s.tabla, s.columna);
  return r;
}

std::optional<std::string> nombre_repetido(const std::vector<Salida>& salidas) {
  std::set<std::string> vistos;
  for (const auto& s : salidas)
    if (!vistos.insert(minusculas(s.nombre)).second) return s.nombre;
  return std::nullopt;
}

}  // namespace hk
