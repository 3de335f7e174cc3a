// The size of the blocks a large xlsx sheet is cut into, at row ends, to be read on several
// threads at once; 0 reads every sheet on one thread. Tests set it small to cut often.
#pragma once

#include <cstddef>

namespace hk {

inline constexpr size_t kBloqueHojaPorDefecto = 2u << 20;
size_t bloque_hoja();
void fijar_bloque_hoja(size_t bytes);
// How many sheets have been read to their end in blocks.
size_t hojas_leidas_en_bloques();

}  // namespace hk
