// A temporary UTF-8 copy of a file, removed when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/archivos.h"
#include "base/error_so.h"
#include "base/resultado.h"

namespace hk {

class ArchivoTemporal {
 public:
  // Creates a new file "halvenkit-{pid}-{nanoseconds}-{counter}.csv" in the temporary folder,
  // readable by the user alone; fails when it exists already.
  static Resultado<ArchivoTemporal> crear();
  ArchivoTemporal(ArchivoTemporal&& o) noexcept;
  ArchivoTemporal& operator=(ArchivoTemporal&&) = delete;
  ArchivoTemporal(const ArchivoTemporal&) = delete;
  ~ArchivoTemporal();

  Resultado<void> escribir(std::string_view bytes);
  Resultado<void> cerrar();
  const std::filesystem::path& ruta() const { return ruta_; }
  // The path as text, for SQL.
  const std::string& ruta_texto() const { return texto_; }

 private:
  ArchivoTemporal(std::filesystem::path r, Descriptor fd);
  std::filesystem::path ruta_;
  std::string texto_;
  Descriptor fd_;
};

}  // namespace hk
