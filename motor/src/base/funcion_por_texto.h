// Native scalar functions of one text: the body of one that turns each text into a 32-bit number
// of flags (NULL stays NULL), and their registration.
#pragma once

#include <duckdb.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/guardas.h"
#include "base/resultado.h"

namespace hk {

template <class F>
void banderas_por_texto(duckdb_data_chunk entrada, duckdb_vector salida, F&& banderas) {
  const idx_t filas = duckdb_data_chunk_get_size(entrada);
  duckdb_vector v = duckdb_data_chunk_get_vector(entrada, 0);
  auto* textos = static_cast<duckdb_string_t*>(duckdb_vector_get_data(v));
  uint64_t* validez = duckdb_vector_get_validity(v);
  auto* r = static_cast<int32_t*>(duckdb_vector_get_data(salida));
  uint64_t* validez_r = nullptr;
  if (validez) {
    duckdb_vector_ensure_validity_writable(salida);
    validez_r = duckdb_vector_get_validity(salida);
  }
  for (idx_t i = 0; i < filas; ++i) {
    if (validez && !duckdb_validity_row_is_valid(validez, i)) {
      duckdb_validity_set_row_invalid(validez_r, i);
      r[i] = 0;
      continue;
    }
    std::string_view s(duckdb_string_t_data(&textos[i]), duckdb_string_t_length(textos[i]));
    r[i] = static_cast<int32_t>(banderas(s));
  }
}

// Registers `cuerpo` under `nombre` as a function of one VARCHAR answering `devuelve`, on the
// database of `con` (seen by all its connections).
inline Resultado<void> registrar_funcion_de_texto(duckdb_connection con, std::string_view nombre, duckdb_type devuelve,
                                                  duckdb_scalar_function_t cuerpo) {
  FuncionEscalarDb f(duckdb_create_scalar_function());
  TipoDb texto(duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR));
  TipoDb salida(duckdb_create_logical_type(devuelve));
  const std::string n(nombre);
  duckdb_scalar_function_set_name(f.get(), n.c_str());
  duckdb_scalar_function_add_parameter(f.get(), texto.get());
  duckdb_scalar_function_set_return_type(f.get(), salida.get());
  duckdb_scalar_function_set_function(f.get(), cuerpo);
  if (duckdb_register_scalar_function(con, f.get()) == DuckDBError)
    return fallo("could not register the database function " + n);
  return exito();
}

}  // namespace hk
