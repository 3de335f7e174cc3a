// Reading the XML parts of a zip-packaged workbook as a stream of elements, with the guards
// that hostile files need: no DOCTYPE, capped inflated sizes and compression ratio, capped
// size of one XML item.
#pragma once

#include <zip.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/guardas.h"
#include "base/resultado.h"
#include "leer/libro/inflar_rapido.h"

namespace hk {

// The one limit every zipped format (.xlsx, .xlsm, .xlsb, .ods) is read under: an entry that
// inflates past kUmbralRelacion bytes may not be compressed more than kRelacionMaxima times.
// Real workbooks stay far below it; zip bombs go far beyond. It is checked against the
// bytes actually inflated while an entry is read and, where a reader opens an entry by its
// declared size, against that size before the first byte. Each reader also caps the whole
// inflated size of each of its parts.
inline constexpr uint64_t kUmbralRelacion = 64ull << 20;
inline constexpr uint64_t kRelacionMaxima = 100;
inline bool excede_relacion(uint64_t inflados, uint64_t comprimidos) {
  return inflados > kUmbralRelacion && inflados / kRelacionMaxima > comprimidos;
}
// The most text one row of a sheet may hold (a shared string or a repeated cell can multiply
// a few bytes of the file into much more).
inline constexpr uint64_t kBytesFilaMaximos = 32ull << 20;

// The largest span of input without any XML event (one tag, one comment): beyond it the
// part is refused instead of being buffered and parsed again and again.
inline constexpr uint64_t kItemMaximo = 32ull << 20;

// The namespaces whose names the readers match.
inline constexpr std::string_view kEspacioHoja = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kEspacioHojaEstricto = "http://purl.oclc.org/ooxml/spreadsheetml/main";
// Excel's own namespace: the root of an Excel 4 macro sheet ("macrosheet") is in it.
inline constexpr std::string_view kEspacioExcel = "http://schemas.microsoft.com/office/excel/2006/main";
inline constexpr std::string_view kEspacioRelacionesDoc =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kEspacioRelacionesDocEstricto =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr std::string_view kEspacioRelaciones = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kEspacioOdsOficina = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
inline constexpr std::string_view kEspacioOdsTabla = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
inline constexpr std::string_view kEspacioOdsTexto = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline constexpr std::string_view kEspacioOdsCalc =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

// The spreadsheet namespace of Office Open XML workbooks (transitional or strict; parts written
// without any namespace are taken as spreadsheet parts too).
inline bool es_espacio_hoja(std::string_view uri) {
  return uri.empty() || uri == kEspacioHoja || uri == kEspacioHojaEstricto;
}

// Receives the elements of one XML part. Names come without their namespace prefix; the
// element's namespace is espacio() while inicio and fin run.
// A handler stops the parse by setting `error` (a predicate on the part: "holds …").
class ManejadorXml {
 public:
  virtual ~ManejadorXml() = default;
  virtual void inicio(std::string_view nombre, const char** atributos) = 0;
  virtual void fin(std::string_view nombre) = 0;
  virtual void texto(std::string_view) {}
  // Set by a handler to end the parse with this failure.
  std::optional<std::string> error;
  // Set by a handler to end the parse early without a failure.
  bool terminado = false;

  // Called by the parsers with the element's qualified name: keeps the namespace
  // declarations in scope and calls inicio / fin with the local name.
  void abrir(std::string_view calificado, const char** atributos) {
    ++profundidad_;
    for (size_t i = 0; atributos[i]; i += 2)
      if (atributos[i][0] == 'x') declarar(atributos[i], atributos[i + 1]);
    inicio(separar(calificado), atributos);
  }
  void cerrar(std::string_view calificado) {
    fin(separar(calificado));
    if (!declaraciones_.empty() && declaraciones_.back().nivel == profundidad_) quitar_declaraciones();
    --profundidad_;
  }
  // The namespace URI of the element being opened or closed; empty for none.
  std::string_view espacio() const { return buscar_prefijo(prefijo()); }
  // Whether that namespace is the spreadsheet namespace (es_espacio_hoja), answered from a
  // cache while the declarations in scope stay the same.
  bool en_espacio_hoja() const {
    if (cache_hoja_valida_ && prefijo() == cache_hoja_prefijo_) return cache_hoja_;
    return calcular_espacio_hoja();
  }
  // The namespace URI a prefix stands for where the element is; empty for none.
  std::string_view espacio_de(std::string_view prefijo) const { return buscar_prefijo(prefijo); }
  // The value of the attribute named `local` in the namespace `uri` (empty: an attribute
  // without prefix), or null.
  const char* atributo_en(const char** atributos, std::string_view uri, std::string_view local) const;

 protected:
  // The namespace prefix of the element being opened or closed (empty for none).
  std::string_view prefijo_elemento() const { return prefijo_; }

 private:
  struct Declaracion {
    std::string prefijo, uri;
    uint32_t nivel;
  };
  std::string_view prefijo() const { return prefijo_; }
  // Keeps the prefix of a qualified name and answers its local name.
  std::string_view separar(std::string_view calificado) {
    for (size_t i = 0; i < calificado.size(); ++i)
      if (calificado[i] == ':') {
        prefijo_ = calificado.substr(0, i);
        return calificado.substr(i + 1);
      }
    prefijo_ = {};
    return calificado;
  }
  void declarar(const char* nombre, const char* uri);
  void quitar_declaraciones();
  std::string_view buscar_prefijo(std::string_view prefijo) const;
  bool calcular_espacio_hoja() const;

  std::vector<Declaracion> declaraciones_;
  uint32_t profundidad_ = 0;
  std::string_view prefijo_;
  // The last prefixes looked up and their namespaces, while the declarations stay the same.
  struct Recordado {
    std::string prefijo;
    std::string_view uri;
  };
  mutable Recordado cache_[4];
  mutable uint32_t cache_llenos_ = 0, cache_proximo_ = 0;
  mutable bool cache_valida_ = false;
  mutable std::string cache_hoja_prefijo_;
  mutable bool cache_hoja_ = false, cache_hoja_valida_ = false;
};

// The value of an attribute by its name without prefix, or null.
const char* atributo(const char** atributos, std::string_view nombre);

// The name without its namespace prefix.
inline std::string_view sin_prefijo(const char* nombre) {
  std::string_view n(nombre);
  auto dos_puntos = n.rfind(':');
  return dos_puntos == std::string_view::npos ? n : n.substr(dos_puntos + 1);
}

// True when the file begins like a compound (OLE) file: a legacy or an encrypted workbook.
bool es_archivo_compuesto(const std::string& ruta);
// True when that compound file holds an encrypted Office Open XML package.
bool compuesto_cifrado(const std::string& ruta);

// The inflated bytes of one entry of a package, read in order, under the caps on its size and
// on its compression ratio.
class FlujoEntrada {
 public:
  // Reads up to `n` bytes into `destino`; 0 at the end of the entry. A cap passed fails with
  // the kind `limite`; bytes that cannot be inflated fail with the kind `entrada`.
  Resultado<size_t> leer(char* destino, size_t n);
  // The entry's name in the package, for failure texts.
  const std::string& nombre() const { return nombre_; }

 private:
  friend class ArchivoZip;
  Fallo no_se_infla() const;
  Resultado<void> seguir_por_libzip();

  // Inflates the entry while it can; libzip's stream `f_` goes on from where it stopped.
  std::unique_ptr<InflarRapido> rapido_;
  EntradaZip f_;
  std::string nombre_;
  uint64_t comprimido_ = 0;
  uint64_t limite_ = 0;
  uint64_t total_ = 0;
};

// An opened zip package (owned).
class ArchivoZip {
 public:
  ArchivoZip() = default;
  ArchivoZip(ArchivoZip&& o) noexcept = default;
  ArchivoZip& operator=(ArchivoZip&&) = delete;

  // Opens the package; `que` names the kind of file in the failure text ("xlsx workbook").
  static Resultado<ArchivoZip> abrir(const std::string& ruta, std::string_view que);

  // The entry with this name (exactly, else ignoring case), also where the package separates
  // the folders of its entry names with backslashes.
  std::optional<uint64_t> buscar(const std::string& nombre) const;

  // What the package's directory states of an entry; nothing when it does not state its sizes.
  struct DatosEntrada {
    uint64_t tamano = 0;      // inflated
    uint64_t comprimido = 0;  // stored
    bool cifrada = false;
  };
  std::optional<DatosEntrada> datos(uint64_t entrada) const;

  // Opens the entry for reading; `limite` caps its inflated bytes.
  Resultado<FlujoEntrada> abrir_entrada(uint64_t entrada, uint64_t limite) const;

  // Streams the entry through `manejador`. `limite` caps its inflated bytes.
  Resultado<void> leer_xml(uint64_t entrada, ManejadorXml& manejador, uint64_t limite) const;

 private:
  Zip z_;
  // The entries whose names hold backslashes, by the name with slashes in lower case, in order
  // (empty for most packages).
  std::vector<std::pair<std::string, uint64_t>> con_barras_invertidas_;
};

}  // namespace hk
