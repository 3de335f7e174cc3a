// The guards of the C libraries' handles: each closes or frees its handle when it goes.
#pragma once

#include <duckdb.h>
#include <expat.h>
#include <unicode/ucnv.h>
#include <zip.h>

#include <memory>
#include <type_traits>

namespace hk {

struct CerrarZip {
  // Closes the archive without writing anything back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, CerrarZip>;

struct CerrarEntradaZip {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using EntradaZip = std::unique_ptr<zip_file_t, CerrarEntradaZip>;

struct LiberarParserXml {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using ParserXml = std::unique_ptr<std::remove_pointer_t<XML_Parser>, LiberarParserXml>;

struct CerrarConversorIcu {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConversorIcu = std::unique_ptr<UConverter, CerrarConversorIcu>;

struct LiberarConfigDb {
  void operator()(duckdb_config c) const { duckdb_destroy_config(&c); }
};
using ConfigDb = std::unique_ptr<std::remove_pointer_t<duckdb_config>, LiberarConfigDb>;

struct CerrarBaseDb {
  void operator()(duckdb_database d) const { duckdb_close(&d); }
};
using BaseDb = std::unique_ptr<std::remove_pointer_t<duckdb_database>, CerrarBaseDb>;

struct LiberarMemoriaDb {
  void operator()(char* p) const { duckdb_free(p); }
};
// A text the database allocated (an error message).
using TextoDb = std::unique_ptr<char, LiberarMemoriaDb>;

struct LiberarTipoDb {
  void operator()(duckdb_logical_type t) const { duckdb_destroy_logical_type(&t); }
};
using TipoDb = std::unique_ptr<std::remove_pointer_t<duckdb_logical_type>, LiberarTipoDb>;

struct LiberarFuncionEscalarDb {
  void operator()(duckdb_scalar_function f) const { duckdb_destroy_scalar_function(&f); }
};
// A native scalar function being defined (registering copies it).
using FuncionEscalarDb = std::unique_ptr<std::remove_pointer_t<duckdb_scalar_function>, LiberarFuncionEscalarDb>;

struct LiberarFuncionAgregadaDb {
  void operator()(duckdb_aggregate_function f) const { duckdb_destroy_aggregate_function(&f); }
};
// A native aggregate function being defined (registering copies it).
using FuncionAgregadaDb = std::unique_ptr<std::remove_pointer_t<duckdb_aggregate_function>, LiberarFuncionAgregadaDb>;

// A query's result, freed when it goes (also after a failed query, which still holds one).
struct ResultadoDb {
  duckdb_result r{};
  ResultadoDb() = default;
  ResultadoDb(const ResultadoDb&) = delete;
  ResultadoDb& operator=(const ResultadoDb&) = delete;
  ~ResultadoDb() { duckdb_destroy_result(&r); }
};

}  // namespace hk
