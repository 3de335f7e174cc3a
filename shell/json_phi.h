// JSON form of the findings of protected health information.
#pragma once

#include <vector>

#include "json_lector.h"
#include "phi/hallazgo.h"

namespace hk {

json hallazgo_a_json(const Hallazgo& h);
json hallazgos_a_json(const std::vector<Hallazgo>& v);

}  // namespace hk
