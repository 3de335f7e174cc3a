/*
 * Finds entries in a zip package, inflates them under size caps and streams their XML to a
 * handler. ArchivoZip::abrir takes ownership of the libzip handle, buscar turns a name into an
 * entry index, and abrir_entrada ties a FlujoEntrada to that index. leer_xml then pulls chunks
 * through FlujoEntrada::leer into Expat, whose callbacks share one Estado and feed a ManejadorXml,
 * which tracks the namespaces in scope. The handler's error and terminado are looked at after its
 * callbacks and stop the parser. Two separate checks read a file's raw bytes to recognise compound
 * files and encrypted packages.
 */
#include "leer/libro/zip_xml.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace hk {

namespace {

// Bytes inflated and handed to the parser at a time.
constexpr int kTrozo = 1 << 20;

constexpr unsigned char kFirmaCompuesto[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Shared by the Expat callbacks of one leer_xml call. eventos counts tags and pieces of text, so
// that the read loop can tell when a chunk gave none.
struct Estado {
  ManejadorXml* m;
  XML_Parser p;
  std::optional<std::string> error;
  uint64_t eventos = 0;

  void marcar() { ++eventos; }
  // Keeps only the first reason, since Expat may still deliver a callback after the stop, such as
  // the end of an empty element. XML_FALSE makes the stop final, and XML_ParseBuffer then returns
  // an error status.
  void detener(std::string texto) {
    if (!error) error = std::move(texto);
    XML_StopParser(p, XML_FALSE);
  }
  // An error outweighs terminado when a handler has set both.
  void revisar() {
    if (m->error)
      detener(*m->error);
    else if (m->terminado)
      XML_StopParser(p, XML_FALSE);
  }
};

void XMLCALL al_iniciar(void* u, const XML_Char* nombre, const XML_Char** atts) {
  auto* e = static_cast<Estado*>(u);
  e->marcar();
  e->m->abrir(nombre, atts);
  e->revisar();
}

void XMLCALL al_terminar(void* u, const XML_Char* nombre) {
  auto* e = static_cast<Estado*>(u);
  e->marcar();
  e->m->cerrar(nombre);
  e->revisar();
}

// Expat may split one run of text over several calls, and s has no closing NUL, hence the explicit
// length.
void XMLCALL al_texto(void* u, const XML_Char* s, int n) {
  auto* e = static_cast<Estado*>(u);
  e->marcar();
  e->m->texto(std::string_view(s, static_cast<size_t>(n)));
  e->revisar();
}

void XMLCALL al_doctype(void* u, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Estado*>(u)->detener("declares a DOCTYPE, which workbooks never need");
}

void XMLCALL al_entidad(void* u, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                        const XML_Char*, const XML_Char*) {
  static_cast<Estado*>(u)->detener("declares an entity");
}

// An entry name as it is compared where the package separates folders with backslashes:
// slashes between folders, in lower case.
std::string nombre_comparable(std::string_view nombre) {
  // Only ASCII letters are folded and other bytes stay as they are: "xl\Workbook.xml" gives
  // "xl/workbook.xml".
  std::string r(nombre);
  for (char& ch : r) {
    if (ch == '\\')
      ch = '/';
    else if (ch >= 'A' && ch <= 'Z')
      ch = static_cast<char>(ch - 'A' + 'a');
  }
  return r;
}

std::string nombre_entrada(zip_t* z, uint64_t i) {
  const char* n = zip_get_name(z, i, ZIP_FL_ENC_GUESS);
  return n ? n : "?";
}

}  // namespace

// Records an xmlns attribute at the current depth: "xmlns:r" declares the prefix "r", "xmlns" the
// empty prefix, and "xmlnsr" is passed over. Both caches are dropped because a new declaration can
// hide an older one, and because growing the vector can move the strings that cached URIs point
// into.
void ManejadorXml::declarar(const char* a, const char* uri) {
  if (std::strncmp(a, "xmlns", 5) != 0 || (a[5] != '\0' && a[5] != ':')) return;
  declaraciones_.push_back({a[5] ? a + 6 : "", uri, profundidad_});
  cache_valida_ = cache_hoja_valida_ = false;
}

// Runs after fin, so that a closing element still sees its own declarations. Those of its level
// sit together at the back, as deeper ones went when their elements closed.
void ManejadorXml::quitar_declaraciones() {
  while (!declaraciones_.empty() && declaraciones_.back().nivel == profundidad_) declaraciones_.pop_back();
  cache_valida_ = cache_hoja_valida_ = false;
}

// Answers from up to four remembered prefixes, else searches the declarations. An undeclared
// prefix is remembered too, with an empty URI.
std::string_view ManejadorXml::buscar_prefijo(std::string_view prefijo) const {
  if (!cache_valida_) {
    cache_llenos_ = cache_proximo_ = 0;
    cache_valida_ = true;
  }
  for (uint32_t i = 0; i < cache_llenos_; ++i)
    if (cache_[i].prefijo == prefijo) return cache_[i].uri;
  std::string_view uri;
  if (prefijo == "xml") {
    uri = "http://www.w3.org/XML/1998/namespace";
  } else {
    // Backwards, so that the innermost declaration of a prefix wins.
    for (auto it = declaraciones_.rbegin(); it != declaraciones_.rend(); ++it)
      if (it->prefijo == prefijo) {
        uri = it->uri;
        break;
      }
  }
  // Slots are reused in turn: a fifth different prefix overwrites the first.
  Recordado& r = cache_[cache_proximo_];
  r.prefijo.assign(prefijo);
  r.uri = uri;
  cache_proximo_ = (cache_proximo_ + 1) % 4;
  if (cache_llenos_ < 4) ++cache_llenos_;
  return uri;
}

bool ManejadorXml::calcular_espacio_hoja() const {
  // Copied, because prefijo_ is only a view into the name being parsed; en_espacio_hoja compares
  // later prefixes with this copy.
  cache_hoja_prefijo_.assign(prefijo());
  cache_hoja_ = es_espacio_hoja(espacio());
  cache_hoja_valida_ = true;
  return cache_hoja_;
}

const char* ManejadorXml::atributo_en(const char** atributos, std::string_view uri, std::string_view local) const {
  for (size_t i = 0; atributos[i]; i += 2) {
    std::string_view n(atributos[i]);
    auto dos_puntos = n.find(':');
    if (dos_puntos == std::string_view::npos) {
      // An attribute without a prefix has no namespace, even under a default xmlns, so it matches
      // only an empty uri.
      if (uri.empty() && n == local) return atributos[i + 1];
    } else if (!uri.empty() && n.substr(dos_puntos + 1) == local && n.substr(0, dos_puntos) != "xmlns" &&
               buscar_prefijo(n.substr(0, dos_puntos)) == uri) {
      return atributos[i + 1];
    }
  }
  return nullptr;
}

const char* atributo(const char** atributos, std::string_view nombre) {
  // The namespace is ignored and the first match wins: asking for "id" also finds "r:id".
  for (size_t i = 0; atributos[i]; i += 2)
    if (sin_prefijo(atributos[i]) == nombre) return atributos[i + 1];
  return nullptr;
}

bool es_archivo_compuesto(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  unsigned char firma[8] = {};
  // A file that cannot be opened or is shorter than 8 bytes counts as not compound.
  if (!f.read(reinterpret_cast<char*>(firma), sizeof firma)) return false;
  return std::memcmp(firma, kFirmaCompuesto, sizeof firma) == 0;
}

bool compuesto_cifrado(const std::string& ruta) {
  // An encrypted package keeps its key data in a stream named "EncryptionInfo"; the name
  // appears in UTF-16 in the compound file's directory.
  static const char kNombre[] = "EncryptionInfo";
  std::string patron;
  // An ASCII letter followed by a zero byte is its little-endian UTF-16 form, so the 14 letters
  // give a 28-byte pattern.
  for (const char* c = kNombre; *c; ++c) {
    patron.push_back(*c);
    patron.push_back('\0');
  }
  std::ifstream f(ruta, std::ios::binary);
  std::vector<char> buf(1 << 20);
  std::string cola;
  uint64_t leidos = 0;
  // The search gives up after the first 64 MiB.
  while (f && leidos < (64ull << 20)) {
    f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    auto n = static_cast<size_t>(f.gcount());
    if (n == 0) break;
    leidos += n;
    std::string trozo = cola + std::string(buf.data(), n);
    if (trozo.find(patron) != std::string::npos) return true;
    // Carries the last 28 bytes over, so that a name cut by a chunk border is found whole in the
    // next round.
    cola = trozo.substr(trozo.size() - std::min(trozo.size(), patron.size()));
  }
  return false;
}

Resultado<ArchivoZip> ArchivoZip::abrir(const std::string& ruta, std::string_view que) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    // With no archive handle to ask, the text has to come from the bare error code.
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string texto = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    if (err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS)
      return fallo("The file is not a valid " + std::string(que) + " (" + texto + ").");
    return fallo("Cannot open the " + std::string(que) + ": " + texto + ".");
  }
  ArchivoZip a;
  a.z_.reset(z);
  // Some writers separate the folders of entry names with backslashes ("xl\workbook.xml").
  const zip_int64_t entradas = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < entradas; ++i) {
    const char* n = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    if (n && std::strchr(n, '\\'))
      a.con_barras_invertidas_.emplace_back(nombre_comparable(n), static_cast<uint64_t>(i));
  }
  // Stable, so that among names equal after folding the lowest index comes first, which is the one
  // buscar returns.
  std::stable_sort(a.con_barras_invertidas_.begin(), a.con_barras_invertidas_.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  return a;
}

std::optional<uint64_t> ArchivoZip::buscar(const std::string& nombre) const {
  zip_int64_t i = zip_name_locate(z_.get(), nombre.c_str(), 0);
  // Case is ignored only when nothing matches as written; the backslash names come last.
  if (i < 0) i = zip_name_locate(z_.get(), nombre.c_str(), ZIP_FL_NOCASE);
  if (i >= 0) return static_cast<uint64_t>(i);
  if (con_barras_invertidas_.empty()) return std::nullopt;
  const std::string clave = nombre_comparable(nombre);
  auto it = std::lower_bound(con_barras_invertidas_.begin(), con_barras_invertidas_.end(), clave,
                             [](const auto& x, const std::string& k) { return x.first < k; });
  if (it == con_barras_invertidas_.end() || it->first != clave) return std::nullopt;
  return it->second;
}

std::optional<ArchivoZip::DatosEntrada> ArchivoZip::datos(uint64_t entrada) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z_.get(), entrada, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
    return std::nullopt;
  return DatosEntrada{st.size, st.comp_size,
                      (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE};
}

Resultado<FlujoEntrada> ArchivoZip::abrir_entrada(uint64_t entrada, uint64_t limite) const {
  FlujoEntrada flujo;
  // Set before anything can fail, because danado puts it in its text.
  flujo.nombre_ = nombre_entrada(z_.get(), entrada);
  flujo.limite_ = limite;
  auto danado = [&](const std::string& por) {
    return fallo("The workbook is damaged: " + flujo.nombre_ + " " + por + ".");
  };
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z_.get(), entrada, 0, &st) != 0) return danado("cannot be read");
  // An unknown compressed size becomes 0, so leer refuses such an entry once it passes 64 MiB.
  flujo.comprimido_ = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  flujo.f_.reset(zip_fopen_index(z_.get(), entrada, 0));
  if (!flujo.f_) return danado(std::string("cannot be read (") + zip_error_strerror(zip_get_error(z_.get())) + ")");
  // Opened beside f_, which stays at its first byte while rapido_ serves the reads.
  flujo.rapido_ = InflarRapido::abrir(z_.get(), entrada);
  return flujo;
}

Fallo FlujoEntrada::no_se_infla() const {
  return fallo("The workbook is damaged: " + nombre_ + " cannot be inflated (" +
                   zip_error_strerror(zip_file_get_error(f_.get())) + ").",
               TipoFallo::entrada);
}

// Moves f_ to where rapido_ stopped by inflating and dropping the bytes already delivered, at most
// 64 KiB at a time: 150,000 bytes take reads of 65,536, 65,536 and 18,928 when each comes back
// full. The count must be taken before rapido_ is released. total_ is left alone, as those bytes
// were counted when first read.
Resultado<void> FlujoEntrada::seguir_por_libzip() {
  const uint64_t saltar = rapido_->entregados();
  rapido_.reset();
  contar_seguida_por_libzip();
  std::vector<char> descarte(static_cast<size_t>(std::min<uint64_t>(saltar, 64 << 10)));
  for (uint64_t hecho = 0; hecho < saltar;) {
    zip_int64_t k = zip_fread(f_.get(), descarte.data(), std::min<uint64_t>(descarte.size(), saltar - hecho));
    if (k < 0) return no_se_infla();
    if (k == 0) {
      // libzip's stream ends before the bytes already handed on: they cannot be vouched for.
      zip_error_t e;
      zip_error_init_with_code(&e, ZIP_ER_EOF);
      std::string texto = zip_error_strerror(&e);
      zip_error_fini(&e);
      return fallo("The workbook is damaged: " + nombre_ + " cannot be inflated (" + texto + ").", TipoFallo::entrada);
    }
    hecho += static_cast<uint64_t>(k);
  }
  return exito();
}

Resultado<size_t> FlujoEntrada::leer(char* destino, size_t n) {
  zip_int64_t leidos = 0;
  // No value means that rapido_ cannot go on; this same call then falls back to libzip, and later
  // calls go straight there.
  std::optional<size_t> rapidos = rapido_ ? rapido_->leer(destino, n) : std::nullopt;
  if (rapidos) {
    leidos = static_cast<zip_int64_t>(*rapidos);
  } else {
    if (rapido_) HK_PROBAR(seguir_por_libzip());
    leidos = zip_fread(f_.get(), destino, n);
  }
  if (leidos < 0) return no_se_infla();
  total_ += static_cast<uint64_t>(leidos);
  if (total_ > limite_)
    return fallo(
        "The workbook cannot be read: " + nombre_ + " inflates to more than " + std::to_string(limite_ >> 20) + " MiB.",
        TipoFallo::limite);
  // An entry of 1 MiB compressed passes at 100 MiB inflated, since 104,857,600 / 100 equals its
  // 1,048,576 bytes, and fails from 104,857,700 on.
  if (excede_relacion(total_, comprimido_))
    return fallo("The workbook cannot be read: " + nombre_ + " is compressed more than " +
                     std::to_string(kRelacionMaxima) + " times, as zip bombs are.",
                 TipoFallo::limite);
  return static_cast<size_t>(leidos);
}

Resultado<void> ArchivoZip::leer_xml(uint64_t entrada, ManejadorXml& manejador, uint64_t limite) const {
  auto flujo = abrir_entrada(entrada, limite);
  if (!flujo) return flujo.fallo();
  const std::string& nombre = flujo->nombre();
  auto danado = [&](const std::string& por) { return fallo("The workbook is damaged: " + nombre + " " + por + "."); };

  ParserXml p(XML_ParserCreate("UTF-8"));
  if (!p) return fallo_sin_memoria();
  // Expat keeps a pointer to this local, so it has to outlive the parsing below.
  Estado e{&manejador, p.get(), std::nullopt};
  XML_SetUserData(p.get(), &e);
  XML_SetElementHandler(p.get(), al_iniciar, al_terminar);
  XML_SetCharacterDataHandler(p.get(), al_texto);
  XML_SetStartDoctypeDeclHandler(p.get(), al_doctype);
  XML_SetEntityDeclHandler(p.get(), al_entidad);
  XML_SetParamEntityParsing(p.get(), XML_PARAM_ENTITY_PARSING_NEVER);

  uint64_t sin_eventos = 0;  // input bytes since the last chunk that gave an event
  uint64_t eventos_antes = 0;
  for (;;) {
    void* buf = XML_GetBuffer(p.get(), kTrozo);
    if (!buf) return fallo_sin_memoria();
    auto leidos = flujo->leer(static_cast<char*>(buf), kTrozo);
    if (!leidos) return leidos.fallo();
    const int n = static_cast<int>(*leidos);
    // An empty read is passed as the final piece, so that a part cut short fails as malformed XML.
    if (XML_ParseBuffer(p.get(), n, n == 0) != XML_STATUS_OK) {
      // A stop asked for through terminado also arrives as an error status and has to be told
      // apart from a real failure.
      if (!e.error && manejador.terminado) return exito();
      if (e.error) return fallo("The workbook cannot be read: " + nombre + " " + *e.error + ".");
      return danado("is not well-formed XML (line " + std::to_string(XML_GetCurrentLineNumber(p.get())) + ": " +
                    XML_ErrorString(XML_GetErrorCode(p.get())) + ")");
    }
    if (n == 0 || manejador.terminado) break;
    // With full 1 MiB chunks, the 33rd in a row without an event is refused; one event sets the
    // count back to 0.
    sin_eventos = e.eventos == eventos_antes ? sin_eventos + static_cast<uint64_t>(n) : 0;
    eventos_antes = e.eventos;
    if (sin_eventos > kItemMaximo)
      return danado("holds an XML item larger than " + std::to_string(kItemMaximo >> 20) + " MiB");
  }
  return exito();
}

}  // namespace hk
