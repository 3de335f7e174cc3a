// A dBASE table read record by record: header, field descriptors, memo file and code page.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/archivos.h"
#include "base/resultado.h"
#include "leer/dbase/memo_dbf.h"
#include "leer/dbase/pagina_codigos.h"

namespace hk::dbf {

struct CampoDbf {
  std::string nombre;  // decoded, as the header holds it
  char tipo = 'C';
  uint32_t longitud = 0;
  uint32_t desplazamiento = 0;  // from the start of the record (byte 0 is the deletion flag)
};

class TablaDbf {
 public:
  // Opens the table and, when it has memo fields, its memo file. Failures read
  // "Error { kind: … }".
  static Resultado<TablaDbf> abrir(const std::string& ruta);

  const std::vector<CampoDbf>& campos() const { return campos_; }
  uint32_t registros() const { return registros_; }
  // The size of the memo file, 0 without one.
  uint64_t tamano_memo() const { return memo_ ? memo_->tamano() : 0; }

  // The next record that is not deleted, one cell per field in header order (absent = NULL),
  // as views valid until the next call; false after the last record.
  Resultado<bool> siguiente(std::vector<std::optional<std::string_view>>& celdas);

 private:
  Resultado<std::optional<std::string_view>> valor(size_t i);

  ArchivoC archivo_;
  std::unique_ptr<char[]> bufer_archivo_;
  std::vector<CampoDbf> campos_;
  uint32_t registros_ = 0;
  uint32_t largo_registro_ = 0;
  uint32_t leidos_ = 0;
  std::optional<Decodificador> pagina_;
  std::optional<ArchivoMemo> memo_;
  std::string registro_;
  std::string crudo_;
  std::vector<std::string> textos_;
};

}  // namespace hk::dbf
