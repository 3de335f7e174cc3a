/*
 * Reads version texts by cutting pieces off the end, the build part first and then the
 * pre-release, until three numbers remain. Ordering compares those numbers, then walks the two
 * pre-release lists in step until one pair differs. The build part is kept for `texto` but takes
 * no part in the ordering.
 */
#include "actualizacion/version.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace hk {

namespace {

// The whole text must be one number that fits 64 bits: "0" passes, while "", "01", "1x" and an
// overflowing value fail.
bool leer_numero(std::string_view t, uint64_t& n) {
  if (t.empty() || (t.size() > 1 && t[0] == '0')) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  return ec == std::errc() && p == t.data() + t.size();
}

// Dot-separated identifiers of letters, digits and hyphens, none empty.
bool identificadores(std::string_view t) {
  if (t.empty()) return false;
  size_t inicio = 0;
  // Runs one step past the end so the last identifier is closed like the others. In "a..b" the
  // second dot is at index 2, where `inicio` already stands, so the empty identifier is refused.
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == '.') {
      if (i == inicio) return false;
      inicio = i + 1;
      continue;
    }
    char c = t[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  }
  return true;
}

}  // namespace

std::string VersionSemantica::texto() const {
  std::string t = std::to_string(mayor) + "." + std::to_string(menor) + "." + std::to_string(parche);
  if (!previa.empty()) t += "-" + previa;
  if (!construccion.empty()) t += "+" + construccion;
  return t;
}

// "+" is cut first because a build part may hold hyphens: "1.2.3+a-b" has no pre-release. The
// first "-" then starts the pre-release, so "1.0.0-rc-1" gives "rc-1".
std::optional<VersionSemantica> leer_version(std::string_view t) {
  VersionSemantica v;
  if (auto mas = t.find('+'); mas != std::string_view::npos) {
    if (!identificadores(t.substr(mas + 1))) return std::nullopt;
    v.construccion = std::string(t.substr(mas + 1));
    t = t.substr(0, mas);
  }
  if (auto menos = t.find('-'); menos != std::string_view::npos) {
    if (!identificadores(t.substr(menos + 1))) return std::nullopt;
    v.previa = std::string(t.substr(menos + 1));
    t = t.substr(0, menos);
  }
  auto p1 = t.find('.');
  if (p1 == std::string_view::npos) return std::nullopt;
  auto p2 = t.find('.', p1 + 1);
  if (p2 == std::string_view::npos) return std::nullopt;
  if (!leer_numero(t.substr(0, p1), v.mayor) || !leer_numero(t.substr(p1 + 1, p2 - p1 - 1), v.menor) ||
      !leer_numero(t.substr(p2 + 1), v.parche))
    return std::nullopt;
  return v;
}

}  // namespace hk

namespace hk::actualizacion {

namespace {

// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> partes(std::string_view t) {
  std::vector<std::string_view> r;
  size_t inicio = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == '.') {
      r.push_back(t.substr(inicio, i - inicio));
      inicio = i + 1;
    }
  }
  return r;
}

bool es_numero(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// Comparing rather than subtracting avoids wrap-around with unsigned values.
template <class T>
int signo(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int comparar_identificador(std::string_view a, std::string_view b) {
  bool na = es_numero(a), nb = es_numero(b);
  if (na && nb) {
    // Digits only: the longer number without leading zeros is the larger.
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    // Nothing is converted, so numbers of any length compare: "9" comes before "10" by its length,
    // and equal lengths can be compared as text.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return signo(a, b);
  }
  if (na != nb) return na ? -1 : 1;
  return signo(a, b);
}

}  // namespace

int comparar_versiones(const VersionSemantica& a, const VersionSemantica& b) {
  if (int c = signo(a.mayor, b.mayor)) return c;
  if (int c = signo(a.menor, b.menor)) return c;
  if (int c = signo(a.parche, b.parche)) return c;
  // An empty pre-release means a release, which ranks higher: 1.0.0 comes after 1.0.0-rc.
  if (a.previa.empty() || b.previa.empty()) {
    if (a.previa.empty() && b.previa.empty()) return 0;
    return a.previa.empty() ? 1 : -1;
  }
  auto pa = partes(a.previa), pb = partes(b.previa);
  for (size_t i = 0; i < pa.size() && i < pb.size(); ++i)
    if (int c = comparar_identificador(pa[i], pb[i])) return c;
  // All shared identifiers were equal, so "rc.1" (2 parts) comes before "rc.1.2" (3 parts).
  return signo(pa.size(), pb.size());
}

}  // namespace hk::actualizacion
