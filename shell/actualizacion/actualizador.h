// The update service: reads the manifest, offers only a newer version, downloads the package,
// verifies its signature against the program's public key and only then replaces the
// installed program's files.
//
// The manifest is a JSON object:
//   {"version": "0.3.11", "fecha": "2026-12-20T10:00:00Z", "notas": "...",
//    "paquetes": {"linux-x86_64": {"url": "https://...", "tamano": 1234, "firma": "..."}}}
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "actualizacion/descarga.h"
#include "base/resultado.h"
#include "contexto_app.h"
#include "json_lector.h"

namespace hk::actualizacion {

inline constexpr uint64_t kTopePaquete = uint64_t{512} << 20;
inline constexpr uint64_t kTopeManifiesto = 1 << 20;

// "linux-x86_64", "linux-aarch64", ...: the manifest's key for this build's packages.
std::string plataforma_propia();

// The install tree of the program at `programa` (its real path): the folder above its "bin"
// folder when that holds "lib/halvenkit-data"; nothing for a program that is not installed
// (one run from its build folder).
std::optional<std::filesystem::path> raiz_instalada(const std::filesystem::path& programa);

struct AjustesActualizacion {
  std::string manifiesto;     // the manifest's https address
  std::string clave_publica;  // the public key text packages are verified against
  AjustesRed red;
  std::optional<std::filesystem::path> raiz;  // the install tree; none when not installed
  std::string programa = "bin/halvenkit";     // the program inside the tree and the package
  std::string plataforma = plataforma_propia();
  uint64_t tope = kTopePaquete;
  // How long the page waits after its start-up before its automatic check, in milliseconds.
  uint64_t retraso_comprobacion_ms = 3000;
};

struct Oferta {
  std::string version, version_actual, fecha, notas;
  std::string url;
  std::optional<std::string> firma;
  std::optional<uint64_t> tamano;
};

// What the page receives: {"version", "version_actual", "fecha", "notas"}.
json json_oferta(const Oferta& o);

// Reads a manifest's text: the offer for `plataforma` when its version is newer than
// `actual`, nothing otherwise.
Resultado<std::optional<Oferta>> leer_manifiesto(std::string_view texto, const VersionSemantica& actual,
                                                 std::string_view plataforma);

// Fetches and reads the manifest.
Resultado<std::optional<Oferta>> buscar_actualizacion(const AjustesActualizacion& a, const VersionSemantica& actual);

struct EventoDescarga {
  enum class Tipo { inicio, progreso, fin } tipo;
  uint64_t bytes = 0;             // progreso: the bytes just received
  std::optional<uint64_t> total;  // inicio: the package's size
};
using AlProgreso = std::function<void(const EventoDescarga&)>;

// Downloads, verifies and installs the offer. Nothing of the tree changes unless the package's
// signature verifies and every file could be written.
Resultado<void> instalar_actualizacion(const Oferta& o, const AjustesActualizacion& a, const VersionSemantica& actual,
                                       const AlProgreso& progreso);

}  // namespace hk::actualizacion
