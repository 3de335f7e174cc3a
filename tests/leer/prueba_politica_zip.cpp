// The one limit on zipped entries, shared by every zipped format.
#include <gtest/gtest.h>

#include "leer/libro/zip_xml.h"

namespace hk {
namespace {

TEST(PoliticaZip, RefusaSoloLoQueInflaMuchoYEstaMuyComprimido) {
  struct Caso {
    uint64_t inflados, comprimidos;
    bool excede;
  };
  const Caso casos[] = {
      {kUmbralRelacion, 1, false},                                            // small enough, whatever the ratio
      {kUmbralRelacion + 1, (kUmbralRelacion + 1) / kRelacionMaxima, false},  // exactly the ratio
      {kUmbralRelacion + kRelacionMaxima, 1, true},                           // a bomb
      {kUmbralRelacion * 4, kUmbralRelacion / 10, false},                     // a large, ordinary part
      {kUmbralRelacion * 4, 0, true},
  };
  for (const auto& c : casos)
    EXPECT_EQ(excede_relacion(c.inflados, c.comprimidos), c.excede) << c.inflados << " / " << c.comprimidos;
}

}  // namespace
}  // namespace hk
