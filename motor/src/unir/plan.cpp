/*
 * Turns each join kind into its SQL words; a value outside the enumeration reads as a left join.
 */
#include "unir/plan.h"

namespace hk {

std::string_view palabras_sql(TipoUnion t) {
  switch (t) {
    case TipoUnion::inner: return "INNER JOIN";
    case TipoUnion::left: return "LEFT JOIN";
    case TipoUnion::right: return "RIGHT JOIN";
    case TipoUnion::full: return "FULL OUTER JOIN";
  }
  return "LEFT JOIN";
}

}  // namespace hk
