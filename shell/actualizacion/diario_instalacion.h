// The journal of an installation, and the recovery of one cut short.
//
// Before it writes a byte into the tree, an installation writes its journal
// (lib/halvenkit-data/.instalacion): every target, the name its new file is written under
// beside it (".NAME.nuevo-MARK") and the name the old file keeps while the targets are replaced
// (".NAME.viejo-MARK"), and the folders it creates. The journal is replaced whole each time its
// state changes (a new file, synced, renamed over it, its folder synced):
//   preparando    the new files are being written beside their targets;
//   reemplazando  they are all written and synced; the targets are being replaced;
//   confirmado    every target holds its new file: the installation is done (the commit point).
// Then the old files are removed, and last the journal.
//
// Whatever moment the installation was cut short at, applying its journal leaves the tree whole:
// before "confirmado" it is put back as it was (the old files go back to their names, new
// files that had no old one and the new folders are removed); from "confirmado" on the
// installation is finished. Every step of both is one that may run again: a recovery that is
// itself cut short is recovered by the next one.
//
// One installation or recovery at a time: each holds an advisory lock on the journal's folder
// while it works (the lock goes with the process that held it, however it ends).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/archivos.h"
#include "base/resultado.h"

namespace hk::actualizacion {

// The journal's path inside the tree, and the name its next version is written under.
inline constexpr const char* kRutaDiario = "lib/halvenkit-data/.instalacion";
inline constexpr const char* kRutaDiarioParte = "lib/halvenkit-data/.instalacion.parte";

// Called after every change an installation or a recovery makes on the disk (tests end the
// process there).
using AlCambiar = std::function<void()>;

enum class EstadoDiario { preparando, reemplazando, confirmado };

// One file of an installation; paths relative to the tree.
struct ArchivoDiario {
  std::string destino, nuevo, respaldo;
  bool habia = false;  // the target existed before
};

struct Diario {
  EstadoDiario estado = EstadoDiario::preparando;
  std::vector<std::string> carpetas;  // created by the installation, outermost first
  std::vector<ArchivoDiario> archivos;
};

// The journal's text, and the journal read back from one (nothing when it is not a whole,
// sound journal: every path must be a plain relative one).
std::string texto_diario(const Diario& d);
std::optional<Diario> leer_texto_diario(std::string_view texto);

// The journal of the tree `raiz`: nothing when there is none; a failure when it can't be read
// or is not a sound journal (TipoFallo::entrada).
Resultado<std::optional<Diario>> leer_diario(const std::filesystem::path& raiz);

// Writes the journal of the tree `raiz` whole, in place of the one there.
Resultado<void> escribir_diario(const std::filesystem::path& raiz, const Diario& d, const AlCambiar& al_cambiar);

// The tree's installation lock, held while the value lives.
class CerrojoInstalacion {
 public:
  // Takes the lock without waiting; nothing when another process holds it.
  static Resultado<std::optional<CerrojoInstalacion>> tomar(const std::filesystem::path& raiz);

 private:
  explicit CerrojoInstalacion(Descriptor d) : carpeta_(std::move(d)) {}
  Descriptor carpeta_;
};

// Puts the tree back as it was before the installation of `d` (state before "confirmado"), or
// finishes it (from "confirmado" on); then removes the journal. A failure leaves the journal
// for the next try.
Resultado<void> aplicar_diario(const std::filesystem::path& raiz, const Diario& d, const AlCambiar& al_cambiar);

// Recovers the tree with the lock held: applies the journal left by an installation cut short,
// if there is one, and clears what installations of earlier versions, which kept no journal,
// left beside their targets. A journal that can't be read is removed and its files are
// treated like those.
Resultado<void> recuperar_con_cerrojo(const std::filesystem::path& raiz, const AlCambiar& al_cambiar = {});

// The start-up hook: the same, when no other process is installing into the tree right now
// (then it does nothing).
Resultado<void> recuperar_instalacion(const std::filesystem::path& raiz, const AlCambiar& al_cambiar = {});

}  // namespace hk::actualizacion
