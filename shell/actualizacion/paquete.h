// Update packages: a zip archive of the install tree's files, each under its path relative to
// the install prefix ("bin/halvenkit", "lib/halvenkit-data/libduckdb.so", ...), with the Unix
// mode kept in the entry's attributes. Only regular files (folder entries are skipped).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "actualizacion/diario_instalacion.h"
#include "base/resultado.h"

namespace hk::actualizacion {

// Limits of what a package may hold.
inline constexpr uint64_t kTopeArchivosPaquete = 10000;
inline constexpr uint64_t kTopeContenidoPaquete = uint64_t{4} << 30;

// Whether `ruta` is a relative path of plain names joined by "/": not empty, no empty, "." or
// ".." component, no leading "/", no backslash or NUL.
bool ruta_de_paquete_valida(std::string_view ruta);

// Writes the package of every regular file under `carpeta` to `salida`. Symbolic links and
// other kinds of file are refused.
Resultado<void> empaquetar(const std::filesystem::path& carpeta, const std::filesystem::path& salida);

// Checks that the package open at `fd` is one this program can install: a readable archive of
// plain files with sound paths that holds `programa`.
Resultado<void> revisar_paquete(int fd, std::string_view programa);

// Replaces the files of the install tree `raiz` with those of the package open at `fd` (which
// stays open): every new file is first written completely beside its target, and only then
// are the targets replaced one by one, each by a rename; when one fails, those already
// replaced are put back and the tree is as it was. The package must hold `programa`. Files of
// the tree that the package doesn't hold stay. The installation keeps a journal
// (diario_instalacion.h): cut short at any moment, the next start finds the tree whole, old or
// new. `al_cambiar` is called after every change on the disk.
Resultado<void> instalar_paquete(int fd, const std::filesystem::path& raiz, std::string_view programa,
                                 const AlCambiar& al_cambiar = {});

}  // namespace hk::actualizacion
