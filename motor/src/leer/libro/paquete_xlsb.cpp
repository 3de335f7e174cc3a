#include "leer/libro/paquete_xlsb.h"
#include "leer/libro/nombre_parte.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

namespace hk {

namespace {

constexpr size_t kTopeRegistro = 16u << 20;
constexpr size_t kBloque = 64 * 1024;
constexpr uint64_t kTopeRelaciones = 16u << 20;

struct EstadoRelaciones {
  XML_Parser parser;
  std::string base;
  std::vector<Relacion> relaciones;
  bool con_doctype = false;
};

void XMLCALL al_abrir(void* datos, const XML_Char* nombre, const XML_Char** atributos) {
  auto* e = static_cast<EstadoRelaciones*>(datos);
  // Names come as "namespace local-name" ("Relationship" alone when written without a
  // namespace); the attributes read here have no namespace.
  if (std::strcmp(nombre, "http://schemas.openxmlformats.org/package/2006/relationships Relationship") != 0 &&
      std::strcmp(nombre, "Relationship") != 0)
    return;
  auto r = relacion_de(atributos);
  if (!r) return;
  r->destino = resolver_parte(e->base, r->destino);
  e->relaciones.push_back(std::move(*r));
}

void XMLCALL al_doctype(void* datos, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* e = static_cast<EstadoRelaciones*>(datos);
  e->con_doctype = true;
  XML_StopParser(e->parser, XML_FALSE);
}

}  // namespace

Fallo xlsb_danado(const std::string& detalle) { return fallo("The .xlsb workbook is damaged: " + detalle + "."); }

// ---- ParteZip ----

Resultado<size_t> ParteZip::leer(uint8_t* destino, size_t n) {
  auto r = flujo_.leer(reinterpret_cast<char*>(destino), n);
  if (r.ok()) return r;
  // The part is opened with its stated size as its cap: passing the cap is passing that size.
  if (r.tipo() == TipoFallo::limite) return xlsb_danado("the part " + nombre_ + " is larger than it states");
  return xlsb_danado("the part " + nombre_ + " cannot be inflated");
}

// ---- PaqueteXlsb ----

Resultado<PaqueteXlsb> PaqueteXlsb::abrir(const std::string& ruta) {
  auto zip = ArchivoZip::abrir(ruta, "xlsb workbook");
  if (!zip.ok()) return fallo("The file is not an .xlsb workbook.");
  return PaqueteXlsb(std::move(*zip));
}

bool PaqueteXlsb::existe(const std::string& nombre) const { return zip_.buscar(nombre).has_value(); }

Resultado<ParteZip> PaqueteXlsb::parte(const std::string& nombre, uint64_t tope) const {
  auto i = zip_.buscar(nombre);
  if (!i) return xlsb_danado("the part " + nombre + " is missing");
  auto st = zip_.datos(*i);
  if (!st) return xlsb_danado("the part " + nombre + " cannot be read");
  if (st->tamano > tope) return xlsb_danado("the part " + nombre + " is too large");
  if (excede_relacion(st->tamano, st->comprimido))
    return xlsb_danado("the part " + nombre + " inflates beyond any real workbook");
  if (st->cifrada) return fallo("The workbook is password-protected. Remove the password in Excel and try again.");
  auto flujo = zip_.abrir_entrada(*i, st->tamano);
  if (!flujo.ok()) return xlsb_danado("the part " + nombre + " cannot be read");
  return ParteZip(std::move(*flujo), nombre);
}

Resultado<std::string> PaqueteXlsb::parte_entera(const std::string& nombre, uint64_t tope) const {
  auto p = parte(nombre, tope);
  if (!p.ok()) return p.fallo();
  std::string r;
  uint8_t bloque[kBloque];
  while (true) {
    auto n = p->leer(bloque, sizeof bloque);
    if (!n.ok()) return n.fallo();
    if (*n == 0) break;
    r.append(reinterpret_cast<const char*>(bloque), *n);
  }
  return r;
}

// ---- LectorRegistros ----

Resultado<bool> LectorRegistros::asegurar(size_t n) {
  if (fin_ - pos_ >= n) return true;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, fin_ - pos_);
    fin_ -= pos_;
    pos_ = 0;
  }
  if (buf_.size() < std::max(n, kBloque)) buf_.resize(std::max(n, kBloque));
  while (fin_ < n && !agotado_) {
    auto r = parte_.leer(buf_.data() + fin_, buf_.size() - fin_);
    if (!r.ok()) return r.fallo();
    if (*r == 0) agotado_ = true;
    fin_ += *r;
  }
  return fin_ >= n;
}

Resultado<bool> LectorRegistros::siguiente() {
  pos_ += tam_;  // the body of the previous record
  tam_ = 0;
  auto hay = asegurar(1);
  if (!hay.ok()) return hay.fallo();
  if (!*hay) return false;
  auto corto = [] { return xlsb_danado("a record runs past the end of its part"); };
  // Type: one or two bytes; size: one to four bytes.
  hay = asegurar(6);
  if (!hay.ok()) return hay.fallo();
  size_t disponibles = fin_ - pos_;
  size_t k = 0;
  auto byte = [&](uint8_t& b) {
    if (k >= disponibles) return false;
    b = buf_[pos_ + k++];
    return true;
  };
  uint8_t b;
  if (!byte(b)) return corto();
  tipo_ = b & 0x7Fu;
  if (b & 0x80) {
    if (!byte(b)) return corto();
    tipo_ |= static_cast<uint32_t>(b & 0x7F) << 7;
  }
  size_t tam = 0;
  for (int i = 0; i < 4; ++i) {
    if (!byte(b)) return corto();
    tam |= static_cast<size_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
  }
  pos_ += k;
  if (tam > kTopeRegistro) {
    // Pass over a record too large to be one this reader needs.
    while (tam > 0) {
      hay = asegurar(1);
      if (!hay.ok()) return hay.fallo();
      if (!*hay) return corto();
      size_t salto = std::min(tam, fin_ - pos_);
      pos_ += salto;
      tam -= salto;
    }
    cuerpo_ = pos_;
    return true;
  }
  hay = asegurar(tam);
  if (!hay.ok()) return hay.fallo();
  if (!*hay) return corto();
  cuerpo_ = pos_;
  tam_ = tam;
  return true;
}

// ---- relationships ----

Resultado<std::vector<Relacion>> leer_relaciones(const PaqueteXlsb& paquete, const std::string& fuente) {
  std::string base = carpeta_de_parte(fuente);
  std::string nombre = parte_de_relaciones(fuente);
  if (!paquete.existe(nombre)) return std::vector<Relacion>{};
  auto xml = paquete.parte_entera(nombre, kTopeRelaciones);
  if (!xml.ok()) return xml.fallo();
  EstadoRelaciones e;
  e.base = base;
  ParserXml parser(XML_ParserCreateNS(nullptr, ' '));
  if (!parser) return fallo_sin_memoria();
  e.parser = parser.get();
  XML_SetUserData(e.parser, &e);
  XML_SetStartElementHandler(e.parser, al_abrir);
  XML_SetStartDoctypeDeclHandler(e.parser, al_doctype);
  auto estado = XML_Parse(e.parser, xml->data(), static_cast<int>(xml->size()), XML_TRUE);
  if (e.con_doctype) return xlsb_danado("the part " + nombre + " declares a document type");
  if (estado != XML_STATUS_OK) return xlsb_danado("the part " + nombre + " is not well-formed XML");
  return std::move(e.relaciones);
}

}  // namespace hk
