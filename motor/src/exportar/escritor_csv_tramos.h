// Large CSV exports read in rowid ranges over several connections at once. Each range is
// formatted on its own thread; the ranges' lines reach the file in rowid order, which is the
// order a single scan of the table gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/resultado.h"
#include "base/sesion.h"
#include "exportar/archivo_nuevo.h"
#include "exportar/consulta_export.h"

namespace hk {

class ReglaCampoCsv;

struct RepartoCsv {
  // Rowids per range.
  uint64_t filas_por_tramo = 32768;
  // Threads reading at once; 0: one per core, at most 16. One thread reads a single stream.
  unsigned hilos = 0;
  // Bytes a range gathers before it writes them, in its turn.
  size_t bloque = size_t{1} << 20;
  // Bytes a range may hold back while an earlier range is still being written; past this it
  // waits for its turn.
  size_t tope_pendiente = size_t{4} << 20;
  // Called on the reading thread before each range is read, with the range's number: tests
  // inject failures through it.
  void (*antes_de_tramo)(uint64_t tramo) = nullptr;
};

// Past the last rowid of the export's table when its rows can be read in rowid ranges in the
// order of one scan (a table of the main schema that nothing temporary hides and that has no
// column named rowid) and there is more than one range; none otherwise.
std::optional<uint64_t> fin_de_tramos(const Sesion& s, const FuenteExport& fuente, const RepartoCsv& reparto);

// Writes the lines of the rows with rowids below `fin`, range after range, after what the
// file already holds. The first failing range's failure is the result: the database's message
// or the operating system's.
Resultado<void> escribir_tramos(const Sesion& s, const FuenteExport& fuente, const ReglaCampoCsv& regla, uint64_t fin,
                                const RepartoCsv& reparto, ArchivoNuevo& archivo);

}  // namespace hk
