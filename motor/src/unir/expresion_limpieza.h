// The cleaned-key SQL expression of a set of key cleanups, and the table of the six cleanups
// with their cause names, explanations and action labels.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "unir/limpieza.h"

namespace hk {

// One row of the cleanup table; rows stand in the order cleanups are tried and reported.
struct CausaLimpieza {
  std::string_view causa;
  std::string_view explicacion;
  std::string_view accion;
  bool Limpieza::*bandera;
};

// espacios, mayusculas, ceros, decimales, fechas, numeros.
std::span<const CausaLimpieza> tabla_limpiezas();

// Whether the flag named `causa` is set (any other name: false).
bool limpieza_tiene(const Limpieza& l, std::string_view causa);
// A copy with the flag named `causa` set (any other name: unchanged).
Limpieza limpieza_con(const Limpieza& l, std::string_view causa);

// The cleaned value of one key expression `x` (already quoted); `dia_primero` reads ambiguous
// day/month dates day first.
std::string expresion_limpieza(const Limpieza& l, std::string_view x, bool dia_primero);
// The steps of expresion_limpieza after the null words, applied to `e`, the value they gave.
std::string limpieza_tras_nulos(const Limpieza& l, std::string e, bool dia_primero);

// The key of several columns: NULL when any part is NULL, otherwise the parts joined by chr(31).
std::string expresion_clave_compuesta(const Limpieza& l, std::span<const std::string> columnas,
                                      std::span<const bool> dia_primero);
// The same with another builder of each part's cleaned value (one that gives the same values).
using ConstructorLimpieza = std::string (*)(const Limpieza&, std::string_view, bool);
std::string expresion_clave_compuesta(const Limpieza& l, std::span<const std::string> columnas,
                                      std::span<const bool> dia_primero, ConstructorLimpieza limpiar);

// The two-digit-year pivot: the current UTC year modulo 100.
int pivote_anio();

}  // namespace hk
